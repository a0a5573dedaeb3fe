// The primitives drawn on a real OpenGL: the emitted geometry lands on the
// expected pixels and samples the expected texels.
#include <cmath>
#include <functional>

#include "gl_test.h"
#include "gpu/primitives.h"

namespace {

// A w x h float texture whose texel in column i of stored row j (rows bottom
// first) holds (i, j, 1, 1); nearest filtering so each pixel shows one texel.
struct pattern_texture {
  GLuint id = 0;
  pattern_texture(int w, int h) {
    std::vector<float> data;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) data.insert(data.end(), {float(i), float(j), 1, 1});
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, w, h, 0, GL_RGBA, GL_FLOAT, data.data());
  }
  ~pattern_texture() { glDeleteTextures(1, &id); }
};

canvas_size canvas(int w, int h) {
  canvas_size c;
  c.set(w, h);
  return c;
}

class primitive_test : public gl_test {
 protected:
  void SetUp() override {
    gl_test::SetUp();
    glDisable(GL_BLEND);  // replacements: what is drawn is what is read back
    glColor4f(1, 1, 1, 1);
    glClearColor(0, 0, 0, 0);
  }
  void TearDown() override {
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
};

// Pixel (x, y) in canvas coordinates (y down) of a w x h read-back.
const float* pixel(const std::vector<float>& px, int w, int h, int x, int y) {
  return &px[size_t((h - 1 - y) * w + x) * 4];
}

// Compares the texel indices shown at every pixel of the target with
// `expect(x, y, col, row)`, which sets the expected column and stored row, or
// returns false where nothing should be drawn.
void expect_texels(int w, int h, const std::function<bool(int, int, int&, int&)>& expect) {
  std::vector<float> px = read_rgba(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float* p = pixel(px, w, h, x, y);
      int col = 0, row = 0;
      if (expect(x, y, col, row)) {
        ASSERT_EQ(p[3], 1.0f) << "not drawn at " << x << ", " << y;
        ASSERT_EQ(p[0], float(col)) << "column at " << x << ", " << y;
        ASSERT_EQ(p[1], float(row)) << "row at " << x << ", " << y;
      } else {
        ASSERT_EQ(p[3], 0.0f) << "drawn at " << x << ", " << y;
      }
    }
}

}  // namespace

// The canvas quad maps texels to pixels one to one with the texture's stored
// bottom row at the bottom of the canvas.
TEST_F(primitive_test, canvas_quad_copies_texture_upright) {
  test_target t(8, 6);
  glClear(GL_COLOR_BUFFER_BIT);
  pattern_texture tex(8, 6);
  canvas_quad(canvas(8, 6));
  expect_texels(8, 6, [](int x, int y, int& c, int& r) {
    c = x;
    r = 5 - y;
    return true;
  });
}

// Fractional corners snap down: the image lands on whole pixels, one texel each.
TEST_F(primitive_test, rect_quad_snaps_to_whole_pixels) {
  test_target t(16, 12);
  glClear(GL_COLOR_BUFFER_BIT);
  pattern_texture tex(8, 6);
  rect_quad(vec2d::Create(3.6f, 2.2f), vec2d::Create(11.9f, 8.7f));
  expect_texels(16, 12, [](int x, int y, int& c, int& r) {
    if (x < 3 || x >= 11 || y < 2 || y >= 8) return false;
    c = x - 3;
    r = 5 - (y - 2);
    return true;
  });
}

// The dab quad and a streak without motion both put t = 0 at the top edge, so the
// stored bottom row shows at the top, with s across x.
TEST_F(primitive_test, dab_and_still_streak_have_t0_at_top) {
  pattern_texture tex(6, 6);
  for (int streak = 0; streak < 2; ++streak) {
    SCOPED_TRACE(streak ? "streak_quad" : "dab_quad");
    test_target t(10, 10);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, tex.id);
    if (streak)
      streak_quad(canvas(10, 10), 5, 4, 6, 0, 0);
    else
      dab_quad(5, 4, 6);
    expect_texels(10, 10, [](int x, int y, int& c, int& r) {
      if (x < 2 || x >= 8 || y < 1 || y >= 7) return false;
      c = x - 2;
      r = y - 1;
      return true;
    });
  }
}

// Zoom 2 shows the middle half of the texture, each texel on 2 x 2 pixels; an
// offset moves the window the other way.
TEST_F(primitive_test, zoom_quad_samples_zoomed_window) {
  pattern_texture tex(8, 8);
  struct row {
    float zoom, ox, oy;
  };
  for (const row& z : {row{1, 0, 0}, row{2, 0, 0}, row{2, 2, -1}, row{4, 0, 0}}) {
    SCOPED_TRACE(::testing::Message() << "zoom " << z.zoom << " offset " << z.ox << ", " << z.oy);
    test_target t(8, 8);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, tex.id);
    zoom_quad(canvas(8, 8), z.zoom, z.ox, z.oy);
    // Reference: s and t at the pixel centre from the zoom formula.
    expect_texels(8, 8, [&](int x, int y, int& c, int& r) {
      const float k = 1 / z.zoom;
      const float s = 0.5f - 0.5f * k - z.ox / 8 + k * (float(x) + 0.5f) / 8;
      const float tt = 0.5f + 0.5f * k - z.oy / 8 - k * (float(y) + 0.5f) / 8;
      c = std::min(7, std::max(0, int(std::floor(s * 8))));
      r = std::min(7, std::max(0, int(std::floor(tt * 8))));
      return true;
    });
  }
}

// The textures coordinates follow the positions, so a brush-local pass reproduces
// the full-canvas pass inside the square and leaves the rest alone.
TEST_F(primitive_test, segment_quad_covers_square_with_canvas_texture) {
  const canvas_size c = canvas(64, 48);
  pattern_texture tex(64, 48);
  struct row {
    float x, y, radius, fx, fy;
    int x0, y0, x1, y1;  // covered pixels [x0, x1) x [y0, y1)
  };
  const row rows[] = {
      {30, 20, 4, 0.0625f, 0, 14, 6, 42, 34},      // hx = 2: R = 10 + 4, shifted left by 2
      {30, 20, 12, 0, -0.125f, 12, 5, 48, 41},     // hy = -3: R = 12 + 6, shifted down by 3
      {30, 20, 49, 0, 0, 0, 0, 64, 48},            // above the height: the whole canvas
  };
  for (const row& q : rows) {
    SCOPED_TRACE(::testing::Message() << "radius " << q.radius);
    test_target t(64, 48);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, tex.id);
    segment_quad(c, q.x, q.y, q.radius, q.fx, q.fy);
    expect_texels(64, 48, [&](int x, int y, int& col, int& r) {
      if (x < q.x0 || x >= q.x1 || y < q.y0 || y >= q.y1) return false;
      col = x;
      r = 47 - y;
      return true;
    });
  }
}

// Flip modes show the whole image flipped; half modes show one half and its
// mirror image.
TEST_F(primitive_test, mirror_quad_images) {
  pattern_texture tex(8, 4);
  const float lpos[3] = {0.2f, 0.3f, 0.4f};
  struct row {
    int mode;
    int col[8];    // texel column shown in each pixel column
    bool flip_y;
  };
  const row rows[] = {
      {1, {0, 1, 2, 3, 3, 2, 1, 0}, false}, {2, {7, 6, 5, 4, 4, 5, 6, 7}, false},
      {0, {0, 1, 2, 3, 3, 2, 1, 0}, false}, {4, {7, 6, 5, 4, 3, 2, 1, 0}, false},
      {8, {0, 1, 2, 3, 4, 5, 6, 7}, true},  {12, {7, 6, 5, 4, 3, 2, 1, 0}, true},
  };
  for (const row& m : rows) {
    SCOPED_TRACE(::testing::Message() << "mode " << m.mode);
    test_target t(8, 4);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, tex.id);
    mirror_quad(canvas(8, 4), (unsigned char)m.mode, lpos, -1);
    expect_texels(8, 4, [&](int x, int y, int& c, int& r) {
      c = m.col[x];
      r = m.flip_y ? y : 3 - y;
      return true;
    });
  }
}

namespace {

GLuint compile(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  EXPECT_TRUE(ok);
  return s;
}

}  // namespace

// The half modes set `lpos` before each half: the mirrored half sees the light
// mirrored in x. The flip modes leave the uniform alone.
TEST_F(primitive_test, mirror_quad_sets_lpos_per_half) {
  GLuint vs = compile(GL_VERTEX_SHADER, "void main() { gl_Position = ftransform(); }");
  GLuint fs = compile(GL_FRAGMENT_SHADER,
                      "uniform vec3 lpos; void main() { gl_FragColor = vec4(lpos, 1.0); }");
  GLuint prog = glCreateProgram();
  glAttachShader(prog, vs);
  glAttachShader(prog, fs);
  glLinkProgram(prog);
  glUseProgram(prog);
  const GLint loc = glGetUniformLocation(prog, "lpos");
  ASSERT_GE(loc, 0);

  const float lpos[3] = {0.25f, 0.5f, 0.75f};
  struct row {
    int mode;
    float left_x, right_x;
  };
  for (const row& m : {row{1, 0.25f, 0.75f}, row{2, 0.75f, 0.25f}, row{4, 9, 9}, row{8, 9, 9}}) {
    SCOPED_TRACE(::testing::Message() << "mode " << m.mode);
    glUniform3f(loc, 9, 0.5f, 0.75f);
    test_target t(8, 2);
    glClear(GL_COLOR_BUFFER_BIT);
    mirror_quad(canvas(8, 2), (unsigned char)m.mode, lpos, loc);
    std::vector<float> px = read_rgba(8, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 8; ++x) {
        const float* p = pixel(px, 8, 2, x, y);
        EXPECT_FLOAT_EQ(p[0], x < 4 ? m.left_x : m.right_x) << x << ", " << y;
        EXPECT_FLOAT_EQ(p[1], 0.5f);
        EXPECT_FLOAT_EQ(p[2], 0.75f);
      }
  }
  glUseProgram(0);
  glDeleteProgram(prog);
  glDeleteShader(vs);
  glDeleteShader(fs);
}

// Alpha fades linearly across the 10-pixel strips; the rectangle itself is not
// touched; the colour left behind is the shadow's.
TEST_F(primitive_test, canvas_shadow_fades_outwards) {
  test_target t(40, 40);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_TEXTURE_2D);
  const float alpha = 0.8f;
  canvas_shadow(vec2d::Create(5, 5), vec2d::Create(25, 25), alpha);
  float current[4];
  glGetFloatv(GL_CURRENT_COLOR, current);
  EXPECT_EQ(current[0] + current[1] + current[2], 0);
  EXPECT_FLOAT_EQ(current[3], alpha);

  std::vector<float> px = read_rgba(40, 40);
  for (int d = 0; d < 10; ++d) {
    const float want = alpha * (1 - (float(d) + 0.5f) / 10);
    EXPECT_NEAR(pixel(px, 40, 40, 20, 25 + d)[3], want, 1e-4) << "bottom strip " << d;
    EXPECT_NEAR(pixel(px, 40, 40, 25 + d, 20)[3], want, 1e-4) << "right strip " << d;
    EXPECT_EQ(pixel(px, 40, 40, 20, 25 + d)[0], 0);
  }
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const float a = pixel(px, 40, 40, x, y)[3];
      const bool in_shadow = x < 35 && y < 35 && (x >= 25 || y >= 25) && x >= 5 && y >= 5;
      if (!in_shadow) {
        EXPECT_EQ(a, 0) << x << ", " << y;
      }
      EXPECT_LE(a, alpha + 1e-5f);
    }
  // The corners beyond the rectangle's edges stay faint.
  EXPECT_LT(pixel(px, 40, 40, 34, 34)[3], 0.2f * alpha);
  EXPECT_LT(pixel(px, 40, 40, 5, 34)[3], 0.2f * alpha);
  EXPECT_LT(pixel(px, 40, 40, 34, 5)[3], 0.2f * alpha);
}

TEST_F(primitive_test, crosshair_bars_land_on_pixels) {
  test_target t(32, 32);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_TEXTURE_2D);
  crosshair(16, 16, 0.5f, 4, 20);  // bars from 2 to 10 pixels away
  std::vector<float> px = read_rgba(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const int dx = x - 16, dy = y - 16;  // pixel (x, y) spans [x, x + 1)
      const bool vertical = (dx == -1 || dx == 0) && ((dy >= -10 && dy < -2) || (dy >= 2 && dy < 10));
      const bool horizontal =
          (dy == -1 || dy == 0) && ((dx >= -10 && dx < -2) || (dx >= 2 && dx < 10));
      EXPECT_EQ(pixel(px, 32, 32, x, y)[3], vertical || horizontal ? 1.0f : 0.0f)
          << x << ", " << y;
    }
}

// State the outline primitives leave behind for the next draw.
TEST_F(primitive_test, outlines_leave_line_state) {
  test_target t(32, 32);
  glDisable(GL_TEXTURE_2D);
  float v[4];

  canvas_frame(vec2d::Create(2, 2), vec2d::Create(30, 30));
  glGetFloatv(GL_LINE_WIDTH, v);
  EXPECT_EQ(v[0], 2);

  glColor4f(1, 1, 1, 1);
  arrow_glyph(16, 4, 1, 1, false);
  glGetFloatv(GL_LINE_WIDTH, v);
  EXPECT_EQ(v[0], 1);
  glGetFloatv(GL_CURRENT_COLOR, v);
  EXPECT_EQ(v[0] + v[1] + v[2], 0);
  EXPECT_FLOAT_EQ(v[3], 0.35f);
  // The fill is in the colour that was current: white at the arrow's middle.
  std::vector<float> px = read_rgba(32, 32);
  EXPECT_EQ(pixel(px, 32, 32, 16, 12)[0], 1.0f);
  EXPECT_EQ(pixel(px, 32, 32, 16, 21)[0], 1.0f);  // shaft

  grid_lattice(2, 400);
  EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
  glGetFloatv(GL_LINE_WIDTH, v);
  EXPECT_EQ(v[0], 1);
}
