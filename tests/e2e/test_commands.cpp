#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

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
  // One session: the grid shown at frame 4, and hidden again at the end.
  const std::vector<rgb_image> shots =
      replay_screenshots(dir, "grid", hover + key(2, "G") + key(5, "G"), frames, {4, frames - 1});
  const rgb_image &shown = shots[0], &hidden = shots[1];
  ASSERT_EQ(plain.w, 1280);
  ASSERT_EQ(shown.w, 1280);
  ASSERT_EQ(hidden.w, 1280);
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
  // The drag's picture once the button is up, and the end of the same session.
  const std::vector<rgb_image> shots =
      replay_screenshots(dir, "dragged", drag + leave_and_hide, frames, {17, frames - 1});
  const rgb_image &dragged = shots[0], &hidden = shots[1];
  rgb_image wheeled = replay_screenshot(dir, "wheeled", edit + "8 wheel 1\n", frames);
  ASSERT_EQ(plain.w, 1280);
  ASSERT_EQ(dragged.w, 1280);
  ASSERT_EQ(hidden.w, 1280);
  // The horizon runs along the middle row: light after the drag, dark after
  // the wheel, which left the view where it was.
  EXPECT_GT(dragged.at(1000, 360)[0], plain.at(1000, 360)[0] + 30);
  EXPECT_LT(wheeled.at(1000, 360)[0] + 30, plain.at(1000, 360)[0]);
  EXPECT_GT(changed_pixels(plain, wheeled, 0, 0, 1280, 720), 10000);
  // With the grid put away nothing is left of the drag: no paint, no pan.
  EXPECT_EQ(changed_pixels(plain, hidden, 0, 0, 1280, 720), 0);
}

// Ctrl+Shift+W and Ctrl+Shift+Z in one frame: the warp is applied to the layer
// first (here its unset map takes the stroke away) and is a step of the
// history, so the step forward finds nothing to do; Ctrl+Alt+Z then steps back
// over the warp and the stroke painted before comes back.
TEST(commands_session, warp_then_step_forward_in_one_frame_then_step_back_keeps_the_stroke) {
  std::string dir = test_dir("warp_undo");
  std::string stroke = "0 move 300 450\n5 down left\n";
  for (int i = 1; i <= 15; ++i)
    stroke += std::to_string(5 + i) + " move " + std::to_string(300 + 20 * i) + " 450\n";
  stroke += "24 up left\n";
  const std::string both =
      "30 keydown Left Ctrl\n30 keydown Left Shift\n31 keydown W\n31 keydown Z\n"
      "32 keyup W\n32 keyup Z\n33 keyup Left Shift\n33 keyup Left Ctrl\n";
  const std::string back =
      "40 keydown Left Ctrl\n40 keydown Left Alt\n41 keydown Z\n42 keyup Z\n"
      "43 keyup Left Alt\n43 keyup Left Ctrl\n";
  const int frames = 55;
  rgb_image before = replay_screenshot(dir, "before", "0 move 300 450\n24 move 600 450\n", frames);
  // The stroke before the keys, after the warp, and the end of the same session.
  const std::vector<rgb_image> shots =
      replay_screenshots(dir, "after", stroke + both + back, frames, {29, 38, frames - 1});
  const rgb_image &painted = shots[0], &warped = shots[1], &after = shots[2];
  ASSERT_EQ(painted.w, 1280);
  ASSERT_EQ(after.w, 1280);
  const int path = changed_pixels(before, painted, 340, 445, 560, 455);
  EXPECT_GT(path, 220 * 10 * 9 / 10);
  EXPECT_GT(changed_pixels(painted, warped, 340, 445, 560, 455), path * 9 / 10)
      << "the warp was not applied";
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

namespace {

// A left-button stroke along row y from x 300 to 600, starting at frame f
// (nine frames); the pointer then waits in the bottom-left corner, away from
// what the sessions look at.
std::string row_stroke(int f, int y) {
  const std::string row = " " + std::to_string(y) + "\n";
  std::string s = std::to_string(f) + " move 300" + row + std::to_string(f + 1) + " down left\n";
  for (int i = 1; i <= 6; ++i)
    s += std::to_string(f + 1 + i) + " move " + std::to_string(300 + 50 * i) + row;
  return s + std::to_string(f + 8) + " up left\n" + std::to_string(f + 9) + " move 60 690\n";
}

// A key pressed with Left Shift held, at frame f (three frames).
std::string shifted(int f, const char* name) {
  return std::to_string(f) + " keydown Left Shift\n" + key(f + 1, name) + std::to_string(f + 2) +
         " keyup Left Shift\n";
}

// How many rows of column x within [y - 70, y + 70] the stroke changed.
int thickness(const rgb_image& painted, const rgb_image& blank, int x, int y) {
  int n = 0;
  for (int r = y - 70; r <= y + 70; ++r) n += pixel_diff(painted, blank, x, r) > 6;
  return n;
}

// The mean of one channel over a rectangle.
double mean(const rgb_image& im, int ch, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) sum += im.at(x, y)[ch];
  return sum / double((x1 - x0) * (y1 - y0));
}

}  // namespace

// Keys a painter reaches for while painting, each in one session: the picture
// before (the first screenshot, at frame 1) and at the moments each row names.
TEST(commands_session, painting_keys_change_what_the_picture_shows) {
  const std::string dir = test_dir("painting_keys");
  struct row {
    const char* name;
    std::string script;
    std::vector<int> at;  // screenshots after frame 1
    std::function<void(const rgb_image& blank, const std::vector<rgb_image>& shots)> check;
  } rows[] = {
      {"[ halves the brush", row_stroke(2, 300) + key(12, "[") + row_stroke(14, 500), {24},
       [](const rgb_image& blank, const std::vector<rgb_image>& s) {
         const int before = thickness(s[0], blank, 450, 300), after = thickness(s[0], blank, 450, 500);
         EXPECT_GT(before, 6);
         EXPECT_LT(after, before * 3 / 4);
         EXPECT_GT(after, before / 5);
       }},
      {"] makes the brush half as large again", row_stroke(2, 300) + key(12, "]") + row_stroke(14, 500),
       {24},
       [](const rgb_image& blank, const std::vector<rgb_image>& s) {
         const int before = thickness(s[0], blank, 450, 300), after = thickness(s[0], blank, 450, 500);
         EXPECT_GT(before, 6);
         EXPECT_GT(after, before * 5 / 4);
       }},
      {"F12 hides the active layer and shows it again",
       row_stroke(2, 450) + key(13, "F12") + key(17, "F12"), {12, 16, 20},
       [](const rgb_image& blank, const std::vector<rgb_image>& s) {
         EXPECT_GT(changed_pixels(blank, s[0], 280, 420, 620, 480), 2000);
         EXPECT_EQ(changed_pixels(blank, s[1], 280, 420, 620, 480), 0);
         EXPECT_EQ(changed_pixels(s[0], s[2], 280, 420, 620, 480), 0);
       }},
      {"L lights with the paint colour, Shift+L makes it the ambient light",
       "0 move 60 690\n" + key(3, "L") + shifted(8, "L"), {2, 6, 13},
       [](const rgb_image&, const std::vector<rgb_image>& s) {
         // The paint is white, lighter than both the light and the ambient
         // light at start: each makes the picture lighter in turn.
         for (int ch = 0; ch < 3; ++ch) {
           const double before = mean(s[0], ch, 200, 200, 600, 600);
           const double lit = mean(s[1], ch, 200, 200, 600, 600);
           const double ambient = mean(s[2], ch, 200, 200, 600, 600);
           EXPECT_GT(lit, before + 3) << ch;
           EXPECT_GT(ambient, lit + 3) << ch;
         }
       }},
      {"Q: a stroke paints the mask, not the layer",
       key(2, "Q") + row_stroke(4, 450) + key(15, "Q"), {13, 18},
       [](const rgb_image& blank, const std::vector<rgb_image>& s) {
         EXPECT_GT(changed_pixels(blank, s[0], 280, 420, 620, 480), 2000) << "the mask shows";
         EXPECT_EQ(changed_pixels(blank, s[1], 280, 420, 620, 480), 0) << "no paint";
       }},
      {"Shift+Q adds the active layer to the mask",
       row_stroke(2, 450) + key(12, "Q") + key(16, "Q") + shifted(18, "Q") + key(22, "Q"), {15, 25},
       [](const rgb_image&, const std::vector<rgb_image>& s) {
         EXPECT_GT(changed_pixels(s[0], s[1], 280, 420, 620, 480), 2000);
         EXPECT_EQ(changed_pixels(s[0], s[1], 200, 150, 600, 300), 0);
       }},
      {"Shift+V drags the layer, V ends it and strokes paint again",
       row_stroke(2, 400) + shifted(12, "V") + "16 move 450 400\n17 down left\n18 move 450 425\n"
       "19 move 450 450\n20 move 450 475\n21 move 450 500\n22 up left\n23 move 60 690\n" +
       key(25, "V") + row_stroke(28, 250),
       {11, 38},
       [](const rgb_image& blank, const std::vector<rgb_image>& s) {
         EXPECT_GT(changed_pixels(blank, s[0], 320, 390, 580, 410), 2000);
         EXPECT_EQ(changed_pixels(blank, s[1], 320, 390, 580, 410), 0) << "moved away";
         EXPECT_GT(changed_pixels(blank, s[1], 320, 490, 580, 510), 2000) << "moved here";
         EXPECT_GT(changed_pixels(blank, s[1], 320, 240, 580, 260), 2000) << "painted";
       }},
  };
  int i = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<int> at = {1};
    at.insert(at.end(), r.at.begin(), r.at.end());
    const std::vector<rgb_image> shots =
        replay_screenshots(dir, "case" + std::to_string(i++), r.script, at.back() + 1, at);
    bool whole = true;
    for (const rgb_image& s : shots) whole = whole && s.w == 1280 && s.h == 720;
    ASSERT_TRUE(whole);
    r.check(shots[0], std::vector<rgb_image>(shots.begin() + 1, shots.end()));
  }
}
