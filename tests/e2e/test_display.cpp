#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "run_tempa.h"

namespace {

struct ground {
  float r, g, b, height;
};

// The lit ground at texture coordinate (u, t) of the 1280 x 720 canvas, under the
// start-up light: a flat surface faces the viewer, so it is lit by the light's
// height over it, the ambient colour and a highlight whose strength grows with
// the ground's height.
float lit_ground(const ground& gr, int channel, float u, float t) {
  const float lpos[3] = {0.5f, 1.1f, 1.5f};
  const float lcol[3] = {0.7f, 0.78f, 0.82f};
  const float amb[3] = {0.3f, 0.22f, 0.18f};
  const float bump = 0.2f, glossiness = 0.5f;
  const float depth = bump * bump;
  const float p[3] = {u, t * 720.0f / 1280.0f, 0};
  float l[3] = {lpos[0] - p[0], lpos[1] - p[1], lpos[2] - p[2]};
  float ll = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
  for (float& v : l) v /= ll;
  float e[3] = {p[0] - 0.5f, p[1] - 0.5f, p[2] - 125.0f};
  float el = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  for (float& v : e) v /= el;
  const float reflected[3] = {e[0], e[1], -e[2]};  // about the normal (0, 0, 1)
  const float sp = std::max(0.0f, reflected[0] * l[0] + reflected[1] * l[1] + reflected[2] * l[2]);
  const float gloss = (1 - depth) * gr.height * gr.height * glossiness;
  const float c = channel == 0 ? gr.r : channel == 1 ? gr.g : gr.b;
  const float highlight = sp > 0 ? std::pow(sp, gloss * 2000) : 0.0f;
  return c * (l[2] * lcol[channel] + amb[channel]) + gloss * lcol[channel] * highlight;
}

int to_byte(float v) {
  return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

}  // namespace

// Keypad minus halves the zoom about the canvas centre: the 1280 x 720 canvas
// then fills (320, 180)-(960, 540) of the 1280 x 720 window and shows the lit
// ground; around it the window shows the background shade. P makes the paint
// colour (white at start) the ground, which changes both.
TEST(display, lit_ground_inside_the_canvas_and_shade_around_it_at_half_zoom) {
  const std::string dir = test_dir("display");
  struct row {
    const char* what;
    std::string extra;
    ground gr;
  } rows[] = {
      {"start-up ground", "", {0.7f, 0.68f, 0.65f, 0.4f}},
      {"ground from the paint colour", "3 keydown P\n4 keyup P\n", {1, 1, 1, 1}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    write_text(dir + "/s.txt",
               "0 move 5 5\n"
               "1 keydown Keypad -\n"
               "2 keyup Keypad -\n" +
                   r.extra);
    const std::string shot = dir + "/shot.png";
    tempa_run run = run_tempa({"--replay", dir + "/s.txt", "--frames", "6", "--screenshot", shot});
    ASSERT_EQ(run.status, 0) << run.errors;
    rgb_image img;
    ASSERT_TRUE(img.load(shot));
    ASSERT_EQ(img.w, 1280);
    ASSERT_EQ(img.h, 720);

    const float shade[3] = {r.gr.r * 0.77f, r.gr.g * 0.79f, r.gr.b * 0.8f};
    for (auto [x, y] : {std::pair{100, 650}, {100, 100}, {640, 650}, {200, 360}})
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(img.at(x, y)[ch], to_byte(shade[ch]), 1)
            << "outside the canvas at " << x << ", " << y << " channel " << ch;

    // Each window pixel inside shows the canvas point twice as far from the
    // canvas's corner; dithering to 8 bits adds at most a step.
    for (auto [x, y] : {std::pair{480, 300}, {640, 360}, {800, 450}, {340, 520}}) {
      const float cx = (x + 0.5f - 320) * 2, cy = (y + 0.5f - 180) * 2;
      const float u = cx / 1280, t = 1 - cy / 720;
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(img.at(x, y)[ch], to_byte(lit_ground(r.gr, ch, u, t)), 3)
            << "inside the canvas at " << x << ", " << y << " channel " << ch;
    }
  }
}
