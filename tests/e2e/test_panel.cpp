#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "run_tempa.h"

namespace {

// The start-up window is 1280 x 720; the panel hangs in its top-right corner.
constexpr int sw = 1280;
constexpr int wheel_x = sw - 90, wheel_y = 110;  // the panel wheel's centre

std::string line(int frame, const std::string& event) {
  return std::to_string(frame) + " " + event + "\n";
}
std::string move(int frame, double x, double y) {
  return line(frame, "move " + std::to_string(int(std::lround(x))) + " " +
                         std::to_string(int(std::lround(y))));
}

// A horizontal stroke from frame `f0` for 16 frames across the lower left of the
// canvas, away from the panel.
std::string stroke(int f0) {
  std::string s = move(f0, 300, 450) + line(f0 + 2, "down left");
  for (int i = 1; i <= 16; ++i) s += move(f0 + 2 + i, 300 + 25 * i, 450);
  return s + line(f0 + 19, "up left");
}

// Pixels of a rectangle whose colour is strongly tinted (largest minus smallest
// channel above 80): the hues of the wheels; the grey ground has none.
int tinted_pixels(const rgb_image& im, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = im.at(x, y);
      const int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
      if (mx - mn > 80) ++n;
    }
  return n;
}

// Mean colour of a rectangle.
std::array<double, 3> mean_rgb(const rgb_image& im, int x0, int y0, int x1, int y1) {
  std::array<double, 3> m{};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) m[c] += im.at(x, y)[c];
  for (double& v : m) v /= double((x1 - x0) * (y1 - y0));
  return m;
}

}  // namespace

// At start-up the panel with its colour wheel is in the top-right corner; Tab
// fades it out until only the picture is left.
TEST(panel_session, start_up_shows_the_panel_and_tab_fades_it_away) {
  const std::string dir = test_dir("panel_tab");
  const rgb_image shown = replay_screenshot(dir, "shown", move(0, 400, 500), 14);
  const rgb_image hidden = replay_screenshot(
      dir, "hidden", move(0, 400, 500) + line(1, "keydown Tab") + line(2, "keyup Tab"), 14);
  EXPECT_GT(tinted_pixels(shown, wheel_x - 64, wheel_y - 64, wheel_x + 64, wheel_y + 64), 8000);
  EXPECT_EQ(tinted_pixels(hidden, sw - 520, 0, sw, 400), 0);
  // The glass differs from the bare picture all over the corner...
  EXPECT_GT(changed_pixels(shown, hidden, sw - 500, 0, sw, 380), 40000);
  // ...and the picture elsewhere is the same.
  EXPECT_EQ(changed_pixels(shown, hidden, 0, 400, sw - 140, 720), 0);
}

// A click on the panel wheel picks a hue; the next stroke paints in it.
TEST(panel_session, a_click_on_the_panel_wheel_paints_the_next_stroke_in_its_hue) {
  const std::string dir = test_dir("panel_wheel");
  struct row {
    const char* name;
    double angle;  // degrees, screen y down: -120 blue (upper left), 120 green (lower left)
    int channel;
  } rows[] = {{"blue", -120, 2}, {"green", 120, 1}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const double a = r.angle * 3.14159265 / 180;
    const std::string script = move(0, wheel_x + 50 * std::cos(a), wheel_y + 50 * std::sin(a)) +
                               line(1, "down left") + line(2, "up left") + stroke(3);
    const rgb_image im = replay_screenshot(dir, r.name, script, 25);
    const auto m = mean_rgb(im, 360, 445, 560, 455);
    for (int c = 0; c < 3; ++c) {
      if (c != r.channel) {
        EXPECT_GT(m[size_t(r.channel)], m[size_t(c)] + 40) << "channel " << c;
      }
    }
  }
}

// C brings up the floating wheel centred on the pointer.
TEST(panel_session, c_shows_the_floating_wheel_at_the_pointer) {
  const std::string dir = test_dir("panel_c");
  const int x = 400, y = 400;
  const rgb_image im = replay_screenshot(
      dir, "c", move(0, x, y) + line(2, "keydown C") + line(3, "keyup C"), 6);
  struct probe {
    double angle;
    int channel;
  } probes[] = {{0, 0}, {120, 1}, {-120, 2}};
  for (const probe& p : probes) {
    const double a = p.angle * 3.14159265 / 180;
    const int px = int(x + 56 * std::cos(a)), py = int(y + 56 * std::sin(a));
    const uint8_t* c = im.at(px, py);
    for (int k = 0; k < 3; ++k) {
      if (k != p.channel) {
        EXPECT_GT(int(c[p.channel]), int(c[k]) + 80) << p.angle << " channel " << k;
      }
    }
  }
  EXPECT_GT(tinted_pixels(im, x - 64, y - 64, x + 64, y + 64), 8000);
  EXPECT_EQ(tinted_pixels(im, 0, 0, x - 90, 720), 0);
}

// The colour-pick preview (Alt with the button) is drawn over the floating
// wheel: its dark ring shows on the bright hues under it.
TEST(panel_session, the_pick_preview_shows_over_the_floating_wheel) {
  const std::string dir = test_dir("panel_pick_over_wheel");
  const int x = 500, y = 400;     // the wheel's centre
  const int px = x + 36, py = y;  // on the red side of its hue disc
  const std::string wheel =
      move(0, x, y) + line(2, "keydown C") + line(3, "keyup C") + move(5, px, py);
  const rgb_image plain = replay_screenshot(dir, "plain", wheel, 10);
  const rgb_image picking = replay_screenshot(
      dir, "picking", wheel + line(7, "keydown Left Alt") + line(8, "down left"), 10);
  // Dark pixels on the ring round the pointer (radius 12, drawn 0.4 thick).
  auto dark_ring = [&](const rgb_image& im) {
    int n = 0;
    for (int dy = -13; dy <= 13; ++dy)
      for (int dx = -13; dx <= 13; ++dx) {
        const double r = std::sqrt(double(dx * dx + dy * dy));
        // The upper half: clear of the arrow glyph hanging down from the point.
        if (r < 8.5 || r > 12.5 || dy > -3) continue;
        const uint8_t* c = im.at(px + dx, py + dy);
        n += std::max({c[0], c[1], c[2]}) < 90;
      }
    return n;
  };
  EXPECT_EQ(dark_ring(plain), 0);  // the wheel's bright hues
  EXPECT_GT(dark_ring(picking), 12);
}

// B held: the BUILD UP dial with its top-left corner at the pointer.
TEST(panel_session, b_held_shows_the_build_up_dial_at_the_pointer) {
  const std::string dir = test_dir("panel_b");
  const int x = 400, y = 400;
  const rgb_image plain = replay_screenshot(dir, "plain", move(0, x, y), 6);
  const rgb_image held = replay_screenshot(dir, "held", move(0, x, y) + line(2, "keydown B"), 6);
  EXPECT_GT(changed_pixels(plain, held, x, y, x + 42, y + 42), 42 * 42 / 2);
  EXPECT_EQ(changed_pixels(plain, held, 0, 0, sw, y - 2), 0);
  EXPECT_EQ(changed_pixels(plain, held, 0, 0, x - 2, 720), 0);
  EXPECT_EQ(changed_pixels(plain, held, 0, y + 44, sw, 720), 0);
  EXPECT_EQ(changed_pixels(plain, held, x + 44, 0, sw, 720), 0);
}

// The layer header, the rail and the hint line fade with the rest of the panel:
// on the first frame after Tab they are nearly as they were, and on the first
// frame of the fade back in they are mostly not there yet.
TEST(panel_session, the_layer_header_and_the_hint_fade_with_the_panel) {
  const std::string dir = test_dir("panel_fade_extras");
  const std::string start = move(0, 600, 500);
  const std::string tab_out = line(20, "keydown Tab") + line(21, "keyup Tab");
  const std::string tab_in = line(35, "keydown Tab") + line(36, "keyup Tab");
  const rgb_image shown = replay_screenshot(dir, "shown", start, 21);
  // One session pictured on the first frame after Tab, on the last before the
  // second Tab and on the first after it.
  const std::vector<rgb_image> fading =
      replay_screenshots(dir, "fading", start + tab_out + tab_in, 36, {20, 34, 35});
  const rgb_image &leaving = fading[0], &hidden = fading[1], &coming = fading[2];
  // The fraction of the way from the panel shown to the panel gone.
  auto gone = [&](const rgb_image& im, int x0, int y0, int x1, int y1) {
    double to_shown = 0, hidden_to_shown = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 3; ++c) {
          to_shown += std::abs(int(im.at(x, y)[c]) - int(shown.at(x, y)[c]));
          hidden_to_shown += std::abs(int(hidden.at(x, y)[c]) - int(shown.at(x, y)[c]));
        }
    return hidden_to_shown > 0 ? to_shown / hidden_to_shown : -1;
  };
  struct part {
    const char* name;
    int x0, y0, x1, y1;
  } parts[] = {
      {"header below its dials", sw - 128, 398, sw - 16, 424},
      {"rail", sw - 13, 440, sw, 680},
      {"hint", sw - 80 - 8 * 8, 5, sw - 80 + 5 * 8, 21},  // "FLUIDITY 100%"
  };
  for (const part& p : parts) {
    SCOPED_TRACE(p.name);
    // Fading out: ui_fade 0.98 on the first frame.
    const double out = gone(leaving, p.x0, p.y0, p.x1, p.y1);
    EXPECT_GE(out, 0);
    EXPECT_LT(out, 0.1);
    // Fading in: ui_fade about 0.25 on the first frame.
    EXPECT_GT(gone(coming, p.x0, p.y0, p.x1, p.y1), 0.5);
  }
}

// Random pointer moves, presses and the panel's keys: no crash, no OpenGL error.
TEST(panel_session, random_input_over_the_panel_runs_clean) {
  const std::string dir = test_dir("panel_random");
  std::mt19937 rng(20261213);
  random_input in;
  in.frames = 120;
  in.x0 = sw - 520;  // mostly over the panel's corner, sometimes anywhere
  in.y1 = 420;
  in.keys = {"Tab", "B", "F", "C", "1", "5", "7", "9", "Left Shift", "Left Ctrl"};
  write_text(dir + "/random.txt", random_script(in, rng));
  expect_clean_run(dir + "/random.txt", 140);
}
