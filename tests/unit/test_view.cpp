#include <gtest/gtest.h>

#include <cmath>

#include "app/navigation.h"
#include "base/view.h"

namespace {

constexpr uint8_t shift = modifier::shift, ctrl = modifier::ctrl, alt = modifier::alt;

// A 1280 x 720 canvas in a 1280 x 720 window, centred at zoom 1, as at start-up.
struct view_fixture : ::testing::Test {
  canvas_size c;
  view_state v;
  crop_state crop;
  frame_state f;
  bool crop_mode = false;

  void SetUp() override {
    v.screen_width = 1280;
    v.screen_height = 720;
    center_view(v, c);
    v.view_center = vec2d::Create(640, 360);
  }

  // The parts of one frame that concern the view: pointer mapping, bookkeeping,
  // the Alt gestures, and the gesture end on a frame without buttons.
  void frame(float mx, float my, uint8_t mods, bool left = false, bool right = false) {
    f.mouse_x = mx;
    f.mouse_y = my;
    f.modifier_keys = mods;
    f.paint_button = left;
    f.right_button = right;
    f.middle_button = false;
    map_pointer(f, v, 1.0f);
    gesture_bookkeeping(v, crop);
    alt_view_gestures(v, crop, f, c, crop_mode);
    if (!left && !right) release_view_gestures(v, f);
  }

  void middle_frame(float mx, float my, bool down) {
    f.mouse_x = mx;
    f.mouse_y = my;
    f.middle_button = down;
    f.paint_button = f.right_button = false;
    gesture_bookkeeping(v, crop);
    middle_button_pan(v, crop, f, c, crop_mode);
    if (!down) release_view_gestures(v, f);
  }

  void wheel_frame(float mx, float my, int wheel) {
    gesture_bookkeeping(v, crop);
    wheel_zoom(v, crop, c, crop_mode, unrotated_pointer(mx, my, v), wheel);
  }

  vec2d canvas_at(float x, float y) const { return canvas_point_under(x, y, v, c); }

  void start_crop(vec2d tl, vec2d br) {
    crop_mode = true;
    set_crop_rect(crop, tl, br);
  }
};

void expect_near(const vec2d& a, const vec2d& b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

void expect_handles_at_corners(const crop_state& k) {
  expect_near(k.crop_handles[0], vec2d::Create(k.crop_tl.x + 5, k.crop_tl.y + 5));
  expect_near(k.crop_handles[1], vec2d::Create(k.crop_tl.x + 5, k.crop_br.y + 5));
  expect_near(k.crop_handles[2], vec2d::Create(k.crop_br.x + 5, k.crop_br.y + 5));
  expect_near(k.crop_handles[3], vec2d::Create(k.crop_br.x + 5, k.crop_tl.y + 5));
}

}  // namespace

TEST_F(view_fixture, centring_puts_the_canvas_centre_at_the_window_centre_at_any_zoom) {
  for (float zoom : {1.0f, 0.3f, 2.5f}) {
    v.screen_width = 1000;
    v.screen_height = 900;
    v.view_zoom = zoom;
    center_view(v, c);
    SCOPED_TRACE(zoom);
    expect_near(vec2d::Create((v.view_tl.x + v.view_br.x) / 2, (v.view_tl.y + v.view_br.y) / 2),
                vec2d::Create(500, 450));
    EXPECT_NEAR(v.view_br.x - v.view_tl.x, 1280 * zoom, 1e-3);
    // A rectangle set directly gives back the same pan.
    float px = v.view_pan_x, py = v.view_pan_y;
    view_pan_from_rect(v, c);
    EXPECT_NEAR(v.view_pan_x, px, 1e-3);
    EXPECT_NEAR(v.view_pan_y, py, 1e-3);
  }
}

TEST_F(view_fixture, wheel_steps_zoom_about_the_pointer_with_a_floor) {
  const float mx = 300, my = 200;
  vec2d under = canvas_at(mx, my);
  for (int i = 0; i < 3; ++i) {
    wheel_frame(mx, my, +1);
    expect_near(canvas_at(mx, my), under);
  }
  EXPECT_FLOAT_EQ(v.view_zoom, 1.953125f);
  // A frame's wheel position gives one step whatever the number of notches.
  wheel_frame(mx, my, +3);
  EXPECT_FLOAT_EQ(v.view_zoom, 1.953125f * 1.25f);
  for (int i = 0; i < 20; ++i) wheel_frame(mx, my, -1);
  EXPECT_FLOAT_EQ(v.view_zoom, wheel_zoom_floor);
  expect_near(canvas_at(mx, my), under);
  // The pan follows the rectangle the step set.
  vec2d tl = v.view_tl, br = v.view_br;
  view_update(v, c);
  expect_near(v.view_tl, tl);
  expect_near(v.view_br, br);
}

TEST_F(view_fixture, wheel_zoom_in_a_rotated_view_keeps_the_point_under_the_pointer) {
  v.view_angle = 37;
  const float mx = 900, my = 150;
  vec2d a = unrotated_pointer(mx, my, v);
  vec2d under = canvas_at(a.x, a.y);
  wheel_frame(mx, my, +1);
  wheel_frame(mx, my, -1);
  wheel_frame(mx, my, -1);
  a = unrotated_pointer(mx, my, v);
  expect_near(canvas_at(a.x, a.y), under);
}

// One frame of pointer motion (right, up) after the press gives these zooms.
TEST_F(view_fixture, zoom_drag_follows_the_motion_within_its_bounds) {
  struct row {
    float right, up;
    float zoom;
  } rows[] = {
      {0, 100, 2.0f},            // 1 / (1 - 0.5)
      {0, -100, 1 / 1.5f},       // down zooms out
      {-50, 0, 1 / 1.25f},       // left zooms out
      {200, 0, drag_zoom_max},   // divisor exactly 0
      {150, 50, drag_zoom_max},  // up plus right is what counts
      {201, 0, drag_zoom_min},   // divisor negative
      {120, 120, drag_zoom_min},
  };
  for (const row& r : rows) {
    SetUp();
    v.view_zoom = 1;
    center_view(v, c);
    frame(400, 300, 0);
    const float x0 = 400, y0 = 300;
    vec2d under = canvas_at(x0, y0);
    frame(x0, y0, alt | ctrl, true);  // the press: no motion, no change
    EXPECT_FLOAT_EQ(v.view_zoom, 1.0f);
    expect_near(canvas_at(x0, y0), under);
    frame(x0 + r.right, y0 - r.up, alt | ctrl, true);
    SCOPED_TRACE(testing::Message() << r.right << ", " << r.up);
    EXPECT_NEAR(v.view_zoom, r.zoom, 1e-5);
    // The point where the drag began stays where it was.
    expect_near(canvas_at(x0, y0), under, 2e-2f);
    EXPECT_EQ(f.pointer_state, 1);
    EXPECT_TRUE(v.view_gesture);
  }
}

TEST_F(view_fixture, zoom_drag_reaches_its_bounds_step_by_step) {
  frame(640, 360, 0);
  frame(640, 360, alt | ctrl, true);
  for (int i = 0; i < 30; ++i) frame(640, 360 - 50 * (i + 1), alt | ctrl, true);
  EXPECT_FLOAT_EQ(v.view_zoom, drag_zoom_max);
  for (int i = 0; i < 60; ++i) frame(640 - 50 * (i + 1), -1140, alt | ctrl, true);
  EXPECT_FLOAT_EQ(v.view_zoom, drag_zoom_min);
}

// Releasing Alt before the button must not leave a half-finished zoom drag that
// throws the canvas away on the next press.
TEST_F(view_fixture, a_new_zoom_drag_starts_afresh_after_any_release) {
  frame(400, 300, 0);
  frame(400, 300, alt | ctrl, true);
  frame(400, 250, alt | ctrl, true);
  float zoom = v.view_zoom;
  frame(400, 250, 0, true);  // Alt and Ctrl let go first
  frame(400, 250, 0);        // then the button
  frame(900, 600, 0);
  vec2d tl = v.view_tl, br = v.view_br;
  frame(900, 600, alt | ctrl, true);
  EXPECT_FLOAT_EQ(v.view_zoom, zoom);
  expect_near(v.view_tl, tl);
  expect_near(v.view_br, br);
}

TEST_F(view_fixture, keypad_zoom_keeps_the_centre_and_has_no_limits) {
  v.view_zoom = 1.25f;
  v.view_pan_x = 37;
  v.view_pan_y = -120;
  view_update(v, c);
  const vec2d tl = v.view_tl, br = v.view_br;
  const vec2d centre = vec2d::Create((tl.x + br.x) / 2, (tl.y + br.y) / 2);
  keypad_zoom_in(v, c);
  EXPECT_FLOAT_EQ(v.view_zoom, 2.5f);
  expect_near(vec2d::Create((v.view_tl.x + v.view_br.x) / 2, (v.view_tl.y + v.view_br.y) / 2),
              centre);
  keypad_zoom_out(v, c);
  EXPECT_FLOAT_EQ(v.view_zoom, 1.25f);
  EXPECT_FLOAT_EQ(v.view_pan_x, 37);
  EXPECT_FLOAT_EQ(v.view_pan_y, -120);
  expect_near(v.view_tl, tl);
  expect_near(v.view_br, br);
  for (int i = 0; i < 10; ++i) keypad_zoom_out(v, c);
  EXPECT_FLOAT_EQ(v.view_zoom, 1.25f / 1024);
  for (int i = 0; i < 16; ++i) keypad_zoom_in(v, c);
  EXPECT_FLOAT_EQ(v.view_zoom, 1.25f * 64);
  expect_near(vec2d::Create((v.view_tl.x + v.view_br.x) / 2, (v.view_tl.y + v.view_br.y) / 2),
              centre, 0.05f);
}

TEST_F(view_fixture, pans_move_the_canvas_with_the_pointer_from_their_anchor) {
  // The middle button.
  vec2d tl = v.view_tl;
  middle_frame(500, 400, true);
  expect_near(v.view_tl, tl);
  middle_frame(530, 380, true);
  expect_near(v.view_tl, vec2d::Create(tl.x + 30, tl.y - 20));
  middle_frame(600, 400, true);
  expect_near(v.view_tl, vec2d::Create(tl.x + 100, tl.y));
  EXPECT_EQ(f.pointer_state, 1);
  middle_frame(600, 400, false);
  EXPECT_EQ(f.pointer_state & 1, 0);
  // Alt+Shift with the paint button anchors afresh: no jump on the press.
  tl = v.view_tl;
  frame(100, 100, alt | shift, true);
  expect_near(v.view_tl, tl);
  frame(90, 140, alt | shift, true);
  expect_near(v.view_tl, vec2d::Create(tl.x - 10, tl.y + 40));
  // With Ctrl it is not a pan.
  frame(90, 140, 0);
  tl = v.view_tl;
  frame(90, 140, alt | shift | ctrl, true);
  frame(50, 140, alt | shift | ctrl, true);
  expect_near(v.view_tl, tl);
}

TEST_F(view_fixture, spin_keys_set_a_speed_that_keeps_turning) {
  for (int i = 0; i < 10; ++i) {
    spin_keys(v, false, true);
    apply_spin(v);
  }
  EXPECT_NEAR(v.view_spin, 1.0f, 1e-5);
  float angle = v.view_angle;
  EXPECT_NEAR(angle, 5.5f, 1e-4);  // 0.1 + 0.2 + ... + 1.0
  apply_spin(v);                   // released: still turning at 1 degree per frame
  EXPECT_NEAR(v.view_angle, angle + 1, 1e-4);
  spin_keys(v, true, true);  // both held: the speed stays
  EXPECT_NEAR(v.view_spin, 1.0f, 1e-5);
  // Alt+Ctrl+Shift with the right button stops and straightens the view.
  frame(10, 10, alt | ctrl | shift, false, true);
  EXPECT_EQ(v.view_angle, 0);
  EXPECT_EQ(v.view_spin, 0);
}

// In crop mode the keys are not tested and the view stops turning; leaving crop
// mode lets it turn on at the speed it had.
TEST_F(view_fixture, crop_mode_holds_the_spin) {
  spin_frame(v, false, false, true);
  EXPECT_NEAR(v.view_angle, 0.1f, 1e-6);
  for (int i = 0; i < 5; ++i) spin_frame(v, true, false, true);
  EXPECT_NEAR(v.view_spin, 0.1f, 1e-6);
  EXPECT_NEAR(v.view_angle, 0.1f, 1e-6);
  spin_frame(v, false, false, false);
  EXPECT_NEAR(v.view_angle, 0.2f, 1e-6);
}

TEST_F(view_fixture, right_button_with_alt_and_shift_or_ctrl_resets_the_zoom) {
  for (uint8_t mods : {uint8_t(alt | shift), uint8_t(alt | ctrl)}) {
    v.view_zoom = 3;
    v.view_pan_x = 5;
    view_update(v, c);
    v.view_angle = 20;
    frame(10, 10, mods, false, true);
    EXPECT_EQ(v.view_zoom, 1);
    EXPECT_FLOAT_EQ(v.view_tl.x, 0);
    EXPECT_FLOAT_EQ(v.view_tl.y, 0);
    EXPECT_EQ(v.view_angle, 20);
  }
}

TEST_F(view_fixture, rotation_drag_turns_the_canvas_with_the_pointer) {
  const uint8_t all = alt | ctrl | shift;
  v.view_angle = 10;
  frame(840, 360, all, true);  // right of the centre: heading 90
  frame(700, 300, all, true);  // start taken again on the second frame: up-right, heading 135
  EXPECT_FLOAT_EQ(v.view_angle, 10);
  frame(640 + 60, 360 + 60, all, true);  // from up-right to down-right: a quarter turn clockwise
  EXPECT_NEAR(v.view_angle, 100, 1e-3);
  EXPECT_TRUE(view_marker_shown(v, all));
  frame(640, 360, 0);
  EXPECT_FALSE(view_marker_shown(v, 0));
  // Not in crop mode.
  start_crop(v.view_tl, v.view_br);
  float angle = v.view_angle;
  frame(840, 360, all, true);
  frame(840, 300, all, true);
  frame(640, 560, all, true);
  EXPECT_EQ(v.view_angle, angle);
}

TEST_F(view_fixture, rotated_view_maps_the_pointer_back_onto_the_canvas_point) {
  for (float angle : {0.0f, 30.0f, 90.0f, 180.0f, -45.0f, 1234.5f}) {
    v.view_angle = angle;
    SCOPED_TRACE(angle);
    for (vec2d p : {vec2d::Create(0, 0), vec2d::Create(640, 360), vec2d::Create(1000, 77)}) {
      vec2d shown = displayed_point(p, v);  // where the display puts this point
      vec2d back = unrotated_pointer(shown.x, shown.y, v);
      expect_near(back, p, 2e-3f);
    }
  }
  // A clockwise turn: a point right of the centre goes below it.
  v.view_angle = 90;
  expect_near(displayed_point(vec2d::Create(740, 360), v), vec2d::Create(640, 460), 1e-3f);
}

TEST_F(view_fixture, pointer_is_smoothed_only_while_a_button_is_down) {
  f.mouse_x = 100;
  f.mouse_y = 100;
  map_pointer(f, v, 0.75f);
  EXPECT_FLOAT_EQ(f.pointer_x, 100);
  f.mouse_x = 200;
  f.paint_button = true;
  map_pointer(f, v, 0.75f);
  EXPECT_FLOAT_EQ(f.pointer_x, 175);
  f.paint_button = false;
  f.right_button = true;
  map_pointer(f, v, 0.75f);
  EXPECT_FLOAT_EQ(f.pointer_x, 193.75f);
  f.right_button = false;
  map_pointer(f, v, 0.75f);
  EXPECT_FLOAT_EQ(f.pointer_x, 200);
}

TEST_F(view_fixture, window_tracking_uses_the_sum_of_width_and_height) {
  v.view_zoom = 2;
  v.view_angle = 15;
  center_view(v, c);
  v.view_pan_x += 50;  // panned away from the centre
  view_update(v, c);
  vec2d tl = v.view_tl;
  EXPECT_FALSE(follow_client_size(v, crop, c, false, 1000, 1000));  // same sum: not noticed
  EXPECT_EQ(v.screen_width, 1280);
  expect_near(v.view_tl, tl);
  EXPECT_TRUE(follow_client_size(v, crop, c, false, 1000, 800));
  EXPECT_EQ(v.screen_width, 1000);
  EXPECT_EQ(v.view_zoom, 2);
  EXPECT_EQ(v.view_angle, 15);
  expect_near(vec2d::Create((v.view_tl.x + v.view_br.x) / 2, (v.view_tl.y + v.view_br.y) / 2),
              vec2d::Create(500, 400));

  // Minimised, the window reports no client area; brought back, the view is
  // the same zoom and turn, centred, with nothing undefined in between.
  EXPECT_TRUE(follow_client_size(v, crop, c, false, 0, 0));
  EXPECT_EQ(v.screen_width, 0);
  EXPECT_TRUE(std::isfinite(v.view_tl.x) && std::isfinite(v.view_br.y));
  EXPECT_TRUE(follow_client_size(v, crop, c, false, 1000, 800));
  EXPECT_EQ(v.view_zoom, 2);
  EXPECT_EQ(v.view_angle, 15);
  expect_near(vec2d::Create((v.view_tl.x + v.view_br.x) / 2, (v.view_tl.y + v.view_br.y) / 2),
              vec2d::Create(500, 400));
}

TEST_F(view_fixture, crop_rectangle_follows_pans_wheel_and_resizes_but_not_keypad_zoom) {
  start_crop(vec2d::Create(100, 50), vec2d::Create(900, 600));
  // Pan.
  middle_frame(500, 400, true);
  middle_frame(520, 390, true);
  expect_near(crop.crop_tl, vec2d::Create(120, 40));
  expect_near(crop.crop_br, vec2d::Create(920, 590));
  expect_handles_at_corners(crop);
  middle_frame(520, 390, false);
  // Wheel: the corners keep their canvas points.
  vec2d tl_on_canvas = canvas_at(crop.crop_tl.x, crop.crop_tl.y);
  vec2d br_on_canvas = canvas_at(crop.crop_br.x, crop.crop_br.y);
  wheel_frame(700, 300, +1);
  wheel_frame(700, 300, +1);
  expect_near(canvas_at(crop.crop_tl.x, crop.crop_tl.y), tl_on_canvas);
  expect_near(canvas_at(crop.crop_br.x, crop.crop_br.y), br_on_canvas);
  expect_handles_at_corners(crop);
  // Zoom drag likewise.
  frame(700, 300, 0);
  frame(700, 300, alt | ctrl, true);
  frame(700, 250, alt | ctrl, true);
  expect_near(canvas_at(crop.crop_tl.x, crop.crop_tl.y), tl_on_canvas, 2e-2f);
  expect_near(canvas_at(crop.crop_br.x, crop.crop_br.y), br_on_canvas, 2e-2f);
  frame(700, 250, 0);
  // Keypad zoom: the rectangle stays where it is on screen.
  vec2d tl = crop.crop_tl, br = crop.crop_br;
  keypad_zoom_in(v, c);
  keypad_zoom_out(v, c);
  keypad_zoom_out(v, c);
  expect_near(crop.crop_tl, tl);
  expect_near(crop.crop_br, br);
  // Resize: each corner keeps its offset from its canvas corner.
  vec2d off_tl = crop.crop_tl.subv(v.view_tl), off_br = crop.crop_br.subv(v.view_br);
  ASSERT_TRUE(follow_client_size(v, crop, c, true, 900, 500));
  expect_near(crop.crop_tl.subv(v.view_tl), off_tl);
  expect_near(crop.crop_br.subv(v.view_br), off_br);
  expect_handles_at_corners(crop);
}

TEST_F(view_fixture, crop_rectangle_stays_put_outside_crop_mode) {
  set_crop_rect(crop, vec2d::Create(100, 50), vec2d::Create(900, 600));
  middle_frame(500, 400, true);
  middle_frame(520, 390, true);
  middle_frame(520, 390, false);
  wheel_frame(700, 300, +1);
  follow_client_size(v, crop, c, false, 900, 500);
  expect_near(crop.crop_tl, vec2d::Create(100, 50));
  expect_near(crop.crop_br, vec2d::Create(900, 600));
}

TEST_F(view_fixture, home_in_its_three_forms) {
  struct row {
    uint8_t mods;
    bool grid;
    home_effect effect;
    bool view_reset, rotation_cleared;
  } rows[] = {
      {0, false, home_effect::none, true, true},
      {ctrl, false, home_effect::none, true, true},
      {shift | ctrl, false, home_effect::none, true, true},
      {shift, false, home_effect::fit_window, true, false},
      {shift, true, home_effect::reset_grid_translation, false, false},
      {0, true, home_effect::reset_grid_translation, false, false},
  };
  for (const row& r : rows) {
    SetUp();
    start_crop(vec2d::Create(300, 300), vec2d::Create(400, 400));
    v.view_zoom = 3;
    v.view_pan_x = -200;
    view_update(v, c);
    v.view_angle = 25;
    v.view_spin = 0.3f;
    v.screen_width = 1000;  // the window centre moved
    v.view_center = vec2d::Create(1, 1);
    SCOPED_TRACE(testing::Message() << int(r.mods) << (r.grid ? " grid" : ""));
    EXPECT_EQ(home_command(v, crop, c, true, r.mods, r.grid), r.effect);
    expect_near(v.view_center, vec2d::Create(500, 360));
    EXPECT_EQ(v.view_zoom, r.view_reset ? 1.0f : 3.0f);
    EXPECT_EQ(v.view_angle, r.rotation_cleared ? 0.0f : 25.0f);
    EXPECT_EQ(v.view_spin, r.rotation_cleared ? 0.0f : 0.3f);
    if (r.view_reset) {
      expect_near(v.view_tl, vec2d::Create(-140, 0));  // (1000 - 1280) / 2
      expect_near(crop.crop_tl, v.view_tl);
      expect_near(crop.crop_br, v.view_br);
      expect_handles_at_corners(crop);
    } else {
      expect_near(crop.crop_tl, vec2d::Create(300, 300));
    }
  }
}
