// The history of the painting in the running program: Ctrl+Alt+Z and
// Ctrl+Shift+Z, with the key repeat, over strokes and a layer command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_tempa.h"

namespace {

const std::string rest = "1000 650";  // on the canvas, away from every stroke

std::string line(int f, const std::string& what) { return std::to_string(f) + " " + what + "\n"; }

// A horizontal stroke from x = 300 to 600 at height y, starting at frame f;
// the pointer goes to rest after it.
std::string stroke(int f, int y) {
  std::string s = line(f, "move 300 " + std::to_string(y)) + line(f + 2, "down left");
  for (int i = 1; i <= 15; ++i)
    s += line(f + 2 + i, "move " + std::to_string(300 + 20 * i) + " " + std::to_string(y));
  return s + line(f + 20, "up left") + line(f + 21, "move " + rest);
}

// The pointer at rest, then three strokes: y = 250, 400 on the first layer,
// then F9 (a new layer) and y = 550 on it. Four steps, done by frame 90. The
// pictures before the first, after one and after two strokes are written at
// these frames.
constexpr int blank_at = 2, one_at = 27, two_at = 54;
std::string three_strokes() {
  return line(0, "move " + rest) + stroke(3, 250) + stroke(30, 400) + line(57, "keydown F9") +
         line(58, "keyup F9") + stroke(62, 550);
}

// Ctrl with `other` held from frame f; Z pressed at f + 1 and repeated by the
// keyboard `repeats` times, 4 frames apart, then everything released.
std::string chord(int f, const std::string& other, int repeats) {
  std::string s = line(f, "keydown Left Ctrl") + line(f, "keydown " + other);
  for (int i = 0; i <= repeats; ++i) s += line(f + 1 + 4 * i, "keydown Z");
  const int end = f + 2 + 4 * repeats;
  return s + line(end, "keyup Z") + line(end + 1, "keyup " + other) +
         line(end + 1, "keyup Left Ctrl");
}

int at_y(const rgb_image& a, const rgb_image& b, int y) {
  return changed_pixels(a, b, 320, y - 8, 580, y + 8);
}

}  // namespace

TEST(history_session, step_back_with_repeat_and_forward_again) {
  const std::string dir = test_dir("history_session");
  // One session for the pictures along the three strokes.
  const std::vector<rgb_image> painted =
      replay_screenshots(dir, "strokes", three_strokes(), 96, {blank_at, one_at, two_at, 95});
  const rgb_image &blank = painted[0], &one = painted[1], &two = painted[2], &all = painted[3];
  ASSERT_GT(at_y(blank, all, 250), 100) << "the strokes show";
  ASSERT_GT(at_y(blank, all, 550), 100);

  // Ctrl+Alt+Z held through two repeats: three steps back (the third stroke,
  // the new layer, the second stroke). Then Ctrl+Shift+Z once, then held
  // through one repeat: forward to the end again.
  const std::vector<rgb_image> stepped = replay_screenshots(
      dir, "stepped",
      three_strokes() + chord(92, "Left Alt", 2) + chord(110, "Left Shift", 0) +
          chord(120, "Left Shift", 1),
      134, {108, 118, 133});
  const rgb_image &back3 = stepped[0], &fwd = stepped[1], &again = stepped[2];
  EXPECT_EQ(at_y(one, back3, 250), 0);
  EXPECT_EQ(at_y(one, back3, 400), 0) << "the second stroke is taken back";
  EXPECT_EQ(at_y(one, back3, 550), 0) << "the third stroke is taken back";
  EXPECT_GT(at_y(blank, back3, 250), 100) << "the first stroke stays";

  // After Ctrl+Shift+Z once the second stroke is back, the third not yet.
  EXPECT_EQ(at_y(two, fwd, 250), 0);
  EXPECT_EQ(at_y(two, fwd, 400), 0);
  EXPECT_EQ(at_y(two, fwd, 550), 0);

  // Forward to the end again.
  EXPECT_EQ(at_y(all, again, 250), 0);
  EXPECT_EQ(at_y(all, again, 400), 0);
  EXPECT_EQ(at_y(all, again, 550), 0);

  // Ctrl+Z right after the last stroke hides it; Ctrl+Alt+Z then stands one step
  // back showing the same; a new stroke then drops the step ahead, so that
  // Ctrl+Shift+Z brings nothing back.
  const rgb_image toggled =
      replay_screenshots(dir, "toggled",
                         three_strokes() + line(92, "keydown Left Ctrl") + line(93, "keydown Z") +
                             line(94, "keyup Z") + line(95, "keyup Left Ctrl") +
                             chord(100, "Left Alt", 0) + stroke(110, 320) +
                             chord(140, "Left Shift", 0),
                         150, {149})[0];
  EXPECT_EQ(at_y(all, toggled, 250), 0);
  EXPECT_EQ(at_y(all, toggled, 400), 0);
  EXPECT_EQ(at_y(two, toggled, 550), 0) << "the third stroke stays taken back";
  EXPECT_GT(at_y(two, toggled, 320), 100) << "the new stroke";
}
