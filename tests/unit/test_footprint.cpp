// Brush footprints through a recording sink: how many streaks, dabs and ribbon
// quads each style emits, where, and with which colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gpu/catalogue.h"
#include "paint/footprint.h"

namespace {

struct recorder final : footprint_sink {
  std::vector<quad_vertices> quads;
  std::vector<ribbon_quad> ribbons;
  int noise_binds = 0;
  float noise[4] = {0, 0, 0, 0};  // octaves, size, brisize, brisize_cmp
  int line_calls = 0;
  bool line_velocity = false;
  float line_radius_prev = 0, line_radius_now = 0;
  std::array<float, 4> line_ocol{}, line_col{};

  void quad(const quad_vertices& q) override { quads.push_back(q); }
  void ribbon(const ribbon_quad& q) override { ribbons.push_back(q); }
  void use_bristle_noise(const shader_catalogue&, float octaves, float size, float brisize,
                         float brisize_cmp) override {
    ++noise_binds;
    noise[0] = octaves, noise[1] = size, noise[2] = brisize, noise[3] = brisize_cmp;
  }
  void bristle_lines(const std::vector<bristle>& list, float radius_prev, float radius_now,
                     bool velocity_pass, float) override {
    ++line_calls;
    line_velocity = velocity_pass;
    line_radius_prev = radius_prev;
    line_radius_now = radius_now;
    if (!list.empty()) {
      line_ocol = list.front().ocol;
      line_col = list.front().col;
    }
  }
  void clear() { *this = recorder(); }
};

struct call {
  float x = 400, y = 300, size = 50, nominal = 50;
  float mx = 0, my = 0, pressure = 1;
  int style = 0;
  float seed = 10, density = 1, bscale = 0.25f;
  float vel = 0, mat = 0, pick = 0;
};

vec2d centre(const quad_vertices& q) {
  float x = 0, y = 0;
  for (const quad_vertex& v : q) x += v.x / 4, y += v.y / 4;
  return vec2d::Create(x, y);
}
float side(const quad_vertices& q) { return std::hypot(q[1].x - q[0].x, q[1].y - q[0].y); }

// True when the quad's outline does not cross itself: the turns at its four
// corners all go the same way (a collapsed quad, with zero turns, counts too).
bool untwisted(const ribbon_quad& q) {
  int pos = 0, neg = 0;
  for (int i = 0; i < 4; ++i) {
    const ribbon_vertex &a = q[i], &b = q[(i + 1) % 4], &c = q[(i + 2) % 4];
    float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    if (cross > 1e-3f) ++pos;
    if (cross < -1e-3f) ++neg;
  }
  return pos == 0 || neg == 0;
}

class footprint : public ::testing::Test {
 protected:
  brush_state brush;
  ribbon_state ribbon;
  bool dir_updated = false;
  footprint_input in;
  recorder rec;
  float px = 400, py = 300;  // the ribbon helper's brush position

  void SetUp() override { in.canvas.set(1280, 720); }

  void draw(const call& c) {
    static const shader_catalogue no_programs;  // the recorder never uses it
    render_stroke(c.x, c.y, c.size, c.nominal, c.mx, c.my, c.pressure, c.style, c.seed,
                  c.density, c.bscale, c.vel, c.mat, c.pick, brush, ribbon, dir_updated, in,
                  no_programs, &rec);
  }

  // One frame of a ribbon stroke moving by (dx, dy) pixels, drawn in one pass.
  void ribbon_frame(int style, float dx, float dy, float vel = 0) {
    dir_updated = false;
    px += dx, py += dy;
    call c;
    c.style = style, c.x = px, c.y = py, c.size = 40;
    c.mx = dx / float(in.canvas.canvas_width), c.my = dy / float(in.canvas.canvas_height);
    c.vel = vel;
    draw(c);
  }
};

}  // namespace

TEST_F(footprint, round_streak_without_motion_is_one_square_of_the_diameter) {
  call c;
  c.size = 37;
  draw(c);
  ASSERT_EQ(rec.quads.size(), 1u);
  EXPECT_NEAR(centre(rec.quads[0]).x, 400, 1e-3);
  EXPECT_NEAR(centre(rec.quads[0]).y, 300, 1e-3);
  EXPECT_NEAR(side(rec.quads[0]), 37, 1e-3);
  EXPECT_NEAR(std::hypot(rec.quads[0][2].x - rec.quads[0][1].x,
                         rec.quads[0][2].y - rec.quads[0][1].y), 37, 1e-3);
}

TEST_F(footprint, the_mode_values_leave_the_streak_and_dab_styles_alone) {
  for (int style : {0, 1, 2, 3, 5}) {
    call c;
    c.style = style, c.mx = 8.0f / 1280, c.my = 3.0f / 720;
    draw(c);
    std::vector<quad_vertices> plain = rec.quads;
    rec.clear();
    c.vel = 3, c.mat = -1, c.pick = 0.5f;
    draw(c);
    ASSERT_EQ(rec.quads.size(), plain.size()) << "style " << style;
    for (size_t i = 0; i < plain.size(); ++i)
      for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(rec.quads[i][v].x, plain[i][v].x);
        EXPECT_EQ(rec.quads[i][v].y, plain[i][v].y);
      }
    EXPECT_TRUE(rec.ribbons.empty());
    rec.clear();
  }
}

TEST_F(footprint, bristle_cloud_draws_331_to_335_streaks_at_full_bristles) {
  struct row {
    float size, nominal;
    size_t streaks;
  };
  // n = trunc(333 + 4 * min(2 size / nominal, 1)), bristles 2 .. n - 1
  for (row r : {row{50, 50, 335}, row{25, 50, 335}, row{10, 50, 332}, row{1, 1000, 331}}) {
    rec.clear();
    call c;
    c.style = 1, c.size = r.size, c.nominal = r.nominal;
    draw(c);
    EXPECT_EQ(rec.quads.size(), r.streaks) << r.size << " / " << r.nominal;
    // every streak sits inside the footprint's disc
    for (const quad_vertices& q : rec.quads) {
      vec2d p = centre(q);
      EXPECT_LE(std::hypot(p.x - 400, p.y - 300), r.size / 2 + 1e-3f);
    }
  }
  // BRISTLES scales the count by its square
  rec.clear();
  call c;
  c.style = 1, c.density = 0.25f;
  draw(c);
  EXPECT_EQ(rec.quads.size(), size_t(84 - 2));
}

TEST_F(footprint, bias_cuts_the_cloud_from_opposite_sides) {
  auto mean_y = [&](float bias) {
    rec.clear();
    brush.stroke_dir = vec2d();  // no motion: the brush points along +x
    dir_updated = false;
    in.brush_bias = bias;
    call c;
    c.style = 1;
    draw(c);
    float sum = 0;
    for (const quad_vertices& q : rec.quads) sum += centre(q).y;
    return std::make_pair(rec.quads.size(), sum / float(rec.quads.size()));
  };
  auto [all, mid] = mean_y(0);
  auto [pos, pos_y] = mean_y(0.5f);
  auto [neg, neg_y] = mean_y(-0.5f);
  auto [edge, edge_y] = mean_y(1);
  (void)edge_y;
  EXPECT_EQ(all, 335u);
  EXPECT_NEAR(mid, 300, 3);
  EXPECT_LT(pos, all);
  EXPECT_GT(pos, 0u);
  EXPECT_LT(neg, all);
  EXPECT_GT(pos_y, mid + 3);  // positive bias cuts the top (y down) of the footprint
  EXPECT_LT(neg_y, mid - 3);
  EXPECT_LT(edge, all / 10);  // only the rim survives a full bias
}

TEST_F(footprint, scattered_cloud_draws_four_streaks_per_pixel_of_diameter) {
  call c;
  c.style = 2, c.size = 20;
  draw(c);
  EXPECT_EQ(rec.quads.size(), 80u);
  // with a negative seed bristle 0 has no radius and is skipped
  rec.clear();
  c.seed = -10.5f;
  draw(c);
  EXPECT_EQ(rec.quads.size(), 79u);
}

TEST_F(footprint, flat_bristles_are_squeezed_across_the_brush_unless_the_pen_stands_up) {
  auto spread = [&](float tilt_y) {
    rec.clear();
    in.pen_tilt_y = tilt_y;
    brush.stroke_dir = vec2d();
    dir_updated = false;
    call c;
    c.style = 4, c.size = 60, c.pressure = 0.5f;
    draw(c);
    EXPECT_EQ(rec.quads.size(), size_t(5 + 4 * 60 * 0.5f));
    float far = 0;
    for (const quad_vertices& q : rec.quads) far = std::max(far, std::fabs(centre(q).y - 300));
    return far;
  };
  // no altitude: squeezed by 0.5 across (the brush points along +x, so across is y)
  EXPECT_LE(spread(0), 60 / 4 + 1e-3f);
  // upright pen: the full width
  EXPECT_GT(spread(90), 60 / 4 + 2);
  EXPECT_LE(spread(90), 60 / 2 + 1e-3f);
}

TEST_F(footprint, dab_trail_draws_one_dab_per_pixel_of_motion) {
  in.canvas.set(1024, 1024);  // motions exact in binary
  call c;
  c.style = 5, c.size = 30;
  c.mx = 0.6f / 1024, c.my = 0.5f / 1024;  // under one pixel
  draw(c);
  ASSERT_EQ(rec.quads.size(), 1u);
  EXPECT_NEAR(centre(rec.quads[0]).x, 400, 1e-3);
  EXPECT_NEAR(side(rec.quads[0]), 30, 1e-3);

  // 6 pixels right and 8 down: 10 pixels, 10 dabs a pixel apart ending at the brush
  rec.clear();
  c.mx = 6.0f / 1024, c.my = 8.0f / 1024;
  in.pen_size = true, in.pen_pressure_prev = 0.5f;  // start size 40 * 0.25 + 1 = 11
  c.nominal = 40;
  draw(c);
  ASSERT_EQ(rec.quads.size(), 10u);
  for (size_t j = 0; j < 10; ++j) {
    vec2d p = centre(rec.quads[j]);
    EXPECT_NEAR(p.x, 394 + 0.6f * float(j + 1), 1e-3) << j;
    EXPECT_NEAR(p.y, 292 + 0.8f * float(j + 1), 1e-3) << j;
    EXPECT_NEAR(side(rec.quads[j]), 11 + (30 - 11) / 10.0f * float(j), 1e-3) << j;
  }
}

TEST_F(footprint, ribbon_draws_nothing_on_a_strokes_first_frame) {
  for (int style : {6, 7}) {
    brush = brush_state();
    ribbon = ribbon_state();
    rec.clear();
    ribbon_frame(style, 30, 0);
    // the later passes of that frame draw nothing either
    draw(call{px, py, 40, 50, 30.0f / 1280, 0, 1, style});
    EXPECT_TRUE(rec.ribbons.empty()) << style;
    EXPECT_FALSE(ribbon.ribbon_valid);
    ribbon_frame(style, 30, 0);
    EXPECT_EQ(rec.ribbons.size(), 4u) << style;
  }
}

TEST_F(footprint, ribbon_waits_until_the_motion_adds_up_to_more_than_5_pixels) {
  // mid-stroke, along +x, with the accumulator spent
  brush.stroke_dir = vec2d::Create(1, 0);
  ribbon_frame(6, 3, 0);
  EXPECT_TRUE(rec.ribbons.empty());
  ribbon_frame(6, 1.5f, 0);  // 4.5 pixels
  EXPECT_TRUE(rec.ribbons.empty());
  ribbon_frame(6, 1, 0);  // 5.5 pixels
  EXPECT_EQ(rec.ribbons.size(), 4u);
  EXPECT_TRUE(ribbon.ribbon_valid);
}

TEST_F(footprint, ribbon_draws_four_times_except_in_a_velocity_pass) {
  ribbon_frame(6, 20, 0);
  ribbon_frame(6, 20, 0);
  ASSERT_EQ(rec.ribbons.size(), 4u);
  for (const ribbon_quad& q : rec.ribbons) EXPECT_EQ(q[2].x, rec.ribbons[0][2].x);

  for (int style : {6, 7}) {
    rec.clear();
    ribbon_frame(style, 20, 0, /*vel*/ 3);
    EXPECT_EQ(rec.ribbons.size(), 1u) << style;
    // the other passes of the same frame draw the same segment four times each
    for (call c : {call{}, call{}}) {
      c.style = style, c.x = px, c.y = py, c.size = 40;
      draw(c);
    }
    EXPECT_EQ(rec.ribbons.size(), 9u) << style;
  }
}

TEST_F(footprint, ribbon_velocity_pass_colours_each_end_by_its_motion) {
  in.opacity_pressure = 0.5f;
  ribbon_frame(6, 20, 0);
  ribbon_frame(6, 20, 0);
  rec.clear();
  ribbon_frame(6, 16, -12, /*vel*/ 3);
  ASSERT_EQ(rec.ribbons.size(), 1u);
  const ribbon_quad& q = rec.ribbons[0];
  // previous B, previous A, current A, current B
  const float k = 3.0f / 1280;
  auto want = [&](const ribbon_vertex& prev, const ribbon_vertex& now) {
    return std::array<float, 4>{(now.x - prev.x) * k, -(now.y - prev.y) * k, 0, 0.25f};
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(q[1].rgba[i], want(q[1], q[2])[i]);
    EXPECT_FLOAT_EQ(q[2].rgba[i], want(q[1], q[2])[i]);
    EXPECT_FLOAT_EQ(q[0].rgba[i], want(q[0], q[3])[i]);
    EXPECT_FLOAT_EQ(q[3].rgba[i], want(q[0], q[3])[i]);
  }
  EXPECT_GT(q[2].rgba[0], 0);  // moving right and up
  EXPECT_GT(q[2].rgba[1], 0);
}

TEST_F(footprint, ribbon_edge_runs_across_the_motion_with_texture_t_from_a_to_b) {
  ribbon_frame(6, 20, 0);
  ribbon_frame(6, 20, 0);
  rec.clear();
  ribbon_frame(6, 20, 0);
  ASSERT_FALSE(rec.ribbons.empty());
  const ribbon_quad& q = rec.ribbons[0];
  // current edge at the brush, 40 wide, across the motion
  EXPECT_NEAR(q[2].x, px, 1e-2);
  EXPECT_NEAR(q[3].x, px, 1e-2);
  EXPECT_NEAR(std::fabs(q[2].y - q[3].y), 40, 1e-2);
  // previous edge one frame back
  EXPECT_NEAR(q[1].x, px - 20, 1e-2);
  EXPECT_TRUE(untwisted(q));
  for (const ribbon_vertex& v : q) EXPECT_EQ(v.s, 0.5f);
  EXPECT_EQ(q[1].t, 0);
  EXPECT_EQ(q[2].t, 0);
  EXPECT_EQ(q[0].t, 1);
  EXPECT_EQ(q[3].t, 1);
}

TEST_F(footprint, reversing_a_ribbon_swaps_its_ends_instead_of_twisting) {
  ribbon_frame(6, 20, 0);
  for (int i = 0; i < 4; ++i) ribbon_frame(6, 20, 0);
  ASSERT_FALSE(rec.ribbons.empty());
  const float a_side = rec.ribbons.back()[2].y - py;  // which side end A is on
  const bool flip = ribbon.ribbon_flip;
  for (int i = 0; i < 4; ++i) {
    rec.clear();
    ribbon_frame(6, -20, 0);
    ASSERT_EQ(rec.ribbons.size(), 4u) << i;
    const ribbon_quad& q = rec.ribbons[0];
    EXPECT_TRUE(untwisted(q)) << i;
    EXPECT_GT((q[2].y - py) * a_side, 0) << "end A changed sides on frame " << i;
  }
  EXPECT_NE(ribbon.ribbon_flip, flip);

  // the flip carries into the next stroke, whose first segment must not twist
  end_stroke_ribbon(ribbon);
  end_stroke_orientation(brush);
  for (int i = 0; i < 5; ++i) {
    rec.clear();
    ribbon_frame(6, 0, 20);
    for (const ribbon_quad& q : rec.ribbons) EXPECT_TRUE(untwisted(q)) << i;
  }
}

TEST_F(footprint, textured_ribbon_binds_the_noise_and_advances_its_texture) {
  in.opacity_pressure = 0.5f;
  ribbon_frame(7, 20, 0);
  ribbon_frame(7, 20, 0);  // reset frame: the edge does not move yet
  rec.clear();
  ribbon.ribbon_s_a = ribbon.ribbon_s_b = 0;
  ribbon_frame(7, 20, 0);
  ASSERT_EQ(rec.ribbons.size(), 4u);
  EXPECT_EQ(rec.noise_binds, 1);
  const float brisize = 0.8f + 0.25f * 0.5f;
  EXPECT_FLOAT_EQ(rec.noise[0], 4);
  EXPECT_FLOAT_EQ(rec.noise[1], 81);
  EXPECT_FLOAT_EQ(rec.noise[2], brisize);
  EXPECT_FLOAT_EQ(rec.noise[3], 3 / brisize);
  // both ends moved 20 pixels forward: s grows by (20 / W * 200 / size) / (0.5 + |m|)
  const float ds = (20.0f / 1280 * 200 / 40) / (0.5f + 20.0f / 1280);
  EXPECT_NEAR(ribbon.ribbon_s_a, ds, 1e-5);
  EXPECT_NEAR(ribbon.ribbon_s_b, ds, 1e-5);
  const ribbon_quad& q = rec.ribbons[0];
  EXPECT_EQ(q[1].s, 0.0f);  // previous ends
  EXPECT_EQ(q[0].s, 0.0f);
  EXPECT_NEAR(q[2].s, ds, 1e-5);
  EXPECT_NEAR(q[3].s, ds, 1e-5);

  // a stroke end hands end B's s to end A
  ribbon.ribbon_s_b = 0.7f;
  end_stroke_ribbon(ribbon);
  EXPECT_EQ(ribbon.ribbon_s_a, 0.7f);
  for (float e : ribbon.ribbon_edges) EXPECT_EQ(e, 0);
}

TEST(footprint_colors, each_pass_takes_its_far_and_near_colours) {
  footprint_input in;
  for (int i = 0; i < 12; ++i) in.stroke_prev[size_t(i)] = 0.05f * float(i + 1);
  in.paint_color = {0.9f, 0.8f, 0.7f, 0.6f};
  in.pickup_color = {0.3f, 0.2f, 0.1f, 0.4f};
  in.opacity_pressure = 0.5f;
  in.build_up_factor = 0.75f;
  const auto& sp = in.stroke_prev;
  using c4 = std::array<float, 4>;
  struct row {
    const char* pass;
    float mat, pick;
    c4 far_col, near_col;
  };
  const row rows[] = {
      {"colour", 0, 0, {sp[0], sp[1], sp[2], sp[3]}, {0.9f, 0.8f, 0.7f, 0.09f}},
      {"thickness", 1, 0, {1, 0, 0, sp[4]}, {1, 0, 0, 0.3f}},
      {"thickness, erasing", 2, 0, {2, 0, 0, sp[4]}, {2, 0, 0, 0.06f}},
      {"thickness, build-up", -1, 0, {-1, 0, 0, sp[4] * sp[5]}, {-1, 0, 0, 0.3f * 0.75f}},
      {"thickness pick-up", 0, 0.35f, {sp[10], 0, 0, sp[9]}, {0.35f, 0, 0, 0.4f}},
      {"colour pick-up", 0, -1, {sp[6], sp[7], sp[8], sp[9]}, {0.3f, 0.2f, 0.1f, 0.4f}},
  };
  for (const row& r : rows) {
    pass_colors c = ribbon_colors(in, r.mat, r.pick);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(c.far_col[i], r.far_col[i]) << r.pass << " far " << i;
      EXPECT_FLOAT_EQ(c.near_col[i], r.near_col[i]) << r.pass << " near " << i;
    }
  }
}

TEST_F(footprint, ribbon_previous_edge_takes_the_far_colour_and_current_the_near) {
  in.stroke_prev[0] = 0.1f, in.stroke_prev[3] = 0.2f;
  in.paint_color = {0.9f, 0.8f, 0.7f, 1};
  ribbon_frame(6, 20, 0);
  rec.clear();
  ribbon_frame(6, 20, 0);
  ASSERT_EQ(rec.ribbons.size(), 4u);
  const ribbon_quad& q = rec.ribbons[0];
  EXPECT_EQ(q[0].rgba, (std::array<float, 4>{0.1f, 0, 0, 0.2f}));
  EXPECT_EQ(q[1].rgba, q[0].rgba);
  EXPECT_EQ(q[2].rgba, (std::array<float, 4>{0.9f, 0.8f, 0.7f, 1}));
  EXPECT_EQ(q[3].rgba, q[2].rgba);
}

TEST_F(footprint, bristle_lines_take_the_pass_colours_and_step_once_a_frame) {
  init_brush(brush);
  in.paint_color = {0.9f, 0.8f, 0.7f, 1};
  call c;
  c.style = 8, c.size = 30, c.mat = 1;
  brush.stroke_size = 30;
  draw(c);
  ASSERT_EQ(rec.line_calls, 1);
  EXPECT_FALSE(rec.line_velocity);
  EXPECT_EQ(rec.line_col, (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_FLOAT_EQ(rec.line_radius_now, 15);
  EXPECT_TRUE(dir_updated);

  // a second pass of the same frame does not move the radii on
  brush.stroke_size = 50;
  c.mat = 0;
  draw(c);
  EXPECT_FLOAT_EQ(rec.line_radius_now, 15);
  EXPECT_EQ(rec.line_col, (std::array<float, 4>{0.9f, 0.8f, 0.7f, 1}));

  // the velocity pass draws motion lines and lets the next call step again
  c.vel = 2;
  draw(c);
  EXPECT_TRUE(rec.line_velocity);
  EXPECT_FALSE(dir_updated);
  c.vel = 0;
  draw(c);
  EXPECT_FLOAT_EQ(rec.line_radius_prev, 15);
  EXPECT_FLOAT_EQ(rec.line_radius_now, 25);
  EXPECT_TRUE(rec.quads.empty());
}

TEST_F(footprint, unknown_styles_draw_nothing) {
  for (int style : {-1, 9, 200}) {
    call c;
    c.style = style;
    draw(c);
  }
  EXPECT_TRUE(rec.quads.empty());
  EXPECT_TRUE(rec.ribbons.empty());
  EXPECT_EQ(rec.line_calls, 0);
}
