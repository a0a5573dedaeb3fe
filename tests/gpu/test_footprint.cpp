// Brush footprints drawn on a real OpenGL through the immediate-mode sink,
// compared with CPU references of what the dab program and the vertex colours
// should give. Blending and the alpha test are off so that every written value
// can be read back as it was computed.

#include <GL/glew.h>

#include <cmath>
#include <vector>

#include "gl_test.h"
#include "gpu/catalogue.h"
#include "paint/footprint.h"

using namespace gpu_test;

namespace {

constexpr int side = 64;

class footprint_gl : public gl_test {
 protected:
  brush_state brush;
  ribbon_state ribbon;
  bool dir_updated = false;
  footprint_input in;

  void SetUp() override {
    gl_test::SetUp();
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    in.canvas.set(side, side);
  }
  void TearDown() override {
    glUseProgram(0);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
  }

  void draw(float x, float y, float size, float mx, float my, int style, float vel = 0) {
    render_stroke(x, y, size, size, mx, my, 1, style, 10, 1, 0.25f, vel, 0, 0, brush, ribbon,
                  dir_updated, in, shaders());
  }

  // The texel at canvas pixel (x, y), y down, from a bottom-row-first read-back.
  static const float* at(const std::vector<float>& px, int x, int y) {
    return &px[(size_t(side - 1 - y) * side + size_t(x)) * 4];
  }
};

double dab_alpha(double dx, double dy) {  // sh_dab with falloff 1
  double k = 1 - std::sqrt(dx * dx + dy * dy);
  if (k <= 0) return 0;
  return k * k * k * (k * (6 * k - 15) + 10);
}

}  // namespace

TEST_F(footprint_gl, round_streak_at_rest_is_one_circular_dab_of_the_full_diameter) {
  test_target t(side, side);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  const program_record& r = shaders().use(prog::sh_dab);
  ASSERT_TRUE(r.built);
  shader_catalogue::set(r.loc("falloff"), 1.0f);
  shader_catalogue::set(r.loc("spread"), 0.0f);
  glColor4f(1, 1, 1, 1);

  const float d = 40;
  draw(32, 32, d, 0, 0, 0);
  std::vector<float> px = read_rgba(side, side);

  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // the dab spans 12 .. 52 both ways; texture centre at the brush
      double dx = (x + 0.5 - 32) / (d / 2), dy = (y + 0.5 - 32) / (d / 2);
      ASSERT_NEAR(at(px, x, y)[3], dab_alpha(dx, dy), 2e-3) << x << ", " << y;
    }
  // the profile reaches the full radius and no farther
  EXPECT_NEAR(at(px, 32, 32)[3], dab_alpha(0.5 / 20, 0.5 / 20), 1e-3);
  EXPECT_GT(at(px, 32 + 19, 32)[3], 0.0f);
  EXPECT_GT(at(px, 32 - 20, 32)[3], 0.0f);
  EXPECT_EQ(at(px, 32 + 20, 32)[3], 0.0f);
  EXPECT_EQ(at(px, 32, 32 - 21)[3], 0.0f);
}

TEST_F(footprint_gl, ribbon_shades_from_the_previous_frames_colour_to_this_ones) {
  test_target t(side, side);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(0);
  glDisable(GL_TEXTURE_2D);
  in.stroke_prev[2] = 1, in.stroke_prev[3] = 1;  // last frame: blue
  in.paint_color = {1, 0, 0, 1};                 // now: red

  // along +x, 10 pixels a frame: a start frame, a frame that sets the edges,
  // then a segment from x = 30 to x = 40, 20 wide about y = 32
  const float step = 10.0f / side;
  for (float x : {20.0f, 30.0f, 40.0f}) {
    dir_updated = false;
    glClear(GL_COLOR_BUFFER_BIT);
    draw(x, 32, 20, step, 0, 6);
  }
  std::vector<float> px = read_rgba(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float* p = at(px, x, y);
      if (x >= 30 && x < 40 && y >= 22 && y < 42) {
        float f = (float(x) + 0.5f - 30) / 10;  // far colour at x = 30, near at 40
        ASSERT_NEAR(p[0], f, 0.01) << x << ", " << y;
        ASSERT_NEAR(p[2], 1 - f, 0.01) << x << ", " << y;
        ASSERT_NEAR(p[3], 1, 0.01) << x << ", " << y;
      } else {
        ASSERT_EQ(p[3], 0.0f) << x << ", " << y;
      }
    }
}

TEST_F(footprint_gl, textured_ribbon_draws_with_the_bristle_noise_program) {
  test_target t(side, side);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(0);
  in.paint_color = {1, 1, 1, 1};
  in.opacity_pressure = 1;
  const float step = 10.0f / side;
  for (float x : {20.0f, 30.0f, 40.0f}) {
    dir_updated = false;
    glClear(GL_COLOR_BUFFER_BIT);
    draw(x, 32, 20, step, 0, 7);
  }
  const program_record& noise = shaders()[prog::sh_bristle_noise];
  ASSERT_TRUE(noise.built);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(GLuint(current), noise.program);
  float v = 0;
  // the program's loop has a fixed length, so the linker may drop `octaves`
  if (noise.loc("octaves") != -1) {
    glGetUniformfv(noise.program, noise.loc("octaves"), &v);
    EXPECT_EQ(v, 4.0f);
  }
  glGetUniformfv(noise.program, noise.loc("size"), &v);
  EXPECT_EQ(v, 81.0f);
  glGetUniformfv(noise.program, noise.loc("brisize"), &v);
  EXPECT_FLOAT_EQ(v, 1.05f);
  glGetUniformfv(noise.program, noise.loc("brisize_cmp"), &v);
  EXPECT_FLOAT_EQ(v, 3 / 1.05f);

  // the streaks stay within the segment and show in it
  std::vector<float> px = read_rgba(side, side);
  int covered = 0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      float a = at(px, x, y)[3];
      bool inside = x >= 30 && x < 40 && y >= 22 && y < 42;
      if (!inside) {
        ASSERT_EQ(a, 0.0f) << x << ", " << y;
      } else if (a > 0) {
        ++covered;
      }
    }
  EXPECT_GT(covered, 0);
}
