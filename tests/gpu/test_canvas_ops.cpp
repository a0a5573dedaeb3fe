// The canvas operations on a real OpenGL: scaling, cropping, refusals, and that
// re-making the canvas releases every GPU object it held.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "canvas/canvas_ops.h"
#include "canvas/crop_edit.h"
#include "gl_test.h"
#include "paint/canvas_ops.h"
#include "paint/composite.h"

using namespace gpu_test;

namespace {

// The whole canvas state, as the program holds it, on a small canvas.
class canvas_ops_test : public gl_test {
 protected:
  canvas_size c;
  layer_stack layers;
  canvas_pixels pixels;
  sim_buffers b;
  sim_state sim;
  light_state light;
  view_state view;
  frame_state frame;
  retint_state retint;
  canvas_limits limits;
  // Made once the context exists (the shader catalogue needs it).
  std::optional<canvas_parts> parts;

  void SetUp() override {
    gl_test::SetUp();
    parts.emplace(canvas_parts{c, layers, pixels, b, sim, light, view, frame, retint, shaders(), limits});
    limits = query_canvas_limits();
    view.screen_width = 64;
    view.screen_height = 64;
    make(12, 10);
  }
  void TearDown() override {
    layers.layer_list.clear();
    release_sim_buffers(b);
  }

  void make(int w, int h) {
    canvas_refusal error;
    ASSERT_TRUE(create_canvas(*parts, float(w), float(h), 0, error)) << error.message;
  }
  layer& active() { return *layers.active_layer; }
};

// Values in [0, 1) from (x, y): a different pattern per channel.
float pattern(int x, int y, int ch) {
  unsigned s = unsigned(x * 73856093) ^ unsigned(y * 19349663) ^ unsigned(ch * 83492791);
  s = s * 1664525u + 1013904223u;
  return float(s >> 8) / float(1u << 24);
}

using image_fn = std::function<rgba(int, int)>;

// Bilinear read of an image at texture coordinate (u, v) in texels (texel
// centres at i + 0.5), edges clamped: what GL_LINEAR with GL_CLAMP_TO_EDGE gives.
rgba bilinear(const image_fn& f, int w, int h, float u, float v) {
  const float fx = u - 0.5f, fy = v - 0.5f;
  const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
  const float ax = fx - float(x0), ay = fy - float(y0);
  auto at = [&](int x, int y) { return f(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)); };
  rgba out{};
  const rgba a = at(x0, y0), bb = at(x0 + 1, y0), cc = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
  for (int ch = 0; ch < 4; ++ch)
    out[ch] = (a[ch] * (1 - ax) + bb[ch] * ax) * (1 - ay) + (cc[ch] * (1 - ax) + d[ch] * ax) * ay;
  return out;
}

// An image scaled from w x h to nw x nh by drawing it over the whole target.
image_fn scaled(const image_fn& f, int w, int h, int nw, int nh) {
  return [=](int x, int y) {
    return bilinear(f, w, h, (float(x) + 0.5f) * float(w) / float(nw),
                    (float(y) + 0.5f) * float(h) / float(nh));
  };
}


// Texture and framebuffer names that are alive now.
struct live_names {
  int textures = 0, framebuffers = 0;
};
live_names count_live_names() {
  // Names are handed out from low numbers up; a fresh name bounds the ones in use
  // from above, with room for names freed below a later one.
  GLuint probe = 0;
  glGenTextures(1, &probe);
  glDeleteTextures(1, &probe);
  GLuint fprobe = 0;
  glGenFramebuffersEXT(1, &fprobe);
  glDeleteFramebuffersEXT(1, &fprobe);
  const GLuint top = std::max(probe, fprobe) + 4096;
  live_names n;
  for (GLuint i = 1; i < top; ++i) {
    if (glIsTexture(i)) ++n.textures;
    if (glIsFramebufferEXT(i)) ++n.framebuffers;
  }
  return n;
}

// Resident memory of the process in bytes.
uint64_t resident_bytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long pages = 0, resident = 0;
  const int got = std::fscanf(f, "%llu %llu", &pages, &resident);
  std::fclose(f);
  return got == 2 ? resident * 4096ull : 0;
}

}  // namespace

TEST_F(canvas_ops_test, a_new_canvas_has_one_empty_layer_and_every_buffer_at_its_size) {
  fill(active().fbo_col, {1, 0, 0, 1});
  canvas_refusal error;
  ASSERT_TRUE(create_canvas(*parts, 20.7f, 9.2f, 3, error)) << error.message;
  EXPECT_EQ(c.canvas_width, 20);
  EXPECT_EQ(c.canvas_height, 9);
  EXPECT_FLOAT_EQ(c.texel_w, 1.0f / 20);
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers.active_layer, layers.layer_list[0].get());
  expect_image(read_target(active().fbo_col), [](int, int) { return rgba{0, 0, 0, 0}; },
               "new layer", 0);
  for (const render_target* t : {&b.display_buffer(), &b.wet_buffer, &b.velocity[0], &b.warp_map}) {
    EXPECT_EQ(t->width(), 20);
    EXPECT_EQ(t->height(), 9);
  }
  EXPECT_EQ(b.hq_buffer.width(), 40);
  EXPECT_EQ(b.sim_downscale, 3);
  // The pressure grid takes its size from sim_downscale, never below 1 x 1.
  EXPECT_EQ(b.pressure[0].width(), 6);
  EXPECT_EQ(b.pressure[0].height(), 3);
  EXPECT_EQ(pixels.scratch_rgba.size(), 20u * 9 * 4);
  EXPECT_EQ(pixels.scratch_rgb.size(), 20u * 9 * 3);
  EXPECT_EQ(pixels.canvas_pixmap.size(), 20u * 9 * 4);
  EXPECT_TRUE(frame.canvas_changed);
  // Zoom 1, centred in the 64 x 64 client area.
  EXPECT_FLOAT_EQ(view.view_zoom, 1);
  EXPECT_FLOAT_EQ(view.view_tl.x, 22);
  EXPECT_FLOAT_EQ(view.view_br.x, 42);
  // A new project keeps sim_downscale.
  ASSERT_TRUE(create_canvas(*parts, 20, 9, 0, error)) << error.message;
  EXPECT_EQ(b.sim_downscale, 3);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(canvas_ops_test, the_simulation_runs_on_the_grid_the_targets_were_made_with) {
  canvas_refusal error;
  // 5 / 4 and 3 / 4 round to no texel at all: the grid keeps one.
  ASSERT_TRUE(create_canvas(*parts, 5, 3, 4, error)) << error.message;
  EXPECT_EQ(b.pressure[0].width(), 1);
  EXPECT_EQ(b.pressure[2].height(), 1);
  settings set;
  set.fluidity = 0;  // every pressure iteration runs
  sim_stroke_input in;
  // A changed setting takes effect with the next re-made canvas only.
  b.sim_downscale = 1;
  simulate_frame(sim, in, set, active(), b, shaders(), c);
  EXPECT_EQ(sim.pressure_iterations, 16);
  EXPECT_EQ(b.pressure[0].width(), 1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(canvas_ops_test, doubling_then_halving_gives_back_the_layer_within_the_filtering) {
  const int w = c.canvas_width, h = c.canvas_height;
  const image_fn original = [](int x, int y) {
    return rgba{pattern(x, y, 0), pattern(x, y, 1), pattern(x, y, 2), pattern(x, y, 3)};
  };
  const image_fn thickness = [](int x, int y) { return rgba{2 * pattern(x, y, 4), 0, 0, 1}; };
  upload(active().fbo_col, original);
  upload(active().fbo_mat, thickness);
  canvas_refusal error;

  ASSERT_TRUE(scale_canvas(*parts, float(2 * w), float(2 * h), 1, error)) << error.message;
  ASSERT_EQ(c.canvas_width, 2 * w);
  const image_fn doubled = scaled(original, w, h, 2 * w, 2 * h);
  expect_image(read_target(active().fbo_col), doubled, "doubled colour", 2e-3f);
  expect_image(read_target(active().undo_col), doubled, "undo copy follows", 2e-3f);

  ASSERT_TRUE(scale_canvas(*parts, float(w), float(h), 1, error)) << error.message;
  ASSERT_EQ(c.canvas_width, w);
  // Each halved texel is the mean of a 2 x 2 block of the doubled image.
  const image_fn round_trip = scaled(doubled, 2 * w, 2 * h, w, h);
  expect_image(read_target(active().fbo_col), round_trip, "colour back at size", 3e-3f);
  expect_image(read_target(active().fbo_mat), scaled(scaled(thickness, w, h, 2 * w, 2 * h), 2 * w, 2 * h, w, h),
               "material back at size", 1e-5f, 1);
  // The filtering is only a mild blur: a texel keeps 9/16 of its own value.
  const image back = read_target(active().fbo_col);
  float worst = 0;
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x)
      worst = std::max(worst, std::abs(back.at(x, y)[0] - original(x, y)[0]));
  EXPECT_LT(worst, 0.45f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(canvas_ops_test, a_crop_keeps_exactly_the_pixels_inside_the_rectangle) {
  const image_fn original = [](int x, int y) {
    return rgba{pattern(x, y, 0), pattern(x, y, 1), pattern(x, y, 2), 1};
  };
  layer& second = *create_layer(layers, nullptr, c, 0, 0, 12, 10, 0);
  upload(active().fbo_col, original);
  // Every texel its own whole number, so that a texel from the wrong place shows
  // (the filtered copy is exact up to float rounding).
  upload(second.fbo_mat, [](int x, int y) { return rgba{float(x + 100 * y), 0, 0, 1}; });
  active().UNDO_GET = undo_bits::snapshot;
  canvas_refusal error;
  // The rectangle (3, 2)-(8, 9) of the old canvas: the old corner lands at (-3, -2).
  ASSERT_TRUE(resize_canvas(*parts, 5, 7, -3, -2, 1, error)) << error.message;
  ASSERT_EQ(c.canvas_width, 5);
  ASSERT_EQ(c.canvas_height, 7);
  const image_fn inside = [&](int x, int y) { return original(x + 3, y + 2); };
  expect_image(read_target(active().fbo_col), inside, "colour", 1e-3f);
  expect_image(read_target(active().undo_col), inside, "undo copy: no way back", 1e-3f);
  expect_image(read_target(second.fbo_mat),
               [](int x, int y) { return rgba{float(x + 3 + 100 * (y + 2)), 0, 0, 1}; },
               "material of the other layer", 1e-3f, 1);

  // A rectangle beyond the canvas grows it: the new area is empty.
  ASSERT_TRUE(resize_canvas(*parts, 9, 8, 2, 1, 1, error)) << error.message;
  expect_image(read_target(second.fbo_mat),
               [](int x, int y) {
                 const bool old = x >= 2 && x < 7 && y >= 1 && y < 8;
                 return rgba{old ? float(x - 2 + 3 + 100 * (y - 1 + 2)) : 0.0f, 0, 0, 1};
               },
               "grown material", 1e-3f, 1);
  EXPECT_EQ(read_target(active().fbo_col).at(0, 0)[3], 0.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A crop made while zoomed: the rectangle's corners fall between canvas pixels,
// yet every texel of the result (and of its undo copy) is a texel of the source,
// never a blend of neighbours.
TEST_F(canvas_ops_test, a_crop_at_a_fractional_zoom_moves_the_layers_by_whole_pixels) {
  // Every texel its own whole number; a blend of two is not a whole number.
  const image_fn source = [](int x, int y) { return rgba{float(1 + x + 100 * y), 0, 0, 1}; };
  for (const float zoom : {0.8f, 1.25f, 2.0f}) {
    SCOPED_TRACE(zoom);
    make(12, 10);
    upload(active().fbo_mat, source);
    upload(active().fbo_col, [](int x, int y) { return rgba{float(x) / 16, float(y) / 16, 0.5f, 1}; });
    view.view_zoom = zoom;
    center_view(view, c);
    crop_state crop;
    uint8_t menu_crop = 0;
    start_crop(crop, menu_crop, view);
    // A rectangle whose corners lie on whole screen pixels inside the canvas,
    // which at these zooms are not whole canvas pixels.
    set_crop_rect(crop, vec2d::Create(std::ceil(view.view_tl.x) + 2, std::ceil(view.view_tl.y) + 1),
                  vec2d::Create(std::floor(view.view_br.x) - 1, std::floor(view.view_br.y) - 2));
    const crop_resize r = crop_geometry(crop, view);
    EXPECT_EQ(r.off_x, std::round(r.off_x));
    EXPECT_EQ(r.off_y, std::round(r.off_y));
    canvas_refusal error;
    ASSERT_TRUE(resize_canvas(*parts, float(r.w), float(r.h), r.off_x, r.off_y, 1, error))
        << error.message;
    const int dx = -int(std::lround(r.off_x)), dy = -int(std::lround(r.off_y));
    const image_fn moved = [&](int x, int y) {
      const int sx = x + dx, sy = y + dy;
      const bool in = sx >= 0 && sx < 12 && sy >= 0 && sy < 10;
      return in ? source(sx, sy) : rgba{0, 0, 0, 1};
    };
    expect_image(read_target(active().fbo_mat), moved, "material", 0, 1);
    expect_image(read_target(active().undo_mat), moved, "undo copy of the material", 0, 1);
    expect_image(read_target(active().fbo_col),
                 [&](int x, int y) { return rgba{float(x + dx) / 16, float(y + dy) / 16, 0.5f, 1}; },
                 "colour", 0);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(canvas_ops_test, the_canvas_centre_stays_on_screen_after_a_crop) {
  view.view_zoom = 2;
  center_view(view, c);
  const float cx = (view.view_tl.x + view.view_br.x) / 2, cy = (view.view_tl.y + view.view_br.y) / 2;
  canvas_refusal error;
  ASSERT_TRUE(resize_canvas(*parts, 6, 4, -1, -1, 1, error)) << error.message;
  EXPECT_FLOAT_EQ((view.view_tl.x + view.view_br.x) / 2, cx);
  EXPECT_FLOAT_EQ((view.view_tl.y + view.view_br.y) / 2, cy);
  EXPECT_FLOAT_EQ(view.view_br.x - view.view_tl.x, 12);
}

TEST_F(canvas_ops_test, a_refused_size_keeps_the_painting) {
  fill(active().fbo_col, {0.25f, 0.5f, 0.75f, 1});
  layer* before = layers.active_layer;
  const GLuint display_before = b.display_buffer().texture();
  limits.max_texture_size = 16;  // a driver that allows 16 x 16
  canvas_refusal error;
  EXPECT_FALSE(scale_canvas(*parts, 24, 20, 1, error));  // doubling beyond the limit
  EXPECT_NE(error.message.find("16 x 16"), std::string::npos) << error.message;
  EXPECT_FALSE(create_canvas(*parts, 0, 10, 0, error));
  EXPECT_FALSE(resize_canvas(*parts, 5, -1, 0, 0, 1, error));
  EXPECT_NE(error.message.find("at least 1"), std::string::npos) << error.message;
  EXPECT_EQ(c.canvas_width, 12);
  EXPECT_EQ(layers.active_layer, before);
  EXPECT_EQ(b.display_buffer().texture(), display_before);
  expect_image(read_target(active().fbo_col), [](int, int) { return rgba{0.25f, 0.5f, 0.75f, 1}; },
               "painting", 1e-3f);
  // A driver that allows everything still gets no canvas beyond the program's
  // own limit: not by creating, doubling or cropping.
  limits = canvas_limits{};
  EXPECT_FALSE(create_canvas(*parts, float(1 << 20), float(1 << 20), 0, error));
  EXPECT_NE(error.message.find("16384"), std::string::npos) << error.message;
  EXPECT_FALSE(scale_canvas(*parts, 16400, 20, 1, error));
  EXPECT_NE(error.message.find("16384"), std::string::npos) << error.message;
  EXPECT_FALSE(resize_canvas(*parts, 8192, 8192, 0, 0, 1, error));
  EXPECT_NE(error.message.find("Mi pixels"), std::string::npos) << error.message;
  EXPECT_EQ(c.canvas_width, 12);
  EXPECT_EQ(layers.active_layer, before);
}

TEST_F(canvas_ops_test, twenty_re_makes_release_everything) {
  // A canvas large enough that a leak of its buffers shows in resident memory.
  canvas_refusal error;
  layer* l2 = create_layer(layers, nullptr, c, 0, 0, 12, 10, 0);
  (void)l2;
  auto remake = [&](int i) {
    // New canvas, then a double, a halve and a crop with layers to carry over.
    ASSERT_TRUE(create_canvas(*parts, 256, 256, 0, error)) << error.message;
    create_layer(layers, nullptr, c, 0, 0, 256, 256, 0);
    ASSERT_TRUE(scale_canvas(*parts, 512, 512, 1, error)) << error.message;
    ASSERT_TRUE(scale_canvas(*parts, 256, 256, 1, error)) << error.message;
    ASSERT_TRUE(resize_canvas(*parts, float(200 + i % 2), 180, -10, -5, 1, error)) << error.message;
    // Painting on the upper layer keeps the composite of the one below (at
    // double size with HIGH QUALITY): made at this size, freed with the canvas.
    layers.active_layer = layers.layer_list.back().get();
    composite_modes m;
    m.high_quality = i % 2 == 1;
    composite_frame(b, layers, light, c, shaders(), m);
    ASSERT_TRUE(b.composite_below);
    ASSERT_EQ(b.composite_below.width(), c.canvas_width * (m.high_quality ? 2 : 1));
  };
  remake(0);
  glFinish();
  const live_names one = count_live_names();
  const uint64_t rss_one = resident_bytes();
  for (int i = 1; i < 20; ++i) remake(i);
  glFinish();
  const live_names twenty = count_live_names();
  const uint64_t rss_twenty = resident_bytes();
  EXPECT_EQ(twenty.textures, one.textures);
  EXPECT_EQ(twenty.framebuffers, one.framebuffers);
  // Two layers and the work buffers of the 512 x 512 step alone take
  // canvas_bytes(512, 512, 2) ~ 60 MiB: nineteen leaked canvases would be
  // gigabytes, allocator slack is far below one of them.
  const uint64_t one_canvas = canvas_bytes(512, 512, 2, 1, limits.max_texture_size);
  EXPECT_LT(rss_twenty, rss_one + one_canvas) << "resident after 1: " << rss_one
                                               << ", after 20: " << rss_twenty;
  // Two layers, the buffers, and nothing else: the layer count after the last
  // re-make is what it was after the first.
  EXPECT_EQ(layers.size(), 2u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
