#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_tempa.h"

namespace {

// A horizontal stroke with the left button across the lower left of the
// canvas (the canvas fills the window 1:1 at start-up), away from the control
// panel at the top right.
constexpr int stroke_y = 450, stroke_x0 = 300, stroke_x1 = 600;
constexpr int frames = 60;

std::string stroke_script() {
  std::string s = "0 move 300 450\n5 down left\n";
  for (int i = 1; i <= 15; ++i)
    s += std::to_string(5 + i) + " move " + std::to_string(stroke_x0 + 20 * i) + " 450\n";
  s += "24 up left\n";
  return s;
}

// Left Ctrl + Z at frame f.
std::string undo_at(int f) {
  return std::to_string(f) + " keydown Left Ctrl\n" + std::to_string(f + 1) + " keydown Z\n" +
         std::to_string(f + 2) + " keyup Z\n" + std::to_string(f + 3) + " keyup Left Ctrl\n";
}

rgb_image shot(const std::string& dir, const std::string& name, const std::string& script) {
  return replay_screenshot(dir, name, script, frames);
}

}  // namespace

// A mouse stroke shows on screen under its path and nowhere else; Ctrl+Z takes
// it back and a second Ctrl+Z brings it back.
TEST(stroke_session, stroke_shows_along_its_path_and_undo_toggles_it) {
  std::string dir = test_dir("stroke");
  const std::string hover = "0 move 300 450\n24 move 600 450\n";
  // One session: painted at frame 49, undone at 61, redone at the end. The
  // start-up glass has all but come to rest by then, so the three compare
  // with a picture of frame 61.
  rgb_image before = replay_screenshot(dir, "before", hover, 62);
  const std::vector<rgb_image> shots = replay_screenshots(
      dir, "stroke", stroke_script() + undo_at(50) + undo_at(62), 75, {49, 61, 74});
  const rgb_image &painted = shots[0], &undone = shots[1], &redone = shots[2];
  ASSERT_EQ(painted.w, 1280);
  ASSERT_EQ(painted.h, 720);
  ASSERT_EQ(undone.w, 1280);
  ASSERT_EQ(redone.w, 1280);

  // Along the path (the 50-pixel brush around y = 450 from x = 340 on, where the
  // smoothed pointer has surely passed) the picture changed...
  const int path = changed_pixels(before, painted, 340, stroke_y - 5, 560, stroke_y + 5);
  EXPECT_GT(path, 220 * 10 * 9 / 10);
  // ...and away from it nothing did, but for the layer's thumbnail in the layer
  // column at the right edge.
  const int column = 1280 - 135;
  EXPECT_EQ(changed_pixels(before, painted, 0, 0, column, stroke_y - 60), 0);
  EXPECT_EQ(changed_pixels(before, painted, 0, stroke_y + 60, column, 720), 0);
  EXPECT_EQ(changed_pixels(before, painted, 0, 0, stroke_x0 - 60, 720), 0);
  EXPECT_EQ(changed_pixels(before, painted, stroke_x1 + 60, 0, column, 720), 0);
  EXPECT_GT(changed_pixels(before, painted, 1280 - 124, 720 - 28, 1280 - 80, 720 - 4), 0);

  // Ctrl+Z: the picture of before the stroke; again: the stroke is back.
  EXPECT_EQ(changed_pixels(before, undone, 0, 0, 1280, 720), 0);
  EXPECT_EQ(changed_pixels(painted, redone, 0, 0, 1280, 720), 0);
}

// Ctrl+Shift+F fills the layer and discards pending keys; Ctrl is still held, so
// Z right after it (without pressing Ctrl again) takes the fill back.
TEST(stroke_session, fill_with_ctrl_still_held_is_undone_by_z) {
  std::string dir = test_dir("fill_undo");
  const std::string fill =
      "0 move 300 450\n2 keydown Left Ctrl\n3 keydown Left Shift\n4 keydown F\n5 keyup F\n"
      "6 keyup Left Shift\n";
  rgb_image before = shot(dir, "before", "0 move 300 450\n");
  rgb_image filled = shot(dir, "filled", fill + "12 keyup Left Ctrl\n");
  rgb_image undone = shot(dir, "undone", fill + "8 keydown Z\n9 keyup Z\n12 keyup Left Ctrl\n");
  ASSERT_EQ(filled.w, 1280);
  // The fill covers the canvas...
  EXPECT_GT(changed_pixels(before, filled, 100, 300, 700, 700), 500 * 300);
  // ...and Z with the same Ctrl press takes it back.
  EXPECT_EQ(changed_pixels(before, undone, 0, 0, 1280, 720), 0);
}
