#include <gtest/gtest.h>

#include <string>

#include "run_tempa.h"

namespace {

constexpr int frames = 40;
constexpr int stroke_y = 450;

// A horizontal stroke across the lower left of the canvas; `pen` is a scripted
// pen event's "P TX TY", or empty for the mouse.
std::string stroke(const std::string& pen) {
  std::string s = "0 move 300 450\n";
  if (!pen.empty()) s += "4 pen " + pen + "\n";
  s += "5 down left\n";
  for (int i = 1; i <= 15; ++i)
    s += std::to_string(5 + i) + " move " + std::to_string(300 + 20 * i) + " 450\n";
  s += "24 up left\n";
  return s;
}

// Pixels along the stroke's path that differ from the picture without it.
int painted_pixels(const rgb_image& before, const rgb_image& after) {
  return changed_pixels(before, after, 300, stroke_y - 60, 660, stroke_y + 60);
}

}  // namespace

// On a display without a tablet the program says so once and paints with the mouse.
TEST(pen_session, without_a_tablet_the_mouse_paints) {
  std::string dir = test_dir("pen-mouse");
  write_text(dir + "/mouse.txt", stroke(""));
  tempa_run run = run_tempa({"--replay", dir + "/mouse.txt", "--frames", std::to_string(frames),
                             "--screenshot", dir + "/mouse.png"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, "No tablets connected!\n");
  rgb_image before = replay_screenshot(dir, "hover", "0 move 300 450\n", frames);
  rgb_image painted;
  ASSERT_TRUE(painted.load(dir + "/mouse.png"));
  EXPECT_GT(painted_pixels(before, painted), 2000);
}

// A scripted pen drives pressure and tilt: a light touch paints less than a
// firm one, and a pen leaning sideways paints differently from an upright one.
TEST(pen_session, a_scripted_pen_paints_with_its_pressure_and_tilt) {
  std::string dir = test_dir("pen-script");
  rgb_image before = replay_screenshot(dir, "hover", "0 move 300 450\n", frames);
  rgb_image firm = replay_screenshot(dir, "firm", stroke("1 0 0"), frames);
  rgb_image light = replay_screenshot(dir, "light", stroke("0.5 0 0"), frames);
  rgb_image leaning = replay_screenshot(dir, "leaning", stroke("1 60 0"), frames);
  const int firm_px = painted_pixels(before, firm), light_px = painted_pixels(before, light);
  EXPECT_GT(firm_px, 2000);
  EXPECT_GT(light_px, 0);
  EXPECT_LT(light_px, firm_px * 3 / 4);
  EXPECT_GT(changed_pixels(firm, leaning, 300, stroke_y - 60, 660, stroke_y + 60), 500);
}
