#include <gtest/gtest.h>

#include <cmath>

#include "base/frame_state.h"
#include "ui/color_wheel.h"

namespace {

constexpr float sw = 1280, sh = 720;
const vec2d panel_center = vec2d::Create(sw - 90, 110);

// Offset from a wheel centre at `angle` degrees (screen y down) and `radius`.
vec2d polar(vec2d c, float angle, float radius) {
  const float a = angle * 3.14159265f / 180;
  return vec2d::Create(c.x + std::cos(a) * radius, c.y + std::sin(a) * radius);
}

struct wheel_rig {
  settings s;
  stroke_state st;
  retint_state retint;
  color_wheel_state w;
  frame_state f;
  float scale = 1;  // the interface scale
  color_context c{st, s, retint, w};

  // One frame of the panel wheel's handling at p.
  void panel(vec2d p, bool button) {
    f.mouse_x = p.x;
    f.mouse_y = p.y;
    f.paint_button = button;
    wheel_input(wheel_kind::panel, panel_center, c, f, p, vec2d::Create(0, 0), 1);
  }
  // One frame of the floating wheel with the C key in the given state.
  void floating(vec2d p, bool button, bool c_down = false, uint8_t mods = 0) {
    f.mouse_x = p.x;
    f.mouse_y = p.y;
    f.paint_button = button;
    f.modifier_keys = mods;
    floating_wheel_frame(c, f, c_down, 50, 1, sw, sh, scale);
  }
  std::array<float, 3> rgb() const { return {st.paint_color[0], st.paint_color[1], st.paint_color[2]}; }
};

void expect_rgb(const std::array<float, 3>& got, float r, float g, float b, const char* what) {
  EXPECT_NEAR(got[0], r, 1e-4) << what;
  EXPECT_NEAR(got[1], g, 1e-4) << what;
  EXPECT_NEAR(got[2], b, 1e-4) << what;
}

}  // namespace

TEST(color_wheel_mapping, hue_disc_runs_from_white_at_the_centre_to_pure_hues_at_the_rim) {
  struct row {
    float angle, radius;
    float r, g, b, saturate;
  } rows[] = {
      {0, 64, 1, 0, 0, 1},                   // red to the right
      {120, 64, 0, 1, 0, 1},                 // green to the lower left
      {-120, 64, 0, 0, 1, 1},                // blue to the upper left
      {60, 64, 1, 1, 0, 1},                  // yellow between red and green
      {180, 64, 0, 1, 1, 1},                 // cyan opposite red
      {30, 64, 1, 0.57735f, 0, 1},           // sqrt(0.25) / sqrt(0.75)
      {0, 32, 1, 0.75f, 0.75f, 0.0625f},     // halfway: mixed with white by 1 - 0.5^2
      {0, 200, 1, 0, 0, 1},                  // beyond the disc: clamped to its rim
      {77, 0, 1, 1, 1, 0},                   // the centre is white whatever the angle
  };
  for (const row& w : rows) {
    const hue_pick h = hue_at(w.angle, w.radius);
    expect_rgb(h.rgb, w.r, w.g, w.b, "hue");
    EXPECT_NEAR(h.saturate, w.saturate, 1e-4) << w.angle << " " << w.radius;
  }
}

TEST(color_wheel_mapping, arcs_give_brightness_above_and_opacity_below) {
  EXPECT_FLOAT_EQ(brightness_at(-90), 0.5f);  // straight above the centre
  EXPECT_FLOAT_EQ(brightness_at(-180), 0);    // far left
  EXPECT_NEAR(brightness_at(-0.01f), 1, 1e-4);
  EXPECT_FLOAT_EQ(opacity_at(90), 0.25f);     // straight below
  EXPECT_NEAR(opacity_at(0.01f), 1, 1e-3);
  EXPECT_FLOAT_EQ(opacity_at(180), 0);
}

// The marker sits where the colour was picked: exactly on the primaries and
// their mixtures, within a few degrees in between, at the picked radius.
TEST(color_wheel_mapping, marker_returns_to_the_picked_point) {
  for (float value : {1.0f, 0.4f}) {
    for (float angle = -165; angle <= 180; angle += 15) {
      for (float radius : {64.0f, 40.0f}) {
        const hue_pick h = hue_at(angle, radius);
        std::array<float, 3> c;
        for (int i = 0; i < 3; ++i) c[i] = h.rgb[i] * value;
        const vec2d m = marker_offset(c, value);
        EXPECT_NEAR(std::sqrt(m.x * m.x + m.y * m.y), radius, 0.01f) << angle;
        float got = std::atan2(m.y, m.x) * 180 / 3.14159265f;
        float diff = std::fmod(got - angle + 540.0f, 360.0f) - 180;
        const bool exact = std::fmod(angle + 360, 60.0f) == 0;
        EXPECT_NEAR(diff, 0, exact ? 0.01f : 5.0f) << angle << " at " << radius;
      }
    }
  }
  const vec2d white = marker_offset({1, 1, 1}, 1), grey = marker_offset({0.3f, 0.3f, 0.3f}, 0.3f);
  EXPECT_EQ(white.x, 0);
  EXPECT_EQ(white.y, 0);
  EXPECT_EQ(grey.x, 0);
  EXPECT_EQ(grey.y, 0);
}

TEST(color_wheel_input, a_press_picks_by_zone_and_keeps_the_other_components) {
  wheel_rig r;
  r.st.color_value = 0.5f;
  r.st.paint_color[3] = 0.8f;
  r.panel(polar(panel_center, 0, 30), false);
  EXPECT_EQ(r.f.pointer_state, 0x10);  // hovering: the panel has the pointer
  EXPECT_EQ(r.f.cursor_kind, 1);
  r.panel(polar(panel_center, 0, 30), true);
  EXPECT_EQ(r.f.pointer_state, 0x02 | 0x10);
  expect_rgb(r.rgb(), 0.5f, 0.5f * 0.7802734f, 0.5f * 0.7802734f, "pink at half brightness");
  r.panel(polar(panel_center, 0, 70), true);  // out to the rim
  expect_rgb(r.rgb(), 0.5f, 0, 0, "red at half brightness");
  EXPECT_FLOAT_EQ(r.st.paint_color[3], 0.8f);
  EXPECT_FLOAT_EQ(r.s.color_red, 0.5f);
  EXPECT_FLOAT_EQ(r.s.color_saturate, 1);
  EXPECT_TRUE(r.retint.retint_pending);
  r.panel(polar(panel_center, 0, 64), false);
  EXPECT_EQ(r.f.pointer_state, 0x10);  // the release ends the drag

  r.panel(polar(panel_center, -90, 72), true);  // brightness arc, straight up
  EXPECT_EQ(r.f.pointer_state, 0x04 | 0x10);
  expect_rgb(r.rgb(), 0.5f, 0, 0, "red at 0.5");
  r.panel(polar(panel_center, -45, 72), true);
  expect_rgb(r.rgb(), 0.75f, 0, 0, "red at 0.75");
  r.panel(polar(panel_center, -45, 72), false);

  r.panel(polar(panel_center, 90, 72), true);  // opacity arc, straight down
  EXPECT_EQ(r.f.pointer_state, 0x08 | 0x10);
  EXPECT_FLOAT_EQ(r.st.paint_color[3], 0.25f);
  expect_rgb(r.rgb(), 0.75f, 0, 0, "colour kept");
  r.panel(polar(panel_center, 90, 72), false);

  r.panel(panel_center, true);  // the very centre: white, no saturation
  expect_rgb(r.rgb(), 0.75f, 0.75f, 0.75f, "white at the brightness");
  EXPECT_FLOAT_EQ(r.s.color_saturate, 0);
}

TEST(color_wheel_input, a_drag_stays_in_the_zone_it_started_in) {
  wheel_rig r;
  r.panel(polar(panel_center, 120, 30), true);  // in the hue disc
  r.panel(polar(panel_center, -120, 300), true);  // far out, above: still hue, clamped
  expect_rgb(r.rgb(), 0, 0, 1, "blue at the rim");
  EXPECT_FLOAT_EQ(r.st.color_value, 1);
  EXPECT_FLOAT_EQ(r.st.paint_color[3], 1);
  r.panel(polar(panel_center, -120, 300), false);
  EXPECT_EQ(r.f.pointer_state, 0x10);
  r.panel(polar(panel_center, -120, 300), false);
  EXPECT_EQ(r.f.pointer_state, 0);  // away from the wheel: nobody's pointer

  r.panel(polar(panel_center, -10, 75), true);  // brightness arc
  r.panel(polar(panel_center, 30, 20), true);    // into the disc, below: nothing changes
  EXPECT_NEAR(r.st.color_value, 1 - 10.0f / 180, 1e-4);
  expect_rgb(r.rgb(), 0, 0, 1 - 10.0f / 180, "hue kept");
  EXPECT_FLOAT_EQ(r.st.paint_color[3], 1);
}

TEST(color_wheel_input, strokes_and_other_owners_keep_the_wheel_out) {
  for (int owner : {0x01, 0x40}) {
    wheel_rig r;
    r.f.pointer_state = owner;
    r.panel(panel_center, true);
    EXPECT_EQ(r.f.pointer_state, owner);
    expect_rgb(r.rgb(), 1, 1, 1, "untouched");
  }
}

TEST(color_dials, red_green_blue_set_the_paint_and_the_saturation_follows) {
  wheel_rig r;
  r.s.color_red = 0.8f;
  r.s.color_green = 0.4f;
  r.s.color_blue = 0.2f;
  color_dials_changed(r.c, "COLOR:GREEN");
  expect_rgb(r.rgb(), 0.8f, 0.4f, 0.2f, "paint");
  EXPECT_FLOAT_EQ(r.st.color_value, 0.8f);
  EXPECT_NEAR(r.s.color_saturate, 0.75f * 0.75f, 1e-6);
  EXPECT_NEAR(r.st.color_hue[1], 0.5f, 1e-6);
  EXPECT_TRUE(r.retint.retint_pending);

  // All dials at 0: black, and the wheel keeps its hue.
  r.s.color_red = r.s.color_green = r.s.color_blue = 0;
  color_dials_changed(r.c, "COLOR:RED");
  EXPECT_FLOAT_EQ(r.st.color_value, 0);
  EXPECT_NEAR(r.st.color_hue[1], 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(r.s.color_saturate, 0);
}

TEST(color_dials, saturation_works_from_the_colour_the_drag_started_with) {
  wheel_rig r;
  r.panel(polar(panel_center, 0, 30), true);
  r.panel(polar(panel_center, 0, 70), true);  // pure red at the rim
  save_saturation_base(r.c);                  // the drag before ended
  // The saturation dial shows the square of the saturation; turning it to 0.25
  // gives saturation 0.5 with the same hue and brightness.
  EXPECT_FLOAT_EQ(r.s.color_saturate, 1);
  r.s.color_saturate = 0.25f;
  color_dials_changed(r.c, "COLOR:SATURATE");
  expect_rgb(r.rgb(), 1, 0.5f, 0.5f, "half saturated red");
  EXPECT_FLOAT_EQ(r.s.color_green, 0.5f);
  // Back to where it was: no jump from the base.
  r.s.color_saturate = 1;
  color_dials_changed(r.c, "COLOR:SATURATE");
  expect_rgb(r.rgb(), 1, 0, 0, "red again");

  // A grey base has no hue to saturate.
  r.s.color_red = r.s.color_green = r.s.color_blue = 0.6f;
  color_dials_changed(r.c, "COLOR:RED");
  save_saturation_base(r.c);
  r.s.color_saturate = 0.5f;
  color_dials_changed(r.c, "COLOR:SATURATE");
  expect_rgb(r.rgb(), 0.6f, 0.6f, 0.6f, "grey stays grey");
}

TEST(floating_wheel, c_tap_toggles_at_the_pointer_and_a_long_press_shows_while_held) {
  wheel_rig r;
  const vec2d p = vec2d::Create(400, 300);
  r.floating(p, false, true);
  EXPECT_TRUE(r.w.wheel_shown);
  EXPECT_FLOAT_EQ(r.w.wheel_center.x, 400);
  EXPECT_FLOAT_EQ(r.w.wheel_center.y, 300);
  r.floating(p, false, false);
  EXPECT_TRUE(r.w.wheel_shown);
  r.floating(vec2d::Create(700, 500), false, true);  // second tap: gone, parked
  r.floating(vec2d::Create(700, 500), false, false);
  EXPECT_FALSE(r.w.wheel_shown);
  EXPECT_FLOAT_EQ(r.w.wheel_center.x, -100);

  for (int i = 0; i < 12; ++i) r.floating(p, false, true);  // held
  EXPECT_TRUE(r.w.wheel_shown);
  r.floating(p, false, false);
  EXPECT_FALSE(r.w.wheel_shown);

  // With Shift alone C neither shows nor hides it.
  r.floating(p, false, true, modifier::shift);
  EXPECT_FALSE(r.w.wheel_shown);
}

TEST(floating_wheel, picks_colour_and_owns_the_pointer_while_over_it) {
  wheel_rig r;
  const vec2d c = vec2d::Create(400, 300);
  r.floating(c, false, true);
  r.floating(c, false, false);
  r.floating(polar(c, 120, 30), false);
  EXPECT_EQ(r.f.pointer_state, 0x80);
  r.floating(polar(c, 120, 30), true);
  EXPECT_EQ(r.f.pointer_state, 0x02 | 0x80);
  r.floating(polar(c, 120, 70), true);
  expect_rgb(r.rgb(), 0, 1, 0, "green");
  r.floating(polar(c, 120, 70), false);
  r.floating(vec2d::Create(900, 600), false);
  EXPECT_EQ(r.f.pointer_state, 0);

  // The grip moves it with the pointer; let go, it glides on and slows down.
  r.floating(vec2d::Create(c.x - 70, c.y - 70), false);
  EXPECT_EQ(r.f.cursor_kind, 4);
  r.floating(vec2d::Create(c.x - 70, c.y - 70), true);
  r.floating(vec2d::Create(c.x - 60, c.y - 70), true);
  EXPECT_EQ(r.f.pointer_state, 0x100 | 0x80);
  EXPECT_FLOAT_EQ(r.w.wheel_velocity.x, 10);
  const float x0 = r.w.wheel_center.x;
  r.floating(vec2d::Create(c.x - 60, c.y - 70), false);
  EXPECT_GT(r.w.wheel_center.x, x0);
  EXPECT_EQ(r.f.pointer_state & 0x100, 0);
}

TEST(floating_wheel, a_stroke_pushes_it_away_fading_and_the_margin_bounces_it) {
  wheel_rig r;
  const vec2d c = vec2d::Create(400, 300);
  r.floating(c, false, true);
  r.floating(c, false, false);
  // A stroke (bit 0x01) moving right, just left of the wheel.
  r.floating(vec2d::Create(320, 300), false);
  r.f.pointer_state = 0x01;
  r.floating(vec2d::Create(320, 300), true);
  for (int i = 1; i <= 5; ++i) {
    r.f.pointer_state = 0x01;
    r.floating(vec2d::Create(320 + 4 * float(i), 300), true);
  }
  EXPECT_GT(r.w.wheel_center.x, 400);  // pushed along
  EXPECT_LT(r.w.wheel_alpha, 0.7f);    // and fading
  EXPECT_EQ(r.w.wheel_pushed, 1);
  // The stroke ends: it comes back.
  r.f.pointer_state = 0;
  const float faded = r.w.wheel_alpha;
  for (int i = 0; i < 5; ++i) r.floating(vec2d::Create(100, 600), false);
  EXPECT_GT(r.w.wheel_alpha, faded);

  // Gliding into the right margin turns it round.
  r.w.wheel_center = vec2d::Create(sw - 85, 300);
  r.w.wheel_velocity = vec2d::Create(10, 0);
  r.floating(vec2d::Create(100, 600), false);
  EXPECT_LT(r.w.wheel_velocity.x, 0);
  EXPECT_LE(r.w.wheel_center.x, sw - 80);
}

// At interface scale 2 the wheel is drawn 160 pixels in radius: the brush
// touches it, and the window edges turn it round, twice as far away.
TEST(floating_wheel, at_scale_two_the_brush_and_the_edges_keep_it_twice_as_far) {
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    const bool two = scale == 2;
    wheel_rig r;
    r.scale = scale;
    const vec2d c = vec2d::Create(600, 360);
    r.floating(c, false, true);
    r.floating(c, false, false);
    // A stroke 150 pixels left of the centre: inside 160, outside 80 (the reach
    // also counts half the brush size: 6400 + 1250 < 150^2 < 25600 + 1250).
    r.floating(vec2d::Create(450, 360), false);
    for (int i = 0; i < 3; ++i) {
      r.f.pointer_state = 0x01;
      r.floating(vec2d::Create(450 + 4 * float(i), 360), true);
    }
    EXPECT_EQ(r.w.wheel_pushed, two ? 1 : 0);
    EXPECT_EQ(r.w.wheel_center.x > 600, two);

    // Gliding right to 140 from the right edge: inside a margin of 160, not 80.
    r.f.pointer_state = 0;
    r.w.wheel_center = vec2d::Create(sw - 150, 360);
    r.w.wheel_velocity = vec2d::Create(10, 0);
    r.floating(vec2d::Create(100, 600), false);
    EXPECT_EQ(r.w.wheel_velocity.x < 0, two);
    // Near the bottom edge likewise.
    r.w.wheel_center = vec2d::Create(600, sh - 150);
    r.w.wheel_velocity = vec2d::Create(0, 10);
    r.floating(vec2d::Create(100, 100), false);
    EXPECT_EQ(r.w.wheel_velocity.y < 0, two);
  }
}
