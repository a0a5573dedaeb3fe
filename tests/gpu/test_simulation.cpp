// The wet-paint simulation passes on small canvases, checked against what the
// formulas of each pass give on the CPU.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "canvas/layer_stack.h"
#include "app/sim_keys.h"
#include "gl_test.h"
#include "gpu/catalogue.h"
#include "paint/buffers.h"
#include "paint/simulation.h"

using namespace gpu_test;

namespace {

// Deterministic values in [lo, hi).
struct lcg {
  unsigned s;
  explicit lcg(unsigned seed) : s(seed) {}
  float next(float lo, float hi) {
    s = s * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(s >> 8) / float(1u << 24);
  }
};


float max_abs_rg(const image& im) {
  float m = 0;
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x)
      m = std::max({m, std::abs(im.at(x, y)[0]), std::abs(im.at(x, y)[1])});
  return m;
}

// A mirrored-repeat texel index, as GL_MIRRORED_REPEAT reads one texel outside.
int mirror(int i, int n) {
  if (i < 0) return -i - 1;
  if (i >= n) return 2 * n - i - 1;
  return i;
}

// The whole simulation on one small canvas: the buffer set, one active layer,
// the settings with their start values.
class simulation_test : public gl_test {
 protected:
  canvas_size c;
  sim_buffers b;
  layer_stack layers;
  sim_state s;
  settings set;
  sim_stroke_input in;

  void make(int w, int h) {
    c.set(w, h);
    create_sim_buffers(b, c);
    layers.active_layer = create_layer(layers, nullptr, c, 0, 0, float(w), float(h), 0);
    // Neither braking nor half-hearted mixing: the paint moves by exactly half
    // the velocity per frame.
    s.tension = 0;
    set.fluid_smudge = 1;
    set.smudge_chroma = 0;
  }
  void SetUp() override {
    gl_test::SetUp();
    make(32, 32);
  }
  layer& active() { return *layers.active_layer; }
  void frame() { simulate_frame(s, in, set, active(), b, shaders(), c); }
  // Velocity that moves the paint `texels` to the right per frame.
  rgba shift_right(float texels) const { return {2 * texels / c.canvas_width, 0, 0, 1}; }
};

// ---- flow terms ----------------------------------------------------------------------

TEST(flow_terms, strokes_stir_the_fluid_and_it_settles_without_motion) {
  sim_state s;
  settings set;
  set.fluidity = 0.5f;
  update_flow_terms(s, set, 1, 0);  // a huge motion saturates the stir
  EXPECT_FLOAT_EQ(s.stir, 1);
  EXPECT_FLOAT_EQ(s.tension, 0.5f * (1.8f - 0.5f));  // flow level reached 2 * 0.5^2 ...
  EXPECT_FLOAT_EQ(s.flow_level, 0.5f * 0.99f);       // ... and then decayed
  for (int i = 0; i < 3; ++i) update_flow_terms(s, set, 0, 0);
  EXPECT_NEAR(s.stir, std::pow(0.9998f, 3), 1e-6);
  // Still stirred: the level stays pulled towards 2 * fluidity^2 while it decays.
  EXPECT_GT(s.flow_level, 0.45f);
  s.stir = 0;
  float level = s.flow_level;
  update_flow_terms(s, set, 0, 0);
  EXPECT_FLOAT_EQ(s.flow_level, level * 0.99f);
  EXPECT_FLOAT_EQ(s.tension, 0.5f * (1.8f - level));
}

// ---- fluidity ------------------------------------------------------------------------

TEST_F(simulation_test, at_fluidity_one_no_velocity_survives_and_still_paint_stays) {
  lcg r(7);
  upload(b.velocity[0], [&](int, int) { return rgba{r.next(-0.1f, 0.1f), r.next(-0.1f, 0.1f), 0, 1}; });
  upload(active().fbo_col, [&](int x, int y) { return rgba{x / 32.0f, y / 32.0f, 0.5f, 1}; });
  fill(active().fbo_mat, {1, 0, 0, 1});
  const image before = read_target(active().fbo_col);
  frame();
  EXPECT_EQ(max_abs_rg(read_target(b.velocity[0])), 0.0f);
  EXPECT_EQ(s.pressure_iterations, 0);
  // Nothing is being painted, so the velocity left over moved nothing.
  expect_image(read_target(active().fbo_col), [&](int x, int y) { return before.at(x, y); },
               "colour", 0);
}

TEST_F(simulation_test, at_fluidity_one_a_moving_stroke_smears_only_around_its_segment) {
  make(48, 48);
  fill(b.velocity[0], shift_right(2));
  auto ramp = [](int x, int) { return rgba{x / 48.0f, 0.25f, 0.5f, 1}; };
  upload(active().fbo_col, ramp);
  upload(active().fbo_mat, [](int x, int) { return rgba{1 + x / 48.0f, 0, 0, 1}; });
  in.brush_x = 10;
  in.brush_y = 10;
  in.stroke_size = 4;
  in.pen_pressure = 1;
  in.moving = true;  // the square around the segment is (0, 0) to (20, 20)
  frame();
  const image col = read_target(active().fbo_col), mat = read_target(active().fbo_mat);
  for (int y = 0; y < 48; ++y)
    for (int x = 2; x < 48; ++x) {
      const bool inside = x < 20 && y < 20;
      const float from = inside ? x - 2.0f : float(x);  // paint moved two texels right
      ASSERT_NEAR(col.at(x, y)[0], from / 48, 2e-3) << x << ", " << y;
      ASSERT_NEAR(mat.at(x, y)[0], 1 + from / 48, 1e-4) << x << ", " << y;
    }
}

TEST_F(simulation_test, at_fluidity_zero_paint_keeps_moving_after_the_motion_ends) {
  set.fluidity = 0;
  fill(b.velocity[0], shift_right(1));
  upload(active().fbo_col, [](int x, int) { return rgba{float(x % 8) / 8, 0, 0, 1}; });
  fill(active().fbo_mat, {1, 0, 0, 1});
  image last = read_target(active().fbo_col);
  for (int i = 0; i < 6; ++i) {
    frame();  // no stroke: move_x, move_y are 0
    EXPECT_EQ(s.pressure_iterations, 16);
    const image now = read_target(active().fbo_col);
    float changed = 0;
    for (size_t k = 0; k < now.px.size(); ++k)
      changed = std::max(changed, std::abs(now.px[k] - last.px[k]));
    EXPECT_GT(changed, 0.05f) << "frame " << i;
    last = now;
  }
  // Friction and the dry air flowing in at the upstream edge slow it, but it
  // still flows.
  EXPECT_GT(read_target(b.velocity[0]).at(16, 16)[0], 0.5f * shift_right(1)[0]);
}

// n = trunc(16 (1 - fluidity^2)) Jacobi steps p <- (div + sum of the 4 neighbours) / 4
// on the reduced grid, starting from last frame's pressure, ending in pressure[0].
// Single-precision sums in the same order give the same bits.
struct pressure_case {
  float fluidity;
  int iterations;
};
void PrintTo(const pressure_case& c, std::ostream* os) { *os << "fluidity " << c.fluidity; }

class pressure_solve : public simulation_test,
                       public ::testing::WithParamInterface<pressure_case> {};

TEST_P(pressure_solve, matches_the_jacobi_iteration_on_the_cpu) {
  const pressure_case pc = GetParam();
  set.fluidity = pc.fluidity;
  set.drying = 0;
  lcg r(11);
  upload(b.velocity[0], [&](int, int) { return rgba{r.next(-0.02f, 0.02f), r.next(-0.02f, 0.02f), 0, 1}; });
  upload(b.pressure[0], [&](int, int) { return rgba{r.next(-0.01f, 0.01f), 0, 0, 1}; });
  const image start = read_target(b.pressure[0]);
  frame();
  EXPECT_EQ(s.pressure_iterations, pc.iterations);
  ASSERT_EQ(b.pressure[0].width(), 16);  // 32 / sim_downscale 2
  const image div = read_target(b.pressure[1]);
  const int n = 16;
  std::vector<float> p(n * n), q(n * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) p[y * n + x] = start.at(x, y)[0];
  for (int i = 0; i < pc.iterations; ++i) {
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        auto at = [&](int xx, int yy) { return p[mirror(yy, n) * n + mirror(xx, n)]; };
        // The neighbours in the shader's order: right, left, then the texture
        // row above (canvas y - 1) and below.
        float sum = at(x + 1, y) + at(x - 1, y);
        sum += at(x, y - 1);
        sum += at(x, y + 1);
        q[y * n + x] = (div.at(x, y)[0] + sum) / 4;
      }
    std::swap(p, q);
  }
  expect_image(read_target(b.pressure[0]), [&](int x, int y) { return rgba{p[y * n + x], 0, 0, 1}; },
               "pressure", 0, 1);
}

INSTANTIATE_TEST_SUITE_P(fluidity, pressure_solve,
                         ::testing::Values(pressure_case{0, 16}, pressure_case{0.5f, 12},
                                           pressure_case{0.9f, 3}, pressure_case{0.95f, 1},
                                           pressure_case{0.99f, 0}));

// The iterations on 2 x 2 cells a texel against the same iterations one cell a
// texel: the same sums in the same order, so the same bits, on grids with odd
// sides, mirrored and repeating edges, and over a part of the grid.
struct packing_case {
  int w, h;       // canvas; the grid is half of it
  int presses;    // F4 presses: 1 repeats, 0 and 2 mirror
  float fluidity;  // 16, 12 or 3 iterations
  bool part;      // the later frames solve over a part of the grid
};
void PrintTo(const packing_case& c, std::ostream* os) {
  *os << c.w / 2 << " x " << c.h / 2 << " grid, F4 x" << c.presses << ", fluidity " << c.fluidity;
}

class packed_pressure : public simulation_test,
                        public ::testing::WithParamInterface<packing_case> {};

TEST_P(packed_pressure, gives_the_one_cell_a_texel_iterations_bit_for_bit) {
  const packing_case pc = GetParam();
  make(pc.w, pc.h);
  for (int i = 0; i < pc.presses; ++i) cycle_edge_mode(s, b, layers);
  set.fluidity = pc.fluidity;
  const sim_state start = s;
  // A swirl near the right edge (across it when the grid repeats) in an
  // uneven start pressure.
  const int cx = pc.w * 3 / 4, cy = pc.h / 2;
  int narrow = 0;  // frames whose passes left out the left of the canvas
  auto run = [&](bool packed) {
    lcg r(17);
    upload(b.velocity[0], [&](int x, int y) {
      const bool in = std::abs(x - cx) <= 3 && std::abs(y - cy) <= 3;
      return in ? rgba{r.next(-0.05f, 0.05f), r.next(-0.05f, 0.05f), 0, 1} : rgba{0, 0, 0, 1};
    });
    upload(b.pressure[0], [&](int x, int y) {
      const bool in = std::abs(2 * x - cx) <= 12 && std::abs(2 * y - cy) <= 12;
      return rgba{in ? r.next(-0.01f, 0.01f) : 0, 0, 0, 1};
    });
    for (int i : {1, 2}) fill(b.velocity[i], {0, 0, 0, 1});
    upload(active().fbo_col, [](int x, int y) { return rgba{(x % 5) / 5.0f, (y % 3) / 3.0f, 0, 1}; });
    fill(active().fbo_mat, {1, 0, 0, 1});
    rewet_all(b, c);
    s = start;
    s.packed_pressure = packed;
    std::vector<image> out;
    for (int i = 0; i < 4; ++i) {
      // As the composite after each frame leaves it: the simulation's writes
      // are accounted for, so it keeps what it learnt of the areas.
      b.composite.foreign = false;
      frame();
      if (s.last_work.x0 > 0) ++narrow;
      out.push_back(read_target(b.pressure[0]));
      // A pressure left everywhere, which a solve over a part must keep
      // outside it and read round its edge.
      if (i == 0)
        upload(b.pressure[0], [&](int, int) { return rgba{r.next(-0.01f, 0.01f), 0, 0, 1}; });
    }
    out.push_back(read_target(b.velocity[0]));
    return out;
  };
  const std::vector<image> one = run(false);
  const int parts = s.part_flow_frames;
  const std::vector<image> packed = run(true);
  EXPECT_EQ(s.part_flow_frames, parts);
  if (pc.part) {
    EXPECT_GT(parts, 0) << "no frame solved over a part";
    EXPECT_GT(narrow, 0);
  }
  float moved = 0;
  for (size_t i = 0; i < one.size(); ++i) {
    ASSERT_EQ(one[i].px.size(), packed[i].px.size());
    int differ = 0;
    for (size_t k = 0; k < one[i].px.size(); ++k) {
      differ += std::memcmp(&one[i].px[k], &packed[i].px[k], sizeof(float)) != 0;
      moved = std::max(moved, std::abs(one[i].px[k]));
    }
    EXPECT_EQ(differ, 0) << (i + 1 < one.size() ? "pressure after frame " : "velocity ") << i + 1;
  }
  EXPECT_GT(moved, 1e-4f);  // there was something to solve
}

INSTANTIATE_TEST_SUITE_P(
    grids, packed_pressure,
    ::testing::Values(packing_case{22, 14, 0, 0, false}, packing_case{22, 14, 1, 0, false},
                      packing_case{26, 18, 2, 0.5f, false}, packing_case{24, 10, 1, 0.9f, false},
                      packing_case{2, 2, 1, 0, false}, packing_case{2, 6, 0, 0, false},
                      packing_case{204, 130, 0, 0, true}, packing_case{202, 134, 2, 0.9f, true}));

// The passes that read a target texel for texel switch it to unfiltered reads
// only while they run: the others (the projection reading the pressure, the
// advections reading the paint and the wetness, the divergence reading the
// damped field) must find their filters as they were. The divergence reads
// the damped field's level 0 on a grid of exactly half the canvas, else its
// mipmaps.
TEST_F(simulation_test, flowing_frames_give_every_target_back_its_filters) {
  struct grid_case {
    int w, h;
    GLint damped_min;
  };
  const grid_case grids[] = {{32, 32, GL_LINEAR}, {33, 31, GL_LINEAR_MIPMAP_LINEAR}};
  for (const grid_case& g : grids) {
    const std::string what = std::to_string(g.w) + " x " + std::to_string(g.h);
    make(g.w, g.h);
    set.fluidity = 0;
    fill(b.velocity[0], shift_right(1));
    fill(active().fbo_mat, {1, 0, 0, 1});
    const render_target* targets[] = {&b.pressure[0], &b.scratch_buffer(), &b.wet_buffer,
                                      &b.mask_buffer(), &b.velocity[1], &b.velocity[2],
                                      &b.material_copy, &active().fbo_col, &active().fbo_mat,
                                      &b.colour_copy()};
    auto filters = [&] {
      std::vector<GLint> f;
      for (const render_target* t : targets) {
        GLint min = 0, mag = 0;
        glBindTexture(GL_TEXTURE_2D, t->texture());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        f.push_back(min);
        f.push_back(mag);
      }
      glBindTexture(GL_TEXTURE_2D, 0);
      return f;
    };
    // The first frame gives the damped field the minification the divergence
    // reads it with.
    frame();
    const std::vector<GLint> made = filters();
    EXPECT_EQ(made[0], GL_LINEAR) << what;  // the pressure is read between texels
    EXPECT_EQ(made[8], g.damped_min) << what;
    for (float sharpness : {0.0f, 0.5f}) {
      set.fluid_sharpness = sharpness;
      frame();
      EXPECT_EQ(filters(), made) << what << ", sharpness " << sharpness;
    }
    set.fluid_sharpness = 0;
  }
}

// ---- drying --------------------------------------------------------------------------

struct drying_case {
  float speed;
  int frames;
  float factor;  // per frame: (1 + 4s) / (1 + 4s + s^10)
  float start = 0.75f;
};
void PrintTo(const drying_case& c, std::ostream* os) {
  *os << "speed " << c.speed << " from " << c.start;
}

class drying : public simulation_test, public ::testing::WithParamInterface<drying_case> {};

TEST_P(drying, a_uniform_wetness_decays_by_the_implicit_diffusion_factor) {
  const drying_case dc = GetParam();
  set.fluidity = 0.5f;
  set.drying_speed = dc.speed;
  // Opaque paint: the colour pass leaves its copy in the buffer the drying works in.
  fill(active().fbo_col, {0.3f, 0.6f, 0.9f, 1});
  fill(b.wet_buffer, {0, 0, 0, dc.start});
  for (int i = 0; i < dc.frames; ++i) frame();
  const float want = dc.start * std::pow(dc.factor, float(dc.frames));
  // The wetness is kept in single precision, so even the slow rate at speed 0.5
  // (a change of 0.03 % a frame, below what a half float resolves) holds over
  // many frames.
  const float tolerance = dc.factor == 1 ? 0.0f : 2e-4f;
  const image wet = read_target(b.wet_buffer);
  expect_image(wet, [&](int, int) { return rgba{0, 0, 0, want}; }, "wetness", tolerance);
  if (dc.factor < 1 && dc.start > 0) {
    EXPECT_LT(wet.at(16, 16)[3], dc.start) << "the paint must dry";
  }
}

INSTANTIATE_TEST_SUITE_P(speed, drying,
                         ::testing::Values(drying_case{0, 30, 1}, drying_case{1, 3, 5.0f / 6},
                                           drying_case{0.5f, 100, 3 / (3 + 1 / 1024.0f)},
                                           // dry paint stays dry
                                           drying_case{0, 1, 1, 0}, drying_case{1, 3, 5.0f / 6, 0},
                                           drying_case{0.5f, 1, 3 / (3 + 1 / 1024.0f), 0}));

// The damped copy of the field is gated once: kept as far as the paint is wet
// while drying is on, whatever the wetness while it is off.
struct gate_case {
  uint8_t drying;
  float wetness;
  float factor;
};
void PrintTo(const gate_case& c, std::ostream* os) {
  *os << "drying " << int(c.drying) << " wetness " << c.wetness;
}

class wetness_gate : public simulation_test, public ::testing::WithParamInterface<gate_case> {};

TEST_P(wetness_gate, scales_the_velocity_only_while_drying_is_on) {
  const gate_case gc = GetParam();
  set.fluidity = 0;  // no damping
  set.drying = gc.drying;
  set.drying_speed = 0;
  fill(active().fbo_mat, {1, 0, 0, 1});
  fill(b.wet_buffer, {0, 0, 0, gc.wetness});
  const rgba v{0.01f, -0.005f, 0, 1};
  fill(b.velocity[0], v);
  frame();
  // Dry air flows in across the canvas edge with the wetness; look inside.
  const image damped = read_target(b.velocity[1]);
  for (int y = 2; y < 30; ++y)
    for (int x = 2; x < 30; ++x) {
      ASSERT_NEAR(damped.at(x, y)[0], v[0] * gc.factor, 2e-6) << x << ", " << y;
      ASSERT_NEAR(damped.at(x, y)[1], v[1] * gc.factor, 2e-6) << x << ", " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(drying, wetness_gate,
                         ::testing::Values(gate_case{0, 0.25f, 1}, gate_case{1, 1, 1},
                                           gate_case{1, 0.25f, 0.25f}, gate_case{1, 0, 0}));

TEST_F(simulation_test, drying_commands_rewet_the_canvas) {
  fill(b.wet_buffer, {0, 0, 0, 0.2f});
  const auto all_wet = [](int, int) { return rgba{0, 0, 0, 1}; };
  const auto still_dry = [](int, int) { return rgba{0, 0, 0, 0.2f}; };

  toggle_drying(set, b, c);  // on -> off: everything wet
  EXPECT_EQ(set.drying, 0);
  expect_image(read_target(b.wet_buffer), all_wet, "after switching off", 1e-3f);

  fill(b.wet_buffer, {0, 0, 0, 0.2f});
  toggle_drying(set, b, c);  // off -> on: the wetness is left alone
  EXPECT_EQ(set.drying, 1);
  expect_image(read_target(b.wet_buffer), still_dry, "after switching on", 1e-3f);

  // Ctrl+D through the key dispatch, which holds the settings: drying stays on.
  run_sim_command(sim_command::rewet_all, set, s, b, active(), shaders(), c);
  EXPECT_EQ(set.drying, 1);
  expect_image(read_target(b.wet_buffer), all_wet, "after rewetting", 1e-3f);
}

// ---- mask -----------------------------------------------------------------------------

TEST_F(simulation_test, an_opaque_mask_stops_all_motion) {
  set.fluidity = 0;
  fill(b.mask_buffer(), {0, 0, 0, 1});
  lcg r(3);
  upload(b.velocity[0], [&](int, int) { return rgba{r.next(-0.05f, 0.05f), r.next(-0.05f, 0.05f), 0, 1}; });
  upload(b.pressure[0], [&](int, int) { return rgba{r.next(-0.05f, 0.05f), 0, 0, 1}; });
  upload(active().fbo_col, [](int x, int y) { return rgba{x / 32.0f, y / 32.0f, 0, 1}; });
  fill(active().fbo_mat, {1, 0, 0, 1});
  frame();  // the old velocity still carries the paint this once
  EXPECT_EQ(max_abs_rg(read_target(b.velocity[0])), 0.0f);
  EXPECT_EQ(max_abs_rg(read_target(b.velocity[1])), 0.0f);
  EXPECT_EQ(max_abs_rg(read_target(b.pressure[0])), 0.0f);
  EXPECT_EQ(max_abs_rg(read_target(b.pressure[1])), 0.0f);
  const image after_first = read_target(active().fbo_col);
  frame();
  expect_image(read_target(active().fbo_col), [&](int x, int y) { return after_first.at(x, y); },
               "colour", 0);
}

// ---- viscosity -------------------------------------------------------------------------

TEST_F(simulation_test, sharpness_blurs_the_velocity_with_a_kernel_built_once_per_change) {
  set.fluidity = 0;  // no damping: velocity[1] holds exactly the blurred field
  set.drying = 0;
  lcg r(5);
  std::vector<rgba> field(32 * 32);
  for (rgba& v : field) v = {r.next(-0.01f, 0.01f), r.next(-0.01f, 0.01f), 0, 1};
  auto field_at = [&](int x, int y) { return field[y * 32 + x]; };

  // Sharpness 0: no blur and no kernel.
  upload(b.velocity[0], field_at);
  frame();
  frame();
  EXPECT_EQ(s.kernel_builds, 0);
  upload(b.velocity[0], field_at);
  frame();
  expect_image(read_target(b.velocity[1]), field_at, "unblurred", 1e-7f, 2);

  // Sharpness 0.5: a separable 9-tap Gaussian of variance 0.5^2 * 9, mirrored at
  // the edges, along x and then along y.
  set.fluid_sharpness = 0.5f;
  upload(b.velocity[0], field_at);
  frame();
  EXPECT_EQ(s.kernel_builds, 1);
  const blur_kernel k = make_blur_kernel(0.25f * 9);
  const float taps[9] = {k.kernel[0], k.kernel[1], k.kernel[2], k.kernel[3], k.kcenter,
                         k.kernel[3], k.kernel[2], k.kernel[1], k.kernel[0]};
  auto blur = [&](const std::function<rgba(int, int)>& f, int dx, int dy) {
    std::vector<rgba> out(32 * 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        rgba sum{0, 0, 0, 1};
        for (int t = -4; t <= 4; ++t) {
          rgba v = f(mirror(x + t * dx, 32), mirror(y + t * dy, 32));
          sum[0] += taps[t + 4] * v[0];
          sum[1] += taps[t + 4] * v[1];
        }
        out[y * 32 + x] = sum;
      }
    return out;
  };
  std::vector<rgba> h = blur(field_at, 1, 0);
  std::vector<rgba> hv = blur([&](int x, int y) { return h[y * 32 + x]; }, 0, 1);
  expect_image(read_target(b.velocity[1]), [&](int x, int y) { return hv[y * 32 + x]; },
               "blurred", 2e-6f, 2);

  frame();
  EXPECT_EQ(s.kernel_builds, 1);  // unchanged sharpness: the kernel is kept
  set.fluid_sharpness = 0.3f;
  frame();
  EXPECT_EQ(s.kernel_builds, 2);
  EXPECT_EQ(s.sharpness_used, 0.3f);
}

// ---- edges -----------------------------------------------------------------------------

struct edge_case {
  int presses;  // F4 presses from edge mode 0
  bool wraps;   // paint leaving on the right comes back on the left
};
void PrintTo(const edge_case& c, std::ostream* os) { *os << "F4 x" << c.presses; }

class edge_flow : public simulation_test, public ::testing::WithParamInterface<edge_case> {};

TEST_P(edge_flow, paint_leaving_the_right_edge_reenters_on_the_left_only_when_tiling) {
  const edge_case ec = GetParam();
  for (int i = 0; i < ec.presses; ++i) cycle_edge_mode(s, b, layers);
  set.fluidity = 0.5f;
  fill(b.velocity[0], shift_right(4));
  // A red band in the four rightmost columns.
  upload(active().fbo_col, [](int x, int) { return x >= 28 ? rgba{1, 0, 0, 1} : rgba{0, 0, 0, 0}; });
  fill(active().fbo_mat, {1, 0, 0, 1});
  frame();
  const image col = read_target(active().fbo_col);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 4; ++x)
      ASSERT_NEAR(col.at(x, y)[3], ec.wraps ? 1.0f : 0.0f, 2e-3) << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(mode, edge_flow,
                         ::testing::Values(edge_case{0, false}, edge_case{1, true},
                                           edge_case{2, false}));

GLint wrap_of(GLuint texture, GLenum axis) {
  GLint v = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexParameteriv(GL_TEXTURE_2D, axis, &v);
  glBindTexture(GL_TEXTURE_2D, 0);
  return v;
}

TEST_F(simulation_test, f4_rewrites_the_wrap_mode_of_exactly_the_listed_textures) {
  create_layer(layers, nullptr, c, 0, 0, 32, 32, 0);  // a second, inactive layer
  std::vector<const render_target*> listed, presentation{&b.presentation_buffer()};
  for (int i = 5; i < sim_buffers::work_count; ++i) listed.push_back(&b.work[i]);
  for (const render_target* t : {&b.warp_material, &b.warp_color, &b.hq_buffer}) listed.push_back(t);
  for (const render_target& t : b.pressure) listed.push_back(&t);
  for (const render_target& t : b.velocity) listed.push_back(&t);
  for (const auto& l : layers.layer_list) {
    listed.push_back(&l->fbo_col);
    listed.push_back(&l->fbo_mat);
  }
  // Everything else keeps the wrap mode it was made with.
  std::vector<std::pair<const render_target*, GLint>> others;
  for (int i = 0; i < 4; ++i) others.push_back({&b.work[i], GL_MIRRORED_REPEAT});
  others.push_back({&b.material_copy, GL_MIRRORED_REPEAT});
  others.push_back({&b.wet_buffer, GL_CLAMP_TO_BORDER});
  others.push_back({&b.warp_map, GL_MIRRORED_REPEAT});
  others.push_back({&b.probe_material, GL_CLAMP_TO_BORDER});
  others.push_back({&b.probe_color, GL_CLAMP_TO_BORDER});
  for (const auto& l : layers.layer_list) {
    others.push_back({&l->undo_col, GL_MIRRORED_REPEAT});
    others.push_back({&l->undo_mat, GL_MIRRORED_REPEAT});
  }

  const struct {
    int mode;
    GLint wrap, presentation_wrap;
  } steps[] = {{1, GL_REPEAT, GL_REPEAT},
               {2, GL_MIRRORED_REPEAT, GL_MIRRORED_REPEAT},
               {0, GL_MIRRORED_REPEAT, GL_CLAMP_TO_BORDER},
               {1, GL_REPEAT, GL_REPEAT}};
  for (const auto& step : steps) {
    cycle_edge_mode(s, b, layers);
    ASSERT_EQ(s.edge_mode, step.mode);
    for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) {
      for (size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(wrap_of(listed[i]->texture(), axis), step.wrap)
            << "listed texture " << i << " in mode " << step.mode;
      EXPECT_EQ(wrap_of(b.presentation_buffer().texture(), axis), step.presentation_wrap)
          << "presentation buffer in mode " << step.mode;
      for (size_t i = 0; i < others.size(); ++i)
        EXPECT_EQ(wrap_of(others[i].first->texture(), axis), others[i].second)
            << "unlisted texture " << i << " in mode " << step.mode;
    }
  }
}

// ---- warp mode -------------------------------------------------------------------------

TEST_F(simulation_test, warp_mode_flows_the_map_and_leaves_the_layer_alone) {
  toggle_warp(s, b, active(), shaders(), c);
  ASSERT_TRUE(s.warp_mode);
  const auto identity = [](int x, int y) {
    return rgba{(x + 0.5f) / 32, 1 - (y + 0.5f) / 32, 0, 1};
  };
  expect_image(read_target(b.warp_map), identity, "identity map", 1e-5f, 2);

  set.fluidity = 0.5f;
  fill(b.velocity[0], shift_right(2));
  upload(active().fbo_col, [](int x, int) { return rgba{x / 32.0f, 0, 0, 1}; });
  fill(active().fbo_mat, {1, 0, 0, 1});
  const image col = read_target(active().fbo_col);
  frame();
  expect_image(read_target(active().fbo_col), [&](int x, int y) { return col.at(x, y); },
               "layer colour", 0);
  // Each texel now looks two texels to the left (interior columns; the left
  // edge mirrors).
  const image map = read_target(b.warp_map);
  for (int y = 0; y < 32; ++y)
    for (int x = 2; x < 32; ++x) ASSERT_NEAR(map.at(x, y)[0], (x - 2 + 0.5f) / 32, 1e-5) << x;
}

TEST_F(simulation_test, applying_a_warp_remaps_the_layer_and_can_be_undone) {
  const auto ramp = [](int x, int) { return rgba{x / 32.0f, 0.5f, 0.25f, 1}; };
  upload(active().fbo_col, ramp);
  upload(active().fbo_mat, [](int x, int) { return rgba{1 + x / 32.0f, 0, 0, 1}; });
  toggle_warp(s, b, active(), shaders(), c);
  // Every texel shows the one four columns to its left.
  upload(b.warp_map, [](int x, int y) { return rgba{(x - 4 + 0.5f) / 32, 1 - (y + 0.5f) / 32, 0, 1}; });

  // Ctrl+Shift+W through the key dispatch, which holds the warp state.
  run_sim_command(sim_command::apply_warp_with_undo, set, s, b, active(), shaders(), c);
  EXPECT_TRUE(s.warp_mode);  // Ctrl+Shift+W stays in warp mode
  EXPECT_EQ(active().UNDO_GET, undo_bits::snapshot);
  for (int y = 0; y < 32; ++y)
    for (int x = 6; x < 30; ++x) {
      ASSERT_NEAR(read_target(active().fbo_col).at(x, y)[0], (x - 4) / 32.0f, 2e-3) << x;
      // The remap's sample grid sits 1/40 texel off the centre.
      ASSERT_NEAR(read_target(active().fbo_mat).at(x, y)[0], 1 + (x - 4) / 32.0f, 1.5e-3) << x;
    }
  expect_image(read_target(active().undo_col), ramp, "undo copy", 1e-3f);

  // Leaving warp mode applies the map once more.
  toggle_warp(s, b, active(), shaders(), c);
  EXPECT_FALSE(s.warp_mode);
  const image col = read_target(active().fbo_col);
  for (int x = 10; x < 30; ++x) ASSERT_NEAR(col.at(x, 16)[0], (x - 8) / 32.0f, 2e-3) << x;
}

// Ctrl+Shift+W takes the undo step of a stroke's start: during a stroke (bit 1
// set) the stroke's own snapshot stays, and an undo toggled during the stroke
// (3) is not committed; only an idle undone state (2) is.
TEST_F(simulation_test, applying_a_warp_keeps_the_snapshot_of_the_stroke_in_progress) {
  const rgba before{0.1f, 0.2f, 0.3f, 1}, during{0.9f, 0.8f, 0.7f, 1};
  const auto identity = [](int x, int y) {
    return rgba{(x + 0.5f) / 32, 1 - (y + 0.5f) / 32, 0, 1};
  };
  struct row {
    uint8_t undo_get;
    uint8_t want_undo_get;
    rgba want_undo;  // the undo copy afterwards
    rgba want_live;  // the (uniform) live image afterwards
  } rows[] = {
      {0, 1, during, during},   // idle: a fresh snapshot
      {1, 1, before, during},   // a stroke in progress keeps its snapshot
      {3, 3, before, during},   // undone during the stroke: nothing committed
      {2, 1, before, before},   // undone and idle: committed, then a snapshot
  };
  upload(b.warp_map, identity);
  for (const row& r : rows) {
    SCOPED_TRACE(int(r.undo_get));
    fill(active().undo_col, before);
    fill(active().fbo_col, during);
    active().UNDO_GET = r.undo_get;
    apply_warp_with_undo(b, active(), shaders(), c);
    EXPECT_EQ(active().UNDO_GET, r.want_undo_get);
    const auto undo = [&](int, int) { return r.want_undo; };
    const auto live = [&](int, int) { return r.want_live; };
    expect_image(read_target(active().undo_col), undo, "undo copy", 1e-3f);
    expect_image(read_target(active().fbo_col), live, "live colour", 1e-3f);
  }
}

}  // namespace
