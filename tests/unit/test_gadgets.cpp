/*
 * Drives dials, check boxes and menu buttons through simulated frames and checks what they write
 * into the settings they point at. A rig keeps the gadget list and frame state between frames, so
 * the capture, the drag anchor and the pointer bits carry over from one dispatch to the next.
 * Drags here start with a button-up frame over the gadget, then a button-down frame, then motion.
 * A dial's position is mapped to its setting through the dial's two ends. Tests of mapping, hit
 * areas and layer binding create gadgets directly and skip the dispatch.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "base/frame_state.h"
#include "ui/interface.h"

namespace {

constexpr float screen_w = 1000, screen_h = 700;
const float tint[4] = {0, 0, 0, 0.2f};

// A few gadgets on an otherwise empty screen, driven frame by frame like the loop
// does: pointer, buttons and modifiers in, dispatch, then whatever the buttons do.
struct gadget_rig {
  gadget_list list;
  frame_state f;
  // Only the panel test sets panel_hit, so dispatch has to run without that hook everywhere else.
  gadget_hooks hooks;
  bool ui_shown = true;
  float ui_scale = 1;
  int discards = 0, releases = 0;

  gadget_rig() {
    // The hooks only count their calls and capture this, so a rig must stay where it was built: a
    // copy's hooks would still count in the original.
    hooks.discard_mouse = [this] { ++discards; };
    hooks.drag_released = [this] { ++releases; };
  }

  // A gadget whose circle/rectangle has its centre at screen point (cx, cy).
  interface& add(const char* name, uint8_t kind, float cx, float cy, float w, float h, float a,
                 float b, float* value, uint8_t* bvalue = nullptr, int image = 1) {
    // A gadget's x is the distance of its left edge from the right side of the screen. For cx =
    // 500 and w = 20 this gives 510, which puts the left edge at screen x 1000 - 510 = 490.
    vec2d pos = vec2d::Create(screen_w - cx + w / 2, cy - h / 2);
    return interface::Create(list, name, kind, pos, vec2d::Create(w, h), a, b, image, tint, value,
                             bvalue, 1, screen_w);
  }

  void frame(float x, float y, bool button, uint8_t mods = 0) {
    f.mouse_x = x;
    f.mouse_y = y;
    f.paint_button = button;
    f.modifier_keys = mods;
    dispatch_gadgets(list, f, screen_w, screen_h, ui_shown, hooks, ui_scale);
  }
};

// Presses a dial at (x, y) and keeps the button held (two frames: capture, press).
void press(gadget_rig& r, float x, float y, uint8_t mods = 0) {
  // The button-up frame makes the gadget the drag gadget; the button-down frame then anchors the
  // drag at this point and at the current position. Later motion is measured from that anchor.
  r.frame(x, y, false, mods);
  r.frame(x, y, true, mods);
}

}  // namespace

TEST(gadget_dial, setting_and_position_mapping_by_range) {
  struct row {
    float a, b, setting, position;
  } rows[] = {
      {0, 1, 0.3f, 0.3f},       {1, 0, 0.3f, 0.7f},         {1, 0, 1.0f, 0.0f},
      {0.01f, 1, 0.505f, 0.5f}, {0.01f, 1, 0.0199f, 0.01f}, {0, 0, 2.5f, 2.5f},
      {100, 100, 50.0f, 50.0f}, {100, 100, -7, -7},
  };
  for (const row& r : rows) {
    gadget_list list;
    float setting = r.setting;
    interface& g =
        interface::Create(list, "D", kind_dial, vec2d::Create(50, 0), vec2d::Create(20, 20), r.a,
                          r.b, 1, tint, &setting, nullptr, 1, screen_w);
    EXPECT_NEAR(g.position_of_setting(), r.position, 1e-5) << r.a << "," << r.b;
    // Writing the position back gives the setting again.
    g.value_remapped = r.position;
    g.apply_position();
    EXPECT_NEAR(setting, r.setting, 1e-5) << r.a << "," << r.b;
  }
}

// The clamp acts on the position before it is mapped, and its limits are the two end values
// themselves. So a (0.01, 1) dial at position 0 is raised to 0.01 and then mapped to 0.01 + 0.99 *
// 0.01 = 0.0199, not to 0.01.
TEST(gadget_dial, position_is_clamped_only_for_distinct_ends) {
  struct row {
    float a, b, position, setting;
  } rows[] = {
      {0, 1, 1.7f, 1},    {0, 1, -0.5f, 0},       {1, 0, 1.2f, 0},
      {1, 0, -3, 1},      {0.01f, 1, 0, 0.0199f},  // clamped to the range's lower end, 0.01
      {0, 0, 3.5f, 3.5f}, {100, 100, 250, 250},   {100, 100, -40, -40},
  };
  for (const row& r : rows) {
    gadget_list list;
    float setting = 0.5f;
    interface& g =
        interface::Create(list, "D", kind_dial, vec2d::Create(50, 0), vec2d::Create(20, 20), r.a,
                          r.b, 1, tint, &setting, nullptr, 1, screen_w);
    g.value_remapped = r.position;
    g.apply_position();
    EXPECT_NEAR(setting, r.setting, 1e-5) << r.a << "," << r.b << " at " << r.position;
  }
}

TEST(gadget_dial, a_press_without_motion_changes_nothing_whatever_the_range) {
  const float ranges[][2] = {{0, 1}, {1, 0}, {0.01f, 1}, {100, 100}};
  for (const auto& range : ranges) {
    gadget_rig r;
    // Equal ends hold a raw setting, so those dials start from 50 instead of a fraction between
    // the ends. The held frames that follow would show any drift that builds up from frame to
    // frame.
    float setting = range[0] == range[1] ? 50.0f : 0.75f;
    r.add("MOUSE SPEED", kind_dial, 500, 100, 20, 20, range[0], range[1], &setting);
    press(r, 500, 100);
    for (int i = 0; i < 5; ++i) r.frame(500, 100, true);
    EXPECT_FLOAT_EQ(setting, range[0] == range[1] ? 50.0f : 0.75f) << range[0] << "," << range[1];
  }
}

TEST(gadget_dial, drag_right_or_up_raises_the_position_at_half_a_percent_per_pixel) {
  gadget_rig r;
  float fluid = 0.5f, inverted = 0.5f;
  r.add("A", kind_dial, 300, 100, 20, 20, 0, 1, &fluid);
  press(r, 300, 100);
  r.frame(310, 100, true);  // 10 px right
  EXPECT_NEAR(fluid, 0.55f, 1e-5);
  r.frame(310, 90, true);  // and 10 px up
  EXPECT_NEAR(fluid, 0.60f, 1e-5);
  // Offsets count from the press point (300, 100), not from the previous frame: 0 across and 30
  // down give 0.5 - 30 * 0.005 = 0.35.
  r.frame(300, 130, true);  // the pointer may leave the gadget: 30 px down from the anchor
  EXPECT_NEAR(fluid, 0.35f, 1e-5);
  r.frame(300, 130, false);  // released
  EXPECT_EQ(r.list.drag_gadget, nullptr);
  // Releasing also resets the anchor, so the next press starts from its own point.
  EXPECT_EQ(r.list[0].trap_pos.x, 0);

  // A (1, 0) dial: dragging up moves the position up and lowers the setting.
  r.add("FLUIDITY", kind_dial, 600, 100, 20, 20, 1, 0, &inverted);
  press(r, 600, 100);
  r.frame(600, 80, true);
  EXPECT_NEAR(r.list[1].value_remapped, 0.6f, 1e-5);
  EXPECT_NEAR(inverted, 0.4f, 1e-5);
}

TEST(gadget_dial, equal_ends_edit_the_raw_setting_scaled_by_mult) {
  gadget_rig r;
  float brush_size = 50;
  interface& g = r.add("BRUSH:SIZE", kind_dial, 300, 100, 38, 38, 100, 100, &brush_size);
  // Creation sets mult to 1, so it is raised afterwards. A pixel is then worth 0.005 * 100 = 0.5,
  // and 10 pixels take the size from 50 to 55.
  g.mult = 100;
  press(r, 300, 100);
  r.frame(310, 100, true);
  EXPECT_NEAR(brush_size, 55, 1e-4);  // half a pixel of size per pixel of drag
  r.frame(300, 700, true);            // far down: no clamping at 0
  EXPECT_NEAR(brush_size, 50 - 300, 1e-3);
}

// At an interface scale s a window pixel is 1/s of the interface's: a drag over
// the same stretch of the screen, s times as many window pixels, turns a dial
// as far at every scale, in plain and in fine mode.
TEST(gadget_dial, a_drag_turns_a_dial_by_the_interface_pixels_it_covers) {
  for (float s : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(s);
    gadget_rig r;
    r.ui_scale = s;
    float fluid = 0.5f;
    // The gadget grows with the scale as well, but the distances below depend only on ui_scale,
    // because motion counts from the anchor and not from the gadget's edge.
    r.add("A", kind_dial, 300, 100, 42 * s, 42 * s, 0, 1, &fluid);
    press(r, 300, 100);
    r.frame(300 + 10 * s, 100, true);  // 10 of the interface's pixels right
    EXPECT_NEAR(fluid, 0.55f, 1e-5);
    r.frame(300 + 10 * s, 100 - 30 * s, true);  // and 30 up
    EXPECT_NEAR(fluid, 0.70f, 1e-5);
    r.frame(300 + 10 * s, 100 - 30 * s, true, 2);  // Ctrl: a fifth as fast from here
    // 50 interface pixels further up at 0.001 each add 0.05 to the 0.70 reached before Ctrl. Had
    // the whole drag been rescaled instead, the earlier 40 pixels would have shrunk too and the
    // dial would have jumped back.
    r.frame(300 + 10 * s, 100 - 80 * s, true, 2);
    EXPECT_NEAR(fluid, 0.75f, 1e-5);
  }
}

TEST(gadget_dial, ctrl_mid_drag_slows_to_a_fifth_without_a_jump) {
  gadget_rig r;
  float v = 0.5f;
  r.add("A", kind_dial, 300, 100, 20, 20, 0, 1, &v);
  press(r, 300, 100);
  r.frame(320, 100, true);
  EXPECT_NEAR(v, 0.6f, 1e-5);
  // Changing speed moves the anchor to the current pointer and position, here (320, 100) and 0.6.
  // Without that, the 20 pixels already dragged would count at 0.001 each and the dial would fall
  // to 0.52.
  r.frame(320, 100, true, modifier::ctrl);  // Ctrl pressed, pointer still
  EXPECT_NEAR(v, 0.6f, 1e-5);
  EXPECT_EQ(r.list[0].fine, 1);
  r.frame(340, 100, true, modifier::ctrl);  // 20 px at a fifth of the speed
  EXPECT_NEAR(v, 0.62f, 1e-5);
  r.frame(340, 100, true);  // Ctrl released: no jump, normal speed again
  EXPECT_NEAR(v, 0.62f, 1e-5);
  EXPECT_EQ(r.list[0].fine, 0);
  r.frame(350, 100, true);
  EXPECT_NEAR(v, 0.67f, 1e-5);
}

TEST(gadget_dial, shift_with_ctrl_is_slow_and_never_jumps) {
  const uint8_t both = modifier::shift | modifier::ctrl;
  // Every change among none, Shift, Ctrl and both, in mid-drag.
  const uint8_t sequence[] = {0, both, 0, modifier::shift, both, modifier::ctrl, both, 0};
  gadget_rig r;
  float v = 0.5f;
  r.add("A", kind_dial, 300, 100, 20, 20, 0, 1, &v);
  press(r, 300, 100);
  float x = 300;
  // Each entry takes two frames: the first changes only the modifiers and must leave the value
  // alone, the second moves 10 pixels to measure the speed. The steps add up to 0.24, so the value
  // ends near 0.74 and the clamp at 1 never hides a wrong step.
  for (uint8_t mods : sequence) {
    float before = v;
    r.frame(x, 100, true, mods);  // modifiers change, pointer still
    EXPECT_NEAR(v, before, 1e-5) << int(mods);
    x += 10;
    r.frame(x, 100, true, mods);
    // Ctrl alone decides the speed; Shift without it drags at the normal rate.
    float expected = (mods & modifier::ctrl) ? 0.01f : 0.05f;
    EXPECT_NEAR(v - before, expected, 1e-5) << int(mods);
  }
}

// The drag is recomputed from the anchor's 0.9 on every frame, so the overshoot is not forgotten.
// Coming back from x = 400 to 330 gives 0.9 + 0.15 = 1.05, still clamped to 1; counting back from
// the clamped value would give 0.65 instead.
TEST(gadget_dial, beyond_the_end_the_position_stops_and_returns_from_the_anchor) {
  gadget_rig r;
  float v = 0.9f;
  r.add("A", kind_dial, 300, 100, 20, 20, 0, 1, &v);
  press(r, 300, 100);
  r.frame(400, 100, true);  // +0.5: stops at 1
  EXPECT_FLOAT_EQ(v, 1.0f);
  r.frame(330, 100, true);  // +0.15 from the anchor: still at the end
  EXPECT_FLOAT_EQ(v, 1.0f);
  r.frame(310, 100, true);  // +0.05 from the anchor
  EXPECT_NEAR(v, 0.95f, 1e-5);
  r.frame(100, 100, true);  // -1.0: stops at 0
  EXPECT_FLOAT_EQ(v, 0.0f);
}

TEST(gadget_dial, display_value_truncates_the_position_percentage) {
  gadget_list list;
  float v = 0;
  interface& d = interface::Create(list, "D", kind_dial, vec2d::Create(50, 0),
                                   vec2d::Create(20, 20), 0, 1, 1, tint, &v, nullptr, 1, screen_w);
  // Truncation goes toward zero, so -0.015 becomes -1.5 percent and shows -1, where rounding down
  // would show -2.
  const float cases[][2] = {{0.759f, 75}, {0.999f, 99}, {1.0f, 100}, {-0.015f, -1}, {0.5f, 50}};
  for (const auto& c : cases) {
    d.value_remapped = c[0];
    EXPECT_EQ(d.display_value(), int(c[1])) << c[0];
  }
  uint8_t b = 1;
  interface& box =
      interface::Create(list, "B", kind_check_box, vec2d::Create(90, 0), vec2d::Create(20, 20), 0,
                        1, 1, tint, nullptr, &b, 1, screen_w);
  // Only dials show a percentage here: a check box reports 0 even with a position of 0.5.
  box.value_remapped = 0.5f;
  EXPECT_EQ(box.display_value(), 0);
}

TEST(gadget_create, fields_at_creation) {
  gadget_list list;
  float v = 0;
  const float color[4] = {0.1f, 0.2f, 0.3f, 0.25f};
  interface& g = interface::Create(list, "FLUIDITY", kind_dial, vec2d::Create(240, 10),
                                   vec2d::Create(42, 42), 1, 0, 7, color, &v, nullptr, 1, screen_w);
  EXPECT_EQ(g.mc, 3);  // dials always show the dial cursor
  EXPECT_EQ(g.active, 1);
  EXPECT_EQ(g.show, 1);
  EXPECT_FLOAT_EQ(g.mult, 1);
  EXPECT_FLOAT_EQ(g.transparency, 0.5f);
  // The stored centre lies 2 pixels left of and above the geometric one: the left edge is 1000 -
  // 240 = 760, half the width is 21, so x is 779, and y is 29.
  EXPECT_FLOAT_EQ(g.center.x, screen_w - 240 + 21 - 2);
  EXPECT_FLOAT_EQ(g.center.y, 10 + 21 - 2);
  EXPECT_EQ(list.size(), 1u);
  uint8_t b = 0;
  interface& c = interface::Create(list, "X", kind_check_box, vec2d::Create(90, 0),
                                   vec2d::Create(20, 20), 0, 1, 1, color, nullptr, &b, 5, screen_w);
  EXPECT_EQ(c.mc, 5);
}

TEST(gadget_hit, circle_comes_from_the_width_and_rectangles_are_strict) {
  gadget_list list;
  float v = 0;
  // 40 wide, 10 tall, centred at screen (500, 100).
  interface& wide =
      interface::Create(list, "W", kind_dial, vec2d::Create(screen_w - 480, 95),
                        vec2d::Create(40, 10), 0, 1, 1, tint, &v, nullptr, 1, screen_w);
  // The hit circle has radius 40 / 2 = 20 around the true middle (500, 100), without the 2 pixel
  // shift of the stored centre.
  EXPECT_TRUE(wide.mouse(vec2d::Create(500, 100), screen_w));
  EXPECT_TRUE(wide.mouse(vec2d::Create(500, 119), screen_w));   // well below its 10 px height
  EXPECT_FALSE(wide.mouse(vec2d::Create(500, 120), screen_w));  // on the circle: outside
  EXPECT_TRUE(wide.mouse(vec2d::Create(481, 100), screen_w));
  EXPECT_FALSE(wide.mouse(vec2d::Create(480, 100), screen_w));

  uint8_t b = 0;
  // Menu button: left edge at screen x 400, top 50, 45 x 20.
  interface& menu =
      interface::Create(list, "MENU:X", kind_menu_button, vec2d::Create(screen_w - 400, 50),
                        vec2d::Create(45, 20), 0, 1, 1, tint, nullptr, &b, 1, screen_w);
  struct row {
    float x, y;
    // The button spans x 400 to 445 and y 50 to 70. A point exactly on an edge counts as outside,
    // so 401 and 444 are the outermost whole pixels that hit across.
    bool inside;
  } rows[] = {{401, 51, true},  {400, 60, false}, {444, 69, true}, {445, 60, false},
              {420, 50, false}, {420, 70, false}, {420, 60, true}};
  for (const row& r : rows)
    EXPECT_EQ(menu.mouse(vec2d::Create(r.x, r.y), screen_w), r.inside) << r.x << "," << r.y;
}

TEST(gadget_toggle, check_box_and_menu_button_toggle_once_per_click) {
  for (uint8_t kind : {kind_check_box, kind_menu_button}) {
    gadget_rig r;
    uint8_t flag = 0;
    // Toggles write through the byte pointer, so the float setting may be null for these kinds.
    r.add("DITHER", kind, 500, 100, 20, 20, 0, 1, nullptr, &flag);
    r.frame(500, 100, false);
    EXPECT_EQ(r.list.drag_gadget, &r.list[0]);
    // The rig's discard hook does not clear the button, so dispatch sees it down for ten frames.
    // The gadget itself has to remember that this click was used, or the flag would flip on each
    // frame.
    for (int i = 0; i < 10; ++i) r.frame(500, 100, true);  // held, and no discard took effect
    EXPECT_EQ(flag, 1) << int(kind);
    EXPECT_GT(r.discards, 0);
    // A button-up frame is what arms the gadget for its next toggle.
    r.frame(500, 100, false);
    r.frame(500, 100, true);
    r.frame(500, 100, true);
    EXPECT_EQ(flag, 0) << int(kind);
  }
}

TEST(gadget_dispatch, the_latest_gadget_wins_where_two_overlap) {
  gadget_rig r;
  float a = 0.5f, b = 0.5f;
  r.add("FIRST", kind_dial, 500, 100, 40, 40, 0, 1, &a);
  r.add("SECOND", kind_dial, 510, 100, 40, 40, 0, 1, &b);
  // x = 505 is 5 pixels from both centres and well inside both radius 20 circles, so only creation
  // order can decide which dial captures the pointer.
  r.frame(505, 100, false);
  EXPECT_EQ(r.list.drag_gadget, &r.list[1]);
  EXPECT_EQ(r.list.hover_gadget, &r.list[1]);
  EXPECT_EQ(r.list[0].hover, 1);  // both report the hover
  EXPECT_TRUE(r.f.pointer_state & pointer_bits::over_gadget);
  EXPECT_EQ(r.f.cursor_kind, 3);
  r.frame(505, 100, true);
  r.frame(525, 100, true);
  EXPECT_FLOAT_EQ(a, 0.5f);
  EXPECT_NEAR(b, 0.6f, 1e-5);
}

TEST(gadget_dispatch, an_invisible_gadget_still_captures_and_an_inactive_one_only_hovers) {
  gadget_rig r;
  float bias = 0, other = 0.5f;
  // Image 0 makes the dial invisible but not inert. Its equal ends give raw, unclamped editing
  // with mult 1, so 20 pixels add 0.1.
  r.add("BRUSH:BIAS", kind_dial, 500, 100, 30, 30, 0, 0, &bias, nullptr, /*image=*/0);
  r.frame(500, 100, false);
  EXPECT_EQ(r.list.drag_gadget, &r.list[0]);
  r.frame(500, 100, true);
  r.frame(520, 100, true);
  EXPECT_NEAR(bias, 0.1f, 1e-5);
  r.frame(520, 100, false);

  interface& inactive = r.add("OFF", kind_dial, 700, 100, 30, 30, 0, 1, &other);
  inactive.active = 0;
  // The earlier drag left its bits in the frame state, which outlives each frame; clearing them
  // makes the last check see only what hovering over the inactive dial sets.
  r.f.pointer_state = 0;
  r.frame(700, 100, false);
  EXPECT_EQ(r.list.hover_gadget, &inactive);
  EXPECT_EQ(r.list.drag_gadget, nullptr);
  EXPECT_FALSE(r.f.pointer_state & pointer_bits::over_gadget);
}

TEST(gadget_dispatch, release_ends_the_capture_and_recaptures_under_the_pointer) {
  gadget_rig r;
  float v = 0.5f;
  r.add("A", kind_dial, 500, 100, 20, 20, 0, 1, &v);
  press(r, 500, 100);
  r.frame(900, 400, true);  // dragged far away: the dial keeps the pointer
  EXPECT_EQ(r.list.drag_gadget, &r.list[0]);
  // While the drag lasts, the dial's alpha is -0.05 instead of the 0.2 it was created with.
  EXPECT_FLOAT_EQ(r.list[0].color[3], -0.05f);
  EXPECT_TRUE(r.f.pointer_state & pointer_bits::over_gadget);
  r.frame(900, 400, false);
  EXPECT_EQ(r.releases, 1);
  EXPECT_EQ(r.list.drag_gadget, nullptr);
  // The list's hover_gadget names the last gadget hovered, while the gadget's own hover flag says
  // whether the pointer is over it now, so the two can differ.
  EXPECT_EQ(r.list.hover_gadget, &r.list[0]);  // the hover stays after leaving
  EXPECT_EQ(r.list[0].hover, 0);
  r.frame(500, 100, false);
  EXPECT_EQ(r.list.drag_gadget, &r.list[0]);
  r.frame(500, 100, false);  // hovering alone: released and re-captured every frame
  EXPECT_EQ(r.list.drag_gadget, &r.list[0]);
  EXPECT_EQ(r.list[0].trap_pos.x, 0);
}

TEST(gadget_dispatch, other_pointer_owners_and_colour_drags_keep_the_gadgets_out) {
  for (int owner : {pointer_bits::owned, pointer_bits::grid_or_layer, pointer_bits::over_wheel}) {
    gadget_rig r;
    float v = 0.5f;
    r.add("A", kind_dial, 500, 100, 20, 20, 0, 1, &v);
    // The over_gadget bit is set beforehand as a leftover from an earlier frame. Dispatch must
    // drop it but keep the owner's bit, since that owner still holds the pointer.
    r.f.pointer_state = owner | pointer_bits::over_gadget;
    r.frame(500, 100, false);
    EXPECT_EQ(r.list.drag_gadget, nullptr);
    EXPECT_EQ(r.f.pointer_state, owner);  // 0x10 cleared
  }
  gadget_rig r;
  float v = 0.5f;
  r.add("A", kind_dial, 500, 100, 20, 20, 0, 1, &v);
  r.f.pointer_state = 0x04;  // brightness-arc drag: no capture, nothing cleared
  r.frame(500, 100, false);
  EXPECT_EQ(r.list.drag_gadget, nullptr);
  EXPECT_EQ(r.f.pointer_state, 0x04);
}

TEST(gadget_dispatch, panel_backdrop_sets_the_panel_cursor) {
  gadget_rig r;
  // No gadget exists in this rig, so the bit and the cursor can come only from the backdrop hook.
  r.hooks.panel_hit = [](vec2d p) { return p.x > 800; };
  r.frame(900, 600, false);
  EXPECT_TRUE(r.f.pointer_state & pointer_bits::over_gadget);
  EXPECT_EQ(r.f.cursor_kind, 2);
  r.f.pointer_state = 0;
  r.frame(100, 600, false);
  EXPECT_EQ(r.f.pointer_state, 0);
}

TEST(gadget_dispatch, hidden_interface_leaves_only_the_pop_up_working) {
  gadget_rig r;
  float panel_dial = 0.5f, pop = 0.5f;
  r.add("FLUIDITY", kind_dial, 500, 100, 40, 40, 1, 0, &panel_dial);
  // Both dials share a name and a range; the list's pop_up pointer alone exempts this one from the
  // hidden interface.
  r.list.pop_up = &r.add("FLUIDITY", kind_dial, 300, 300, 42, 42, 1, 0, &pop);
  r.ui_shown = false;
  press(r, 500, 100);
  r.frame(520, 100, true);
  EXPECT_FLOAT_EQ(panel_dial, 0.5f);
  r.frame(520, 100, false);
  press(r, 300, 300);
  r.frame(320, 300, true);
  // 20 pixels right raise the position to 0.6, which the reversed ends turn into a setting of 1 -
  // 0.6 = 0.4.
  EXPECT_NEAR(pop, 0.4f, 1e-5);
  EXPECT_TRUE(r.f.pointer_state & pointer_bits::over_gadget);
}

TEST(gadget_list_ownership, removing_the_captured_pop_up_clears_every_reference) {
  gadget_rig r;
  float v = 0.5f;
  r.add("A", kind_dial, 100, 100, 20, 20, 0, 1, &v);
  interface& pop = r.add("FLUIDITY", kind_dial, 500, 100, 42, 42, 1, 0, &v);
  r.list.pop_up = &pop;
  // The press makes the same gadget the captured, hovered and pop-up one, so its removal has to
  // null three pointers. One left behind would be followed by the next dispatch, which runs below
  // with the button still down.
  press(r, 500, 100);
  ASSERT_EQ(r.list.drag_gadget, &pop);
  r.list.remove(&pop);
  EXPECT_EQ(r.list.size(), 1u);
  EXPECT_EQ(r.list.drag_gadget, nullptr);
  EXPECT_EQ(r.list.hover_gadget, nullptr);
  EXPECT_EQ(r.list.pop_up, nullptr);
  r.frame(500, 100, true);  // the next frame runs on without it
  EXPECT_EQ(r.list.drag_gadget, nullptr);
}

TEST(gadget_layer, sync_points_the_layer_dials_at_the_layer) {
  // A type local to this test can be passed because sync_layer_settings accepts any type with
  // these five fields.
  struct fake_layer {
    float bump = 0.1f, glossiness = 0.2f, diffusion = 0.3f, metallic = 0.4f, opacity = 0.5f;
  } one, two;
  gadget_list list;
  float unrelated = 0;
  const char* names[] = {"LAYER:BUMP",     "LAYER:GLOSSINESS", "LAYER:DIFFUSION",
                         "LAYER:METALLIC", "LAYER:OPACITY",    "BUMP"};
  for (const char* n : names)
    interface::Create(list, n, kind_dial, vec2d::Create(50, 0), vec2d::Create(20, 20), 0, 1, 1,
                      tint, &unrelated, nullptr, 1, screen_w);
  sync_layer_settings(list, one);
  // The second call must replace every pointer set by the first. The checks compare addresses, not
  // values, because the dials edit the layer in place; that layer therefore has to outlive them or
  // be replaced by another sync.
  sync_layer_settings(list, two);
  EXPECT_EQ(list[0].value, &two.bump);
  EXPECT_EQ(list[1].value, &two.glossiness);
  EXPECT_EQ(list[2].value, &two.diffusion);
  EXPECT_EQ(list[3].value, &two.metallic);
  EXPECT_EQ(list[4].value, &two.opacity);
  EXPECT_EQ(list[5].value, &unrelated);  // not a layer dial
}
