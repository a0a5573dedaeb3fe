/*
 * Checks that the live and replayed pictures match byte for byte. session() supplies the input one
 * frame at a time, and the test feeds each step to both the mouse input and the pen link before
 * running that frame. Mouse lines are built by hand alongside, then joined with the recording into
 * one script for a separate run of the program. Both runs must draw the same number of frames.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "paint/random.h"
#include "platform/platform.h"
#include "run_tempa.h"
#include "tablet/xinput_tablet.h"
#include "../unit/pen_fixtures.h"

// A live pen recorded with --record replays as the same picture: the program
// runs live in this process with a pen link fed the events of a tablet's pen
// (press, pressure, tilt, the eraser end), the mouse following the pen; the
// recording, with the mouse's events, is then replayed.

namespace {

using namespace pen_fixtures;

// Input for one frame. The button is a state, not a change: the test compares it with the previous
// step to find presses and releases.
struct step {
  float x, y;
  bool left;
  std::vector<xi_event> pen;
};

// Gives 21 steps: a stroke with device 9 (1 hover, 1 press, 10 moves, 1 release), then one with
// device 10 (1 hover, 1 press, 5 moves, 1 release).
std::vector<step> session() {
  std::vector<step> s;
  constexpr uint32_t held = 1u << 1;
  s.push_back({300, 400, false, {pen_motion(9, 300, 400, {{2, 0}, {3, 0}, {4, 0}})}});
  s.push_back({300, 400, true, {pen_touch(9, true), pen_motion(9, 300, 400, {{2, 9000}}, held)}});
  // Valuator 2 climbs from 14123.7 to 60237 while 3 reaches 30 and 4 reaches -20, so every move
  // differs from the last.
  for (int i = 1; i <= 10; ++i)
    s.push_back({300.0f + 30 * i, 400.0f + 5 * i, true,
                 {pen_motion(9, 0, 0, {{2, 9000.0 + 5123.7 * i}, {3, 3.0 * i}, {4, -2.0 * i}},
                             held)}});
  s.push_back({600, 450, false, {pen_touch(9, false)}});
  s.push_back({450, 420, false, {pen_motion(10, 0, 0, {{2, 0}})}});
  s.push_back({450, 420, true, {pen_touch(10, true), pen_motion(10, 0, 0, {{2, 60000}}, held)}});
  for (int i = 1; i <= 5; ++i)
    s.push_back({450.0f, 420.0f + 8 * i, true, {pen_motion(10, 0, 0, {{2, 60000}}, held)}});
  s.push_back({450, 460, false, {pen_touch(10, false)}});
  return s;
}

}  // namespace

TEST(pen_record, a_recorded_live_pen_session_replays_the_same_picture) {
  const std::string dir = test_dir("pen-record");
  const std::string recording = dir + "/recorded.txt";
  std::vector<uint8_t> live_rgb;
  int w = 0, h = 0;
  std::string mouse;  // the mouse's part of the session, as the toolkit records it
  {
    platform_options o;
    o.record_path = recording;
    o.screenshot_path = dir + "/live.png";  // keeps every presented frame
    o.hidden = true;
    platform plat;
    std::string error;
    ASSERT_TRUE(plat.load_script(o, error)) << error;
    seed_random(1);
    application app(plat);
    app.full_frames_ = true;
    ASSERT_TRUE(app.start("", error)) << error;
    auto owned = std::make_unique<fed_link>(professional());
    fed_link* link = owned.get();
    // Moves the link into the driver, so this can supply it only once; the raw pointer kept above
    // still reaches it afterwards.
    app.tablet_.make_pen_driver = [&](platform& p, int pw, int ph) -> std::unique_ptr<TTabletDriver> {
      return std::make_unique<TXInputTabletDriver>(p, pw, ph, std::move(owned));
    };
    testing::internal::CaptureStdout();
    ASSERT_EQ(tablet_open(app.tablet_, 0), 1);
    testing::internal::GetCapturedStdout();
    bool left = false;
    for (const step& s : session()) {
      // Read before app.frame(), so the mouse lines carry the number of the frame that takes this
      // input.
      const int f = plat.frame_index();
      plat.input().move(s.x, s.y);
      mouse += std::to_string(f) + " move " + std::to_string(int(s.x)) + " " +
               std::to_string(int(s.y)) + "\n";
      if (s.left != left) {
        if (s.left) plat.input().button_down(input_state::left);
        else plat.input().button_up(input_state::left);
        mouse += std::to_string(f) + (s.left ? " down left\n" : " up left\n");
        left = s.left;
      }
      link->events = s.pen;
      ASSERT_TRUE(app.frame());
    }
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.frame());
    live_rgb = plat.last_frame_rgb(w, h);
    ASSERT_FALSE(live_rgb.empty());
  }
  // Read after the block has destroyed the application and the platform.
  std::ifstream in(recording);
  std::stringstream pen;
  pen << in.rdbuf();
  EXPECT_NE(pen.str().find(" eraser"), std::string::npos) << pen.str();
  const std::string replay = dir + "/replay.txt";
  write_text(replay, mouse + pen.str());
  // 21 steps plus the 3 idle frames give 24, as in the live run.
  tempa_run run = run_tempa({"--replay", replay, "--full-frames", "--frames",
                             std::to_string(int(session().size()) + 3), "--screenshot",
                             dir + "/replayed.png"});
  ASSERT_EQ(run.status, 0) << run.errors;
  rgb_image replayed;
  ASSERT_TRUE(replayed.load(dir + "/replayed.png"));
  rgb_image live;
  live.w = w;
  live.h = h;
  live.px = live_rgb;
  ASSERT_EQ(replayed.w, w);
  ASSERT_EQ(replayed.h, h);
  EXPECT_TRUE(replayed.px == live.px) << changed_pixels(live, replayed, 0, 0, w, h)
                                      << " pixels differ clearly";
  // The pen painted.
  rgb_image before = replay_screenshot(dir, "hover", "0 move 300 400\n", int(session().size()) + 3);
  // Rules out two equal but unpainted pictures; the rectangle encloses both strokes.
  EXPECT_GT(changed_pixels(before, live, 250, 350, 700, 520), 1000);
}
