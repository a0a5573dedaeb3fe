#include <gtest/gtest.h>

#include <cmath>

#include "platform/platform.h"
#include "tablet/pen_input.h"
#include "tablet/tablet.h"

namespace {

// A platform without a window: its input is fed directly, as a script would.
struct tablet_fixture : ::testing::Test {
  platform plat;
  tablet_module t;
  frame_state f;
  pen_state pen;

  void SetUp() override { tablet_start(t, plat, 1280, 720); }

  void press(int b) { plat.input().button_down(b); }
  void release(int b) { plat.input().button_up(b); }
  mouse_buttons buttons() {
    const auto& in = plat.input().buttons;
    mouse_buttons b;
    b.left = in[input_state::left];
    b.right = in[input_state::right];
    b.middle = in[input_state::middle];
    return b;
  }
  void sample(float mouse_speed = 0.75f, bool pen_opacity = true, float view_angle = 0) {
    sample_pointer(f, pen, t, buttons(), view_angle, mouse_speed, pen_opacity);
  }
};

// A pen that reports what the test sets.
struct fake_pen : TTabletDriver {
  using TTabletDriver::TTabletDriver;
  int opens = 0, open_result = 1, buttons = 0, cursor = 0;
  float pressure = 0, tilt_x = 0, tilt_y = 0, tilt_z = 0;
  int Open(int) override {
    ++opens;
    return open_result;
  }
  int GetButtons() override { return buttons; }
  int GetCursor() override { return cursor; }
  float GetNormalPressure() override { return pressure; }
  float GetTiltX() override { return tilt_x; }
  float GetTiltY() override { return tilt_y; }
  float GetTiltZ() override { return tilt_z; }
};

}  // namespace

TEST_F(tablet_fixture, mouse_simulation_reports_the_mouse_as_an_upright_pen) {
  struct row {
    bool left, right, middle;
    int buttons;
    float pressure;
  } rows[] = {
      {false, false, false, 0, 0.0f}, {true, false, false, 1, 1.0f},
      {false, true, false, 2, 0.0f},  {false, false, true, 4, 0.0f},
      {true, true, true, 7, 1.0f},    {true, false, true, 5, 1.0f},
  };
  for (const row& r : rows) {
    plat.input().discard_mouse();
    if (r.left) press(input_state::left);
    if (r.right) press(input_state::right);
    if (r.middle) press(input_state::middle);
    EXPECT_EQ(tablet_buttons(t), r.buttons);
    EXPECT_EQ(tablet_pressure(t), r.pressure);
  }
  plat.input().move(320, 540);
  EXPECT_FLOAT_EQ(tablet_x(t), 0.25f);
  EXPECT_FLOAT_EQ(tablet_y(t), 0.75f);
  EXPECT_EQ(tablet_tilt_y(t), 90.0f);
  EXPECT_EQ(tablet_tilt_x(t) + tablet_tilt_z(t) + tablet_z(t) + tablet_tangent_pressure(t), 0.0f);
  EXPECT_EQ(tablet_rotation_x(t) + tablet_rotation_y(t) + tablet_rotation_z(t), 0.0f);
  EXPECT_EQ(tablet_cursor(t), 0);
  EXPECT_EQ(tablet_info(t), "Tablet not connected, running in MouseSim Mode!");
  EXPECT_EQ(tablet_close(t), 1);
  // A surface of no size gives 0, not a division by zero.
  tablet_start(t, plat, 0, 0);
  EXPECT_EQ(tablet_x(t), 0.0f);
  EXPECT_EQ(tablet_y(t), 0.0f);
}

TEST_F(tablet_fixture, open_without_a_pen_driver_keeps_the_mouse) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(tablet_open(t, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No tablets connected!\n");
  EXPECT_EQ(tablet_info(t), "Tablet not connected, running in MouseSim Mode!");
}

TEST_F(tablet_fixture, a_pen_driver_replaces_the_mouse_only_when_it_opens) {
  int made = 0;
  fake_pen* last = nullptr;
  int result = 0;
  t.make_pen_driver = [&](platform& p, int w, int h) {
    ++made;
    auto d = std::make_unique<fake_pen>(p, w, h);
    d->open_result = result;
    d->buttons = 6;
    last = d.get();
    return d;
  };
  EXPECT_EQ(tablet_open(t, 0), 0);
  EXPECT_EQ(tablet_buttons(t), 0);  // still the mouse
  EXPECT_EQ(tablet_open(t, 0), 0);
  EXPECT_EQ(made, 1);  // a driver that failed is not tried again

  result = 1;
  tablet_start(t, plat, 1280, 720);
  t.make_pen_driver = [&](platform& p, int w, int h) {
    auto d = std::make_unique<fake_pen>(p, w, h);
    d->buttons = 6;
    last = d.get();
    return d;
  };
  EXPECT_EQ(tablet_open(t, 0), 1);
  EXPECT_EQ(last->opens, 1);
  EXPECT_EQ(tablet_buttons(t), 6);
}

TEST_F(tablet_fixture, pressure_converges_to_one_at_the_rate_mouse_speed) {
  for (float speed : {0.75f, 0.1f, 1.0f}) {
    f = frame_state{};
    press(input_state::left);
    for (int n = 1; n <= 8; ++n) {
      float prev = f.pen_pressure;
      sample(speed);
      SCOPED_TRACE(testing::Message() << speed << " frame " << n);
      EXPECT_NEAR(f.pen_pressure, 1 - std::pow(1 - speed, float(n)), 1e-5);
      EXPECT_EQ(f.pen_pressure_prev, prev);
      EXPECT_EQ(f.opacity_pressure, f.pen_pressure);
    }
    release(input_state::left);
  }
  sample(0.75f, false);
  EXPECT_EQ(f.opacity_pressure, 1.0f);
}

TEST_F(tablet_fixture, only_the_left_button_alone_paints) {
  struct row {
    bool left, right, middle;
    bool paints;
    float tilt_y;
  } rows[] = {
      {true, false, false, true, 90},  {true, true, false, false, 0},
      {true, false, true, false, 0},   {false, true, false, false, 0},
      {false, false, false, false, 0},
  };
  for (const row& r : rows) {
    plat.input().discard_mouse();
    if (r.left) press(input_state::left);
    if (r.right) press(input_state::right);
    if (r.middle) press(input_state::middle);
    f.paint_button = !r.paints;  // the previous frame's value must not survive
    sample();
    SCOPED_TRACE(testing::Message() << r.left << r.right << r.middle);
    EXPECT_EQ(f.paint_button, r.paints);
    EXPECT_EQ(f.right_button, r.right);
    EXPECT_EQ(f.middle_button, r.middle);
    EXPECT_EQ(pen.pen_tilt_y, r.tilt_y);
  }
}

TEST_F(tablet_fixture, a_pen_tip_paints_with_its_pressure_and_tilt) {
  t.tablet_driver = std::make_unique<fake_pen>(plat, 1280, 720);
  auto& p = static_cast<fake_pen&>(*t.tablet_driver);
  p.buttons = 1;
  p.pressure = 0.4f;
  p.tilt_x = 200;
  p.tilt_y = 60;
  p.tilt_z = 15;
  p.cursor = 1;
  // The tip is down but the system has not reported the button yet: the
  // previous frame's paint state holds.
  f.paint_button = false;
  sample(1.0f, true, 30);
  EXPECT_FALSE(f.paint_button);
  EXPECT_FLOAT_EQ(f.pen_pressure, 0.4f);
  EXPECT_EQ(pen.pen_tilt_y, 60);
  EXPECT_EQ(pen.pen_tilt_x, 170);  // relative to the rotated view
  EXPECT_EQ(pen.pen_tilt_z, 15);
  press(input_state::left);
  sample(1.0f, true, 30);
  EXPECT_TRUE(f.paint_button);
  // Hovering: the mouse button decides, and a pen near the tablet (pressure
  // reported) keeps the mouse from painting.
  p.buttons = 0;
  p.cursor = 0;
  p.tilt_x = 0;
  sample(1.0f, true, 30);
  EXPECT_FALSE(f.paint_button);
  EXPECT_EQ(pen.pen_tilt_x, 170);  // without a cursor the tilt keeps its value
  p.pressure = 0;
  sample(1.0f, true, 30);
  EXPECT_TRUE(f.paint_button);
}

// Once a pen has reported, the mouse still paints as the mouse simulation does
// while the pen is away: an upright pen (the flat styles keep their width) with
// no pen cursor (the pen's last azimuth does not steer the brush).
TEST_F(tablet_fixture, the_mouse_paints_upright_after_a_pen_has_reported) {
  t.tablet_driver = std::make_unique<fake_pen>(plat, 1280, 720);
  auto& p = static_cast<fake_pen&>(*t.tablet_driver);
  p.buttons = 1;
  p.pressure = 0.6f;
  p.tilt_x = 120;
  p.tilt_y = 40;
  p.cursor = pen_cursor::tip;
  press(input_state::left);
  sample(1.0f);
  EXPECT_EQ(pen.pen_tilt_y, 40);
  EXPECT_EQ(pen.cursor, pen_cursor::tip);
  // The pen leaves the tablet; its reading keeps its cursor and tilt.
  release(input_state::left);
  p.buttons = 0;
  p.pressure = 0;
  sample(1.0f);
  EXPECT_FALSE(f.paint_button);
  EXPECT_EQ(pen.pen_tilt_y, 0);
  // The mouse paints.
  press(input_state::left);
  sample(1.0f);
  EXPECT_TRUE(f.paint_button);
  EXPECT_EQ(pen.pen_tilt_y, mouse_tilt_y);
  EXPECT_EQ(pen.cursor, pen_cursor::none);
  EXPECT_FALSE(pen.eraser);
  EXPECT_FLOAT_EQ(f.pen_pressure, 1.0f);
}
