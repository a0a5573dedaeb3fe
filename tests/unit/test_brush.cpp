#include <gtest/gtest.h>

#include <cmath>

#include "base/frame_state.h"
#include "paint/brush.h"
#include "paint/random.h"

namespace {

// The round pattern worked by hand: a from the index and seed, r the root of its
// fraction, the angle turned by r.
vec2d hand_pattern(double a, double r) {
  a += r;
  return vec2d::Create(float(r * std::sin(a * M_PI / 180)), float(r * std::cos(a * M_PI / 180)));
}

}  // namespace

TEST(bristle_pattern, matches_the_formula_worked_by_hand) {
  pattern_point centre = bristle_pattern(0, 0);
  EXPECT_TRUE(centre.drawn);
  EXPECT_EQ(centre.offset.x, 0.0f);
  EXPECT_EQ(centre.offset.y, 0.0f);

  // i = 1, seed 0: 1433.9133 + 3.3 = 1437.2133 -> 357.2133 (mod 360)
  vec2d want = hand_pattern(357.2133, std::sqrt(0.2133));
  pattern_point p = bristle_pattern(1, 0);
  EXPECT_NEAR(p.offset.x, want.x, 1e-4);
  EXPECT_NEAR(p.offset.y, want.y, 1e-4);
  // i = 1, seed 100.5: 1537.7133 -> 97.7133
  want = hand_pattern(97.7133, std::sqrt(0.7133));
  p = bristle_pattern(1, 100.5f);
  EXPECT_NEAR(p.offset.x, want.x, 1e-4);
  EXPECT_NEAR(p.offset.y, want.y, 1e-4);
}

TEST(bristle_pattern, fills_the_unit_disc_evenly) {
  // with a negative seed every index past 0 still has a positive angle (77, 154
  // and 231 are the ones that come close)
  for (float seed : {0.0f, 417.25f, -999.0f}) {
    int inner = 0;  // inside radius 0.5, a quarter of the disc's area
    for (int i = 1; i < bristle_count; ++i) {
      pattern_point p = bristle_pattern(i, seed);
      ASSERT_TRUE(p.drawn) << i;
      float r = p.offset.length();
      ASSERT_LE(r, 1.0f) << i;
      if (r < 0.5f) ++inner;
    }
    EXPECT_GT(inner, 60) << seed;
    EXPECT_LT(inner, 140) << seed;
  }
}

TEST(bristle_pattern, only_bristle_zero_with_a_negative_seed_is_skipped) {
  EXPECT_FALSE(bristle_pattern(0, -0.5f).drawn);
  EXPECT_FALSE(bristle_pattern(0, -999.5f).drawn);
  // a whole negative seed leaves a fraction of -0, which is the centre
  EXPECT_TRUE(bristle_pattern(0, -1000).drawn);
  EXPECT_EQ(bristle_pattern(0, -1000).offset.length(), 0.0f);
  EXPECT_TRUE(bristle_pattern(0, 0.5f).drawn);
  EXPECT_TRUE(bristle_pattern(1, -1000).drawn);
  EXPECT_TRUE(std::isfinite(bristle_pattern(0, -0.5f).offset.x));
}

TEST(flat_bristle_pattern, remainders_keep_the_sign_of_the_dividend) {
  struct row {
    int i;
    float seed;
    double a, q;
    bool drawn;
  } rows[] = {
      {0, 0.25f, 0.25, 0.25, true},
      {0, -0.25f, -0.25, -0.25, false},
      // -361 wraps at 360.7 to -0.3, not to 360.4
      {0, -361.0f, -0.3, 0.0, false},
      {0, 361.0f, 0.3, 0.0, true},
      // 1433.9133 + 3.3 - 1000 = 437.2133 -> 76.5133; q from 1433.9133 + 13.3 - 1000
      {1, -1000.0f, 76.5133, 0.2133, true},
  };
  for (const row& r : rows) {
    flat_pattern_point p = flat_bristle_pattern(r.i, r.seed);
    EXPECT_NEAR(p.a, r.a, 1e-4) << r.i << " " << r.seed;
    EXPECT_NEAR(p.q, r.q, 1e-4) << r.i << " " << r.seed;
    EXPECT_EQ(p.drawn, r.drawn) << r.i << " " << r.seed;
    if (!r.drawn) continue;
    double rad = std::sqrt(r.a - std::trunc(r.a));
    EXPECT_NEAR(p.r, rad, 1e-4);
    // no turn by the radius in the flat variant
    EXPECT_NEAR(p.offset.x, rad * std::sin(r.a * M_PI / 180), 1e-4);
    EXPECT_NEAR(p.offset.y, rad * std::cos(r.a * M_PI / 180), 1e-4);
  }
}

TEST(bias, offset_and_cut) {
  EXPECT_FLOAT_EQ(bias_offset_for(0), -2);
  EXPECT_FLOAT_EQ(bias_offset_for(1), 0);
  EXPECT_FLOAT_EQ(bias_offset_for(-1), 0);
  EXPECT_FLOAT_EQ(bias_offset_for(0.5f), -1);
  EXPECT_FLOAT_EQ(bias_offset_for(-0.5f), 1);

  int kept0 = 0, kept1 = 0, kept_neg1 = 0;
  for (int i = 0; i < bristle_count; ++i) {
    vec2d o = bristle_pattern(i, 0).offset;
    kept0 += passes_bias(o, bias_offset_for(0));
    kept1 += passes_bias(o, bias_offset_for(1));
    kept_neg1 += passes_bias(o, bias_offset_for(-1));
    if (passes_bias(o, bias_offset_for(1))) {
      EXPECT_GT(o.length(), 0.99f);
    }
  }
  EXPECT_EQ(kept0, bristle_count);
  EXPECT_LT(kept1, 20);  // about the 2% of the disc's area beyond radius 0.99
  EXPECT_EQ(kept1, kept_neg1);

  // positive and negative bias cut opposite sides
  vec2d up = vec2d::Create(0, 0.9f), down = vec2d::Create(0, -0.9f);
  EXPECT_FALSE(passes_bias(up, bias_offset_for(0.5f)));
  EXPECT_TRUE(passes_bias(down, bias_offset_for(0.5f)));
  EXPECT_TRUE(passes_bias(up, bias_offset_for(-0.5f)));
  EXPECT_FALSE(passes_bias(down, bias_offset_for(-0.5f)));
}

TEST(brush_settings, bias_wraps_into_minus_one_to_one) {
  struct row {
    float in, out;
  } rows[] = {{1.3f, -0.7f}, {-1.3f, 0.7f}, {2.25f, -0.75f}, {-2.25f, 0.75f},
              {1.0f, 1.0f},  {-1.0f, -1.0f}, {0.4f, 0.4f},   {0.0f, 0.0f}};
  for (const row& r : rows) EXPECT_NEAR(wrap_bias(r.in), r.out, 1e-6) << r.in;

  // dragging BIAS to 1.3 stores -0.7 in the selected style
  settings s;
  brush_presets presets;
  brush_state brush;
  select_preset(s, presets, 4);
  s.brush_bias = 1.3f;
  brush_upkeep(s, presets, brush);
  EXPECT_NEAR(s.brush_bias, -0.7f, 1e-6);
  EXPECT_NEAR(presets.preset_bias[4], -0.7f, 1e-6);
}

TEST(brush_settings, each_style_remembers_its_bristle_settings) {
  settings s;
  brush_presets presets;
  brush_state brush;
  select_preset(s, presets, 3);
  EXPECT_EQ(s.brush_preset, 3);
  EXPECT_FLOAT_EQ(s.brush_bri_size, 0.5f);
  s.brush_bristles = 0.4f;
  s.brush_bri_size = 0.2f;
  s.brush_bias = -0.3f;
  brush_upkeep(s, presets, brush);
  EXPECT_FLOAT_EQ(brush.bristle_density, 0.4f * 0.4f);
  EXPECT_FLOAT_EQ(brush.bristle_scale, 0.2f * 0.2f);

  select_preset(s, presets, 6);
  brush_upkeep(s, presets, brush);
  EXPECT_FLOAT_EQ(s.brush_bristles, 0);
  EXPECT_FLOAT_EQ(s.brush_bri_size, 0);
  EXPECT_FLOAT_EQ(s.brush_bias, 0.75f);
  EXPECT_FLOAT_EQ(brush.bristle_density, 0);

  select_preset(s, presets, 3);
  EXPECT_FLOAT_EQ(s.brush_bristles, 0.4f);
  EXPECT_FLOAT_EQ(s.brush_bri_size, 0.2f);
  EXPECT_FLOAT_EQ(s.brush_bias, -0.3f);
  EXPECT_FLOAT_EQ(presets.preset_bias[6], 0.75f);  // the other style is untouched
  EXPECT_FLOAT_EQ(presets.preset_bristles[4], 1);

  // an index no key makes changes nothing, and upkeep keeps the index in range
  select_preset(s, presets, 9);
  select_preset(s, presets, -1);
  EXPECT_EQ(s.brush_preset, 3);
  s.brush_preset = 200;
  brush_upkeep(s, presets, brush);
  EXPECT_EQ(s.brush_preset, preset_count - 1);
}

TEST(brush_settings, upkeep_raises_the_sizes_to_their_floors) {
  settings s;
  brush_presets presets;
  brush_state brush;
  s.brush_size = 0.2f;
  s.brush_min_size = 0;
  brush.stroke_size = 0.5f;
  brush_upkeep(s, presets, brush);
  EXPECT_FLOAT_EQ(s.brush_size, 1);
  EXPECT_FLOAT_EQ(brush.stroke_size, 1);
  EXPECT_FLOAT_EQ(s.brush_min_size, 0.001f);
}

TEST(brush_diameter, pen_size_pressure_and_minimum) {
  struct row {
    bool pen_size;
    float min_size, pressure;
    bool size_drag;
    float stroke, stroke_min;
  } rows[] = {
      {false, 0.001f, 0.3f, false, 50, 1},
      {false, 0.001f, 0.0f, false, 50, 1},
      {true, 0.001f, 1.0f, false, 50, 1},
      {true, 0.001f, 0.5f, false, 1 + 0.125f * 49, 1},
      {true, 0.001f, 0.0f, false, 1, 1},
      {true, 0.2f, 0.5f, false, 10 + 0.125f * 40, 10},
      {true, 0.2f, 0.5f, true, 50, 10},  // the size drag shows the full size
  };
  for (const row& r : rows) {
    settings s;
    brush_state brush;
    s.brush_size = 50;
    s.pen_size = r.pen_size;
    s.brush_min_size = r.min_size;
    brush.size_drag = r.size_drag;
    update_diameter(brush, s, r.pressure);
    EXPECT_FLOAT_EQ(brush.stroke_size, r.stroke) << r.pen_size << " " << r.pressure;
    EXPECT_FLOAT_EQ(brush.stroke_min_size, r.stroke_min) << r.pen_size << " " << r.pressure;
  }
}

TEST(brush_size_drag, chord) {
  using namespace modifier;
  struct row {
    bool space, right;
    uint8_t mods;
    bool chord;
  } rows[] = {
      {true, false, 0, true},       {false, true, ctrl, true},
      {false, true, uint8_t(ctrl | shift), true}, {false, true, 0, false},
      {false, false, ctrl, false},  {false, false, 0, false},
  };
  for (const row& r : rows)
    EXPECT_EQ(size_drag_chord(r.space, r.right, r.mods), r.chord) << r.space << r.right << +r.mods;
}

TEST(brush_size_drag, horizontal_motion_changes_the_size_or_the_minimum) {
  settings s;
  brush_state brush;
  update_diameter(brush, s, 1);

  // no chord, or the chord without a button: nothing changes and painting goes on
  EXPECT_FALSE(apply_size_drag(s, brush, true, false, 0, 10));
  brush.size_drag = true;
  EXPECT_FALSE(apply_size_drag(s, brush, false, false, 0, 10));
  EXPECT_FLOAT_EQ(s.brush_size, 50);

  EXPECT_TRUE(apply_size_drag(s, brush, true, false, 0, 10));
  EXPECT_FLOAT_EQ(s.brush_size, 60);
  EXPECT_FLOAT_EQ(brush.stroke_size, 60);
  EXPECT_TRUE(apply_size_drag(s, brush, false, true, modifier::ctrl, -15));
  EXPECT_FLOAT_EQ(s.brush_size, 45);

  // with Shift the motion is divided by the size and moves the minimum
  EXPECT_TRUE(apply_size_drag(s, brush, true, false, modifier::shift, 9));
  EXPECT_FLOAT_EQ(s.brush_size, 45);
  EXPECT_FLOAT_EQ(s.brush_min_size, 0.201f);
  EXPECT_FLOAT_EQ(brush.stroke_min_size, 0.201f * 45);

  // the drag cannot push the size below 1 nor the minimum outside (0.001, 1)
  apply_size_drag(s, brush, true, false, 0, -500);
  EXPECT_FLOAT_EQ(s.brush_size, 1);
  apply_size_drag(s, brush, true, false, modifier::shift, 5);
  EXPECT_FLOAT_EQ(s.brush_min_size, 1);
  apply_size_drag(s, brush, true, false, modifier::shift, -5);
  EXPECT_FLOAT_EQ(s.brush_min_size, 0.001f);
}

TEST(brush_seed, redrawn_between_strokes_and_every_frame_for_the_scattered_cloud) {
  seed_random(7);
  brush_state brush;
  brush.motion_acc = vec2d::Create(0.1f, 0.1f);
  update_seed(brush, false, 1);
  float first = brush.stroke_seed;
  EXPECT_EQ(brush.motion_acc.length(), 0.0f);
  update_seed(brush, false, 1);
  EXPECT_NE(brush.stroke_seed, first);

  // held for the whole stroke
  float held = brush.stroke_seed;
  brush.motion_acc = vec2d::Create(0.1f, 0);
  for (int i = 0; i < 3; ++i) update_seed(brush, true, 1);
  EXPECT_EQ(brush.stroke_seed, held);
  EXPECT_FLOAT_EQ(brush.motion_acc.x, 0.1f);

  // style 2 draws anew on every painting frame
  update_seed(brush, true, 2);
  EXPECT_NE(brush.stroke_seed, held);

  for (int i = 0; i < 1000; ++i) {
    update_seed(brush, false, 0);
    ASSERT_GE(brush.stroke_seed, -1000.0f);
    ASSERT_LE(brush.stroke_seed, 1000.0f);
  }
}

TEST(brush_pressure, terms_of_a_painting_frame) {
  brush_state brush;
  float opacity = 0.5f;
  apply_pressure_terms(brush, opacity, 0.7f);
  EXPECT_FLOAT_EQ(opacity, 0.25f);
  EXPECT_FLOAT_EQ(brush.build_up_factor, 0.91f);
}

TEST(brush_orientation, turns_only_past_five_pixels_of_motion) {
  brush_state brush;
  const int width = 1000;  // threshold 0.005 canvas widths
  bool dir_updated = false;

  // first stroke frame, hardly any motion: no direction yet gives (1, 0)
  update_orientation(brush, dir_updated, 1, 0, 0, 0, 0.001f, 0, width);
  EXPECT_TRUE(dir_updated);
  EXPECT_FLOAT_EQ(brush.stroke_dir.x, 1);
  EXPECT_FLOAT_EQ(brush.stroke_dir.y, 0);
  // later calls in the same frame add nothing
  update_orientation(brush, dir_updated, 1, 0, 0, 0, 0.01f, 0, width);
  EXPECT_FLOAT_EQ(brush.motion_acc.x, 0.001f);

  dir_updated = false;
  update_orientation(brush, dir_updated, 1, 0, 0, 0, 0.002f, 0, width);
  EXPECT_FLOAT_EQ(brush.motion_acc.x, 0.003f);
  EXPECT_FLOAT_EQ(brush.stroke_dir.x, 1);

  // past the threshold: the motion turned by 90 degrees, the accumulator decays
  dir_updated = false;
  update_orientation(brush, dir_updated, 1, 0, 0, 0, 0.003f, 0, width);
  EXPECT_NEAR(brush.stroke_dir.x, 0, 1e-6);
  EXPECT_FLOAT_EQ(brush.stroke_dir.y, 1);
  EXPECT_FLOAT_EQ(brush.motion_acc.x, 0.006f * 0.65f);

  // small motion afterwards keeps the direction
  dir_updated = false;
  update_orientation(brush, dir_updated, 1, 0, 0, 0, 0, -0.001f, width);
  EXPECT_FLOAT_EQ(brush.stroke_dir.y, 1);

  // ribbons and bristle lines leave it to their own rule
  dir_updated = false;
  update_orientation(brush, dir_updated, 6, 0, 0, 0, 0, -0.1f, width);
  EXPECT_FALSE(dir_updated);
  EXPECT_FLOAT_EQ(brush.stroke_dir.y, 1);

  // a tilted pen steers styles 0 to 3 on every call
  update_orientation(brush, dir_updated, 3, 90, 45, 1, 0, 0, width);
  EXPECT_NEAR(brush.stroke_dir.x, 0, 1e-6);
  EXPECT_FLOAT_EQ(brush.stroke_dir.y, -1);
  EXPECT_FALSE(dir_updated);
  update_orientation(brush, dir_updated, 3, 90, 45, 0, 0, 0, width);  // not without a pen cursor
  EXPECT_TRUE(dir_updated);
  dir_updated = false;
  update_orientation(brush, dir_updated, 4, 90, 45, 1, 0, 0, width);  // style 4 follows the motion
  EXPECT_TRUE(dir_updated);
  EXPECT_NEAR(brush.stroke_dir.length(), 1, 1e-6);

  end_stroke_orientation(brush);
  EXPECT_EQ(brush.stroke_dir.length(), 0.0f);
  EXPECT_EQ(brush.motion_acc.length(), 0.0f);
}

TEST(bristles, start_up_list) {
  brush_state brush;
  init_brush(brush);
  ASSERT_EQ(int(brush.bristle_list.size()), bristle_count);
  const bristle& first = brush.bristle_list[0];
  EXPECT_EQ(first.offset.length(), 0.0f);
  const bristle& b = brush.bristle_list[17];
  vec2d o = bristle_pattern(17, 0).offset;
  EXPECT_EQ(b.offset.x, o.x);
  EXPECT_EQ(b.pos.y, o.y);
  EXPECT_EQ(b.opos.x, o.x);
  EXPECT_FLOAT_EQ(b.length, 1);
  EXPECT_FLOAT_EQ(b.size, 1);
  EXPECT_FLOAT_EQ(b.press, 0);
  EXPECT_FLOAT_EQ(b.elastic, 0.25f);
  EXPECT_EQ(b.col[3], 0.0f);
}

TEST(bristles, lines_span_the_frame_motion_with_the_radius_of_each_end) {
  brush_state brush;
  init_brush(brush);
  canvas_size canvas;
  canvas.set(800, 400);
  bool dir_updated = false;
  brush.stroke_size = 40;
  const std::array<float, 4> start{0.1f, 0.2f, 0.3f, 0.4f}, end{1, 0.9f, 0.8f, 0.7f};

  prepare_bristle_lines(brush, dir_updated, 100, 50, 0.01f, 0.02f, canvas, start, end);
  EXPECT_TRUE(dir_updated);
  EXPECT_FLOAT_EQ(brush.radius_prev, 1);
  EXPECT_FLOAT_EQ(brush.radius_now, 20);
  // a second pass of the same frame keeps the radii
  brush.stroke_size = 10;
  prepare_bristle_lines(brush, dir_updated, 100, 50, 0.01f, 0.02f, canvas, start, end);
  EXPECT_FLOAT_EQ(brush.radius_now, 20);

  const bristle& b = brush.bristle_list[5];
  line_ends e = bristle_line(b, brush.radius_prev, brush.radius_now);
  EXPECT_FLOAT_EQ(e.from.x, 100 - 8 + b.offset.x * 1);
  EXPECT_FLOAT_EQ(e.from.y, 50 - 8 + b.offset.y * 1);
  EXPECT_FLOAT_EQ(e.to.x, 100 + b.offset.x * 20);
  EXPECT_FLOAT_EQ(e.to.y, 50 + b.offset.y * 20);
  EXPECT_EQ(b.ocol, start);
  EXPECT_EQ(b.col, end);
  EXPECT_FLOAT_EQ(b.vel.x, 0.01f);
  EXPECT_FLOAT_EQ(b.vel.y, -0.01f);  // canvas widths, y up
  EXPECT_FLOAT_EQ(b.ovel.y, -0.01f);

  std::array<float, 4> motion = bristle_motion_color(b, 800);
  EXPECT_FLOAT_EQ(motion[0], 0.01f);
  EXPECT_FLOAT_EQ(motion[1], -0.01f);
  EXPECT_FLOAT_EQ(motion[3], 1);

  // next frame: the radius moves on
  dir_updated = false;
  prepare_bristle_lines(brush, dir_updated, 100, 50, 0, 0, canvas, start, end);
  EXPECT_FLOAT_EQ(brush.radius_prev, 20);
  EXPECT_FLOAT_EQ(brush.radius_now, 5);
}
