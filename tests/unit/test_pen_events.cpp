#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <limits>

#include "pen_fixtures.h"
#include "platform/platform.h"
#include "platform/script.h"
#include "tablet/pen_decode.h"
#include "tablet/pen_input.h"
#include "tablet/xinput_tablet.h"

using namespace pen_fixtures;

namespace {

// Events as the platform hands them over from the X server.
xi_event motion(int device, double x, double y, std::vector<std::pair<int, double>> values,
                uint32_t buttons = 0) {
  xi_event e;
  e.kind = xi_event::motion;
  e.device = device;
  e.x = x;
  e.y = y;
  e.values = std::move(values);
  e.buttons = buttons;
  return e;
}

xi_event button(xi_event::kind_t kind, int device, int number, uint32_t held_before) {
  xi_event e;
  e.kind = kind;
  e.device = device;
  e.button = number;
  e.buttons = held_before;
  return e;
}

constexpr uint32_t tip_held = 1u << 1;

}  // namespace

// A recorded stroke of the professional tablet's pen: hover in, touch, press
// harder while tilting, a side button, lift; then the eraser end.
TEST(pen_events, a_recorded_stroke_decodes_to_the_newest_values) {
  pen_tracker t;
  pen_tracker::change c = t.set_devices(professional());
  EXPECT_EQ(c.added, (std::vector<std::string>{"Studio Pro M Pen stylus",
                                               "Studio Pro M Pen eraser",
                                               "Studio Pro M Pen cursor"}));
  EXPECT_EQ(t.pen_ids(), (std::vector<int>{9, 10, 11}));
  EXPECT_FALSE(t.reading().in_use);

  // Hovering, leaning right by about 30 degrees.
  t.feed(motion(9, 400.5, 300.25, {{0, 20000}, {1, 15000}, {2, 0}, {3, 30}, {4, 0}, {5, 0}}));
  pen_reading r = t.reading();
  EXPECT_TRUE(r.in_use);
  EXPECT_EQ(r.cursor, 1);
  EXPECT_EQ(r.buttons, 0);
  EXPECT_EQ(r.pressure, 0.0f);
  EXPECT_FLOAT_EQ(r.x, 400.5f);
  EXPECT_FLOAT_EQ(r.y, 300.25f);
  EXPECT_NEAR(r.orientation.azimuth, 90, 1e-3);
  EXPECT_NEAR(r.orientation.altitude, 90 - 30 * 180 / 3.14159265 / 57, 1e-3);

  // The tip touches: the press reports the buttons held before it.
  t.feed(button(xi_event::button_press, 9, 1, 0));
  EXPECT_EQ(t.reading().buttons, 1);
  // Several motions within one frame: the newest values win; an event that
  // carries only some axes keeps the others.
  t.feed(motion(9, 401, 301, {{2, 16384}, {3, 0}, {4, 40}}, tip_held));
  t.feed(motion(9, 402, 302, {{2, 32768}}, tip_held));
  r = t.reading();
  EXPECT_EQ(r.buttons, 1);
  EXPECT_FLOAT_EQ(r.pressure, 0.5f);
  EXPECT_NEAR(r.orientation.azimuth, 180, 1e-3);  // leaning towards the painter
  EXPECT_NEAR(r.orientation.altitude, 90 - 40 * 180 / 3.14159265 / 57, 1e-3);
  // Rotating the barrel: a quarter turn of the wheel.
  t.feed(motion(9, 402, 302, {{5, 449.75}}, tip_held));
  EXPECT_NEAR(t.reading().twist, 90, 0.05);

  // The upper side button while touching, then lifting everything.
  t.feed(button(xi_event::button_press, 9, 3, tip_held));
  EXPECT_EQ(t.reading().buttons, 1 | 2);
  t.feed(button(xi_event::button_release, 9, 3, tip_held | 1u << 3));
  t.feed(button(xi_event::button_release, 9, 1, tip_held));
  EXPECT_EQ(t.reading().buttons, 0);
  t.feed(motion(9, 402, 302, {{2, 0}}));
  EXPECT_EQ(t.reading().pressure, 0.0f);

  // The eraser end is a cursor of its own; its values start afresh (upright
  // until it reports a tilt), the tip's stay with the tip.
  t.feed(motion(10, 50, 60, {{2, 65536}}, tip_held));
  r = t.reading();
  EXPECT_EQ(r.cursor, 2);
  EXPECT_EQ(r.buttons, 1);
  EXPECT_EQ(r.pressure, 1.0f);
  EXPECT_EQ(r.orientation.altitude, 90.0f);
  t.feed(motion(9, 0, 0, {}));
  EXPECT_EQ(t.reading().cursor, 1);
  EXPECT_NEAR(t.reading().orientation.azimuth, 180, 1e-3);

  // The pad and devices that are not pens change nothing.
  t.feed(motion(12, 0, 0, {{2, 1}}, tip_held));
  t.feed(motion(99, 0, 0, {{2, 1}}, tip_held));
  EXPECT_EQ(t.reading().cursor, 1);
  EXPECT_EQ(t.reading().buttons, 0);
}

TEST(pen_events, garbage_values_and_odd_valuator_numbers_are_ignored) {
  pen_tracker t;
  t.set_devices(budget());
  t.feed(motion(14, 0, 0, {{2, 8191}, {3, 60}, {4, 0}}));
  t.feed(motion(14, 0, 0, {{2, std::nan("")}, {3, std::numeric_limits<double>::infinity()}, {-1, 5}, {100000, 7}}));
  pen_reading r = t.reading();
  EXPECT_EQ(r.pressure, 1.0f);
  EXPECT_NEAR(r.orientation.azimuth, 90, 1e-3);
  EXPECT_NEAR(r.orientation.altitude, 90 - 60 * 180 / 3.14159265 / 57, 1e-3);
}

// Under the libinput-based driver a tool becomes a device when it first comes
// near; the tablet's own device is no pen. Unplugging drops the pens.
TEST(pen_events, pens_plugged_in_and_out_are_picked_up_and_dropped) {
  pen_tracker t;
  std::vector<xi_device> devices = libinput_base();
  EXPECT_TRUE(t.set_devices(devices).added.empty());
  EXPECT_TRUE(t.pens().empty());

  devices.push_back(libinput_tool(21, "Studio Pro M Pen Pen (0x8b8e1583)"));
  pen_tracker::change c = t.set_devices(devices);
  EXPECT_EQ(c.added, std::vector<std::string>{"Studio Pro M Pen Pen (0x8b8e1583)"});
  EXPECT_TRUE(c.removed.empty());
  t.feed(motion(21, 10, 10, {{2, 65535}, {3, -64}, {4, 0}}, tip_held));
  EXPECT_EQ(t.reading().pressure, 1.0f);
  EXPECT_NEAR(t.reading().orientation.azimuth, 270, 1e-3);
  EXPECT_NEAR(t.reading().orientation.altitude, 26, 1e-3);  // tilt in plain degrees

  // A second tool arrives: nothing is announced twice and the reading stays.
  devices.push_back(libinput_tool(22, "Studio Pro M Pen Eraser (0x8b8e1583)"));
  c = t.set_devices(devices);
  EXPECT_EQ(c.added, std::vector<std::string>{"Studio Pro M Pen Eraser (0x8b8e1583)"});
  EXPECT_TRUE(t.reading().in_use);
  EXPECT_EQ(t.pen_ids(), (std::vector<int>{21, 22}));

  // Unplugged: both go, and with the pen that reported last the reading goes.
  c = t.set_devices(libinput_base());
  EXPECT_EQ(c.removed.size(), 2u);
  EXPECT_FALSE(t.reading().in_use);
  EXPECT_EQ(t.reading().cursor, 0);
  // A late event of a device that is gone is dropped.
  t.feed(motion(21, 0, 0, {{2, 65535}}, tip_held));
  EXPECT_FALSE(t.reading().in_use);

  // The server reuses a device id for another device: its old values do not carry over.
  devices = libinput_base();
  devices.push_back(libinput_tool(21, "Studio Pro M Pen Pen (0x8b8e1583)"));
  t.set_devices(devices);
  t.feed(motion(21, 0, 0, {{2, 65535}, {3, 64}}));
  devices.back().name = "Other Tablet Pen";
  t.set_devices(devices);
  t.feed(motion(21, 0, 0, {{2, 0}}));
  EXPECT_EQ(t.reading().orientation.altitude, 90.0f);
}

// The scripted pen goes through the same tilt decoding and paints through the
// same pointer sampling as a live pen.
TEST(pen_events, a_scripted_pen_is_a_tip_with_its_pressure_and_tilt) {
  pen_reading r = scripted_pen_reading(0.4f, 0, 30);
  EXPECT_EQ(r.cursor, 1);
  EXPECT_EQ(r.buttons, 1);
  EXPECT_EQ(r.pressure, 0.4f);
  EXPECT_NEAR(r.orientation.azimuth, 180, 1e-3);
  EXPECT_NEAR(r.orientation.altitude, 60, 1e-3);
  r = scripted_pen_reading(0, 0, 0);
  EXPECT_EQ(r.buttons, 0);  // hovering
  EXPECT_EQ(r.orientation.altitude, 90.0f);
}

TEST(pen_events, without_a_window_the_driver_says_so_and_the_mouse_stays) {
  platform plat;
  tablet_module t;
  tablet_start(t, plat, 1280, 720);
  t.make_pen_driver = make_system_pen_driver;
  testing::internal::CaptureStdout();
  EXPECT_EQ(tablet_open(t, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Failed to initialize tablet, no windows open!\n");
  EXPECT_EQ(tablet_info(t), "Tablet not connected, running in MouseSim Mode!");
  plat.input().button_down(input_state::left);
  EXPECT_EQ(tablet_buttons(t), 1);
  EXPECT_EQ(tablet_pressure(t), 1.0f);
}

namespace {

// The pen driver on a link the test feeds, polled once a frame as the loop does.
struct fed_pen : ::testing::Test {
  platform plat;
  tablet_module t;
  fed_link* link = nullptr;
  frame_state f;
  pen_state pen;

  void start(const std::string& record_path = "") {
    platform_options o;
    o.record_path = record_path;
    std::string error;
    ASSERT_TRUE(plat.load_script(o, error)) << error;
    tablet_start(t, plat, 1280, 720);
    auto l = std::make_unique<fed_link>(professional());
    link = l.get();
    t.make_pen_driver = [&](platform& p, int w, int h) -> std::unique_ptr<TTabletDriver> {
      return std::make_unique<TXInputTabletDriver>(p, w, h, std::move(l));
    };
    testing::internal::CaptureStdout();
    ASSERT_EQ(tablet_open(t, 0), 1);
    testing::internal::GetCapturedStdout();
  }
  // One frame: the events arrive, the pointer is sampled, the frame ends.
  void frame(std::vector<xi_event> events) {
    link->events = std::move(events);
    mouse_buttons b;
    b.left = plat.input().buttons[input_state::left];
    sample_pointer(f, pen, t, b, 0, 1.0f, true);
    plat.skip_present();
  }
};

constexpr uint32_t eraser_held = 1u << 1;

}  // namespace

// The eraser end of the professional tablet's pen, leaning: while it touches,
// the stroke is an eraser's, with the pen's positive altitude for the tilt.
TEST_F(fed_pen, the_eraser_end_erases_with_a_positive_altitude) {
  start();
  frame({pen_motion(10, 300, 200, {{2, 0}, {3, 20}, {4, -20}})});
  EXPECT_FALSE(pen.eraser);  // hovering
  plat.input().button_down(input_state::left);
  frame({pen_touch(10, true), pen_motion(10, 301, 200, {{2, 40000}}, eraser_held)});
  EXPECT_TRUE(f.paint_button);
  EXPECT_TRUE(pen.eraser);
  EXPECT_EQ(pen.cursor, pen_cursor::eraser);
  EXPECT_GT(pen.pen_tilt_y, 45);
  EXPECT_LT(pen.pen_tilt_y, 90);
  EXPECT_NEAR(f.pen_pressure, 40000.0 / 65536, 1e-5);
  // The tip end paints again.
  frame({pen_touch(10, false), pen_touch(9, true),
         pen_motion(9, 302, 200, {{2, 30000}, {3, 0}, {4, 0}}, tip_held)});
  EXPECT_TRUE(f.paint_button);
  EXPECT_FALSE(pen.eraser);
  EXPECT_EQ(pen.cursor, pen_cursor::tip);
  EXPECT_EQ(pen.pen_tilt_y, 90.0f);
}

// A live pen's readings go into the recorded session as `pen` events of the
// frames they arrived in, once each, and read back as the same readings.
TEST_F(fed_pen, a_recorded_live_pen_replays_its_readings) {
  const std::string path = testing::TempDir() + "/tempa_pen_record.txt";
  start(path);
  frame({});  // no pen yet: nothing recorded
  frame({pen_motion(9, 10, 10, {{2, 0}, {3, 17}, {4, -5}})});
  frame({pen_touch(9, true), pen_motion(9, 11, 10, {{2, 12345}}, tip_held)});
  frame({});  // nothing new: nothing recorded
  frame({pen_motion(9, 12, 10, {{2, 23456}, {3, 30}}, tip_held)});
  frame({pen_touch(10, true), pen_motion(10, 12, 10, {{2, 65536}}, eraser_held)});
  frame({pen_touch(10, false)});
  // What the driver read, frame by frame, for comparison.
  pen_tracker tracker;
  tracker.set_devices(professional());
  std::vector<std::vector<xi_event>> frames = {
      {},
      {pen_motion(9, 10, 10, {{2, 0}, {3, 17}, {4, -5}})},
      {pen_touch(9, true), pen_motion(9, 11, 10, {{2, 12345}}, tip_held)},
      {},
      {pen_motion(9, 12, 10, {{2, 23456}, {3, 30}}, tip_held)},
      {pen_touch(10, true), pen_motion(10, 12, 10, {{2, 65536}}, eraser_held)},
      {pen_touch(10, false)}};
  std::vector<pen_reading> expected(frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    for (const xi_event& e : frames[i]) tracker.feed(e);
    expected[i] = tracker.reading();
  }
  // Every frame's end flushes the recording.
  std::ifstream in(path);
  std::vector<script_event> events;
  script_error err;
  ASSERT_TRUE(parse_script(in, events, err)) << err.message;
  std::vector<int> pen_frames;
  for (const script_event& e : events) {
    ASSERT_EQ(e.kind, script_event::pen);
    pen_frames.push_back(e.frame);
    const pen_reading want = expected[size_t(e.frame)];
    const pen_reading got = scripted_pen_reading(e.pressure, e.x, e.y, e.value != 0);
    SCOPED_TRACE(testing::Message() << "frame " << e.frame);
    EXPECT_EQ(got.buttons & 1, want.buttons & 1);
    EXPECT_EQ(got.cursor, want.cursor);
    EXPECT_EQ(got.pressure, (want.buttons & 1) ? want.pressure : 0.0f);
    EXPECT_EQ(got.orientation.altitude, want.orientation.altitude);
    EXPECT_EQ(got.orientation.azimuth, want.orientation.azimuth);
  }
  EXPECT_EQ(pen_frames, (std::vector<int>{1, 2, 4, 5, 6}));
}
