#include <algorithm>
// Whole-program sessions for the canvas commands: double size, the crop, and
// the new-project and defaults questions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_tempa.h"

namespace {

constexpr int frames = 34;

std::string at(int f, const std::string& event) { return std::to_string(f) + " " + event + "\n"; }

// A key with modifiers held around it, pressed at frame f (takes four frames).
std::string chord(int f, const std::string& key, const std::string& mod1 = "",
                  const std::string& mod2 = "") {
  std::string s;
  if (!mod1.empty()) s += at(f, "keydown " + mod1);
  if (!mod2.empty()) s += at(f, "keydown " + mod2);
  s += at(f + 1, "keydown " + key) + at(f + 2, "keyup " + key);
  if (!mod2.empty()) s += at(f + 3, "keyup " + mod2);
  if (!mod1.empty()) s += at(f + 3, "keyup " + mod1);
  return s;
}

// A left-button drag from (x0, y0) to (x1, y1), starting at frame f, eight frames.
std::string drag(int f, int x0, int y0, int x1, int y1) {
  std::string s = at(f, "move " + std::to_string(x0) + " " + std::to_string(y0)) + at(f + 1, "down left");
  for (int i = 1; i <= 4; ++i)
    s += at(f + 1 + i, "move " + std::to_string(x0 + (x1 - x0) * i / 4) + " " +
                           std::to_string(y0 + (y1 - y0) * i / 4));
  return s + at(f + 7, "up left");
}

// A short horizontal stroke through the canvas centre of the start-up window.
std::string centre_stroke() { return drag(0, 560, 360, 720, 360); }

// The horizontal extent [first, last] of the pixels of row y that differ from
// the same row of `ref`.
std::pair<int, int> changed_span(const rgb_image& a, const rgb_image& ref, int y) {
  int first = -1, last = -1;
  for (int x = 0; x < a.w; ++x)
    if (pixel_diff(a, ref, x, y) > 6) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

// Where the canvas is on screen along row y and column x: the pixels brighter
// than the window's background shade (taken at the given pixel). The canvas's
// drop shadow is darker than the shade and does not count.
struct extent {
  int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
};
// The scan stays left of the control and layer panels (x < 1100) and above the
// pointer's marks near the bottom (y < 680), which the sessions keep clear.
extent canvas_extent(const rgb_image& im, int row, int column, int shade_x, int shade_y) {
  extent e;
  auto differs = [&](int x, int y) {
    return int(im.at(x, y)[0]) > int(im.at(shade_x, shade_y)[0]) + 6;
  };
  for (int x = 0; x < std::min(im.w, 1100); ++x)
    if (differs(x, row)) {
      if (e.x0 < 0) e.x0 = x;
      e.x1 = x + 1;
    }
  for (int y = 0; y < std::min(im.h, 680); ++y)
    if (differs(column, y)) {
      if (e.y0 < 0) e.y0 = y;
      e.y1 = y + 1;
    }
  return e;
}

}  // namespace

// Ctrl+F2 doubles the canvas with its painting: the window grows to hold it and
// the canvas is shown at zoom 1, so the stroke through its centre is twice as
// long on screen, centred in the window.
TEST(canvas_session, ctrl_f2_doubles_the_canvas_and_its_painting) {
  const std::string dir = test_dir("canvas_double");
  const std::string doubling = chord(20, "F2", "Left Ctrl");
  // Each session is pictured before the doubling and at its end.
  const std::vector<rgb_image> blank =
      replay_screenshots(dir, "blank", at(0, "move 640 360") + doubling, frames, {19, frames - 1});
  const std::vector<rgb_image> stroked =
      replay_screenshots(dir, "stroked", centre_stroke() + doubling, frames, {19, frames - 1});
  const rgb_image &start = blank[0], &blank_doubled = blank[1];
  const rgb_image &painted = stroked[0], &doubled = stroked[1];
  ASSERT_EQ(start.w, 1280);
  ASSERT_EQ(doubled.w, blank_doubled.w);
  // The 2560 x 1440 canvas does not fit the 1920 x 1080 desktop: the window is
  // as large as the desktop allows, and the canvas covers it.
  EXPECT_GT(doubled.w, 1280);
  EXPECT_GT(doubled.h, 720);
  // No pixel of the middle row or column shows the window's background shade
  // (the default ground's colour x (0.77, 0.79, 0.8): red 137); the lit ground
  // is brighter.
  int shade = 0;
  for (int x = 0; x < blank_doubled.w; ++x) shade += blank_doubled.at(x, blank_doubled.h / 2)[0] <= 143;
  for (int y = 0; y < blank_doubled.h; ++y) shade += blank_doubled.at(blank_doubled.w / 2, y)[0] <= 143;
  EXPECT_EQ(shade, 0);

  const auto before = changed_span(painted, start, 360);
  const auto after = changed_span(doubled, blank_doubled, doubled.h / 2);
  ASSERT_GE(before.first, 0);
  ASSERT_GE(after.first, 0);
  const int len_before = before.second - before.first, len_after = after.second - after.first;
  EXPECT_NEAR(len_after, 2 * len_before, 16) << "stroke " << len_before << " then " << len_after;
  // Canvas centre at the window centre: the stroke keeps its offset, doubled.
  EXPECT_NEAR(after.first - doubled.w / 2, 2 * (before.first - 640), 16);
}

// Shift+F2 (or the MENU:CROP button) starts crop mode on the canvas as shown;
// dragging two corners and then Shift+F2, a left click outside the rectangle
// or the button again gives a canvas of the dragged size, centred where the
// old one was, and a right click outside leaves the canvas as it was. The view
// is zoomed out first so that every corner is clear of the panels.
TEST(canvas_session, a_crop_drag_and_apply_gives_the_dragged_size) {
  const std::string dir = test_dir("canvas_crop");
  // A left click at (x, y) from frame f (three frames).
  const auto click = [](int f, int x, int y, const char* button = "left") {
    return at(f, "move " + std::to_string(x) + " " + std::to_string(y)) +
           at(f + 1, std::string("down ") + button) + at(f + 2, std::string("up ") + button);
  };
  struct row {
    const char* name;
    std::string start, finish;  // the crop's start and its end, from frame 32
    bool applied;
  } rows[] = {
      {"Shift+F2 starts and applies", chord(6, "F2", "Left Shift"), chord(32, "F2", "Left Shift"),
       true},
      {"a left click outside applies", chord(6, "F2", "Left Shift"), click(32, 200, 620), true},
      {"a right click cancels", chord(6, "F2", "Left Shift"), click(32, 200, 620, "right"), false},
      {"MENU:CROP starts and applies", click(6, 893, 17), click(32, 893, 17), true},
  };
  int i = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string s = at(0, "move 640 360") + chord(1, "Keypad -");  // canvas at (320, 180)-(960, 540)
    s += r.start;
    s += drag(12, 321, 181, 421, 231);  // top-left corner to (420, 230)
    s += drag(22, 959, 539, 859, 489);  // bottom-right corner to (860, 490)
    s += r.finish + at(38, "move 640 700");
    const std::vector<rgb_image> shots =
        replay_screenshots(dir, "crop" + std::to_string(i++), s, 42, {31, 41});
    const rgb_image& dragged = shots[0];
    const rgb_image& finished = shots[1];
    ASSERT_EQ(finished.w, 1280);
    ASSERT_EQ(dragged.w, 1280);

    // At zoom 0.5 the 440 x 260 screen rectangle is 880 x 520 canvas pixels.
    const extent e = canvas_extent(finished, 360, 640, 5, 360);
    const extent want = r.applied ? extent{420, 860, 230, 490} : extent{320, 960, 180, 540};
    EXPECT_EQ(e.x0, want.x0);
    EXPECT_EQ(e.x1, want.x1);
    EXPECT_EQ(e.y0, want.y0);
    EXPECT_EQ(e.y1, want.y1);
    // While cropping, the surroundings of the rectangle are shaded but the
    // canvas still shows there; after the crop they are the window's
    // background, after a cancel the canvas unshaded.
    EXPECT_GT(changed_pixels(dragged, finished, 330, 190, 410, 220), 0);
  }
}

// Ctrl+Delete asks "Clear project?" and then "Reset Default Settings?". The
// light is whitened with L first, so the screenshot shows whether the settings
// were reset; a stroke shows whether the painting was kept.
TEST(canvas_session, ctrl_delete_new_project_and_defaults) {
  const std::string dir = test_dir("canvas_new_project");
  const std::string stroke = centre_stroke();
  const std::string white_light = chord(12, "L");
  const std::string away = at(16, "move 640 600");
  auto questions = [](const char* first, const char* second) {
    return at(20, std::string("answer ") + first) + at(20, std::string("answer ") + second) +
           chord(21, "Delete", "Left Ctrl");
  };
  // The start-up picture, then the light whitened.
  const std::vector<rgb_image> lit =
      replay_screenshots(dir, "lit", at(0, "move 640 600") + white_light, frames, {11, frames - 1});
  const rgb_image &start = lit[0], &white = lit[1];

  // The painting in the white light before the questions (written at frame 19
  // in the first session), and after each pair of answers.
  auto session = [&](const char* name, const char* first, const char* second) {
    return replay_screenshots(dir, name, stroke + white_light + away + questions(first, second),
                              frames, {19, frames - 1});
  };
  const std::vector<rgb_image> kept = session("cancel_cancel", "cancel", "cancel");
  const rgb_image &painted_white = kept[0], &cancel_cancel = kept[1];
  const rgb_image ok_ok = session("ok_ok", "ok", "ok")[1];
  const rgb_image cancel_ok = session("cancel_ok", "cancel", "ok")[1];
  const rgb_image ok_cancel = session("ok_cancel", "ok", "cancel")[1];

  // The white light and the stroke both show.
  ASSERT_GT(changed_pixels(start, white, 0, 0, 1280, 720), 1280 * 720 / 2);
  ASSERT_GT(changed_pixels(white, painted_white, 500, 340, 780, 380), 2000);

  // The comparisons stay left of the glass panels, which refract the picture
  // behind them and show the layer's thumbnail.
  const int panel_left = 860;
  // Cancel, Cancel: nothing changed.
  EXPECT_EQ(changed_pixels(cancel_cancel, painted_white, 0, 0, panel_left, 720), 0);
  // OK, OK: an empty canvas in the start-up light.
  EXPECT_EQ(changed_pixels(ok_ok, start, 0, 0, panel_left, 720), 0);
  // OK, Cancel: an empty canvas, the light still white.
  EXPECT_EQ(changed_pixels(ok_cancel, white, 0, 0, panel_left, 720), 0);
  // Cancel, OK: the painting stays, in the start-up light.
  EXPECT_GT(changed_pixels(cancel_ok, start, 500, 340, 780, 380), 2000);
  EXPECT_EQ(changed_pixels(cancel_ok, start, 0, 0, panel_left, 300), 0);
  EXPECT_EQ(changed_pixels(cancel_ok, start, 0, 420, panel_left, 720), 0);
}

// Halving down to nothing: every halving works until a side would be 0, which is
// refused with a message on standard error; the program runs on without an
// OpenGL error on the tiny canvases.
TEST(canvas_session, halving_stops_at_one_pixel_with_a_message) {
  const std::string dir = test_dir("canvas_halve");
  std::string s = at(0, "move 10 10");
  for (int i = 0; i < 11; ++i) s += chord(1 + 4 * i, "F2", "Left Ctrl", "Left Shift");
  write_text(dir + "/halve.txt", s);
  setenv("MESA_DEBUG", "1", 1);
  const tempa_run run = run_tempa({"--replay", dir + "/halve.txt", "--frames", "52"});
  unsetenv("MESA_DEBUG");
  EXPECT_EQ(run.status, 0) << run.errors;
  // 1280 x 720 halves to 2 x 1 after nine steps; the tenth and eleventh are refused.
  EXPECT_NE(run.errors.find("Cannot make a canvas of 1 x 0 pixels"), std::string::npos)
      << run.errors;
  EXPECT_EQ(run.errors.find("Mesa: User error"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("GL_INVALID"), std::string::npos) << run.errors;
}

// A crop rectangle collapsed to no width is refused on applying: the message
// goes to standard error and the canvas stays as it was.
TEST(canvas_session, a_collapsed_crop_is_refused_and_keeps_the_canvas) {
  const std::string dir = test_dir("canvas_collapse");
  std::string s = at(0, "move 640 360") + chord(1, "Keypad -");  // canvas at (320, 180)-(960, 540)
  s += chord(6, "F2", "Left Shift");
  s += drag(12, 325, 360, 965, 360);  // the left edge onto the right one
  s += chord(22, "F2", "Left Shift");
  write_text(dir + "/collapse.txt", s);
  const tempa_run run = run_tempa(
      {"--replay", dir + "/collapse.txt", "--frames", "32", "--screenshot", dir + "/collapse.png"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("Cannot make a canvas of 0 x 720 pixels"), std::string::npos)
      << run.errors;
  rgb_image shot;
  ASSERT_TRUE(shot.load(dir + "/collapse.png"));
  const extent e = canvas_extent(shot, 250, 400, 5, 360);
  EXPECT_EQ(e.x0, 320);
  EXPECT_EQ(e.x1, 960);
  EXPECT_EQ(e.y0, 180);
  EXPECT_EQ(e.y1, 540);
}
