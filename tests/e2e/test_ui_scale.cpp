#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "run_tempa.h"

// One session at interface scale 1 and one at 2, in a window of the same
// canvas. At 2 the window is the canvas size doubled, made smaller to fit the
// test display, so every place is taken from the window's size as a first
// short run finds it: the panel hangs from the top-right corner and the layer
// rows stack up from the bottom edge, in pixels times the scale. Each session
// goes through several cases in turn and keeps a screenshot of each moment, so
// that one program start serves them all.

namespace {

std::string line(int f, const std::string& what) { return std::to_string(f) + " " + what + "\n"; }
std::string move(int f, double x, double y) {
  return line(f, "move " + std::to_string(int(std::lround(x))) + " " +
                     std::to_string(int(std::lround(y))));
}

struct window_size {
  int w = 0, h = 0;
};

std::string scale_arg(float scale) {
  char s[16];
  std::snprintf(s, sizeof s, "%g", double(scale));
  return s;
}

// The window's size at `scale`: a still pointer for a few frames.
window_size size_at(const std::string& dir, float scale) {
  const std::string name = "size" + scale_arg(scale);
  write_text(dir + "/" + name + ".txt", move(0, 10, 400));
  const tempa_run run = run_tempa({"--ui-scale", scale_arg(scale), "--autosave", "0", "--replay",
                                   dir + "/" + name + ".txt", "--frames", "2", "--screenshot",
                                   dir + "/" + name + ".png"});
  EXPECT_EQ(run.status, 0) << run.errors;
  rgb_image im;
  EXPECT_TRUE(im.load(dir + "/" + name + ".png"));
  return {im.w, im.h};
}

// A scripted session at one scale: events, and screenshots by name.
struct scaled_session {
  float scale = 1;
  window_size win;
  std::string script;
  std::vector<std::pair<std::string, int>> shots;

  void at(int f, const std::string& what) { script += line(f, what); }
  void move_to(int f, double x, double y) { script += move(f, x, y); }
  void shot(int f, const std::string& name) { shots.emplace_back(name, f); }

  // Runs the session to its last screenshot and loads every screenshot.
  std::map<std::string, rgb_image> run(const std::string& dir) const {
    const std::string name = "session" + scale_arg(scale);
    std::string text = script;
    int last = 0;
    for (const auto& [shot_name, f] : shots) {
      text += line(f, "screenshot " + dir + "/" + name + "-" + shot_name + ".png");
      last = std::max(last, f);
    }
    write_text(dir + "/" + name + ".txt", text);
    const tempa_run r = run_tempa({"--ui-scale", scale_arg(scale), "--autosave", "0", "--replay",
                                   dir + "/" + name + ".txt", "--frames", std::to_string(last + 1)});
    EXPECT_EQ(r.status, 0) << r.errors;
    std::map<std::string, rgb_image> out;
    for (const auto& [shot_name, f] : shots)
      EXPECT_TRUE(out[shot_name].load(dir + "/" + name + "-" + shot_name + ".png")) << shot_name;
    return out;
  }
};

// A horizontal stroke 300 pixels long, 20 frames from `f`, ending left of the
// window's centre line at height y.
std::string stroke(int f, window_size w, double y) {
  const double x = w.w / 2.0 - 300;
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

// How `text` drawn with its first cell at window pixel (x0, y0), in the face
// chosen for `scale`, shows in `with` against `without`: the face's letter
// pixels brightened (lit, out of on) and the rest of its cells changed (stray),
// and the rows the letters take.
struct text_found {
  int on = 0, lit = 0, stray = 0, top = 0, bottom = -1;
  bool exact() const { return on > 0 && lit == on && stray == 0; }
};
text_found find_text(const rgb_image& with, const rgb_image& without, const std::string& text,
                     int x0, int y0, float scale) {
  const bitmap_font::face_size f = bitmap_font::face_for(scale);
  const int advance = int(bitmap_font::cell_w * scale);
  text_found t;
  t.top = f.h;
  for (size_t k = 0; k < text.size(); ++k)
    for (int row = 0; row < f.h; ++row)
      for (int col = 0; col < f.w; ++col) {
        const int x = x0 + advance * int(k) + col, y = y0 + row;
        const int d = int(with.at(x, y)[0]) - int(without.at(x, y)[0]);
        if (bitmap_font::face_pixel(scale, static_cast<unsigned char>(text[k]), col, row)) {
          ++t.on;
          t.lit += d > 40;
          t.top = std::min(t.top, row);
          t.bottom = std::max(t.bottom, row);
        } else {
          t.stray += std::abs(d) > 6;
        }
      }
  return t;
}

// The percentage the hint line shows for the FLUIDITY dial (at the top, its
// label's left end 80 + 8 x 8 of the interface's pixels from the right edge),
// or -1 when no "FLUIDITY n%" is there.
int fluidity_read_out(const rgb_image& with, const rgb_image& without, float scale) {
  const int x0 = int(std::lround(int(float(with.w) / scale - 80 - 8 * 8) * scale));
  const int y0 = int(std::lround(5 * scale));
  for (int percent = 0; percent <= 100; ++percent)
    if (find_text(with, without, "FLUIDITY " + std::to_string(percent) + "%", x0, y0, scale)
            .exact())
      return percent;
  return -1;
}

bool cyan(const rgb_image& im, double x, double y) {
  const uint8_t* c = im.at(int(std::floor(x)), int(std::floor(y)));
  return c[1] > 230 && c[2] > 230 && c[0] < 200;
}

}  // namespace

// What both sessions do, the places in the interface's pixels times the scale:
// - the panel shown at rest: its saturated parts (the colour wheel, the tinted
//   check boxes) reach twice as far left and down at 2;
// - the pointer on the layer panel's add button and away again: its hint "ADD
//   ABOVE", right-aligned to 40 from the right edge at y = 360, in the face
//   chosen for the scale, twice as tall at 2;
// - a drag of 150 of the interface's pixels on the FLUIDITY dial: the same
//   percentage on its hint at both scales, though at 2 the drag covers twice
//   the window pixels;
// - last, Ctrl+Shift+Z with no step to go forward to: the status plate, 174 x
//   18 times the scale, below the window's centre.
// Before the plate, the session at 2 goes on with presses that must land where
// things are drawn:
// - crop mode, the top-left crop handle grabbed 6 pixels up and left of its
//   corner (on the handle as drawn at 2, off it at 1) and dragged: the corner
//   and its 20 x 20 handle follow;
// - a drag at the FLUIDITY dial's unscaled place (on the backdrop's empty
//   glass) and a stroke: the paint stays still; the drag above on the scaled
//   dial and another stroke: the paint flows on;
// - a press on the bottom row's visibility button (25 from the right edge, 16
//   up from the bottom, times the scale): the strokes are hidden.
TEST(ui_scale_session, the_interface_at_scale_two_is_drawn_and_hit_at_twice_the_size) {
  const std::string dir = test_dir("ui_scale");
  scaled_session sessions[2];
  for (int i = 0; i < 2; ++i) {
    scaled_session& s = sessions[i];
    s.scale = float(i + 1);
    s.win = size_at(dir, s.scale);
    const float k = s.scale;
    const window_size w = s.win;
    const double rest_x = w.w / 2.0, rest_y = w.h - 100.0;
    // FLUIDITY: 42 x 42 at 274 from the right edge and 19 down.
    const double dial_x = w.w - (274 - 21) * k, dial_y = (19 + 21) * k;
    auto dial_drag = [&](int f, double x, double y, double step) {
      s.move_to(f, x, y);
      s.at(f + 1, "down left");
      for (int j = 1; j <= 5; ++j) s.move_to(f + 1 + j, x + step * j, y);
      s.at(f + 7, "up left");
      s.move_to(f + 8, rest_x, rest_y);
    };

    // Ctrl+Shift+Z with no step to go forward to: "No step forward" on the
    // status plate, with the moment before it to compare.
    auto plate = [&](int f) {
      s.shot(f, "before_plate");
      s.at(f + 1, "keydown Left Ctrl");
      s.at(f + 2, "keydown Left Shift");
      s.at(f + 3, "keydown Z");
      s.at(f + 4, "keyup Z");
      s.at(f + 5, "keyup Left Shift");
      s.at(f + 6, "keyup Left Ctrl");
      s.shot(f + 8, "plate");
    };

    s.move_to(0, rest_x, rest_y);
    s.shot(13, "panel");
    // The "+" on the bottom row's upper edge: 64 from the right, 31 up.
    s.move_to(14, w.w - 64 * k, w.h - 31 * k);
    s.move_to(16, rest_x, rest_y);
    s.shot(19, "hint");
    if (i == 0) {
      dial_drag(20, dial_x, dial_y, 30 * k);
      s.shot(31, "dial");
      plate(32);
      continue;
    }
    // Crop mode; the rectangle is the canvas as shown, centred at zoom 1.
    s.at(20, "keydown Left Shift");
    s.at(21, "keydown F2");
    s.at(22, "keyup F2");
    s.at(23, "keyup Left Shift");
    const double grab_x = std::floor((w.w - 1280) / 2.0) - 6;
    const double grab_y = std::floor((w.h - 720) / 2.0) - 6;
    s.move_to(24, grab_x, grab_y);
    s.at(25, "down left");
    for (int j = 1; j <= 5; ++j) s.move_to(25 + j, grab_x + 20 * j, grab_y + 12 * j);
    s.at(31, "up left");
    s.move_to(32, w.w / 2.0, w.h / 2.0);
    s.shot(34, "crop");
    s.at(35, "keydown F2");  // out of crop mode, the canvas as it was
    s.at(36, "keyup F2");
    dial_drag(37, w.w - (274 - 21), 19 + 21, 40 * k);  // the unscaled place
    s.script += stroke(46, w, w.h / 2.0);
    s.move_to(66, rest_x, rest_y);
    s.shot(68, "still_released");
    s.shot(78, "still_later");
    dial_drag(79, dial_x, dial_y, 30 * k);
    s.script += stroke(88, w, w.h / 2.0 + 200);
    s.move_to(108, rest_x, rest_y);
    s.shot(110, "flow_released");
    s.shot(120, "flow_later");
    s.move_to(121, w.w - 25 * k, w.h - 16 * k);
    s.at(122, "down left");
    s.at(123, "up left");
    s.move_to(124, rest_x, rest_y);
    s.shot(128, "hidden");
    plate(129);
  }
  std::map<std::string, rgb_image> shots[2] = {sessions[0].run(dir), sessions[1].run(dir)};

  extent panel[2];
  int letter_rows[2] = {0, 0}, fluidity[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    const float k = sessions[i].scale;
    const window_size w = sessions[i].win;
    std::map<std::string, rgb_image>& shot = shots[i];
    SCOPED_TRACE(k);
    panel[i] = wheel_extent(shot["panel"], k);

    // The status plate, centred at half the width, 2 to 20 below half the height.
    const int x0 = int(std::lround((int(w.w / k) / 2.0 - 87) * k));
    const int y0 = int(std::lround((w.h / k / 2.0 + 2) * k));
    const int x1 = x0 + int(174 * k), y1 = y0 + int(18 * k), ym = (y0 + y1) / 2;
    const rgb_image& before = shot["before_plate"];
    const rgb_image& plate = shot["plate"];
    // Strips 10 of the interface's pixels in from either end, a little shorter
    // than the plate is high.
    const int in = int(10 * k), band = y1 - y0 - 6;
    EXPECT_GT(changed_pixels(before, plate, x0 + in, y0 + 3, x0 + in + 4, y1 - 3), 2 * band)
        << "left end of the plate";
    EXPECT_GT(changed_pixels(before, plate, x1 - in - 4, y0 + 3, x1 - in, y1 - 3), 2 * band)
        << "right end of the plate";
    EXPECT_EQ(changed_pixels(before, plate, x0 - 6, ym - 4, x0 - 2, ym + 4), 0) << "left of the plate";
    EXPECT_EQ(changed_pixels(before, plate, x1 + 2, ym - 4, x1 + 6, ym + 4), 0) << "right of the plate";
    EXPECT_EQ(changed_pixels(before, plate, x0 + 20, y0 - 6, x1 - 20, y0 - 2), 0) << "above the plate";
    EXPECT_EQ(changed_pixels(before, plate, x0 + 20, y1 + 2, x1 - 20, y1 + 6), 0) << "below the plate";

    // The layer hint, against the panel at rest, which has none there.
    const std::string text = "ADD ABOVE";
    ASSERT_EQ(bitmap_font::face_for(k).h, int(16 * k));
    const text_found hint =
        find_text(shot["hint"], shot["panel"], text,
                  w.w - int(40 * k) - int(8 * k) * int(text.size()), int(360 * k), k);
    EXPECT_GT(hint.on, 100);
    EXPECT_EQ(hint.lit, hint.on);
    EXPECT_EQ(hint.stray, 0);
    letter_rows[i] = hint.bottom - hint.top + 1;

    // The FLUIDITY read-out after the dial drag, against the moment before it,
    // when the hint stood at the layer panel.
    fluidity[i] = fluidity_read_out(shot[i == 0 ? "dial" : "flow_later"], shot["hint"], k);
  }
  EXPECT_NEAR(panel[1].width, 2 * panel[0].width, 6);
  EXPECT_NEAR(panel[1].height, 2 * panel[0].height, 6);
  // At 1: the wheel (160 across, its centre 90 from the right edge and 110
  // down) and the PEN check boxes' tinted glows below it (down to y = 284).
  EXPECT_GT(panel[0].width, 140);
  EXPECT_LT(panel[0].width, 180);
  EXPECT_GT(panel[0].height, 180);
  EXPECT_LT(panel[0].height, 300);
  EXPECT_GE(letter_rows[1], 2 * letter_rows[0] - 2);
  EXPECT_LE(letter_rows[1], 2 * letter_rows[0] + 2);
  EXPECT_GE(fluidity[0], 70);
  EXPECT_LE(fluidity[0], 80);
  EXPECT_EQ(fluidity[1], fluidity[0]);

  // At 2 only.
  const window_size w = sessions[1].win;
  std::map<std::string, rgb_image>& shot = shots[1];
  // The corner was at the canvas's top-left corner and moved by (100, 60).
  const double cx = (w.w - 1280) / 2.0, cy = (w.h - 720) / 2.0;
  const double nx = cx + 100, ny = cy + 60;
  const rgb_image& crop = shot["crop"];
  for (auto [dx, dy] : {std::pair{-8, -8}, {8, -8}, {-8, 8}, {8, 8}})
    EXPECT_TRUE(cyan(crop, nx + dx, ny + dy)) << "on the moved handle at " << dx << "," << dy;
  EXPECT_FALSE(cyan(crop, nx - 13, ny - 13)) << "beyond the moved handle";
  EXPECT_FALSE(cyan(crop, cx - 8, cy - 8)) << "where the handle was";

  const int x0 = w.w / 2 - 400, x1 = w.w / 2 + 100;
  const int y0 = w.h / 2 - 100, y1 = w.h / 2 + 100;
  EXPECT_EQ(changed_pixels(shot["still_released"], shot["still_later"], x0, y0, x1, y1), 0)
      << "the paint flowed after a drag beside the dial";
  EXPECT_GT(changed_pixels(shot["flow_released"], shot["flow_later"], x0, y0 + 200, x1, y1 + 200),
            1000)
      << "the paint stood still after a drag on the dial";

  const int sx0 = w.w / 2 - 310, sx1 = w.w / 2, sy0 = w.h / 2 - 20, sy1 = w.h / 2 + 20;
  EXPECT_GT(changed_pixels(shot["panel"], shot["still_later"], sx0, sy0, sx1, sy1), 2000);
  EXPECT_EQ(changed_pixels(shot["panel"], shot["hidden"], sx0, sy0, sx1, sy1), 0);
  EXPECT_EQ(changed_pixels(shot["panel"], shot["hidden"], sx0, sy0 + 200, sx1, sy1 + 200), 0);
}
