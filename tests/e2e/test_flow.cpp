#include <gtest/gtest.h>

#include <string>

#include "run_tempa.h"

namespace {

// Holds Right (no modifier) from frame 1 for `frames` frames: each frame lowers
// FLUIDITY by 0.05, so 25 frames take it from its start value 1 down to 0.
std::string lower_fluidity(int frames) {
  if (frames == 0) return "";
  return "1 keydown Right\n" + std::to_string(1 + frames) + " keyup Right\n";
}

// A fast horizontal stroke released at frame 50 across the lower left of the
// canvas, away from the control panel.
std::string stroke() {
  std::string s = "30 move 300 450\n32 down left\n";
  for (int i = 1; i <= 16; ++i) s += std::to_string(32 + i) + " move " + std::to_string(300 + 25 * i) + " 450\n";
  s += "50 up left\n";
  return s;
}

}  // namespace

// At the start value of FLUIDITY the paint stays where the brush put it once
// the button is released; after lowering FLUIDITY with the arrow keys it keeps
// flowing for a while after the release.
TEST(flow_session, paint_flows_after_release_only_when_fluidity_is_lowered) {
  std::string dir = test_dir("flow");
  struct row {
    const char* name;
    int right_frames;
    bool keeps_moving;
  } rows[] = {{"still", 0, false}, {"fluid", 25, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string script = lower_fluidity(r.right_frames) + stroke();
    rgb_image at_release = replay_screenshot(dir, std::string(r.name) + "_60", script, 60);
    rgb_image later = replay_screenshot(dir, std::string(r.name) + "_90", script, 90);
    ASSERT_EQ(at_release.w, later.w);
    const int moved = changed_pixels(at_release, later, 200, 350, 800, 550);
    if (r.keeps_moving) {
      EXPECT_GT(moved, 1000);
    } else {
      EXPECT_EQ(moved, 0);
    }
    // Nothing moves far from the stroke either way.
    EXPECT_EQ(changed_pixels(at_release, later, 0, 0, 1280, 300), 0);
  }
}
