#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/text.h"
#include "run_tempa.h"

namespace {

// The window is 1280 x 720 with the canvas at 1:1. The layer panel's rows stack
// up from the bottom edge, 32 pixels each; its left edge is 128 pixels from the
// right edge.
constexpr int frames = 100;
const std::string add_above_row0 = "1216 689";   // the "+" on the bottom row's upper edge
const std::string visibility_row0 = "1255 704";
const std::string visibility_row1 = "1255 672";
const std::string add_below_row1 = "1216 687";  // the "+" on the second row's lower edge
const std::string rest = "700 600";              // on the canvas, away from both strokes

std::string line(int f, const std::string& what) { return std::to_string(f) + " " + what + "\n"; }

// A horizontal stroke from x = 300 to 600 at height y, starting at frame f.
std::string stroke(int f, int y) {
  std::string s = line(f, "move 300 " + std::to_string(y)) + line(f + 5, "down left");
  for (int i = 1; i <= 15; ++i)
    s += line(f + 5 + i, "move " + std::to_string(300 + 20 * i) + " " + std::to_string(y));
  return s + line(f + 24, "up left");
}

// A click at a point at frame f.
std::string click(int f, const std::string& at) {
  return line(f, "move " + at) + line(f + 2, "down left") + line(f + 4, "up left");
}

// Stroke A on the first layer, a new layer above it from the panel's button.
std::string lower_stroke_and_new_layer() { return stroke(0, 450) + click(30, add_above_row0); }

rgb_image shot(const std::string& dir, const std::string& name, const std::string& script) {
  return replay_screenshot(dir, name, script + line(frames - 10, "move " + rest), frames);
}

// The pointer goes to rest at frame f; the sessions take their pictures five
// frames later.
std::string to_rest(int f) { return line(f, "move " + rest); }

// The canvas left of the layer column and the hint, but for the top panel's
// corner (x from 800, y below 100), whose glass still eases in the first couple
// of hundred frames: pictures of one session at two moments differ there.
int canvas_changes(const rgb_image& a, const rgb_image& b) {
  return changed_pixels(a, b, 0, 0, 800, 720) + changed_pixels(a, b, 800, 100, 1100, 720);
}
// Around the lower stroke (y = 450) and the upper one (y = 300).
int lower_changes(const rgb_image& a, const rgb_image& b) {
  return changed_pixels(a, b, 320, 440, 560, 460);
}
int upper_changes(const rgb_image& a, const rgb_image& b) {
  return changed_pixels(a, b, 320, 290, 560, 310);
}

}  // namespace

// Add a layer with the panel's button, paint on it, hide it with its visibility
// button: only the lower stroke is left on screen.
TEST(layer_panel_session, add_paint_and_hide_a_layer) {
  const std::string dir = test_dir("layer-panel");
  const rgb_image empty =
      replay_screenshots(dir, "empty", click(30, add_above_row0) + to_rest(35), 41, {40})[0];
  const std::vector<rgb_image> shots = replay_screenshots(
      dir, "painted",
      lower_stroke_and_new_layer() + to_rest(35) + stroke(41, 300) + to_rest(66) +
          click(72, visibility_row1) + to_rest(77),
      83, {40, 71, 82});
  const rgb_image &lower_only = shots[0], &both = shots[1], &hidden = shots[2];
  ASSERT_EQ(hidden.w, 1280);

  EXPECT_GT(lower_changes(empty, lower_only), 2000);
  EXPECT_GT(upper_changes(lower_only, both), 2000);  // the second stroke shows
  EXPECT_EQ(lower_changes(lower_only, both), 0);      // on its own layer
  EXPECT_EQ(canvas_changes(lower_only, hidden), 0);   // hidden: the lower stroke only
}

// Ctrl on the lower "+" asks to merge down: OK leaves one layer holding both
// strokes (hiding it hides both), Cancel leaves the two layers as they were.
TEST(layer_panel_session, merge_down_asks_and_cancel_keeps_the_layers) {
  const std::string dir = test_dir("layer-merge");
  const std::string painted = lower_stroke_and_new_layer() + stroke(40, 300);
  // After the strokes (both), the merge answered; then the bottom row hidden.
  auto merge = [&](const char* answer) {
    return painted + line(72, std::string("answer ") + answer) + line(73, "keydown Left Ctrl") +
           click(74, add_below_row1) + line(80, "keyup Left Ctrl") + to_rest(81) +
           click(88, visibility_row0) + to_rest(93);
  };
  const rgb_image empty =
      replay_screenshots(dir, "empty", click(30, add_above_row0) + to_rest(35), 41, {40})[0];
  const std::vector<rgb_image> ok =
      replay_screenshots(dir, "ok", to_rest(65) + merge("ok"), 99, {70, 86, 98});
  const std::vector<rgb_image> cancel =
      replay_screenshots(dir, "cancel", merge("cancel"), 99, {86, 98});
  const rgb_image &both = ok[0], &merged = ok[1], &merged_hidden = ok[2];
  const rgb_image &cancelled = cancel[0], &cancelled_hidden = cancel[1];

  // Merged, both strokes are still there, and the one layer hides them both.
  EXPECT_GT(lower_changes(empty, merged), 2000);
  EXPECT_GT(upper_changes(empty, merged), 2000);
  EXPECT_EQ(canvas_changes(empty, merged_hidden), 0);
  // Cancelled: nothing changed, and the bottom row still holds only the lower stroke.
  EXPECT_EQ(canvas_changes(both, cancelled), 0);
  EXPECT_EQ(lower_changes(empty, cancelled_hidden), 0);
  EXPECT_EQ(upper_changes(both, cancelled_hidden), 0);
}

// The hint of the layer panel's add button reads "ADD ABOVE" right-aligned to 40
// pixels from the right edge at y = 360, and stays after the pointer has left.
TEST(layer_panel_session, hint_names_the_button_and_stays_after_leaving) {
  const std::string dir = test_dir("layer-hint");
  const rgb_image none = shot(dir, "none", line(0, "move " + rest));
  const rgb_image hint = shot(dir, "hint", line(10, "move " + add_above_row0) + line(30, "move " + rest));
  const std::string text = "ADD ABOVE";
  const int x0 = 1280 - 40 - 8 * int(text.size()), y0 = 360;
  int lit = 0, on = 0, stray = 0;
  for (size_t i = 0; i < text.size(); ++i)
    for (int row = 0; row < bitmap_font::cell_h; ++row)
      for (int col = 0; col < bitmap_font::cell_w; ++col) {
        const int x = x0 + 8 * int(i) + col, y = y0 + row;
        const int d = int(hint.at(x, y)[0]) - int(none.at(x, y)[0]);
        if (bitmap_font::pixel(static_cast<unsigned char>(text[i]), col, row)) {
          ++on;
          lit += d > 40;
        } else {
          stray += std::abs(d) > 6;
        }
      }
  EXPECT_GT(on, 100);
  EXPECT_EQ(lit, on);   // every pixel of the letters is brightened
  EXPECT_EQ(stray, 0);  // and nothing around them
  // Only the hint and the panel's own highlight differ from a session that never
  // touched the panel.
  EXPECT_EQ(changed_pixels(none, hint, 0, 0, 1100, 720), 0);
}

// Random pointer motion, presses and keys over the layer panel and the canvas:
// no crash and no OpenGL error.
TEST(layer_panel_session, random_input_over_the_panel_is_harmless) {
  const std::string dir = test_dir("layer-random");
  std::mt19937 rng(20261213);
  random_input in;
  in.frames = 240;
  in.x0 = 1140;  // mostly over the layer column and the rows, sometimes on the canvas
  in.y0 = 540;
  in.anywhere_w = 1100;
  in.keys = {"Left Ctrl", "Left Shift", "Left Alt", "F9", "F10", "F11", "F12", "Z", "V", "Space"};
  in.key_one_in = 9;
  in.longest_hold = 6;
  in.right_one_in = 6;
  in.answer_one_in = 12;
  for (int run = 0; run < 2; ++run) {
    const std::string path = dir + "/random" + std::to_string(run) + ".txt";
    write_text(path, random_script(in, rng));
    expect_clean_run(path, 250);
  }
}
