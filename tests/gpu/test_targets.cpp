#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "gl_test.h"
#include "gpu/gl_state.h"
#include "gpu/primitives.h"
#include "gpu/target.h"

namespace {

struct format_case {
  const char* name;
  GLint internal_format;
  GLenum format;
  int channels;     // how many of r, g, b, a the format stores
  float tolerance;  // relative: half floats keep 11 significant bits
};

const format_case formats[] = {
    {"RGBA16F", GL_RGBA16F_ARB, GL_RGBA, 4, 1.0f / 1024},
    {"R32F", GL_R32F, GL_RED, 1, 1e-6f},
    {"RG32F", GL_RG32F, GL_RG, 2, 1e-6f},
};

GLint texture_level_param(GLuint texture, GLenum name) {
  GLint v = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &v);
  glBindTexture(GL_TEXTURE_2D, 0);
  return v;
}

GLint texture_param(GLuint texture, GLenum name) {
  GLint v = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
  glBindTexture(GL_TEXTURE_2D, 0);
  return v;
}

GLint bound_framebuffer() {
  GLint fb = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &fb);
  return fb;
}

// Checks every pixel of the bound framebuffer against `want` in the channels the
// format stores; the others read back as 0 (g, b) and 1 (a).
void expect_all(int w, int h, const float want[4], const format_case& f) {
  std::vector<float> px = read_rgba(w, h);
  const float absent[4] = {0, 0, 0, 1};
  for (int i = 0; i < w * h; ++i)
    for (int k = 0; k < 4; ++k) {
      const float expect = k < f.channels ? want[k] : absent[k];
      ASSERT_NEAR(px[size_t(i) * 4 + k], expect, std::fabs(expect) * f.tolerance + 1e-6f)
          << f.name << " pixel " << i << " channel " << k;
    }
}

using target_test = gl_test;

}  // namespace

// Each format: the texture has the size and format asked for, linear filtering,
// the framebuffer stays bound, and it holds values above 1 and below 0 both from
// the clear and from drawing.
TEST_F(target_test, formats_hold_values_outside_unit_range) {
  for (const format_case& f : formats) {
    SCOPED_TRACE(f.name);
    const float clear[4] = {2.5f, -1.25f, 3.0f, -0.5f};
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    GLuint tex = 0, fb = 0;
    create_target(tex, fb, vec2d::Create(6.9f, 3.2f), f.internal_format, f.format,
                  GL_CLAMP_TO_BORDER);
    EXPECT_NE(tex, 0u);
    EXPECT_NE(fb, 0u);
    EXPECT_EQ(bound_framebuffer(), GLint(fb));
    GLint unit_texture = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit_texture);
    EXPECT_EQ(unit_texture, 0);  // left unbound
    EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));

    EXPECT_EQ(texture_level_param(tex, GL_TEXTURE_WIDTH), 6);  // truncated
    EXPECT_EQ(texture_level_param(tex, GL_TEXTURE_HEIGHT), 3);
    EXPECT_EQ(texture_level_param(tex, GL_TEXTURE_INTERNAL_FORMAT), f.internal_format);
    EXPECT_EQ(texture_param(tex, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(texture_param(tex, GL_TEXTURE_MIN_FILTER), GL_LINEAR);

    set_ortho_target(6, 3);
    expect_all(6, 3, clear, f);

    // Drawn values: vertex colours are not clamped either.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    const float drawn[4] = {1.75f, -3.5f, 12.0f, 4.0f};
    glColor4fv(drawn);
    quad_at(vec2d::Create(0, 0), 6, 3);
    expect_all(6, 3, drawn, f);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);

    delete_target(tex, fb);
    EXPECT_EQ(tex, 0u);
    EXPECT_EQ(fb, 0u);
  }
}

TEST_F(target_test, wrap_mode_is_a_parameter) {
  for (GLint wrap : {GL_CLAMP_TO_BORDER, GL_MIRRORED_REPEAT, GL_REPEAT}) {
    render_target t(vec2d::Create(4, 4), GL_RG32F, GL_RG, wrap);
    EXPECT_EQ(texture_param(t.texture(), GL_TEXTURE_WRAP_S), wrap);
    EXPECT_EQ(texture_param(t.texture(), GL_TEXTURE_WRAP_T), wrap);
  }
}

// A 1 x 1 target is cleared, drawn into and read like any other.
TEST_F(target_test, one_by_one_target) {
  glClearColor(-2, 0.25f, 5, 1);
  render_target t(vec2d::Create(1, 1), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_BORDER);
  EXPECT_EQ(t.width(), 1);
  EXPECT_EQ(t.height(), 1);
  const float cleared[4] = {-2, 0.25f, 5, 1};
  expect_all(1, 1, cleared, formats[0]);

  t.bind();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glColor4f(7, -0.125f, 0.5f, 2);
  quad_at(vec2d::Create(0, 0), 1, 1);
  const float drawn[4] = {7, -0.125f, 0.5f, 2};
  expect_all(1, 1, drawn, formats[0]);
  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
}

// bind() makes the target current with a viewport and matrix of its own size, so
// canvas coordinates address its pixels.
TEST_F(target_test, bind_sets_viewport_and_canvas_matrix) {
  glClearColor(0, 0, 0, 0);
  render_target t(vec2d::Create(8, 4), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_BORDER);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glViewport(0, 0, 64, 64);
  t.bind();
  EXPECT_EQ(bound_framebuffer(), GLint(t.framebuffer()));
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 8);
  EXPECT_EQ(vp[3], 4);

  glDisable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  quad_at(vec2d::Create(6, 0), 2, 1);  // top-right 2 x 1 pixels
  glEnable(GL_TEXTURE_2D);
  std::vector<float> px = read_rgba(8, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool lit = x >= 6 && y == 0;
      EXPECT_EQ(px[size_t((3 - y) * 8 + x) * 4], lit ? 1.0f : 0.0f) << x << ", " << y;
    }
}

// Copy between targets of one size is exact; between sizes it resamples linearly.
TEST_F(target_test, copy_buffer_same_and_different_size) {
  glClearColor(0, 0, 0, 0);
  render_target src(vec2d::Create(4, 2), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_BORDER);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  src.bind();
  glColor4f(2, -1, 0.5f, 1);
  quad_at(vec2d::Create(0, 0), 2, 2);
  glColor4f(-4, 3, 0.25f, 0.5f);
  quad_at(vec2d::Create(2, 0), 2, 2);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);

  glClearColor(9, 9, 9, 9);
  render_target same(vec2d::Create(4, 2), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_BORDER);
  copy_buffer(src, same);
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, src.framebuffer());
  std::vector<float> a = read_rgba(4, 2);
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, same.framebuffer());
  std::vector<float> b = read_rgba(4, 2);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[0], 2.0f);
  EXPECT_EQ(a[3 * 4], -4.0f);

  // 4 wide onto 8 wide: columns sample at 0.25, 0.75, ... source texels.
  render_target wide(vec2d::Create(8, 1), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_BORDER);
  copy_buffer(src, wide);
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, wide.framebuffer());
  std::vector<float> c = read_rgba(8, 1);
  const float left[4] = {2, -1, 0.5f, 1}, right[4] = {-4, 3, 0.25f, 0.5f};
  const float weight_right[8] = {0, 0, 0, 0.25f, 0.75f, 1, 1, 1};
  for (int x = 0; x < 8; ++x)
    for (int k = 0; k < 4; ++k) {
      const float want = left[k] + (right[k] - left[k]) * weight_right[x];
      EXPECT_NEAR(c[size_t(x) * 4 + k], want, 0.01f) << "column " << x << " channel " << k;
    }
}

// Moving hands the objects over; replacing, re-creating, resetting or destroying
// frees them.
TEST_F(target_test, owner_frees_old_objects) {
  render_target a(vec2d::Create(4, 4), GL_R32F, GL_RED, GL_MIRRORED_REPEAT);
  const GLuint tex1 = a.texture(), fb1 = a.framebuffer();
  ASSERT_TRUE(glIsTexture(tex1));
  ASSERT_TRUE(glIsFramebufferEXT(fb1));

  render_target b(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_EQ(a.texture(), 0u);
  EXPECT_EQ(b.texture(), tex1);
  EXPECT_EQ(b.width(), 4);
  EXPECT_TRUE(glIsTexture(tex1));

  b = render_target(vec2d::Create(2, 2), GL_R32F, GL_RED, GL_MIRRORED_REPEAT);
  EXPECT_FALSE(glIsTexture(tex1));
  EXPECT_FALSE(glIsFramebufferEXT(fb1));
  const GLuint tex2 = b.texture(), fb2 = b.framebuffer();
  EXPECT_TRUE(glIsTexture(tex2));
  EXPECT_EQ(b.width(), 2);

  b.create(vec2d::Create(3, 3), GL_RG32F, GL_RG, GL_REPEAT);
  const GLuint tex3 = b.texture(), fb3 = b.framebuffer();
  // create() frees before it makes, so the driver may hand the same names out
  // again, which it could not do had they not been freed.
  if (tex3 != tex2) {
    EXPECT_FALSE(glIsTexture(tex2));
  }
  if (fb3 != fb2) {
    EXPECT_FALSE(glIsFramebufferEXT(fb2));
  }
  EXPECT_EQ(b.width(), 3);
  EXPECT_EQ(bound_framebuffer(), GLint(fb3));

  b.reset();
  EXPECT_FALSE(b);
  EXPECT_FALSE(glIsTexture(tex3));
  EXPECT_FALSE(glIsFramebufferEXT(fb3));
  b.reset();  // nothing held: nothing happens

  GLuint tex4 = 0, fb4 = 0;
  {
    render_target scoped(vec2d::Create(2, 2), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_BORDER);
    tex4 = scoped.texture();
    fb4 = scoped.framebuffer();
    render_target& self = scoped;
    scoped = std::move(self);  // self-move keeps the target
    EXPECT_TRUE(glIsTexture(tex4));
  }
  EXPECT_FALSE(glIsTexture(tex4));
  EXPECT_FALSE(glIsFramebufferEXT(fb4));
}

namespace {

// A mipmapped RGBA16F target holding noise; `seed` picks the noise.
struct noise_target {
  render_target t;
  noise_target(int w, int h) : t(vec2d::Create(float(w), float(h)), GL_RGBA16F_ARB, GL_RGBA,
                                   GL_CLAMP_TO_EDGE) {
    glBindTexture(GL_TEXTURE_2D, t.texture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // Noise into the level-0 texels `r` (y down); the same seed gives the same noise.
  void fill(const texel_rect& r, unsigned seed) {
    std::vector<float> px(size_t(r.width()) * r.height() * 4);
    for (float& v : px) {
      seed = seed * 1664525u + 1013904223u;
      // Values whose averages often fall halfway between two half floats.
      v = float(seed >> 22) / 1024.0f;
    }
    glBindTexture(GL_TEXTURE_2D, t.texture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x0, t.height() - r.y1, r.width(), r.height(), GL_RGBA,
                    GL_FLOAT, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  std::vector<uint16_t> level(int k) const {
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, t.texture());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint16_t> bits(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, k, GL_RGBA, GL_HALF_FLOAT_ARB, bits.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return bits;
  }
};

int level_count(int w, int h) {
  int n = 1;
  while (w > 1 || h > 1) {
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
    ++n;
  }
  return n;
}

}  // namespace

// A change to part of level 0 followed by update_mipmaps leaves every level bit
// for bit as glGenerateMipmap makes it from the same picture: at the start-up
// canvas size (four levels halve exactly), at sizes that stop halving early or
// at once, and for changes inside, at the edges and of a single texel. The
// noise makes many 2 x 2 averages fall halfway between two half floats, where
// any other placing of the filter's samples rounds the other way.
TEST_F(target_test, mipmaps_made_again_over_a_change_equal_the_whole_chain) {
  struct change_case {
    int w, h;
    texel_rect changed;
  };
  const change_case cases[] = {
      {1280, 720, {301, 157, 377, 240}},   // inside, odd corners
      {1280, 720, {1200, 650, 1280, 720}},  // the bottom right corner
      {1280, 720, {0, 0, 1, 1}},            // one texel at the top left
      {1280, 720, {640, 0, 641, 720}},      // one column, top to bottom
      {96, 52, {10, 11, 47, 30}},           // halves twice, then 24 x 13
      {101, 64, {50, 20, 60, 40}},          // odd width from the start
      {1023, 601, {1000, 590, 1023, 601}},  // odd both ways, at the corner
      {1280, 720, {-20, -30, 2000, 5000}},  // beyond the edges: the whole level
  };
  for (const change_case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.w << " x " << k.h << " changed " << k.changed.x0
                                      << "," << k.changed.y0 << " - " << k.changed.x1 << ","
                                      << k.changed.y1);
    noise_target whole(k.w, k.h), part(k.w, k.h);
    for (noise_target* n : {&whole, &part}) {
      n->fill(texel_rect::whole(k.w, k.h), 7);
      glBindTexture(GL_TEXTURE_2D, n->t.texture());
      glGenerateMipmapEXT(GL_TEXTURE_2D);
      n->fill(clip(k.changed, k.w, k.h), 99);
    }
    glBindTexture(GL_TEXTURE_2D, whole.t.texture());
    glGenerateMipmapEXT(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    update_mipmaps(part.t, k.changed);

    GLint unit_texture = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit_texture);
    EXPECT_EQ(unit_texture, 0);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    for (int level = 1; level < level_count(k.w, k.h); ++level) {
      const std::vector<uint16_t> a = whole.level(level), b = part.level(level);
      ASSERT_EQ(a.size(), b.size());
      size_t differ = 0;
      for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
      EXPECT_EQ(differ, 0u) << "level " << level << " of " << a.size() / 4 << " texels";
    }
  }
}
