// The passes that cover only what changed against the whole-canvas passes: two
// complete painting set-ups in one context get the same strokes, one with the
// reference switch on, and every image they keep must agree texel for texel;
// while paint flows, the picture must stay within a small bound of the
// reference's.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/paint_keys.h"
#include "canvas/layer_stack.h"
#include "files/png8.h"
#include "gl_test.h"
#include "gpu/catalogue.h"
#include "gpu/gl_state.h"
#include "paint/composite.h"
#include "paint/random.h"
#include "paint/simulation.h"
#include "paint/stroke.h"
#include "tablet/xinput_tablet.h"
#include "../unit/pen_fixtures.h"

using namespace gpu_test;

namespace {

constexpr int W = 96, H = 64;

struct scenario {
  std::string name;
  float fluidity = 1;
  // When not negative: the fluidity after the stroke, with the stroke then
  // painted once more.
  float fluidity_after = -1;
  bool drying = true;
  int edge_presses = 0;       // F4 presses before painting
  uint8_t mirror_mode = 0;
  bool warp = false;
  bool high_quality = false;
  bool dither = false;
  int preset = 0;
  uint8_t mods = 0;           // modifier keys held while painting
  bool two_layers = false;
  float brush_size = 8;
  int still_frames = 4;       // frames without input after the stroke
  float sharpness = 0;         // fluid_sharpness: the viscosity passes
  // The stroke: points in canvas pixels, one a frame with the button down.
  std::vector<std::array<float, 2>> path;
  int w = W, h = H;  // canvas size
};

void PrintTo(const scenario& s, std::ostream* os) { *os << s.name; }

// One complete painting set-up: what the frame loop keeps between frames.
struct world {
  canvas_size c;
  layer_stack layers;
  sim_buffers buffers;
  sim_state sim;
  settings set;
  brush_state brush;
  ribbon_state ribbon;
  stroke_state stroke;
  frame_state f;
  pen_state pen;
  view_state view;
  retint_state retint;
  light_state light;
  bool full = false;

  world(const scenario& sc, bool full_passes) : full(full_passes) {
    const int cw = sc.w, ch = sc.h;
    c.set(cw, ch);
    layers.active_layer = create_layer(layers, nullptr, c, 0, 0, cw, ch, 0);
    if (sc.two_layers) new_layer_above(layers, c, retint);
    create_sim_buffers(buffers, c);
    fill_background(buffers, light, c);
    set_ortho_target(cw, ch);
    init_brush(brush);
    view.view_tl = vec2d::Create(0, 0);
    view.view_br = vec2d::Create(float(cw), float(ch));
    set.brush_size = sc.brush_size;
    set.brush_preset = uint8_t(sc.preset);
    set.fluidity = sc.fluidity;
    set.fluid_sharpness = sc.sharpness;
    set.drying = sc.drying ? 1 : 0;
    set.high_quality = sc.high_quality ? 1 : 0;
    set.dither = sc.dither ? 1 : 0;
    set.pen_opacity = 0;
    retint.retint_pending = false;
    stroke.paint_color = {0.9f, 0.3f, 0.2f, 1};
    stroke.mirror_mode = sc.mirror_mode;
    sim.full_passes = full_passes;
    for (int i = 0; i < sc.edge_presses; ++i) cycle_edge_mode(sim, buffers, layers);
    if (sc.warp) toggle_warp(sim, buffers, *layers.active_layer, shaders(), c);
    // Something to smear: a painted band across the middle of the layer.
    fill(layers.active_layer->fbo_col, {0.2f, 0.5f, 0.8f, 1});
    upload(layers.active_layer->fbo_mat, [ch](int x, int y) {
      return rgba{(y > ch / 3 && y < 2 * ch / 3) ? 0.5f + 0.01f * float(x % 7) : 0.0f, 0, 0, 1};
    });
  }

  // One frame of the loop's off-screen work with the pointer at (x, y).
  void frame(int n, float x, float y, bool button, uint8_t mods) {
    seed_random(uint32_t(n + 1));
    f.pointer_x = x;
    f.pointer_y = y;
    f.paint_button = button;
    f.modifier_keys = mods;
    f.pen_pressure_prev = f.pen_pressure = 1;
    f.opacity_pressure = 1;
    f.dir_updated = false;
    update_diameter(brush, set, f.pen_pressure);
    update_seed(brush, button, set.brush_preset);
    update_flow_terms(sim, set, stroke.move_x, stroke.move_y);
    paint_context ctx{stroke, brush,  ribbon, set,     f,         pen,   0,
                      view,   c,      layers, retint,  buffers,   shaders(), false,
                      sim.warp_mode, {0.7f, 0.68f, 0.65f, 0.4f}};
    paint_frame(ctx);
    sim_stroke_input in;
    stroke_to_simulation(stroke, brush, f, in);
    simulate_frame(sim, in, set, *layers.active_layer, buffers, shaders(), c);
    composite_modes m;
    m.high_quality = set.high_quality != 0;
    m.warp_mode = sim.warp_mode;
    m.mirror_mode = stroke.mirror_mode;
    m.dither = set.dither != 0;
    m.full_passes = full;
    composite_frame(buffers, layers, light, c, shaders(), m);
    present_frame(buffers, light, c, shaders(), set.dither != 0);
  }
};

// Texels where two images differ in any channel, bit for bit.
int differing(const image& a, const image& b) {
  int n = 0;
  for (size_t i = 0; i < a.px.size(); i += 4)
    if (std::memcmp(&a.px[i], &b.px[i], 4 * sizeof(float)) != 0) ++n;
  return n;
}

class partial_passes : public gl_test, public ::testing::WithParamInterface<scenario> {};

void expect_same_images(world& part, world& full, int frame) {
  struct named {
    const char* what;
    const render_target& a;
    const render_target& b;
  };
  const layer& pa = *part.layers.active_layer;
  const layer& fa = *full.layers.active_layer;
  const named images[] = {
      {"layer colour", pa.fbo_col, fa.fbo_col},
      {"layer thickness", pa.fbo_mat, fa.fbo_mat},
      {"wetness", part.buffers.wet_buffer, full.buffers.wet_buffer},
      {"velocity", part.buffers.velocity[0], full.buffers.velocity[0]},
      {"pressure", part.buffers.pressure[0], full.buffers.pressure[0]},
      {"warp map", part.buffers.warp_map, full.buffers.warp_map},
      {"picture", part.buffers.presentation_buffer(), full.buffers.presentation_buffer()},
  };
  for (const named& im : images)
    EXPECT_EQ(differing(read_target(im.a), read_target(im.b)), 0)
        << im.what << " after frame " << frame;
}

TEST_P(partial_passes, give_the_pictures_and_wet_buffers_of_the_whole_canvas_passes) {
  const scenario& sc = GetParam();
  world part(sc, false), full(sc, true);
  int n = 0;
  auto both = [&](float x, float y, bool button, uint8_t mods) {
    part.frame(n, x, y, button, mods);
    full.frame(n, x, y, button, mods);
    ++n;
  };
  const auto& p = sc.path;
  both(p[0][0], p[0][1], false, sc.mods);  // hover: the mirror side is chosen here
  for (const auto& q : p) {
    both(q[0], q[1], true, sc.mods);
    expect_same_images(part, full, n);
    if (HasFailure()) return;
  }
  for (int i = 0; i < sc.still_frames; ++i) both(p.back()[0], p.back()[1], false, 0);
  expect_same_images(part, full, n);
  float fluidity = sc.fluidity;
  if (sc.fluidity_after >= 0) {
    fluidity = part.set.fluidity = full.set.fluidity = sc.fluidity_after;
    both(p.back()[0], p.back()[1], false, 0);
    expect_same_images(part, full, n);
    both(p[0][0], p[0][1], false, sc.mods);
    for (const auto& q : p) both(q[0], q[1], true, sc.mods);
    for (int i = 0; i < sc.still_frames; ++i) both(p.back()[0], p.back()[1], false, 0);
    expect_same_images(part, full, n);
  }

  // The partial passes did run, and the reference never took them.
  EXPECT_EQ(full.buffers.composite.part_count, 0);
  EXPECT_GT(part.buffers.composite.part_count, 0);
  // At fluidity 1 nothing is left to change once the stroke is over.
  ASSERT_GE(fluidity, 1);
  EXPECT_TRUE(sim_active_area(part.sim, part.c).empty());
}

std::vector<std::array<float, 2>> line(float x0, float y0, float x1, float y1, int steps) {
  std::vector<std::array<float, 2>> v;
  for (int i = 0; i <= steps; ++i) {
    const float t = float(i) / float(steps);
    v.push_back({x0 + (x1 - x0) * t, y0 + (y1 - y0) * t});
  }
  return v;
}

constexpr uint8_t shift = 1, ctrl = 2;

scenario make(const std::string& name, std::vector<std::array<float, 2>> path) {
  scenario s;
  s.name = name;
  s.path = std::move(path);
  return s;
}

std::vector<scenario> scenarios() {
  std::vector<scenario> v;
  v.push_back(make("paint_inside", line(20, 20, 60, 40, 8)));
  // The first frame of a stroke that starts far from where the pointer was:
  // one long streak of footprints.
  v.push_back(make("paint_after_a_long_jump", {{2, 2}, {70, 50}, {71, 50}}));
  v.push_back(make("paint_off_the_left_and_top_edges", line(12, 10, -6, -4, 6)));
  v.push_back(make("paint_off_the_right_and_bottom_edges", line(80, 50, 102, 70, 6)));
  {
    scenario s = make("smear_across_the_band", line(10, 30, 70, 34, 10));
    s.mods = shift;
    v.push_back(s);
  }
  {
    scenario s = make("smear_off_the_edge_tiled", line(80, 30, 100, 28, 6));
    s.mods = shift;
    s.edge_presses = 1;
    v.push_back(s);
  }
  {
    scenario s = make("smear_off_the_edge_mirrored_repeat", line(16, 32, -4, 30, 6));
    s.mods = shift;
    s.edge_presses = 2;
    v.push_back(s);
  }
  {
    scenario s = make("paint_across_the_edge_tiled", line(90, 20, 100, 40, 5));
    s.edge_presses = 1;
    v.push_back(s);
  }
  {
    // Tiled, the lighting at the right and top edges reads the left column
    // and the bottom row.
    scenario s = make("paint_along_the_left_and_bottom_edges_tiled", line(3, 40, 30, 61, 6));
    s.edge_presses = 1;
    v.push_back(s);
  }
  {
    scenario s = make("paint_along_the_left_and_bottom_edges_tiled_high_quality",
                      line(3, 40, 30, 61, 6));
    s.edge_presses = 1;
    s.high_quality = true;
    v.push_back(s);
  }
  {
    scenario s = make("erase", line(30, 32, 50, 32, 5));
    s.mods = ctrl;
    v.push_back(s);
  }
  for (uint8_t mode : {uint8_t(1), uint8_t(2), uint8_t(4), uint8_t(8), uint8_t(12)}) {
    scenario s = make("mirror_mode_" + std::to_string(mode), line(mode == 2 ? 70 : 20, 20, mode == 2 ? 80 : 30, 44, 6));
    s.mirror_mode = mode;
    v.push_back(s);
  }
  {
    scenario s = make("warp_push", line(20, 32, 60, 30, 8));
    s.warp = true;
    s.mods = shift;
    v.push_back(s);
  }
  {
    scenario s = make("warp_undo_under_the_brush", line(30, 32, 50, 30, 5));
    s.warp = true;
    s.mods = ctrl;
    v.push_back(s);
  }
  {
    scenario s = make("high_quality", line(20, 20, 50, 40, 6));
    s.high_quality = true;
    v.push_back(s);
  }
  {
    scenario s = make("dither_two_layers", line(20, 20, 50, 40, 6));
    s.dither = true;
    s.two_layers = true;
    v.push_back(s);
  }
  {
    scenario s = make("ribbon_smear", line(20, 30, 60, 36, 8));
    s.preset = 6;
    s.mods = shift;
    v.push_back(s);
  }
  {
    scenario s = make("bristle_lines_smear", line(20, 30, 60, 36, 8));
    s.preset = 8;
    s.mods = shift;
    v.push_back(s);
  }
  return v;
}


// Two runs of the whole-canvas passes on flowing paint, on llvmpipe's default
// rasterizer threads, must agree bit for bit: a pass that reads a texture it
// renders into (or reads a target before the pass that writes it is finished)
// gives texels that change from run to run. The canvas spans several of the
// rasterizer's tiles, also at the pressure grid's reduced size.
class flow_repeatability : public gl_test {};

TEST_F(flow_repeatability, two_whole_canvas_runs_agree_bit_for_bit) {
  scenario sc = make("flow", line(30, 100, 300, 140, 12));
  sc.w = 384;
  sc.h = 256;
  sc.brush_size = 24;
  sc.fluidity = 0.3f;
  world a(sc, true), b(sc, true);
  // The viscosity passes too.
  a.set.fluid_sharpness = b.set.fluid_sharpness = 0.4f;
  auto both = [&](int n, float x, float y, bool button) {
    a.frame(n, x, y, button, 0);
    b.frame(n, x, y, button, 0);
  };
  int n = 0;
  both(n++, sc.path[0][0], sc.path[0][1], false);
  for (const auto& q : sc.path) both(n++, q[0], q[1], true);
  for (int i = 0; i < 20; ++i) {
    both(n++, sc.path.back()[0], sc.path.back()[1], false);
    expect_same_images(a, b, n);
    if (HasFailure()) return;
  }
  // The solve did run on a field that still moves.
  EXPECT_EQ(a.sim.pressure_iterations, 14);
  const image v = read_target(a.buffers.velocity[0]);
  int moving = 0;
  for (size_t i = 0; i < v.px.size(); i += 4) moving += v.px[i] != 0 || v.px[i + 1] != 0;
  EXPECT_GT(moving, 1000);
}


// ---- flowing paint ------------------------------------------------------------------------

// While paint flows the passes run on the moving field grown by what a frame
// can carry, and the field outside counts as settled; the drying runs where
// the wetness differs from that of untouched canvas, and the rest is set to
// that wetness, which one texel dried alongside gives. The picture may then differ from the whole-canvas
// passes, but only slightly and never along the bounds of the passes: at most
// 2/255 in any channel for 99.9 % of the pixels after every frame, and no step
// of the difference along a bound. Two runs of the partial passes agree bit for
// bit.

// The difference of two pictures in 8-bit levels, the largest of the channels.
std::vector<int> level_difference(const image& a, const image& b) {
  std::vector<int> d(size_t(a.w) * size_t(a.h));
  for (size_t i = 0; i < d.size(); ++i)
    for (size_t k = 0; k < 3; ++k) {
      auto level = [](float v) { return int(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255)); };
      d[i] = std::max(d[i], std::abs(level(a.px[i * 4 + k]) - level(b.px[i * 4 + k])));
    }
  return d;
}

// Pixels with a channel more than 2/255 apart.
int beyond_two_levels(const image& a, const image& b) {
  int n = 0;
  for (size_t i = 0; i < a.px.size(); i += 4) {
    bool far = false;
    for (size_t k = 0; k < 4; ++k) far = far || std::fabs(a.px[i + k] - b.px[i + k]) > 2.0f / 255;
    n += far;
  }
  return n;
}

// The longest run of pixels along the sides of `r` across which the
// difference image steps by a level or more: a straight edge along a bound.
int longest_step_along(const std::vector<int>& d, int w, int h, const texel_rect& r) {
  int longest = 0;
  auto at = [&](int x, int y) { return d[size_t(y) * size_t(w) + size_t(x)]; };
  for (int x : {r.x0, r.x1}) {
    if (x <= 0 || x >= w) continue;
    int run = 0;
    for (int y = std::max(0, r.y0); y < std::min(h, r.y1); ++y) {
      run = std::abs(at(x - 1, y) - at(x, y)) >= 1 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  for (int y : {r.y0, r.y1}) {
    if (y <= 0 || y >= h) continue;
    int run = 0;
    for (int x = std::max(0, r.x0); x < std::min(w, r.x1); ++x) {
      run = std::abs(at(x, y - 1) - at(x, y)) >= 1 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

class flowing_partial_passes : public gl_test, public ::testing::WithParamInterface<scenario> {};

TEST_P(flowing_partial_passes, stay_close_to_the_whole_canvas_passes_without_seams) {
  const scenario& sc = GetParam();
  world part(sc, false), again(sc, false), full(sc, true);
  std::vector<texel_rect> bounds;
  int n = 0, worst = 0, least_dried = sc.w * sc.h;
  auto all = [&](float x, float y, bool button, uint8_t mods) {
    for (world* w : {&part, &again, &full}) w->frame(n, x, y, button, mods);
    ++n;
    least_dried = std::min(least_dried, part.sim.last_drying_area);
    // The bounds of the field passes and of the drying.
    for (const texel_rect& r : {part.sim.last_work, part.sim.last_drying})
      if (std::find(bounds.begin(), bounds.end(), r) == bounds.end()) bounds.push_back(r);
    const image a = read_target(part.buffers.presentation_buffer());
    const image b = read_target(full.buffers.presentation_buffer());
    const int far = beyond_two_levels(a, b);
    worst = std::max(worst, far);
    EXPECT_LE(far * 1000, a.w * a.h) << "pixels more than 2/255 apart after frame " << n;
  };
  const auto& p = sc.path;
  auto stroke = [&] {
    all(p[0][0], p[0][1], false, sc.mods);
    for (const auto& q : p) all(q[0], q[1], true, sc.mods);
    for (int i = 0; i < sc.still_frames; ++i) all(p.back()[0], p.back()[1], false, 0);
  };
  stroke();
  if (sc.fluidity_after >= 0) {
    for (world* w : {&part, &again, &full}) w->set.fluidity = sc.fluidity_after;
    stroke();
  }

  // Replays are repeatable.
  expect_same_images(part, again, n);
  if (sc.drying) {
    // The drying left most of the canvas out at times, and what it left out
    // has the wetness the whole-canvas drying gives it, bit for bit: the
    // wetness differs only around the paint, where the field does.
    EXPECT_LT(least_dried, sc.w * sc.h);
    const image a = read_target(part.buffers.wet_buffer);
    const image b = read_target(full.buffers.wet_buffer);
    int differ = 0;
    for (size_t i = 3; i < a.px.size(); i += 4) differ += a.px[i] != b.px[i];
    EXPECT_LE(differ * 20, sc.w * sc.h) << "texels whose wetness differs";
    EXPECT_GT(part.sim.ambient_wetness, 0.9f);  // untouched canvas is still drying
    EXPECT_LT(part.sim.ambient_wetness, 1.0f);
  }
  // The partial passes did run on flowing paint, and the reference never did.
  EXPECT_GT(part.sim.part_flow_frames, 0);
  EXPECT_EQ(full.sim.part_flow_frames, 0);

  const image a = read_target(part.buffers.presentation_buffer());
  const image b = read_target(full.buffers.presentation_buffer());
  const std::vector<int> d = level_difference(a, b);
  for (const texel_rect& r : bounds)
    EXPECT_LT(longest_step_along(d, a.w, a.h, r), 8)
        << "a step of the difference along " << r.x0 << "," << r.y0 << " - " << r.x1 << ","
        << r.y1;
  // The difference, 32 times amplified, for a look.
  std::vector<uint8_t> rgb(size_t(a.w) * size_t(a.h) * 3);
  for (size_t i = 0; i < d.size(); ++i)
    rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = uint8_t(std::min(255, d[i] * 32));
  write_png_rgb8(::testing::TempDir() + "flow_difference_" + sc.name + ".png", a.w, a.h, rgb);
  RecordProperty("pixels_beyond_two_levels", worst);
}

std::vector<scenario> flowing_scenarios() {
  std::vector<scenario> v;
  auto big = [](scenario s) {
    s.w = 320;
    s.h = 200;
    s.brush_size = 14;
    return s;
  };
  {
    // The first frame of a stroke that starts far from where the pointer was.
    scenario s = big(make("long_jump", {{4, 4}, {230, 150}, {234, 150}}));
    s.fluidity = 0;
    s.still_frames = 12;
    v.push_back(s);
  }
  {
    scenario s = big(make("flow_with_drying", line(40, 90, 200, 110, 10)));
    s.fluidity = 0.3f;
    s.still_frames = 40;
    v.push_back(s);
  }
  {
    scenario s = big(make("viscosity", line(40, 60, 260, 140, 12)));
    s.fluidity = 0;
    s.sharpness = 0.5f;
    s.still_frames = 30;
    v.push_back(s);
  }
  {
    // Slow flow away from the canvas's middle row, where tiles counted the
    // wrong way up would miss it.
    scenario s = big(make("slow_flow_off_the_middle", line(140, 30, 200, 34, 6)));
    s.fluidity = 0.95f;
    s.still_frames = 20;
    v.push_back(s);
  }
  {
    scenario s = big(make("flow_across_the_edge_tiled", line(260, 100, 330, 96, 8)));
    s.fluidity = 0.2f;
    s.edge_presses = 1;
    s.still_frames = 20;
    v.push_back(s);
  }
  {
    // As the benchmark's one stroke: a fresh canvas, wet everywhere, one
    // stroke at fluidity 0 with drying, then the flow after it.
    scenario s = make("one_stroke_on_a_fresh_canvas", line(60, 170, 420, 190, 14));
    s.w = 480;
    s.h = 270;
    s.brush_size = 18;
    s.fluidity = 0;
    s.still_frames = 30;
    v.push_back(s);
  }
  {
    scenario s = big(make("flow_then_smear_at_fluidity_one", line(60, 90, 200, 100, 8)));
    s.fluidity = 0.5f;
    s.fluidity_after = 1;
    s.mods = shift;
    s.still_frames = 10;
    v.push_back(s);
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(strokes, flowing_partial_passes, ::testing::ValuesIn(flowing_scenarios()),
                         [](const ::testing::TestParamInfo<scenario>& i) {
                           return i.param.name;
                         });

// The eraser end of a pen, decoded from the events of a tablet's eraser
// device, erases as Ctrl does: the same strokes give the same images, the
// thickness goes and the colour stays.
class eraser_end : public gl_test {};

TEST_F(eraser_end, erases_as_ctrl_does) {
  using namespace pen_fixtures;
  tablet_module t;
  tablet_start(t, gl_test_platform(), W, H);
  auto link = std::make_unique<fed_link>(professional());
  link->events = {pen_touch(10, true),
                  pen_motion(10, 40, 32, {{2, 65536}, {3, 25}, {4, -10}}, 1u << 1)};
  t.make_pen_driver = [&](platform& p, int w, int h) -> std::unique_ptr<TTabletDriver> {
    return std::make_unique<TXInputTabletDriver>(p, w, h, std::move(link));
  };
  testing::internal::CaptureStdout();
  ASSERT_EQ(tablet_open(t, 0), 1);
  testing::internal::GetCapturedStdout();
  frame_state f;
  pen_state pen;
  mouse_buttons held;
  held.left = true;
  sample_pointer(f, pen, t, held, 0, 1.0f, false);
  ASSERT_TRUE(f.paint_button);
  ASSERT_TRUE(pen.eraser);
  ASSERT_GT(pen.pen_tilt_y, 0);  // the tilt maths gets the pen's own altitude
  ASSERT_LT(pen.pen_tilt_y, 90);

  const scenario sc = make("erase", line(30, 32, 50, 32, 5));
  world eraser(sc, false), ctrl(sc, false);
  eraser.pen = pen;
  ctrl.pen = pen;
  ctrl.pen.eraser = false;
  const image colour_before = read_target(eraser.layers.active_layer->fbo_col);
  const image thickness_before = read_target(eraser.layers.active_layer->fbo_mat);
  int n = 0;
  eraser.frame(n, sc.path[0][0], sc.path[0][1], false, 0);
  ctrl.frame(n++, sc.path[0][0], sc.path[0][1], false, modifier::ctrl);
  for (const auto& q : sc.path) {
    eraser.frame(n, q[0], q[1], true, 0);
    ctrl.frame(n++, q[0], q[1], true, modifier::ctrl);
  }
  expect_same_images(eraser, ctrl, n);
  const layer& l = *eraser.layers.active_layer;
  EXPECT_EQ(differing(read_target(l.fbo_col), colour_before), 0);
  EXPECT_LT(read_target(l.fbo_mat).at(40, 32)[0], thickness_before.at(40, 32)[0] * 0.9f);
}

INSTANTIATE_TEST_SUITE_P(strokes, partial_passes, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<scenario>& i) {
                           return i.param.name;
                         });

}  // namespace
