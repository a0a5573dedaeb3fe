#include <algorithm>
#include <cmath>

#include "app/grid.h"
#include "gl_test.h"

namespace {

using gpu_test::image;

class grid_pass : public gl_test {
 protected:
  static constexpr int W = 64, H = 48;
  void SetUp() override {
    gl_test::SetUp();
    target.create(vec2d::Create(W, H), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_EDGE);
  }
  canvas_size canvas = gpu_test::small_canvas(W, H);
  render_target target;
};

// A point drawn through the grid's pass lands on the texel that the CPU-side
// projection (with the lens distortion) gives for it.
TEST_F(grid_pass, points_land_where_the_projection_puts_them) {
  grid_state start;
  grid_state turned;
  turned.grid_rotation = {15, -25, 30};
  turned.grid_translation = {20, -30, 10};
  turned.grid_shift = {-20, 10, -380};
  turned.grid_fov = 70;
  turned.grid_distortion = -0.5f;
  turned.grid_phase = 13;
  const float points[][3] = {{0, 0, 200}, {100, 50, 0}, {-200, -200, -200}, {60, -120, 100}};
  for (const grid_state* g : {&start, &turned})
    for (const auto& p : points) {
      gpu_test::fill(target, {0, 0, 0, 1});
      target.bind();
      grid_state s = *g;
      s.grid_alpha = 1;
      begin_grid_pass(s, canvas, gpu_test::shaders());
      glPointSize(1);
      glBegin(GL_POINTS);
      glVertex3f(p[0], p[1], p[2]);
      glEnd();
      end_grid_pass(canvas);
      image im = gpu_test::read_target(target);

      std::array<float, 4> c = grid_clip_position(s, canvas.canvas_aspect, p[0], p[1], p[2]);
      const double x = (c[0] / c[3] + 1) / 2 * W;      // window x
      const double y = H - (c[1] / c[3] + 1) / 2 * H;  // canvas y, down
      int lit = 0, lx = -1, ly = -1;
      for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i)
          if (im.at(i, j)[0] > 0.05f) {
            ++lit;
            lx = i;
            ly = j;
          }
      ASSERT_EQ(lit, 1) << "point (" << p[0] << ", " << p[1] << ", " << p[2] << ") expected at "
                        << x << ", " << y;
      EXPECT_NEAR(lx + 0.5, x, 1.0) << p[0] << ", " << p[1] << ", " << p[2];
      EXPECT_NEAR(ly + 0.5, y, 1.0) << p[0] << ", " << p[1] << ", " << p[2];
    }
}

// The start grid's negative alpha draws dark lines: mid-grey under a near line
// becomes 0.25 (where lines cross, the darkening adds up). Alpha 0, a hidden
// grid or S held draw nothing.
TEST_F(grid_pass, start_grid_darkens_and_alpha_zero_draws_nothing) {
  auto draw = [&](grid_state g, bool held_back) {
    gpu_test::fill(target, {0.5f, 0.5f, 0.5f, 1});
    target.bind();
    draw_grid(g, held_back, canvas, gpu_test::shaders());
    return gpu_test::read_target(target);
  };
  grid_state g;
  g.grid_visible = true;
  image lines = draw(g, false);
  int darker = 0, quarter = 0;
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < W; ++i) {
      const float v = lines.at(i, j)[0];
      darker += v < 0.45f;
      quarter += std::abs(v - 0.25f) < 0.01f;
    }
  EXPECT_GT(darker, W * H / 20);
  EXPECT_GE(quarter, 10);

  grid_state faded = g;
  faded.grid_alpha = 0;
  grid_state hidden = g;
  hidden.grid_visible = false;
  for (const image& im : {draw(faded, false), draw(hidden, false), draw(g, true)})
    for (float v : im.px) ASSERT_TRUE(v == 0.5f || v == 1.0f);
}

// The wobble advances the phase every drawn frame and returns it to 0 when it
// is switched off.
TEST_F(grid_pass, wobble_phase) {
  grid_state g;
  g.grid_visible = g.grid_spin = true;
  g.grid_phase = 3599;
  target.bind();
  draw_grid(g, false, canvas, gpu_test::shaders());
  EXPECT_EQ(g.grid_phase, 0);
  draw_grid(g, false, canvas, gpu_test::shaders());
  EXPECT_EQ(g.grid_phase, 1);
  draw_grid(g, true, canvas, gpu_test::shaders());  // not drawn: the phase stays
  EXPECT_EQ(g.grid_phase, 1);
  g.grid_spin = false;
  draw_grid(g, false, canvas, gpu_test::shaders());
  EXPECT_EQ(g.grid_phase, 0);
}

}  // namespace
