#include <gtest/gtest.h>

#include <string>

#include "app/paint_keys.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "ui/hints.h"
#include "ui/interface.h"

namespace {

constexpr float W = 1280;
const float tint[4] = {0, 0, 0, 0.2f};

// A gadget of the given kind and name with a dial position or a byte setting.
interface& gadget(gadget_list& list, const char* name, uint8_t kind, float position = 0,
                  uint8_t* byte = nullptr) {
  interface& g = interface::Create(list, name, kind, vec2d::Create(100, 100),
                                   vec2d::Create(20, 20), 0, 1, 1, tint, nullptr, byte, 1, W);
  g.value_remapped = position;
  return g;
}

hint_line hint(const interface& g, float gamma = 0, bool held = false, uint8_t crop = 0) {
  hint_inputs in;
  in.screen_width = W;
  in.display_gamma = gamma;
  in.gadget_held = held;
  in.menu_crop = crop;
  return make_hint(g, in);
}

// Right-aligned at `right` for a label of n characters.
int at(float right, size_t n) { return int(right - 8.0f * float(n)); }

}  // namespace

TEST(hint_text, each_rule_with_its_place) {
  gadget_list list;
  uint8_t on = 1, off = 0;
  struct row {
    interface* g;
    std::string text;
    int x, y;
  } rows[] = {
      // The remaining dials: name, value and percent at the top right.
      {&gadget(list, "FLUIDITY", kind_dial, 0.734f), "FLUIDITY 73%", at(W - 80, 8), 5},
      {&gadget(list, "FLUID:SHARPNESS", kind_dial, 0), "FLUID:SHARPNESS 0%", at(W - 80, 15), 5},
      // Layer dials and the layer panel beside the header.
      {&gadget(list, "LAYER:BUMP", kind_dial, 0.5f), "BUMP 50%", at(W - 40, 4), 360},
      {&gadget(list, "LAYERADD ABOVE", kind_layer_panel), "ADD ABOVE ", at(W - 40, 9), 360},
      {&gadget(list, "LAYERMODE [*]", kind_layer_panel), "MODE [*] ", at(W - 40, 8), 360},
      // A row but no button: the bare word, without a trailing space.
      {&gadget(list, "LAYER", kind_layer_panel), "LAYER", at(W - 40, 5), 360},
      // Brush and pen beside the brush dials: the label ends at W - 40.
      {&gadget(list, "BRUSH:next", kind_push_button), "next", at(W - 40, 4), 235},
      {&gadget(list, "BRUSH:BLENDING", kind_dial, 0.25f), "BLENDING 25%", at(W - 40, 8), 235},
      {&gadget(list, "BRUSH:MIN SIZE", kind_dial, 0.5f), "MIN SIZE 50%", at(W - 40, 8), 235},
      {&gadget(list, "PEN:SIZE [w]", kind_check_box, 0, &on), "SIZE [w] on", at(W - 40, 8), 235},
      {&gadget(list, "PEN:BLUR [r]", kind_check_box, 0, &off), "BLUR [r] off", at(W - 40, 8),
       235},
      // Check boxes along the top.
      {&gadget(list, "DITHER", kind_check_box, 0, &on), "DITHER on", at(W - 80, 6), 5},
      {&gadget(list, "HIGH QUALITY", kind_check_box), "HIGH QUALITY off", at(W - 80, 12), 5},
      // Menu buttons: the label without "MENU:" and a trailing space.
      {&gadget(list, "MENU:LOAD [o]", kind_menu_button), "LOAD [o] ", at(W - 80, 8), 5},
      {&gadget(list, "MENU:CROP", kind_menu_button), "CROP ", at(W - 80, 4), 5},
  };
  for (const row& r : rows) {
    const hint_line h = hint(*r.g);
    EXPECT_EQ(h.text, r.text) << r.g->name;
    EXPECT_EQ(h.x, r.x) << r.g->name;
    EXPECT_EQ(h.y, r.y) << r.g->name;
  }
}

TEST(hint_text, brush_size_shows_pixels_and_rings_while_hovered) {
  gadget_list list;
  float size = 73.4f;
  interface& g = interface::Create(list, "BRUSH:SIZE", kind_dial, vec2d::Create(127, 253),
                                   vec2d::Create(38, 38), 100, 100, 1, tint, &size, nullptr, 3, W);
  g.mult = 100;
  g.value_remapped = size / 100;  // what drawing the dial leaves
  hint_line h = hint(g);
  EXPECT_EQ(h.text, "SIZE 73");  // pixels, no percent sign
  EXPECT_EQ(h.x, at(W - 40, 4));
  EXPECT_FALSE(h.size_rings);
  g.hover = 1;
  EXPECT_TRUE(hint(g).size_rings);
  interface& min = gadget(list, "BRUSH:MIN SIZE", kind_dial, 0.1f);
  min.hover = 1;
  EXPECT_TRUE(hint(min).size_rings);
  interface& other = gadget(list, "BRUSH:BLENDING", kind_dial);
  other.hover = 1;
  EXPECT_FALSE(hint(other).size_rings);
}

TEST(hint_text, gamma_reads_as_a_ratio_or_off) {
  gadget_list list;
  interface& g = gadget(list, "COLOR:DRP GAMMA", kind_dial, 0.36f);
  struct row {
    float gamma;
    const char* text;
  } rows[] = {
      {2.05f, "COLOR:DRP GAMMA 1:2.5"},  // each part without leading zeros
      {2.5f, "COLOR:DRP GAMMA 1:2.50"},
      {2.85f, "COLOR:DRP GAMMA 1:2.85"},
      {1.0f, "COLOR:DRP GAMMA 1:1.0"},
      {0.57f, "COLOR:DRP GAMMA 1:0.57"},
      {5.7f, "COLOR:DRP GAMMA 1:5.70"},
      {0.0f, "COLOR:DRP GAMMA off"},
      {-1.0f, "COLOR:DRP GAMMA off"},
  };
  for (const row& r : rows) {
    hint_line h = hint(g, r.gamma);
    EXPECT_EQ(h.text, r.text) << r.gamma;
    EXPECT_EQ(h.x, at(W - 80, 15));
    EXPECT_EQ(h.y, 5);
  }
  EXPECT_EQ(gamma_ratio(2.0599f), "1:2.5");  // truncated, not rounded
}

TEST(hint_text, crop_button_held_in_crop_mode_shows_the_button_instructions) {
  gadget_list list;
  interface& crop = gadget(list, "MENU:CROP", kind_menu_button);
  interface& save = gadget(list, "MENU:SAVE [ctrl+s]", kind_menu_button);
  hint_line h = hint(crop, 0, true, 1);
  EXPECT_EQ(h.text, "[LMB]ok [RMB]cancel");
  EXPECT_EQ(h.x, int(W - 180));
  EXPECT_EQ(h.y, 5);
  EXPECT_EQ(hint(crop, 0, false, 1).text, "CROP ");  // not held
  EXPECT_EQ(hint(crop, 0, true, 0).text, "CROP ");   // crop mode off
  EXPECT_EQ(hint(save, 0, true, 1).text, "SAVE [ctrl+s] ");
}

// While the size-drag chord is held the hint follows the size being dragged:
// the minimum size on the frames in which a held button with Shift changes it,
// the full size otherwise.
TEST(hint_source, a_size_drag_hovers_the_size_it_changes) {
  struct row {
    bool space, paint, right;
    uint8_t mods;
    const char* hovered;
  } rows[] = {
      {true, false, false, 0, "BRUSH:SIZE"},
      {true, true, false, 0, "BRUSH:SIZE"},
      {true, true, false, modifier::shift, "BRUSH:MIN SIZE"},
      {true, false, true, modifier::shift, "BRUSH:MIN SIZE"},
      {true, false, false, modifier::shift, "BRUSH:SIZE"},  // no button: nothing changes yet
      {false, false, true, modifier::ctrl, "BRUSH:SIZE"},
      {false, false, true, modifier::ctrl | modifier::shift, "BRUSH:MIN SIZE"},
      {false, true, false, modifier::shift, "FLUIDITY"},  // no chord: the hint stays
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.hovered);
    gadget_list list;
    interface& fluidity = gadget(list, "FLUIDITY", kind_dial);
    gadget(list, "BRUSH:SIZE", kind_dial);
    gadget(list, "BRUSH:MIN SIZE", kind_dial);
    list.hover_gadget = &fluidity;
    platform plat;
    plat.input().down[key::space] = r.space;
    frame_state f;
    f.paint_button = r.paint;
    f.right_button = r.right;
    f.modifier_keys = r.mods;
    brush_state brush;
    size_drag_chord_key(plat, f, brush, list);
    ASSERT_NE(list.hover_gadget, nullptr);
    EXPECT_EQ(list.hover_gadget->name, r.hovered);
    // The hovered size is the one the drag changes.
    settings s;
    const float size = s.brush_size, min_size = s.brush_min_size;
    apply_size_drag(s, brush, f.paint_button, f.right_button, f.modifier_keys, 10);
    const std::string name = list.hover_gadget->name;
    EXPECT_EQ(s.brush_min_size != min_size, name == "BRUSH:MIN SIZE");
    if (name == "BRUSH:SIZE") {
      EXPECT_EQ(s.brush_size != size, r.paint || r.right);
    }
  }
}
