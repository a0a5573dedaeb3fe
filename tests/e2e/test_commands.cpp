#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "run_tempa.h"

namespace {

std::string key(int frame, const char* name) {
  return std::to_string(frame) + " keydown " + name + "\n" + std::to_string(frame + 1) + " keyup " +
         name + "\n";
}

}  // namespace

// G shows the perspective grid over the picture and G again hides it. (S held
// keeps the grid back too, but its first press also starts a save, whose
// dialog discards the held key: the grid pass's own test covers the hold.)
TEST(commands_session, g_shows_and_hides_the_grid) {
  std::string dir = test_dir("grid_keys");
  const std::string hover = "0 move 200 650\n";
  const int frames = 12;
  rgb_image plain = replay_screenshot(dir, "plain", hover, frames);
  rgb_image shown = replay_screenshot(dir, "shown", hover + key(2, "G"), frames);
  rgb_image hidden = replay_screenshot(dir, "hidden", hover + key(2, "G") + key(5, "G"), frames);
  ASSERT_EQ(shown.w, 1280);
  // The lattice's lines cross the whole picture: the horizon runs through the
  // middle, and every quarter of the window has lines in it.
  EXPECT_GT(changed_pixels(plain, shown, 0, 355, 1280, 365), 1000);
  for (int qx : {0, 640})
    for (int qy : {0, 360})
      EXPECT_GT(changed_pixels(plain, shown, qx, qy, qx + 640, qy + 360), 1000) << qx << "," << qy;
  // The start grid draws dark lines.
  EXPECT_LT(shown.at(100, 360)[0] + 40, plain.at(100, 360)[0]);
  EXPECT_EQ(changed_pixels(plain, hidden, 0, 0, 1280, 720), 0);
}

// Ctrl+G enters grid edit: a plain drag fades the grid's lines towards light
// instead of painting, and the wheel adds cells instead of zooming.
TEST(commands_session, grid_edit_takes_the_pointer) {
  std::string dir = test_dir("grid_edit");
  const std::string edit = "0 move 300 450\n" + key(1, "G") + "3 keydown Left Ctrl\n" +
                           key(3, "G") + "5 keyup Left Ctrl\n";
  std::string drag = edit + "7 down left\n";
  for (int i = 1; i <= 9; ++i)
    drag += std::to_string(7 + i) + " move " + std::to_string(300 + 20 * i) + " 450\n";
  drag += "17 up left\n";
  // Back to where the pointer started, so its marks match the plain picture.
  const std::string leave_and_hide = key(18, "G") + key(20, "G") + "21 move 300 450\n";
  const int frames = 24;
  rgb_image plain = replay_screenshot(dir, "plain", "0 move 300 450\n", frames);
  rgb_image dragged = replay_screenshot(dir, "dragged", drag, frames);
  rgb_image hidden = replay_screenshot(dir, "hidden", drag + leave_and_hide, frames);
  rgb_image wheeled = replay_screenshot(dir, "wheeled", edit + "8 wheel 1\n", frames);
  ASSERT_EQ(plain.w, 1280);
  // The horizon runs along the middle row: light after the drag, dark after
  // the wheel, which left the view where it was.
  EXPECT_GT(dragged.at(1000, 360)[0], plain.at(1000, 360)[0] + 30);
  EXPECT_LT(wheeled.at(1000, 360)[0] + 30, plain.at(1000, 360)[0]);
  EXPECT_GT(changed_pixels(plain, wheeled, 0, 0, 1280, 720), 10000);
  // With the grid put away nothing is left of the drag: no paint, no pan.
  EXPECT_EQ(changed_pixels(plain, hidden, 0, 0, 1280, 720), 0);
}

// With Ctrl+Shift+W and Ctrl+Z in one frame, the warp is applied to the layer
// first and then taken back: the stroke painted before stays. (Undoing first
// would show the layer without the stroke, and the warp's undo step would then
// make that the layer for good.)
TEST(commands_session, warp_then_undo_in_one_frame_keeps_the_stroke) {
  std::string dir = test_dir("warp_undo");
  std::string stroke = "0 move 300 450\n5 down left\n";
  for (int i = 1; i <= 15; ++i)
    stroke += std::to_string(5 + i) + " move " + std::to_string(300 + 20 * i) + " 450\n";
  stroke += "24 up left\n";
  const std::string both =
      "30 keydown Left Ctrl\n30 keydown Left Shift\n31 keydown W\n31 keydown Z\n"
      "32 keyup W\n32 keyup Z\n33 keyup Left Shift\n33 keyup Left Ctrl\n";
  const int frames = 45;
  rgb_image before = replay_screenshot(dir, "before", "0 move 300 450\n24 move 600 450\n", frames);
  rgb_image painted = replay_screenshot(dir, "painted", stroke, frames);
  rgb_image after = replay_screenshot(dir, "after", stroke + both, frames);
  ASSERT_EQ(after.w, 1280);
  const int path = changed_pixels(before, painted, 340, 445, 560, 455);
  EXPECT_GT(path, 220 * 10 * 9 / 10);
  EXPECT_GT(changed_pixels(before, after, 340, 445, 560, 455), path * 9 / 10);
}

// F1 asks the platform to open the help page written next to the program; a
// scripted session never starts a browser, it names the address instead.
TEST(commands_session, f1_opens_the_help_page_next_to_the_program) {
  std::string dir = test_dir("help_key");
  write_text(dir + "/s.txt", "0 move 200 200\n" + key(2, "F1"));
  tempa_run run = run_tempa({"--replay", dir + "/s.txt", "--frames", "6"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string exe = TEMPA_EXE;
  const std::string page = exe.substr(0, exe.rfind('/')) + "/tempa-help.html";
  struct stat st;
  ASSERT_EQ(stat(page.c_str(), &st), 0) << page;
  EXPECT_NE(run.errors.find("file://" + page), std::string::npos) << run.errors;
}

// In grid edit the pointer belongs to the grid: Alt with the button turns the
// grid and picks no colour, so the next stroke still paints in white.
TEST(commands_session, alt_in_grid_edit_picks_no_colour) {
  std::string dir = test_dir("grid_alt");
  const std::string start = "0 move 300 300\n" + key(1, "G") + "3 keydown Left Ctrl\n" +
                            key(3, "G") + "5 keyup Left Ctrl\n";
  const std::string alt_drag =
      "6 keydown Left Alt\n7 down left\n8 move 320 300\n9 move 340 300\n10 up left\n11 keyup Left "
      "Alt\n";
  std::string rest = key(12, "G") + key(14, "G") + "16 move 300 450\n17 down left\n";
  for (int i = 1; i <= 8; ++i)
    rest += std::to_string(17 + i) + " move " + std::to_string(300 + 25 * i) + " 450\n";
  rest += "26 up left\n";
  const int frames = 30;
  rgb_image turned = replay_screenshot(dir, "turned", start + alt_drag + rest, frames);
  ASSERT_EQ(turned.w, 1280);
  // The stroke's middle is white, not the grey of the paper under the Alt click
  // (bristle noise aside).
  long sum = 0;
  int n = 0;
  for (int y = 444; y < 456; ++y)
    for (int x = 330; x < 470; ++x, ++n)
      sum += turned.at(x, y)[0] + turned.at(x, y)[1] + turned.at(x, y)[2];
  EXPECT_GT(sum / (3 * n), 215);
  EXPECT_LT(turned.at(400, 300)[0], 190);  // the paper
}
