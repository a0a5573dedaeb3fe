#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/view.h"
#include "gl_test.h"
#include "paint/buffers.h"
#include "paint/composite.h"

using display_transform_test = gl_test;

namespace {

// Centre of the lit pixels of a w x h target, in window coordinates (y down).
vec2d lit_centre(int w, int h, int& count) {
  std::vector<float> px = read_rgba(w, h);
  double sx = 0, sy = 0;
  count = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px[size_t((h - 1 - y) * w + x) * 4] > 0.5f) {  // rows bottom first
        sx += x + 0.5;
        sy += y + 0.5;
        ++count;
      }
  return count ? vec2d::Create(float(sx / count), float(sy / count)) : vec2d{};
}

void square(float cx, float cy, float half) {
  glBegin(GL_QUADS);
  glVertex2f(cx - half, cy - half);
  glVertex2f(cx + half, cy - half);
  glVertex2f(cx + half, cy + half);
  glVertex2f(cx - half, cy + half);
  glEnd();
}

}  // namespace

// A point of the canvas space appears where displayed_point says, and the
// pointer mapping takes that screen position back to the point; undoing the
// rotation draws upright again.
TEST_F(display_transform_test, rotation_matches_the_pointer_mapping) {
  const int w = 64, h = 48;
  test_target target(w, h);
  glDisable(GL_TEXTURE_2D);
  glUseProgram(0);
  view_state v;
  v.screen_width = w;
  v.screen_height = h;
  v.view_center = vec2d::Create(32, 24);
  const vec2d p = vec2d::Create(45, 15);
  for (float angle : {0.0f, 90.0f, 30.0f, -135.0f}) {
    SCOPED_TRACE(angle);
    v.view_angle = angle;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    set_display_transform(v);
    glColor4f(1, 1, 1, 1);
    square(p.x, p.y, 1.5f);
    int n = 0;
    vec2d seen = lit_centre(w, h, n);
    ASSERT_GT(n, 4);
    vec2d expected = displayed_point(p, v);
    EXPECT_NEAR(seen.x, expected.x, 0.75f);
    EXPECT_NEAR(seen.y, expected.y, 0.75f);
    vec2d back = unrotated_pointer(seen.x, seen.y, v);
    EXPECT_NEAR(back.x, p.x, 0.75f);
    EXPECT_NEAR(back.y, p.y, 0.75f);

    glClear(GL_COLOR_BUFFER_BIT);
    undo_display_rotation(v);
    square(10, 40, 1.5f);
    seen = lit_centre(w, h, n);
    ASSERT_GT(n, 4);
    EXPECT_NEAR(seen.x, 10, 0.75f);
    EXPECT_NEAR(seen.y, 40, 0.75f);
  }
  glEnable(GL_TEXTURE_2D);
  glClearColor(0, 0, 0, 0);
}

// At zoom 1 or more without rotation the canvas is read without its mipmaps:
// the window shows what trilinear filtering through them shows, and the
// picture keeps its trilinear filter for the glass. Shown larger, byte for
// byte. Shown at its size the trilinear level of detail comes out a hair above 0 and
// blends in a few millionths of the next level, which moves a value lying
// exactly on a half step of the 8-bit window by one step: the bilinear read
// gives the picture's own value there.
TEST_F(display_transform_test, a_magnified_view_draws_as_trilinear_filtering_does) {
  canvas_size c;
  c.set(40, 30);
  sim_buffers b;
  create_sim_buffers(b, c);
  light_state light;
  constexpr int SW = 96, SH = 80;
  // Noise with coarse levels far from it, so that any read of them shows.
  gpu_test::upload(b.presentation_buffer(), [](int x, int y) {
    const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
    return gpu_test::rgba{float(h % 97) / 96.0f, float(h % 89) / 88.0f, float(h % 83) / 82.0f,
                          1};
  });
  glBindTexture(GL_TEXTURE_2D, b.presentation_buffer().texture());
  glGenerateMipmapEXT(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The window is 8-bit, like the program's.
  GLuint colour = 0, fb = 0;
  glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, SW, SH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffersEXT(1, &fb);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, colour, 0);
  auto pixels = [&] {
    std::vector<uint8_t> px(size_t(SW) * SH * 4);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
    glReadPixels(0, 0, SW, SH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  };
  struct row {
    float zoom, left, top;
    uint8_t edge_mode;
  } rows[] = {{1, 20, 25, 0},        {1, 20.5f, 24.25f, 0},  {1.0004f, 7.3f, 3.9f, 0},
              {1.25f, 3, 2, 0},      {1.7f, -5.5f, 1.75f, 0}, {2, 10, 10, 0},
              {1, 13.6f, 9.1f, 1},   {1.5f, 13.6f, 9.1f, 2}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "zoom " << r.zoom << " at " << r.left << ", " << r.top
                                    << " edge mode " << int(r.edge_mode));
    view_state v;
    v.view_zoom = r.zoom;
    v.screen_width = SW;
    v.screen_height = SH;
    v.view_center = vec2d::Create(SW / 2.0f, SH / 2.0f);
    v.view_tl = vec2d::Create(r.left, r.top);
    v.view_br = vec2d::Create(r.left + 40 * r.zoom, r.top + 30 * r.zoom);
    glBindTexture(GL_TEXTURE_2D, b.presentation_buffer().texture());
    const GLint wrap = r.edge_mode ? GL_REPEAT : GL_CLAMP_TO_BORDER;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    window_modes m;
    m.edge_mode = r.edge_mode;
    draw_canvas_in_window(b, light, v, c, m, fb);
    const std::vector<uint8_t> drawn = pixels();
    GLint min_filter = 0;
    glBindTexture(GL_TEXTURE_2D, b.presentation_buffer().texture());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_LINEAR);
    // The same rectangle with the zoom said to be below 1: drawn through the
    // mipmaps, as before (linear magnification either way at these zooms).
    v.view_zoom = 0.99f;
    draw_canvas_in_window(b, light, v, c, m, fb);
    const std::vector<uint8_t> trilinear = pixels();
    int differing = 0, canvas = 0, most = 0;
    for (size_t i = 0; i < drawn.size(); i += 4) {
      differing += !std::equal(&drawn[i], &drawn[i] + 4, &trilinear[i]);
      for (int k = 0; k < 4; ++k) most = std::max(most, std::abs(drawn[i + k] - trilinear[i + k]));
      canvas += drawn[i + 3] != 0;
    }
    EXPECT_GT(canvas, 40 * 30);
    // At 1.0004 the rectangle's rounded corners still show it at its size.
    if (r.zoom > 1.001f) {
      EXPECT_EQ(differing, 0);
    } else {
      EXPECT_LE(most, 1);
      EXPECT_LE(differing, canvas / 100);
    }
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glDeleteFramebuffersEXT(1, &fb);
  glDeleteTextures(1, &colour);
  for (render_target& t : b.work) t.reset();
}
