#include "base/crop.h"
#include "gl_test.h"
#include "ui/overlays.h"

using namespace gpu_test;

namespace {
using overlay_test = gl_test;
}

// Outside the crop rectangle the picture is shaded with the background shade at
// 0.75; inside it is untouched; the frame and the handle boxes are an additive
// cyan that saturates.
TEST_F(overlay_test, crop_overlay_shades_outside_and_frames_the_rectangle) {
  constexpr int w = 64, h = 48;
  render_target t(vec2d::Create(w, h), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_EDGE);
  fill(t, {0.5f, 0.5f, 0.5f, 1});
  t.bind();
  crop_state crop;
  set_crop_rect(crop, vec2d::Create(12, 10), vec2d::Create(50, 40));
  const float shade[4] = {0.2f, 0.3f, 0.4f, 0};
  draw_crop_overlay(crop, shade, w, h);
  image im = read_target(t);

  auto shaded = [&](int x, int y, const char* where) {
    rgba p = im.at(x, y);
    EXPECT_NEAR(p[0], 0.5f * 0.25f + 0.2f * 0.75f, 2e-3) << where;
    EXPECT_NEAR(p[1], 0.5f * 0.25f + 0.3f * 0.75f, 2e-3) << where;
    EXPECT_NEAR(p[2], 0.5f * 0.25f + 0.4f * 0.75f, 2e-3) << where;
  };
  shaded(30, 3, "above");
  shaded(30, 45, "below");
  shaded(4, 25, "left");
  shaded(58, 25, "right");
  shaded(60, 2, "corner");
  // Inside, away from the frame: untouched.
  for (auto [x, y] : {std::pair{30, 25}, std::pair{20, 20}, std::pair{40, 32}}) {
    rgba p = im.at(x, y);
    EXPECT_NEAR(p[0], 0.5f, 2e-3) << x << "," << y;
    EXPECT_NEAR(p[1], 0.5f, 2e-3) << x << "," << y;
  }
  // The frame just inside the rectangle's left edge, and the handle boxes
  // centred on the corners (outside the rectangle too).
  for (auto [x, y] : {std::pair{13, 25}, std::pair{9, 7}, std::pair{52, 42}, std::pair{52, 8},
                      std::pair{10, 42}}) {
    rgba p = im.at(x, y);
    EXPECT_GT(p[1], 1.5f) << x << "," << y;
    EXPECT_GT(p[2], 1.5f) << x << "," << y;
    EXPECT_LT(p[0], 0.6f) << x << "," << y;
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// The copy and merge arrows have their own colours; the plain arrow is white.
TEST_F(overlay_test, cursor_glyph_colours) {
  constexpr int w = 48, h = 48;
  struct row {
    uint8_t kind;
    rgba want;
  } rows[] = {{1, {1, 1, 1, 1}}, {10, {1, 0.9f, 0.6f, 1}}, {20, {0.6f, 0.9f, 1, 1}}};
  for (const row& r : rows) {
    render_target t(vec2d::Create(w, h), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_EDGE);
    fill(t, {0, 0, 0, 1});
    t.bind();
    draw_cursor_glyph(r.kind, 24, 12);
    image im = read_target(t);
    // Somewhere below the tip the arrow is filled with its colour.
    int filled = 0;
    for (int y = 12; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        rgba p = im.at(x, y);
        bool match = true;
        for (int c = 0; c < 3; ++c) match &= std::abs(p[c] - r.want[c]) < 0.02f;
        filled += match;
      }
    EXPECT_GT(filled, 10) << int(r.kind);
    // Nothing is drawn above the tip.
    int above = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < w; ++x) above += im.at(x, y)[1] > 0.01f;
    EXPECT_EQ(above, 0) << int(r.kind);
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}
