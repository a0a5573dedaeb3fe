#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_tempa.h"

namespace {

// Holds Right (no modifier) from frame 1 for `frames` frames: each frame lowers
// FLUIDITY by 0.05, so 25 frames take it from its start value 1 down to 0.
std::string lower_fluidity(int frames) {
  if (frames == 0) return "";
  return "1 keydown Right\n" + std::to_string(1 + frames) + " keyup Right\n";
}

// Drags the FLUIDITY dial of the panel 200 pixels to the right with the mouse
// over frames 0 to 7, which takes it down to 0.
std::string drag_fluidity_dial() {
  const int dial_x = 1280 - 274 + 21, dial_y = 19 + 21;
  const std::string y = " " + std::to_string(dial_y) + "\n";
  std::string s = "0 move " + std::to_string(dial_x) + y + "1 down left\n";
  for (int i = 1; i <= 5; ++i)
    s += std::to_string(1 + i) + " move " + std::to_string(dial_x + 40 * i) + y;
  return s + "7 up left\n";
}

// A fast horizontal stroke across the lower left of the canvas, away from the
// control panel: the pointer comes at frame f, the button goes down two frames
// later and is released at f + 20.
std::string stroke(int f) {
  std::string s = std::to_string(f) + " move 300 450\n" + std::to_string(f + 2) + " down left\n";
  for (int i = 1; i <= 16; ++i)
    s += std::to_string(f + 2 + i) + " move " + std::to_string(300 + 25 * i) + " 450\n";
  return s + std::to_string(f + 20) + " up left\n";
}

}  // namespace

// At the start value of FLUIDITY the paint stays where the brush put it once
// the button is released; after lowering FLUIDITY with the arrow keys, or by
// dragging its dial with the mouse, it keeps flowing for a while after the
// release. (Touching the panel first also shows that it gives the pointer back
// to the canvas: the stroke paints.)
TEST(flow_session, paint_flows_after_release_only_when_fluidity_is_lowered) {
  std::string dir = test_dir("flow");
  struct row {
    const char* name;
    std::string before;  // what the session does before the stroke
    int stroke_at;
    bool keeps_moving;
    int still_x1;  // nothing changes in [0, still_x1) x [0, 300) after the release
  } rows[] = {{"still", lower_fluidity(0), 30, false, 1280},
              {"fluid", lower_fluidity(25), 30, true, 1280},
              // The dial's glass eases back from the drag in the panel's corner.
              {"dial dragged with the mouse", drag_fluidity_dial(), 8, true, 1000}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const int f = r.stroke_at;
    // Before the stroke, ten frames after the release and thirty frames later.
    const std::vector<rgb_image> shots = replay_screenshots(
        dir, r.name, r.before + stroke(f), f + 60, {f + 1, f + 29, f + 59});
    const rgb_image &before = shots[0], &at_release = shots[1], &later = shots[2];
    ASSERT_EQ(before.w, 1280);
    ASSERT_EQ(at_release.w, 1280);
    ASSERT_EQ(later.w, 1280);
    // The stroke was painted...
    EXPECT_GT(changed_pixels(before, at_release, 340, 440, 600, 460), 2000);
    // ...and goes on moving after the release, or not.
    const int moved = changed_pixels(at_release, later, 200, 350, 800, 550);
    if (r.keeps_moving) {
      EXPECT_GT(moved, 1000);
    } else {
      EXPECT_EQ(moved, 0);
    }
    // Nothing moves far from the stroke either way.
    EXPECT_EQ(changed_pixels(at_release, later, 0, 0, r.still_x1, 300), 0);
  }
}
