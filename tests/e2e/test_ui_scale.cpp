#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/text.h"
#include "run_tempa.h"

// The same sessions at interface scales 1 and 2. At 2 the window is the canvas
// size doubled, made smaller to fit the test display, so every place is taken
// from the screenshot's own size: the panel hangs from the top-right corner and
// the layer rows stack up from the bottom edge, in pixels times the scale.

namespace {

std::string line(int f, const std::string& what) { return std::to_string(f) + " " + what + "\n"; }
std::string move(int f, double x, double y) {
  return line(f, "move " + std::to_string(int(std::lround(x))) + " " +
                     std::to_string(int(std::lround(y))));
}

struct window_size {
  int w = 0, h = 0;
};

// Runs a session at `scale` and loads its last frame.
rgb_image scaled_shot(const std::string& dir, const std::string& name, float scale,
                      const std::string& script, int frames) {
  write_text(dir + "/" + name + ".txt", script);
  char s[16];
  std::snprintf(s, sizeof s, "%g", double(scale));
  const tempa_run run = run_tempa({"--ui-scale", s, "--autosave", "0", "--replay",
                                   dir + "/" + name + ".txt", "--frames", std::to_string(frames),
                                   "--screenshot", dir + "/" + name + ".png"});
  EXPECT_EQ(run.status, 0) << run.errors;
  rgb_image img;
  EXPECT_TRUE(img.load(dir + "/" + name + ".png")) << name;
  return img;
}

// The first session only learns the window's size: a still pointer.
window_size size_at(const std::string& dir, float scale) {
  const rgb_image im = scaled_shot(dir, "size", scale, move(0, 10, 400), 3);
  return {im.w, im.h};
}

// A horizontal stroke 300 pixels long through the canvas centre's left part.
std::string stroke(int f, window_size w) {
  const double x = w.w / 2.0 - 300, y = w.h / 2.0;
  std::string s = move(f, x, y) + line(f + 2, "down left");
  for (int i = 1; i <= 15; ++i) s += move(f + 2 + i, x + 20 * i, y);
  return s + line(f + 19, "up left");
}

// The panel's extent as the reach of its parts in saturated colour (the colour
// wheel, the tinted check boxes): the box of saturated pixels in the top-right corner
// (600 x 450, times the scale), measured from the right edge and the top.
struct extent {
  int width = 0, height = 0;
};
extent wheel_extent(const rgb_image& im, float scale) {
  int min_x = im.w, max_y = -1;
  for (int y = 0; y < std::min(im.h, int(450 * scale)); ++y)
    for (int x = std::max(0, im.w - int(600 * scale)); x < im.w; ++x) {
      const uint8_t* c = im.at(x, y);
      const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
      if (hi - lo > 80) {
        min_x = std::min(min_x, x);
        max_y = std::max(max_y, y);
      }
    }
  return {im.w - min_x, max_y + 1};
}

}  // namespace

TEST(ui_scale_session, the_panel_covers_twice_the_width_and_height_at_scale_two) {
  const std::string dir = test_dir("ui_scale_panel");
  extent e[2];
  const float scales[2] = {1, 2};
  for (int i = 0; i < 2; ++i) {
    const float s = scales[i];
    const window_size w = size_at(dir, s);
    const rgb_image shown =
        scaled_shot(dir, "shown" + std::to_string(i), s, move(0, w.w / 3.0, w.h / 2.0), 14);
    e[i] = wheel_extent(shown, s);
  }
  // At 1: the wheel (160 across, its centre 90 from the right edge and 110
  // down) and the PEN check boxes' tinted glows below it (down to y = 284).
  EXPECT_GT(e[0].width, 140);
  EXPECT_LT(e[0].width, 180);
  EXPECT_GT(e[0].height, 180);
  EXPECT_LT(e[0].height, 300);
  EXPECT_NEAR(e[1].width, 2 * e[0].width, 6);
  EXPECT_NEAR(e[1].height, 2 * e[0].height, 6);
}

// Dragging the FLUIDITY dial, at its scaled place, down to 0: paint flows on
// after the stroke. A drag that misses the dial (the unscaled place) leaves the
// stroke still.
TEST(ui_scale_session, a_drag_on_the_scaled_fluidity_dial_changes_fluidity) {
  const std::string dir = test_dir("ui_scale_fluidity");
  const float s = 2;
  const window_size w = size_at(dir, s);
  auto drag_from = [&](double x, double y) {
    std::string script = move(0, x, y) + line(1, "down left");
    for (int i = 1; i <= 5; ++i) script += move(1 + i, x + 40 * s * i, y);
    return script + line(7, "up left") + stroke(8, w);
  };
  // FLUIDITY: 42 x 42 at 274 from the right edge and 19 down, times the scale.
  const double dial_x = w.w - (274 - 21) * s, dial_y = (19 + 21) * s;
  const std::string on_dial = drag_from(dial_x, dial_y);
  const rgb_image released = scaled_shot(dir, "release", s, on_dial, 30);
  const rgb_image later = scaled_shot(dir, "later", s, on_dial, 50);
  const int x0 = w.w / 2 - 400, x1 = w.w / 2 + 100, y0 = w.h / 2 - 100, y1 = w.h / 2 + 100;
  EXPECT_GT(changed_pixels(released, later, x0, y0, x1, y1), 1000);

  // At the unscaled place the pointer is on the backdrop's empty glass.
  const std::string missed = drag_from(w.w - (274 - 21), 19 + 21);
  const rgb_image m_released = scaled_shot(dir, "m_release", s, missed, 30);
  const rgb_image m_later = scaled_shot(dir, "m_later", s, missed, 50);
  EXPECT_EQ(changed_pixels(m_released, m_later, x0, y0, x1, y1), 0);
}

// A stroke on the first layer, then a click on the bottom row's visibility
// button (25 from the right edge, 16 up from the bottom, times the scale): the
// stroke is hidden.
TEST(ui_scale_session, a_press_on_a_scaled_layer_row_button_works) {
  const std::string dir = test_dir("ui_scale_layer");
  const float s = 2;
  const window_size w = size_at(dir, s);
  const std::string painted = stroke(0, w) + move(30, w.w / 3.0, w.h - 100.0);
  const std::string vis = std::to_string(w.w - int(25 * s)) + " " + std::to_string(w.h - int(16 * s));
  const std::string hidden_script =
      stroke(0, w) + line(30, "move " + vis) + line(32, "down left") + line(34, "up left") +
      move(40, w.w / 3.0, w.h - 100.0);
  const rgb_image before = scaled_shot(dir, "painted", s, "", 50);
  const rgb_image shown = scaled_shot(dir, "shown", s, painted, 50);
  const rgb_image hidden = scaled_shot(dir, "hidden", s, hidden_script, 50);
  const int x0 = w.w / 2 - 310, x1 = w.w / 2, y0 = w.h / 2 - 20, y1 = w.h / 2 + 20;
  EXPECT_GT(changed_pixels(before, shown, x0, y0, x1, y1), 2000);
  EXPECT_EQ(changed_pixels(before, hidden, x0, y0, x1, y1), 0);
}

// The hint of the layer panel's add button at scale 1 and 2: "ADD ABOVE" right-
// aligned to 40 from the right edge at y = 360, times the scale, in the face
// chosen for the scale, every letter pixel brightened and nothing around; its
// letters stand twice as tall.
TEST(ui_scale_session, the_hint_text_is_twice_as_tall_at_scale_two) {
  const std::string dir = test_dir("ui_scale_hint");
  const std::string text = "ADD ABOVE";
  int letter_rows[2] = {0, 0};
  const float scales[2] = {1, 2};
  for (int i = 0; i < 2; ++i) {
    const float s = scales[i];
    SCOPED_TRACE(s);
    const std::string tag = std::to_string(i);
    const window_size w = size_at(dir, s);
    // The "+" on the bottom row's upper edge: 64 from the right, 31 up.
    const double add_x = w.w - 64 * s, add_y = w.h - 31 * s;
    const std::string rest = std::to_string(w.w / 2) + " " + std::to_string(w.h - 100);
    const rgb_image none = scaled_shot(dir, "none" + tag, s, line(0, "move " + rest), 60);
    const rgb_image hint = scaled_shot(
        dir, "hint" + tag, s, move(10, add_x, add_y) + line(30, "move " + rest), 60);
    const bitmap_font::face_size f = bitmap_font::face_for(s);
    ASSERT_EQ(f.h, int(16 * s));
    const int advance = int(8 * s);
    const int x0 = w.w - int(40 * s) - advance * int(text.size()), y0 = int(360 * s);
    int lit = 0, on = 0, stray = 0, top = f.h, bottom = -1;
    for (size_t k = 0; k < text.size(); ++k)
      for (int row = 0; row < f.h; ++row)
        for (int col = 0; col < f.w; ++col) {
          const int x = x0 + advance * int(k) + col, y = y0 + row;
          const int d = int(hint.at(x, y)[0]) - int(none.at(x, y)[0]);
          if (bitmap_font::face_pixel(s, static_cast<unsigned char>(text[k]), col, row)) {
            ++on;
            lit += d > 40;
            top = std::min(top, row);
            bottom = std::max(bottom, row);
          } else {
            stray += std::abs(d) > 6;
          }
        }
    EXPECT_GT(on, 100);
    EXPECT_EQ(lit, on);
    EXPECT_EQ(stray, 0);
    letter_rows[i] = bottom - top + 1;
  }
  EXPECT_GE(letter_rows[1], 2 * letter_rows[0] - 2);
  EXPECT_LE(letter_rows[1], 2 * letter_rows[0] + 2);
}
