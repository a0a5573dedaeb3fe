#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "canvas/layer.h"
#include "canvas/layer_stack.h"
#include "gl_test.h"
#include "gpu/catalogue.h"
#include "gpu/gl_state.h"
#include "paint/composite.h"
#include "paint/stroke.h"

using namespace gpu_test;

namespace {

constexpr int W = 32, H = 32;

bool same(const rgba& a, const rgba& b, float tol = 2e-3f) {
  for (int i = 0; i < 4; ++i)
    if (std::fabs(a[i] - b[i]) > tol) return false;
  return true;
}

// Counts texels where two images differ; `where` tells whether a texel may differ.
struct diff_count {
  int inside = 0, outside = 0;
};
diff_count compare(const image& a, const image& b, const std::function<bool(int, int)>& may_differ,
                   float tol = 2e-3f) {
  diff_count d;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
      if (!same(a.at(x, y), b.at(x, y), tol)) (may_differ(x, y) ? d.inside : d.outside)++;
  return d;
}

// Distance from (x, y) (texel centre) to the segment (ax, ay)-(bx, by).
float segment_distance(int x, int y, float ax, float ay, float bx, float by) {
  float px = x + 0.5f - ax, py = y + 0.5f - ay, dx = bx - ax, dy = by - ay;
  float len2 = dx * dx + dy * dy;
  float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0;
  return std::hypot(px - t * dx, py - t * dy);
}

// Everything a frame of painting needs, on a small canvas with the view showing
// the canvas 1:1 at the window's origin, so the pointer is the canvas pixel.
class stroke_test : public gl_test {
 protected:
  void SetUp() override {
    gl_test::SetUp();
    canvas.set(W, H);
    layers.active_layer = create_layer(layers, nullptr, canvas, 0, 0, W, H, 0);
    create_sim_buffers(buffers, canvas);
    set_ortho_target(W, H);
    init_brush(brush);
    view.view_tl = vec2d::Create(0, 0);
    view.view_br = vec2d::Create(W, H);
    set.brush_size = 8;
    set.brush_preset = 0;  // round streak: one soft streak per pass
    set.brush_bias = 0;
    set.pen_opacity = 0;
    retint.retint_pending = false;
    fill(active().fbo_col, {0, 0, 0, 1});
    stroke.paint_color = {1, 1, 1, 1};
  }

  layer& active() { return *layers.active_layer; }

  // The layers' colour as the picture shows it: drawn as the composite draws
  // them, from whichever images each layer's undo state selects.
  image shown() {
    set_ortho_target(W, H);
    draw_flat_colors(buffers, layers, canvas, shaders(), 0);
    return read_target(buffers.display_buffer());
  }

  // One frame with the pointer at (x, y).
  void frame(float x, float y, bool button, uint8_t mods = 0) {
    f.pointer_x = x;
    f.pointer_y = y;
    f.paint_button = button;
    f.modifier_keys = mods;
    f.pen_pressure_prev = f.pen_pressure = 1;
    f.opacity_pressure = 1;
    f.dir_updated = false;
    update_diameter(brush, set, f.pen_pressure);
    update_seed(brush, button, set.brush_preset);
    paint_context ctx = context();
    paint_frame(ctx);
  }

  // Hover at the start, then drag to the end with the button down.
  void drag(float x0, float y0, float x1, float y1, uint8_t mods = 0) {
    frame(x0, y0, false, mods);
    frame(x0, y0, false, mods);
    frame(x1, y1, true, mods);
  }

  paint_context context() {
    return paint_context{stroke, brush,  ribbon, set,    f,      pen,    0,
                         view,   canvas, layers, retint, buffers, shaders(), false,
                         warp_mode, background};
  }

  canvas_size canvas;
  layer_stack layers;
  sim_buffers buffers;
  settings set;
  brush_state brush;
  ribbon_state ribbon;
  stroke_state stroke;
  frame_state f;
  pen_state pen;
  view_state view;
  retint_state retint;
  bool warp_mode = false;
  std::array<float, 4> background{0.7f, 0.68f, 0.65f, 0.4f};
};

// A stroke from (10, 16) to (14, 16) with an 8-pixel brush reaches at most 4
// pixels (plus a texel of filtering) from its path.
constexpr float ax = 10, ay = 16, bx = 14, by = 16;
bool near_path(int x, int y) { return segment_distance(x, y, ax, ay, bx, by) <= 5.0f; }

}  // namespace

TEST_F(stroke_test, stroke_paints_colour_thickness_and_wetness_along_its_path_only) {
  set.fluidity = 0.5f;
  const image col0 = read_target(active().fbo_col), mat0 = read_target(active().fbo_mat);
  const image wet0 = read_target(buffers.wet_buffer);
  drag(ax, ay, bx, by);
  ASSERT_TRUE(stroke.painting);
  EXPECT_TRUE(stroke.moving);
  EXPECT_EQ(f.pointer_state, 1);
  const image col = read_target(active().fbo_col), mat = read_target(active().fbo_mat);
  const image wet = read_target(buffers.wet_buffer);

  EXPECT_EQ(compare(col, col0, near_path).outside, 0);
  EXPECT_EQ(compare(mat, mat0, near_path).outside, 0);
  EXPECT_EQ(compare(wet, wet0, near_path).outside, 0);
  EXPECT_GT(compare(col, col0, near_path).inside, 20);

  // Per texel the three passes share the dab's coverage k: white over black
  // gives colour k, the thickness gains k (1 - build_up_factor) = 0.09 k, the
  // wetness (starting at 0 in RGB) becomes k.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      float k = col.at(x, y)[0];
      EXPECT_NEAR(mat.at(x, y)[0], 0.09f * k, 2e-3f) << x << "," << y;
      EXPECT_NEAR(wet.at(x, y)[0], k, 3e-3f) << x << "," << y;
      EXPECT_NEAR(col.at(x, y)[3], 1.0f, 2e-3f);
    }
  EXPECT_GT(col.at(12, 16)[0], 0.95f);  // the middle of the path is fully covered

  // The motion: (4 / 32) canvas widths to the right, at k = 1 - fluidity.
  const image vel = read_target(buffers.velocity[0]);
  const float move = 4.0f / W;
  EXPECT_NEAR(vel.at(12, 16)[0], 0.5f * move, 0.1f * 0.5f * move);
  EXPECT_NEAR(vel.at(12, 16)[1], 0.0f, 1e-6f);
  EXPECT_EQ(vel.at(12, 2)[0], 0.0f);
  EXPECT_EQ(vel.at(30, 16)[0], 0.0f);
}

TEST_F(stroke_test, velocity_is_cancelled_under_the_mask) {
  set.fluidity = 0;
  fill(buffers.mask_buffer(), {0, 0, 0, 1});
  buffers.mask_buffer().touch();  // as drawing into it does
  EXPECT_FALSE(buffers.mask_blank());
  drag(ax, ay, bx, by);
  const image vel = read_target(buffers.velocity[0]);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(vel.at(x, y)[0], 0.0f) << x << "," << y;
}

// A blank mask is not applied, which gives the very field applying it gives.
TEST_F(stroke_test, a_blank_mask_is_skipped_with_the_same_field) {
  set.fluidity = 0.5f;
  ASSERT_TRUE(buffers.mask_blank());
  drag(ax, ay, bx, by);
  const image skipped = read_target(buffers.velocity[0]);
  fill(buffers.velocity[0], {0, 0, 0, 1});
  buffers.mask_buffer().touch();  // still all zero, but no longer known to be
  ASSERT_FALSE(buffers.mask_blank());
  drag(ax, ay, bx, by);
  const image applied = read_target(buffers.velocity[0]);
  int moving = 0, differ = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int k = 0; k < 4; ++k) {
        differ += skipped.at(x, y)[k] != applied.at(x, y)[k];
        moving += k == 0 && skipped.at(x, y)[k] != 0;
      }
  EXPECT_GT(moving, 0);
  EXPECT_EQ(differ, 0);
}

TEST_F(stroke_test, ctrl_erases_thickness_only) {
  fill(active().fbo_col, {0, 0, 1, 1});
  fill(active().fbo_mat, {1, 0, 0, 1});
  const image col0 = read_target(active().fbo_col);
  drag(ax, ay, bx, by, modifier::ctrl);
  ASSERT_TRUE(stroke.painting);
  EXPECT_EQ(compare(read_target(active().fbo_col), col0, [](int, int) { return false; }).outside, 0);
  const image mat = read_target(active().fbo_mat);
  // Scaled by (1 - 0.2 k): 0.8 where the dab is full, untouched off the path.
  EXPECT_NEAR(mat.at(12, 16)[0], 0.8f, 0.01f);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      float m = mat.at(x, y)[0];
      EXPECT_GE(m, 0.8f - 1e-4f);
      EXPECT_LE(m, 1.0f + 1e-6f);
      if (!near_path(x, y)) {
        EXPECT_EQ(m, 1.0f);
      }
    }
  const image wet = read_target(buffers.wet_buffer);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(wet.at(x, y)[0], 0.0f) << "no wetness added";
  EXPECT_FLOAT_EQ(stroke.stroke_prev[4], 0.2f);  // the reduced alpha
}

TEST_F(stroke_test, shift_smears_without_paint_at_full_strength_even_at_fluidity_one) {
  set.fluidity = 1;
  const image col0 = read_target(active().fbo_col), mat0 = read_target(active().fbo_mat);
  const image wet0 = read_target(buffers.wet_buffer);
  drag(ax, ay, bx, by, modifier::shift);
  ASSERT_TRUE(stroke.painting);
  auto none = [](int, int) { return false; };
  EXPECT_EQ(compare(read_target(active().fbo_col), col0, none).outside, 0);
  EXPECT_EQ(compare(read_target(active().fbo_mat), mat0, none).outside, 0);
  EXPECT_EQ(compare(read_target(buffers.wet_buffer), wet0, none).outside, 0);
  const image vel = read_target(buffers.velocity[0]);
  const float move = 4.0f / W;
  EXPECT_NEAR(vel.at(12, 16)[0], move, 0.1f * move);
}

TEST_F(stroke_test, no_motion_without_shift_at_fluidity_one) {
  set.fluidity = 1;
  drag(ax, ay, bx, by);
  const image vel = read_target(buffers.velocity[0]);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(vel.at(x, y)[0], 0.0f);
}

TEST_F(stroke_test, build_up_sets_the_thickness_a_pass_adds) {
  struct row {
    float build_up, share;  // share of the dab's alpha that becomes thickness
  };
  for (row r : {row{0.7f, 0.09f}, row{1.0f, 0.0f}, row{0.0f, 1.0f}, row{0.5f, 0.25f}}) {
    SCOPED_TRACE(r.build_up);
    fill(active().fbo_col, {0, 0, 0, 1});
    fill(active().fbo_mat, {0, 0, 0, 1});
    set.brush_build_up = r.build_up;
    drag(ax, ay, bx, by);
    frame(bx, by, false);  // ends the stroke
    const image col = read_target(active().fbo_col), mat = read_target(active().fbo_mat);
    EXPECT_GT(col.at(12, 16)[0], 0.95f);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        EXPECT_NEAR(mat.at(x, y)[0], r.share * col.at(x, y)[0], 2e-3f) << x << "," << y;
  }
}

TEST_F(stroke_test, a_frame_without_motion_or_pressure_change_paints_nothing_but_keeps_the_stroke) {
  const image col0 = read_target(active().fbo_col), mat0 = read_target(active().fbo_mat);
  frame(12, 16, false);
  frame(12, 16, true);
  EXPECT_TRUE(stroke.painting);
  EXPECT_FALSE(stroke.moving);
  EXPECT_EQ(f.pointer_state, 1);
  EXPECT_EQ(active().UNDO_GET, undo_bits::snapshot);  // the stroke has begun
  auto none = [](int, int) { return false; };
  EXPECT_EQ(compare(read_target(active().fbo_col), col0, none).outside, 0);
  EXPECT_EQ(compare(read_target(active().fbo_mat), mat0, none).outside, 0);
}

TEST_F(stroke_test, mask_mode_paints_only_the_mask) {
  stroke.mask_mode = true;
  const image col0 = read_target(active().fbo_col), mat0 = read_target(active().fbo_mat);
  const image wet0 = read_target(buffers.wet_buffer);
  drag(ax, ay, bx, by);
  auto none = [](int, int) { return false; };
  EXPECT_EQ(compare(read_target(active().fbo_col), col0, none).outside, 0);
  EXPECT_EQ(compare(read_target(active().fbo_mat), mat0, none).outside, 0);
  EXPECT_EQ(compare(read_target(buffers.wet_buffer), wet0, none).outside, 0);
  const image mask = read_target(buffers.mask_buffer());
  EXPECT_NEAR(mask.at(12, 16)[3], 1.0f, 0.05f);
  EXPECT_NEAR(mask.at(12, 16)[0], 0.5f, 0.03f);
  EXPECT_EQ(mask.at(12, 2)[3], 0.0f);
  // Ctrl erases the mask again.
  drag(ax, ay, bx, by, modifier::ctrl);
  EXPECT_LT(read_target(buffers.mask_buffer()).at(12, 16)[3], 0.05f);
}

TEST_F(stroke_test, a_hidden_layer_never_starts_a_stroke) {
  active().hidden = 1;
  drag(ax, ay, bx, by);
  EXPECT_FALSE(stroke.painting);
  EXPECT_EQ(f.pointer_state, 0);
  EXPECT_EQ(active().UNDO_GET, 0);
}

TEST_F(stroke_test, mirror_mode_one_paints_a_right_half_stroke_onto_the_left_half) {
  stroke.mirror_mode = mirror_bits::left_half;
  const image col0 = read_target(active().fbo_col);
  drag(22, 16, 26, 16);
  EXPECT_EQ(stroke.mirror_side, 1);
  const image col = read_target(active().fbo_col);
  // Painted where the left half mirrors the path: x from 10 to 6.
  auto mirrored_path = [](int x, int y) { return segment_distance(x, y, 10, 16, 6, 16) <= 5; };
  diff_count d = compare(col, col0, mirrored_path);
  EXPECT_EQ(d.outside, 0);
  EXPECT_GT(d.inside, 20);
  EXPECT_GT(col.at(8, 16)[0], 0.95f);
  // The brush is back under the pointer afterwards; the motion stays mirrored.
  EXPECT_FLOAT_EQ(stroke.brush_x, 26);
  EXPECT_FLOAT_EQ(stroke.paint_x, 6);
  EXPECT_LT(stroke.move_x, 0);
}

TEST_F(stroke_test, flips_paint_at_the_flipped_position) {
  stroke.mirror_mode = mirror_bits::flip_x | mirror_bits::flip_y;
  drag(ax, 6, bx, 6);
  const image col = read_target(active().fbo_col);
  EXPECT_GT(col.at(W - 13, H - 7)[0], 0.95f);
  EXPECT_EQ(col.at(12, 6)[0], 0.0f);
}

TEST(mirror_commands, f5_f6_f7_mode_arithmetic) {
  struct row {
    uint8_t from;
    void (*command)(stroke_state&);
    uint8_t to;
  };
  const row rows[] = {
      {0, cycle_mirror_mode, 1},  {1, cycle_mirror_mode, 2},  {2, cycle_mirror_mode, 0},
      {4, cycle_mirror_mode, 0},  {8, cycle_mirror_mode, 0},  {12, cycle_mirror_mode, 0},
      {0, toggle_flip_x, 4},      {4, toggle_flip_x, 0},      {1, toggle_flip_x, 4},
      {2, toggle_flip_x, 4},      {8, toggle_flip_x, 12},     {12, toggle_flip_x, 8},
      {0, toggle_flip_y, 8},      {2, toggle_flip_y, 8},      {4, toggle_flip_y, 12},
      {12, toggle_flip_y, 4},
  };
  for (const row& r : rows) {
    stroke_state st;
    st.mirror_mode = r.from;
    r.command(st);
    EXPECT_EQ(st.mirror_mode, r.to) << "from " << int(r.from);
  }
}

TEST_F(stroke_test, strokes_undo_and_redo_over_several_frames) {
  fill(active().fbo_col, {0.2f, 0.3f, 0.4f, 1});
  const image col0 = read_target(active().fbo_col);
  const image shown0 = shown();
  frame(6, 6, false);
  frame(6, 6, false);
  for (int i = 1; i <= 4; ++i) frame(6 + 4.0f * i, 6 + 3.0f * i, true);
  frame(22, 18, false);  // stroke end
  EXPECT_EQ(f.pointer_state, 0);
  EXPECT_EQ(stroke.stroke_prev, (std::array<float, 12>{}));
  const image painted = read_target(active().fbo_col);
  auto path = [](int x, int y) { return segment_distance(x, y, 6, 6, 22, 18) <= 5; };
  diff_count d = compare(painted, col0, path);
  EXPECT_EQ(d.outside, 0);
  EXPECT_GT(d.inside, 60);

  const image shown_painted = shown();
  EXPECT_GT(compare(shown_painted, shown0, path).inside, 60) << "the stroke shows";

  undo_toggle(active());
  EXPECT_EQ(compare(shown(), shown0, path).inside, 0) << "undo shows before";
  undo_toggle(active());
  EXPECT_EQ(compare(shown(), shown_painted, path).inside, 0) << "redo";
}

TEST_F(stroke_test, retint_gives_unpainted_texels_the_paint_colour) {
  // Left half painted (thickness 1, red), right half bare (thickness 0).
  upload(active().fbo_col, [](int, int) { return rgba{1, 0, 0, 1}; });
  upload(active().fbo_mat, [](int x, int) { return rgba{x < W / 2 ? 1.0f : 0.0f, 0, 0, 1}; });
  retint.retint_pending = true;
  stroke.paint_color = {0, 1, 0, 1};
  frame(2, 2, false);
  frame(2, 2, true);  // no motion: only the stroke-start work
  EXPECT_FALSE(retint.retint_pending);
  const image col = read_target(active().fbo_col);
  EXPECT_TRUE(same(col.at(4, 10), {1, 0, 0, 1})) << col.at(4, 10)[1];
  EXPECT_TRUE(same(col.at(28, 10), {0, 1, 0, 1})) << col.at(28, 10)[0];
}

TEST_F(stroke_test, pick_up_averages_the_brush_disc) {
  // Red left of x = 16, blue right of it; thickness 0.2 and 0.6.
  upload(active().fbo_col,
         [](int x, int) { return x < W / 2 ? rgba{1, 0, 0, 1} : rgba{0, 0, 1, 1}; });
  upload(active().fbo_mat, [](int x, int) { return rgba{x < W / 2 ? 0.2f : 0.6f, 0, 0, 1}; });
  drag(12, 16, 16, 16, modifier::ctrl | modifier::shift);  // ends on the boundary
  ASSERT_TRUE(stroke.painting);
  EXPECT_NEAR(stroke.pickup_color[0], 0.5f, 0.05f);
  EXPECT_NEAR(stroke.pickup_color[2], 0.5f, 0.05f);
  EXPECT_NEAR(stroke.pickup_material, 0.4f, 0.02f);
  EXPECT_FLOAT_EQ(stroke.pickup_color[3], 1.0f);  // opacity pressure 1, round streak
  EXPECT_FLOAT_EQ(stroke.stroke_prev[9], 1.0f);
  // The mixed colour went down under the brush: each texel moved towards the
  // mix (0.5, 0, 0.5) by the dab's coverage, so red and blue still sum to 1.
  const image col = read_target(active().fbo_col);
  for (int x : {14, 15, 16, 17}) {
    EXPECT_GT(std::min(col.at(x, 16)[0], col.at(x, 16)[2]), 0.1f) << x;
    EXPECT_NEAR(col.at(x, 16)[0] + col.at(x, 16)[2], 1.0f, 3e-3f) << x;
  }
  EXPECT_TRUE(same(col.at(2, 2), {1, 0, 0, 1}));

  // Uniform paint picks up exactly itself.
  fill(active().fbo_col, {0.25f, 0.5f, 0.75f, 1});
  fill(active().fbo_mat, {0.3f, 0, 0, 1});
  drag(ax, ay, bx, by, modifier::ctrl | modifier::shift);
  EXPECT_NEAR(stroke.pickup_color[0], 0.25f, 2e-3f);
  EXPECT_NEAR(stroke.pickup_color[1], 0.5f, 2e-3f);
  EXPECT_NEAR(stroke.pickup_color[2], 0.75f, 2e-3f);
  EXPECT_NEAR(stroke.pickup_material, 0.3f, 1e-4f);
}

// A brush larger than the largest texture the driver can make still picks up
// the paint under it: the averaging squares stay small and are kept from one
// frame to the next.
TEST_F(stroke_test, pick_up_with_a_huge_brush_uses_small_reused_squares) {
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  set.brush_size = 2.0f * float(max_size);
  fill(active().fbo_col, {0.25f, 0.5f, 0.75f, 1});
  fill(active().fbo_mat, {0.3f, 0, 0, 1});
  drag(ax, ay, bx, by, modifier::ctrl | modifier::shift);
  ASSERT_TRUE(stroke.painting);
  EXPECT_GT(brush.stroke_size, float(max_size));
  EXPECT_NEAR(stroke.pickup_color[0], 0.25f, 2e-3f);
  EXPECT_NEAR(stroke.pickup_color[1], 0.5f, 2e-3f);
  EXPECT_NEAR(stroke.pickup_color[2], 0.75f, 2e-3f);
  EXPECT_NEAR(stroke.pickup_material, 0.3f, 1e-4f);
  EXPECT_LE(buffers.pickup_color.width(), sim_buffers::pickup_max_size);
  EXPECT_LE(buffers.pickup_material.width(), sim_buffers::pickup_max_size);
  const GLuint color = buffers.pickup_color.texture(), material = buffers.pickup_material.texture();
  frame(bx + 2, by, true, modifier::ctrl | modifier::shift);  // the next pick-up frame
  EXPECT_EQ(buffers.pickup_color.texture(), color);
  EXPECT_EQ(buffers.pickup_material.texture(), material);
  EXPECT_NEAR(stroke.pickup_color[2], 0.75f, 2e-3f);
}

TEST_F(stroke_test, pen_blur_smooths_inside_the_brush_only_and_sharpen_with_ctrl_stays_in_range) {
  set.pen_blur = 1;
  set.brush_size = 12;
  auto checker = [](int x, int y) { return ((x + y) & 1) ? rgba{1, 1, 1, 1} : rgba{0, 0, 0, 1}; };
  upload(active().fbo_col, checker);
  upload(active().fbo_mat, [](int x, int y) { return rgba{((x + y) & 1) ? 1.0f : 0.0f, 0, 0, 1}; });
  drag(15, 16, 17, 16, modifier::shift);  // Shift: no new paint, only the blur
  const image col = read_target(active().fbo_col), mat = read_target(active().fbo_mat);
  // Near the centre the checker is smoothed towards grey.
  EXPECT_GT(col.at(16, 16)[0], 0.1f);
  EXPECT_LT(col.at(16, 16)[0], 0.9f);
  EXPECT_GT(mat.at(16, 16)[0], 0.1f);
  EXPECT_LT(mat.at(16, 16)[0], 0.9f);
  // Beyond the brush square nothing changed.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (std::abs(x - 16) > 8 || std::abs(y - 16) > 8) {
        ASSERT_TRUE(same(col.at(x, y), checker(x, y))) << x << "," << y;
      }

  frame(17, 16, false);
  fill(active().fbo_col, {0.5f, 0.5f, 0.5f, 1});
  drag(15, 16, 17, 16, modifier::ctrl);
  const image sharp = read_target(active().fbo_col);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      rgba v = sharp.at(x, y);
      EXPECT_GE(v[0], 0.0f);
      EXPECT_LE(v[0], 1.0f);
      EXPECT_NEAR(v[1], 0.5f, 2e-3f) << "a flat image stays flat";
    }
}

TEST_F(stroke_test, eyedropper_takes_the_colour_under_the_brush) {
  upload(active().fbo_col,
         [](int x, int) { return x < W / 2 ? rgba{0.2f, 0.4f, 0.8f, 1} : rgba{1, 1, 0, 1}; });
  upload(active().fbo_mat, [](int x, int) { return rgba{x < W / 2 ? 1.5f : 0.5f, 0, 0, 1}; });
  stroke.pick_color = {0.1f, 0.6f, 0.3f, 1};
  struct row {
    float x, y;
    std::array<float, 3> want;
  };
  const row rows[] = {
      {4, 4, {0.2f, 0.4f, 0.8f}},     // painted: the layer's texel
      {24, 4, {0.1f, 0.6f, 0.3f}},    // thin paint: the composite sample
      {-5, 4, {0.7f, 0.68f, 0.65f}},  // off the canvas: the ground
  };
  for (const row& r : rows) {
    stroke.paint_color = {1, 1, 1, 0.5f};
    frame(r.x, r.y, true, modifier::alt);
    EXPECT_EQ(f.pointer_state, 1);
    EXPECT_FALSE(stroke.painting);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(stroke.paint_color[i], r.want[i], 1e-3f) << r.x;
    EXPECT_FLOAT_EQ(stroke.paint_color[3], 0.5f);
    EXPECT_NEAR(set.color_red, r.want[0], 1e-3f);
  }
  // The colour controls follow the first row's colour: max 0.8, min 0.2.
  frame(4, 4, true, modifier::alt);
  EXPECT_NEAR(set.color_saturate, 0.75f * 0.75f, 1e-3f);
  EXPECT_NEAR(stroke.color_value, 0.8f, 1e-3f);
  EXPECT_NEAR(stroke.color_hue[0], 0.25f, 1e-3f);
}

TEST_F(stroke_test, composite_sample_reads_the_visible_layers_at_the_brush) {
  fill(active().fbo_col, {0, 0, 1, 1});
  fill(active().fbo_mat, {1, 0, 0, 1});
  layer* top = create_layer(layers, layers.active_layer, canvas, 0, 0, W, H, 0);
  fill(top->fbo_col, {1, 0, 0, 1});
  upload(top->fbo_mat, [](int x, int) { return rgba{x < W / 2 ? 0.5f : 0.0f, 0, 0, 1}; });
  frame(8, 8, true, modifier::alt);
  paint_context ctx = context();
  sample_pick_color(ctx);
  EXPECT_NEAR(stroke.pick_color[0], 0.5f, 3e-3f);  // the red layer at half coverage over blue
  EXPECT_NEAR(stroke.pick_color[2], 0.5f, 3e-3f);
  top->hidden = 1;
  sample_pick_color(ctx);
  EXPECT_NEAR(stroke.pick_color[0], 0.0f, 3e-3f);
  EXPECT_NEAR(stroke.pick_color[2], 1.0f, 3e-3f);
}

// Right after Ctrl+Z the picture shows the undone layer's undo copies, and the
// composite sample reads what is shown.
TEST_F(stroke_test, composite_sample_reads_an_undone_layer_by_its_undo_copies) {
  fill(active().fbo_col, {0, 0, 1, 1});
  fill(active().fbo_mat, {1, 0, 0, 1});
  layer* top = create_layer(layers, layers.active_layer, canvas, 0, 0, W, H, 0);
  fill(top->fbo_col, {1, 0, 0, 1});
  fill(top->fbo_mat, {1, 0, 0, 1});  // a stroke on top; the undo copies are empty
  top->UNDO_GET = undo_bits::undone;
  frame(8, 8, true, modifier::alt);
  paint_context ctx = context();
  sample_pick_color(ctx);
  EXPECT_NEAR(stroke.pick_color[0], 0.0f, 3e-3f);
  EXPECT_NEAR(stroke.pick_color[2], 1.0f, 3e-3f);
  top->UNDO_GET = 0;  // redone: the stroke is back
  sample_pick_color(ctx);
  EXPECT_NEAR(stroke.pick_color[0], 1.0f, 3e-3f);
  EXPECT_NEAR(stroke.pick_color[2], 0.0f, 3e-3f);
}

// Alt with the right button takes the window pixel under the pointer, but only
// inside the client area: outside it there is nothing to read.
TEST_F(stroke_test, window_pick_outside_the_client_area_is_ignored) {
  view.screen_width = W;
  view.screen_height = H;
  struct row {
    float x, y;
    bool inside;
  } rows[] = {{-3, 10, false}, {10, -1, false}, {W + 4.0f, 10, false}, {10, H, false},
              {10, 10, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << ", " << r.y);
    stroke.paint_color = {0.25f, 0.5f, 0.75f, 1};
    retint.retint_pending = false;
    f.modifier_keys = modifier::alt;
    f.paint_button = false;
    f.right_button = true;
    f.mouse_x = r.x;
    f.mouse_y = r.y;
    paint_context ctx = context();
    sample_pick_color(ctx);
    EXPECT_EQ(retint.retint_pending, r.inside);
    if (!r.inside) {
      EXPECT_FLOAT_EQ(stroke.paint_color[0], 0.25f);
      EXPECT_FLOAT_EQ(stroke.paint_color[1], 0.5f);
      EXPECT_FLOAT_EQ(stroke.paint_color[2], 0.75f);
    }
  }
}

TEST_F(stroke_test, apply_mirror_bakes_the_mirrored_half_exactly) {
  for (uint8_t mode : {mirror_bits::left_half, mirror_bits::right_half}) {
    SCOPED_TRACE(int(mode));
    auto pattern = [](int x, int y) { return rgba{x / 32.0f, y / 32.0f, 0.5f, 1}; };
    upload(active().fbo_col, pattern);
    upload(active().fbo_mat, [](int x, int) { return rgba{float(x), 0, 0, 1}; });
    stroke.mirror_mode = mode;
    apply_mirror(stroke, active(), buffers, canvas);
    EXPECT_EQ(stroke.mirror_mode, 0);
    const image col = read_target(active().fbo_col), mat = read_target(active().fbo_mat);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        bool source_half = mode == mirror_bits::left_half ? x < W / 2 : x >= W / 2;
        int sx = source_half ? x : W - 1 - x;
        ASSERT_TRUE(same(col.at(x, y), pattern(sx, y))) << x << "," << y;
        ASSERT_NEAR(mat.at(x, y)[0], float(sx), 1e-4f) << x << "," << y;
      }
  }
  // A flip mode only returns to 0.
  upload(active().fbo_mat, [](int x, int) { return rgba{float(x), 0, 0, 1}; });
  stroke.mirror_mode = mirror_bits::flip_x;
  apply_mirror(stroke, active(), buffers, canvas);
  EXPECT_EQ(stroke.mirror_mode, 0);
  EXPECT_NEAR(read_target(active().fbo_mat).at(30, 0)[0], 30.0f, 1e-4f);
}

TEST_F(stroke_test, fill_blends_the_paint_colour_and_adds_its_alpha_to_the_thickness) {
  fill(active().fbo_col, {0, 0, 1, 1});
  fill(active().fbo_mat, {0.3f, 0, 0, 1});
  fill(buffers.wet_buffer, {0, 0, 0, 0.2f});
  stroke.paint_color = {1, 0, 0, 0.5f};
  fill_with_paint(stroke, active(), buffers, canvas, retint);
  const image col = read_target(active().fbo_col), mat = read_target(active().fbo_mat);
  const image wet = read_target(buffers.wet_buffer);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      ASSERT_NEAR(col.at(x, y)[0], 0.5f, 2e-3f);
      ASSERT_NEAR(col.at(x, y)[2], 0.5f, 2e-3f);
      ASSERT_NEAR(mat.at(x, y)[0], 0.8f, 1e-5f);
      ASSERT_NEAR(wet.at(x, y)[3], 1.0f, 2e-3f);
    }
  // One undo takes the fill back.
  EXPECT_EQ(active().UNDO_GET, undo_bits::snapshot);
  EXPECT_NEAR(read_target(active().undo_mat).at(3, 3)[0], 0.3f, 1e-5f);
}

TEST_F(stroke_test, fill_on_an_undone_layer_commits_the_undone_images_first) {
  fill(active().fbo_mat, {0.9f, 0, 0, 1});  // the redo state
  fill(active().undo_mat, {0.1f, 0, 0, 1}); // what the user sees
  active().UNDO_GET = undo_bits::undone;
  retint.retint_pending = false;
  stroke.paint_color = {1, 1, 1, 0.5f};
  fill_with_paint(stroke, active(), buffers, canvas, retint);
  EXPECT_TRUE(retint.retint_pending);
  EXPECT_EQ(active().UNDO_GET, undo_bits::snapshot);
  EXPECT_NEAR(read_target(active().fbo_mat).at(5, 5)[0], 0.6f, 1e-5f);
  EXPECT_NEAR(read_target(active().undo_mat).at(5, 5)[0], 0.1f, 1e-5f);
}

TEST_F(stroke_test, add_layer_to_mask_and_clear_mask) {
  upload(active().fbo_mat, [](int x, int) { return rgba{x < W / 2 ? 1.0f : 0.0f, 0, 0, 1}; });
  add_layer_to_mask(buffers, active(), canvas, shaders());
  EXPECT_FALSE(buffers.mask_blank());
  image mask = read_target(buffers.mask_buffer());
  EXPECT_NEAR(mask.at(4, 4)[3], 1.0f, 2e-3f);
  EXPECT_EQ(mask.at(28, 4)[3], 0.0f);
  clear_mask(buffers);
  EXPECT_TRUE(buffers.mask_blank());
  mask = read_target(buffers.mask_buffer());
  EXPECT_EQ(mask.at(4, 4)[3], 0.0f);
}

TEST_F(stroke_test, warp_mode_pushes_without_paint_and_ctrl_paints_the_identity_back) {
  warp_mode = true;
  set.fluidity = 0.5f;
  fill(buffers.warp_map, {0, 0, 0, 1});
  const image col0 = read_target(active().fbo_col), mat0 = read_target(active().fbo_mat);
  drag(ax, ay, bx, by);
  auto none = [](int, int) { return false; };
  EXPECT_EQ(compare(read_target(active().fbo_col), col0, none).outside, 0);
  EXPECT_EQ(compare(read_target(active().fbo_mat), mat0, none).outside, 0);
  EXPECT_GT(read_target(buffers.wet_buffer).at(12, 16)[0], 0.9f);  // wet under the brush
  EXPECT_GT(read_target(buffers.velocity[0]).at(12, 16)[0], 0.0f);  // and pushed

  // Ctrl: the identity mapping in a disc around the brush, no motion.
  fill(buffers.velocity[0], {0, 0, 0, 1});
  frame(bx, by, false);
  drag(20, 16, 20, 18, modifier::ctrl);
  const image warp = read_target(buffers.warp_map);
  const rgba centre = warp.at(20, 17);
  EXPECT_NEAR(centre[0], 20.5f / W, 0.01f);
  EXPECT_NEAR(centre[1], 1 - 17.5f / H, 0.01f);
  EXPECT_EQ(warp.at(20, 2)[0], 0.0f);
  EXPECT_EQ(warp.at(2, 17)[0], 0.0f);
  EXPECT_EQ(read_target(buffers.velocity[0]).at(20, 17)[0], 0.0f);
}
