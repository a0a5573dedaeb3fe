#include <algorithm>
#include <cmath>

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

// At interface scale 2 the handle boxes are 20 x 20 about the corners and the
// frame is 4 pixels wide just inside the rectangle; at 1 they are half that.
TEST_F(overlay_test, crop_handles_and_frame_follow_the_interface_scale) {
  constexpr int w = 96, h = 72;
  const vec2d tl = vec2d::Create(24, 20), br = vec2d::Create(72, 52);
  crop_state crop;
  set_crop_rect(crop, tl, br);
  const float shade[4] = {0.2f, 0.3f, 0.4f, 0};
  for (float s : {1.0f, 2.0f}) {
    SCOPED_TRACE(s);
    render_target t(vec2d::Create(w, h), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_EDGE);
    fill(t, {0.5f, 0.5f, 0.5f, 1});
    t.bind();
    draw_crop_overlay(crop, shade, w, h, s);
    image im = read_target(t);
    auto cyan = [&](float x, float y) {
      const rgba p = im.at(int(x), int(y));
      return p[1] > 1.5f && p[2] > 1.5f && p[0] < 0.6f;
    };
    const float half = 5 * s;  // half a handle box
    for (const rect& b : crop_handle_boxes(crop, s)) {
      EXPECT_FLOAT_EQ(b.w, 2 * half);
      const float cx = b.x + half, cy = b.y + half;
      // Each box is centred on a corner of the rectangle.
      EXPECT_TRUE((cx == tl.x || cx == br.x) && (cy == tl.y || cy == br.y)) << cx << "," << cy;
      for (auto [dx, dy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}) {
        EXPECT_TRUE(cyan(cx + float(dx) * (half - 1), cy + float(dy) * (half - 1)))
            << "box at " << cx << "," << cy;
        EXPECT_FALSE(cyan(cx + float(dx) * (half + 2), cy + float(dy) * (half + 2)))
            << "beyond the box at " << cx << "," << cy;
      }
    }
    // The frame along the left edge, halfway down: 2 x s pixels inside.
    const float mid = (tl.y + br.y) / 2;
    EXPECT_TRUE(cyan(tl.x + 2 * s - 1, mid));
    EXPECT_FALSE(cyan(tl.x + 2 * s + 1, mid));
    EXPECT_FALSE(cyan(tl.x - 2, mid));
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// The marks at the pointer that are not the brush's size (the crosshair of a
// brush too small to aim with, the smoothing marker, the four arrows of layer
// move, the pick preview) are twice as large at interface scale 2, and stay
// within the bounds the window's redraw takes for them.
TEST_F(overlay_test, pointer_marks_follow_the_interface_scale) {
  constexpr int w = 160, h = 160;
  struct row {
    const char* what;
    void (*set)(pointer_marks_input&);
    bool pick;
  } rows[] = {
      {"small brush crosshair", [](pointer_marks_input& in) { in.stroke_size = in.brush_size = 3; },
       false},
      {"smoothing marker", [](pointer_marks_input& in) { in.mouse_speed = 0.5f; in.cursor_kind = 1; },
       false},
      {"layer move", [](pointer_marks_input& in) { in.layer_move_mode = true; }, false},
      {"pick preview", [](pointer_marks_input& in) { in.pick_preview = true; in.cursor_kind = 1; },
       true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    int extent[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      pointer_marks_input in;
      in.ui_scale = float(1 + i);
      in.mouse_x = 80;
      in.mouse_y = 80;
      in.stroke_size = in.brush_size = in.stroke_min_size = 30;
      in.canvas = small_canvas(w, h);
      in.paint_color = {0.9f, 0.2f, 0.1f, 1};
      r.set(in);
      render_target t(vec2d::Create(w, h), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_EDGE);
      fill(t, {0.2f, 0.2f, 0.2f, 1});
      t.bind();
      if (r.pick)
        draw_pick_preview(in, shaders());
      else
        draw_pointer_marks(in, shaders());
      image im = read_target(t);
      const texel_rect bounds = pointer_marks_bounds(in);
      int x0 = w, x1 = -1, outside = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const rgba p = im.at(x, y);
          if (std::max({std::abs(p[0] - 0.2f), std::abs(p[1] - 0.2f), std::abs(p[2] - 0.2f)}) <
              0.02f)
            continue;
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
          outside += x < bounds.x0 || x >= bounds.x1 || y < bounds.y0 || y >= bounds.y1;
        }
      EXPECT_EQ(outside, 0) << "at scale " << i + 1;
      extent[i] = x1 - x0 + 1;
    }
    EXPECT_GT(extent[0], 10);
    EXPECT_NEAR(extent[1], 2 * extent[0], 3);
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}
