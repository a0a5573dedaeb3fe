#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "base/frame_state.h"
#include "canvas/layer.h"
#include "ui/control_panel.h"

namespace {

constexpr float screen_w = 1280, screen_h = 720;

// The whole control panel without a window: the real table, hooks and colour
// state, driven frame by frame like the loop drives it.
struct panel_rig {
  settings s;
  stroke_state stroke;
  retint_state retint;
  color_wheel_state wheel;
  brush_presets presets;
  view_state view;
  layer first;
  gadget_images images;  // empty: every gadget has image 0, which only affects drawing
  gadget_list list;
  gadget_hooks hooks;
  frame_state f;
  panel_state panel;
  bool ui_shown = true;

  panel_rig() {
    view.screen_width = screen_w;
    view.screen_height = screen_h;
    create_control_panel(list, s, images, first, screen_w);
    connect_panel_hooks(hooks, color_context{stroke, s, retint, wheel}, presets, view);
  }

  interface& gadget(const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].name == name) return list[i];
    ADD_FAILURE() << "no gadget " << name;
    return list[0];
  }
  // Screen centre of a gadget.
  vec2d at(const std::string& name) {
    interface& g = gadget(name);
    return vec2d::Create(screen_w - g.pos.x + g.size.x / 2, g.pos.y + g.size.y / 2);
  }

  void frame(float x, float y, bool button, uint8_t mods = 0) {
    f.mouse_x = x;
    f.mouse_y = y;
    f.paint_button = button;
    f.modifier_keys = mods;
    dispatch_gadgets(list, f, screen_w, screen_h, ui_shown, hooks);
  }
  void click(vec2d p) {
    frame(p.x, p.y, false);
    frame(p.x, p.y, true);
    frame(p.x, p.y, false);
  }
  // What the painting test of the stroke looks at: no interface bit set.
  bool stroke_may_start() const { return (f.pointer_state & 0xDE) == 0; }
};

}  // namespace

TEST(control_panel_table, thirty_five_gadgets_with_unique_labels_and_dials_showing_cursor_3) {
  const auto& t = control_panel_table();
  std::set<std::string> names;
  for (const panel_gadget& g : t) names.insert(g.name);
  EXPECT_EQ(names.size(), t.size());
  EXPECT_STREQ(t.front().name, "FLUIDITY");
  EXPECT_STREQ(t.back().name, "LAYER:OPACITY");

  panel_rig r;
  ASSERT_EQ(r.list.size(), 35u);
  EXPECT_EQ(r.list.hover_gadget, &r.gadget("FLUIDITY"));
  for (size_t i = 0; i < r.list.size(); ++i) {
    const interface& g = r.list[i];
    EXPECT_EQ(g.name, t[i].name);
    if (g.gadget == kind_dial) {
      EXPECT_EQ(g.mc, 3) << g.name;
      EXPECT_NE(g.value, nullptr) << g.name;  // LAYER dials included: they point at the layer
    }
  }
  EXPECT_FLOAT_EQ(r.gadget("BRUSH:SIZE").mult, 100);
  EXPECT_EQ(r.gadget("LAYER:METALLIC").value, &r.first.metallic);
  EXPECT_EQ(r.gadget("PEN:BLUR [r]").bvalue, &r.s.pen_blur);
  EXPECT_EQ(r.gadget("MENU:SAVE [ctrl+s]").bvalue, &r.s.menu_save);
}

// Each dial edits the setting its label names, in the direction of its range.
TEST(control_panel_table, dragging_a_dial_moves_its_own_setting) {
  struct row {
    const char* name;
    float settings::*value;
    float after;  // setting after a drag of 20 pixels to the right (0.1 of the dial)
  } rows[] = {
      {"FLUIDITY", &settings::fluidity, 0.9f},     {"FLUID:SMUDGE", &settings::fluid_smudge, 0.4f},
      {"DRYING SPEED", &settings::drying_speed, 0.6f},
      {"MOUSE SPEED", &settings::mouse_speed, 0.75f + 0.099f},
      {"BRUSH:BUILD UP", &settings::brush_build_up, 0.6f},
      {"BRUSH:SIZE", &settings::brush_size, 60},  // raw pixels, half a pixel per pixel
      {"BRUSH:BIAS", &settings::brush_bias, 0.1f},
  };
  for (const row& w : rows) {
    panel_rig r;
    const vec2d p = r.at(w.name);
    r.frame(p.x, p.y, false);
    r.frame(p.x, p.y, true);
    r.frame(p.x + 20, p.y, true);
    EXPECT_NEAR(r.s.*w.value, w.after, 1e-4) << w.name;
  }
}

TEST(control_panel, panel_hit_is_the_layer_column_and_the_corner_outside_the_curved_edge) {
  for (float sw : {1280.0f, 1900.0f}) {  // glued to the right edge at any width
    struct row {
      float x_from_right, y;
      bool hit;
    } rows[] = {
        {134, 700, true},  {136, 700, false},  // the layer column, full height
        {200, 76, true},   {200, 78, false},   // either side of the curved edge
        {300, 5, true},    {501, 5, false},    // nothing left of 500
        {300, 379, false}, {140, 20, true},  {140, 381, false},
    };
    for (const row& w : rows)
      EXPECT_EQ(panel_hit(vec2d::Create(sw - w.x_from_right, w.y), sw), w.hit)
          << sw << ": " << w.x_from_right << ", " << w.y;
  }
}

TEST(control_panel, fade_goes_in_by_a_quarter_and_out_quadratically) {
  float fade = 1;
  const float out[] = {0.9801f, 0.941094f, 0.866936f};
  for (float expected : out) {
    step_panel_fade(fade, false);
    EXPECT_NEAR(fade, expected, 1e-5);
  }
  int frames = 3;
  while (fade > 0.1f) {
    step_panel_fade(fade, false);
    ++frames;
  }
  EXPECT_EQ(frames, 7);  // gone (not drawn) after seven frames
  for (int i = 0; i < 100; ++i) step_panel_fade(fade, false);
  EXPECT_LT(fade, 0.001f);

  const float in[] = {0.25f, 0.5f, 0.75f, 1, 1};
  fade = 0;
  for (float expected : in) {
    step_panel_fade(fade, true);
    EXPECT_NEAR(fade, expected, 1e-6);
  }
}

// The fault this guards against: bit 0x10 was set by hovering and never
// cleared, so after touching the panel no stroke could start again.
TEST(control_panel, leaving_the_panel_gives_the_pointer_back_to_the_canvas) {
  panel_rig r;
  const vec2d dial = r.at("FLUIDITY");
  r.frame(dial.x, dial.y, false);
  EXPECT_FALSE(r.stroke_may_start());
  r.frame(400, 500, false);
  EXPECT_TRUE(r.stroke_may_start());

  // Over the backdrop alone, then away again.
  r.frame(screen_w - 60, 600, false);
  EXPECT_FALSE(r.stroke_may_start());
  EXPECT_EQ(r.f.cursor_kind, 2);
  r.frame(400, 500, false);
  EXPECT_TRUE(r.stroke_may_start());

  // A dial dragged onto the canvas keeps the pointer until it is let go.
  r.frame(dial.x, dial.y, false);
  r.frame(dial.x, dial.y, true);
  r.frame(400, 500, true);
  EXPECT_EQ(r.list.drag_gadget, &r.gadget("FLUIDITY"));
  EXPECT_FALSE(r.stroke_may_start());
  r.frame(400, 500, false);
  EXPECT_TRUE(r.stroke_may_start());
  EXPECT_EQ(r.list.drag_gadget, nullptr);
}

TEST(control_panel, hidden_panel_is_inert_and_does_not_block_painting) {
  panel_rig r;
  const vec2d dial = r.at("FLUIDITY");
  r.frame(dial.x, dial.y, false);
  r.ui_shown = false;
  r.frame(dial.x, dial.y, false);
  EXPECT_EQ(r.list.drag_gadget, nullptr);
  EXPECT_TRUE(r.stroke_may_start());
  r.frame(dial.x, dial.y, true);
  r.frame(dial.x + 40, dial.y, true);
  EXPECT_FLOAT_EQ(r.s.fluidity, 1);
}

// The buttons load the preset they step to as the number keys do, bias
// included, and the upkeep that stores the dials back into the selected preset
// every frame leaves the tables as they were.
TEST(control_panel, preset_buttons_stop_at_0_and_7_and_load_the_preset_leaving_the_tables) {
  panel_rig r;
  brush_state brush;
  r.s.brush_preset = 4;
  brush_upkeep(r.s, r.presets, brush);
  const brush_presets start = r.presets;
  struct step {
    const char* button;
    uint8_t preset;
  } steps[] = {{"BRUSH:next", 5}, {"BRUSH:next", 6}, {"BRUSH:next", 7},
               {"BRUSH:prev", 6}, {"BRUSH:prev", 5}, {"BRUSH:prev", 4}};
  for (const step& w : steps) {
    r.click(r.at(w.button));
    brush_upkeep(r.s, r.presets, brush);
    const size_t i = w.preset;
    EXPECT_EQ(r.s.brush_preset, w.preset) << w.button;
    EXPECT_FLOAT_EQ(r.s.brush_bri_size, start.preset_bri_size[i]) << int(w.preset);
    EXPECT_FLOAT_EQ(r.s.brush_bristles, start.preset_bristles[i]) << int(w.preset);
    EXPECT_FLOAT_EQ(r.s.brush_bias, start.preset_bias[i]) << int(w.preset);
    for (size_t k = 0; k < size_t(preset_count); ++k) {
      EXPECT_FLOAT_EQ(r.presets.preset_bias[k], start.preset_bias[k]) << "preset " << k;
      EXPECT_FLOAT_EQ(r.presets.preset_bri_size[k], start.preset_bri_size[k]) << "preset " << k;
      EXPECT_FLOAT_EQ(r.presets.preset_bristles[k], start.preset_bristles[k]) << "preset " << k;
    }
  }

  struct row {
    const char* button;
    uint8_t from, to;
  } rows[] = {{"BRUSH:next", 7, 7}, {"BRUSH:prev", 0, 0}, {"BRUSH:prev", 8, 7},
              {"BRUSH:next", 6, 7}};
  for (const row& w : rows) {
    panel_rig q;
    q.s.brush_preset = w.from;
    q.click(q.at(w.button));
    EXPECT_EQ(q.s.brush_preset, w.to) << w.button << " from " << int(w.from);
  }
}

TEST(control_panel, pop_up_dials_come_with_their_key_at_the_pointer_and_go_with_it) {
  struct row {
    bool b, f;
    uint8_t mods;
    const char* name;  // nullptr: no dial
    float settings::*value;
  } rows[] = {
      {true, false, 0, "BRUSH:BUILD UP", &settings::brush_build_up},
      {false, true, 0, "FLUIDITY", &settings::fluidity},
      {false, true, modifier::shift, "FLUID:SMUDGE", &settings::fluid_smudge},
      {false, true, modifier::ctrl, "FLUID:SHARPNESS", &settings::fluid_sharpness},
      {false, true, modifier::ctrl | modifier::shift, nullptr, nullptr},  // the fill
  };
  for (const row& w : rows) {
    panel_rig r;
    if (w.value) r.s.*w.value = 0.5f;
    float anchor[2] = {0, 0};
    pop_up_keys keys;
    keys.b_down = w.b;
    keys.f_down = w.f;
    update_pop_up_dials(r.list, r.panel, r.s, r.images, keys, w.mods, vec2d::Create(300, 400),
                        anchor, screen_w);
    if (!w.name) {
      EXPECT_EQ(r.list.pop_up, nullptr);
      continue;
    }
    ASSERT_NE(r.list.pop_up, nullptr) << w.name;
    interface& pop = *r.list.pop_up;
    EXPECT_EQ(pop.name, w.name);
    EXPECT_EQ(pop.value, &(r.s.*w.value));
    EXPECT_FLOAT_EQ(pop.left(screen_w), 300);  // top-left corner at the pointer
    EXPECT_FLOAT_EQ(pop.pos.y, 400);
    EXPECT_EQ(r.list.size(), 36u);
    // Held on: the same dial, wherever the pointer went.
    update_pop_up_dials(r.list, r.panel, r.s, r.images, keys, w.mods, vec2d::Create(600, 100),
                        anchor, screen_w);
    EXPECT_EQ(r.list.pop_up, &pop);
    EXPECT_EQ(r.list.size(), 36u);
    // It is dragged like any dial: up and right turn the position up.
    const float before = r.s.*w.value;
    r.frame(321, 421, false);
    r.frame(321, 421, true);
    r.frame(331, 421, true);
    EXPECT_NEAR(r.s.*w.value, before - 0.05f, 1e-5) << w.name;  // range (1, 0)
    EXPECT_FLOAT_EQ(before, 0.5f);
    EXPECT_EQ(r.list.hover_gadget, &pop);
    // Let go of the key: the dial goes, and the hint stays on its setting through
    // the panel's dial of the same name.
    update_pop_up_dials(r.list, r.panel, r.s, r.images, pop_up_keys{}, w.mods,
                        vec2d::Create(331, 421), anchor, screen_w);
    EXPECT_EQ(r.list.pop_up, nullptr);
    EXPECT_EQ(r.list.drag_gadget, nullptr);
    EXPECT_EQ(r.list.size(), 35u);
    ASSERT_NE(r.list.hover_gadget, nullptr);
    EXPECT_EQ(r.list.hover_gadget, &r.gadget(w.name));
    EXPECT_EQ(r.list.hover_gadget->value, &(r.s.*w.value));
  }
}

TEST(control_panel, shift_b_swaps_build_up_with_its_second_value) {
  panel_rig r;
  float anchor[2] = {0, 0};
  pop_up_keys tap;
  tap.b_down = tap.b_hit = true;
  const vec2d p = vec2d::Create(300, 400);
  update_pop_up_dials(r.list, r.panel, r.s, r.images, tap, modifier::shift, p, anchor, screen_w);
  EXPECT_FLOAT_EQ(r.s.brush_build_up, 1.0f);
  EXPECT_FLOAT_EQ(r.panel.build_up_alt, 0.7f);
  EXPECT_EQ(r.list.pop_up, nullptr);
  update_pop_up_dials(r.list, r.panel, r.s, r.images, pop_up_keys{}, 0, p, anchor, screen_w);
  update_pop_up_dials(r.list, r.panel, r.s, r.images, tap, modifier::shift, p, anchor, screen_w);
  EXPECT_FLOAT_EQ(r.s.brush_build_up, 0.7f);
  EXPECT_FLOAT_EQ(r.panel.build_up_alt, 1.0f);
}
