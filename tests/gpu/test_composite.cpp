#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "canvas/layer.h"
#include "canvas/layer_stack.h"
#include "gl_test.h"
#include "gpu/catalogue.h"
#include "paint/buffers.h"
#include "paint/composite.h"

using namespace gpu_test;

namespace {

constexpr int W = 8, H = 8;
constexpr float tol = 3e-3f;  // half-float colour after lighting and blending

image read_framebuffer(GLuint framebuffer, int w, int h) {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
  std::vector<float> raw = read_rgba(w, h);
  image im;
  im.w = w;
  im.h = h;
  im.px.resize(raw.size());
  for (int y = 0; y < h; ++y)  // stored bottom row first
    std::copy_n(&raw[size_t(h - 1 - y) * w * 4], size_t(w) * 4, &im.px[size_t(y) * w * 4]);
  return im;
}

// The shared comparison at this file's tolerance.
void expect_image(const image& got, const std::function<rgba(int, int)>& want, const char* what) {
  gpu_test::expect_image(got, want, what, tol);
}

void expect_same(const image& got, const image& want, const char* what, float tolerance = tol) {
  expect_image(
      got, [&](int x, int y) { return want.at(x, y); }, what, tolerance);
}

// A light off-centre, so that positions and mirrored light are told apart.
light_state test_light() {
  light_state l;
  l.light_pos[0] = 0.2f;
  l.light_pos[1] = 0.8f;
  l.light_pos[2] = 0.6f;
  return l;
}

// The lighting of flat paint (thickness at most 1) with no gloss, as the layer
// program computes it at texture coordinate (u, t): the normal faces the viewer,
// so the colour is lit by the light's height over the surface plus the ambient.
rgba lit_flat(rgba col, float thickness, float opacity, float u, float t, const float lpos[3],
              const light_state& l, const canvas_size& c) {
  const float px = u, py = t / c.canvas_aspect;
  const float dx = lpos[0] - px, dy = lpos[1] - py, dz = lpos[2];
  const float lz = dz / std::sqrt(dx * dx + dy * dy + dz * dz);
  rgba out;
  for (int i = 0; i < 3; ++i) out[i] = col[i] * (lz * l.light_color[i] + l.ambient_color[i]);
  out[3] = opacity * std::min(1.0f, thickness);
  return out;
}

float tex_u(int x) {
  return (x + 0.5f) / W;
}
float tex_t(int y) {
  return 1.0f - (y + 0.5f) / H;
}

// A layer of flat paint without gloss: colour f(x, y), thickness m(x, y).
layer* add_layer(layer_stack& s, const canvas_size& c, uint8_t style,
                 const std::function<rgba(int, int)>& col,
                 const std::function<float(int, int)>& m) {
  layer* l = create_layer(s, nullptr, c, 0, 0, W, H, style);
  l->glossiness = 0;
  l->bump = 0.5f;
  upload(l->fbo_col, col);
  upload(l->fbo_mat, [&](int x, int y) { return rgba{m(x, y), 0, 0, 1}; });
  s.active_layer = l;
  return l;
}

rgba gradient(int x, int y) {
  return {0.2f + 0.1f * x, 0.9f - 0.1f * y, 0.5f, 1};
}

// Buffers on the small canvas with a ground that varies across it.
struct composite_fixture : gl_test {
  canvas_size c = small_canvas();
  sim_buffers b;
  light_state light = test_light();
  layer_stack stack;

  void SetUp() override {
    gl_test::SetUp();
    create_sim_buffers(b, c);
    upload(b.background_buffer(), [](int x, int y) {
      return rgba{0.3f + 0.05f * x, 0.6f, 0.2f + 0.05f * y, 0.4f + 0.02f * x};
    });
  }

  image composite(const composite_modes& m = {}) {
    composite_frame(b, stack, light, c, shaders(), m);
    return read_target(b.display_buffer());
  }
  image ground_only() {
    layer_stack empty;
    composite_frame(b, empty, light, c, shaders(), {});
    return read_target(b.display_buffer());
  }
};

using composite_test = composite_fixture;

}  // namespace

// ---- the composite -----------------------------------------------------------------------

TEST_F(composite_test, empty_ground_is_the_lit_background) {
  image lit_ground = ground_only();
  expect_same(lit_ground, read_target(b.lit_background()), "ground");
  // The ground is lit: it differs from its unlit colour and its alpha is its height.
  EXPECT_NEAR(lit_ground.at(3, 3)[3], 0.46f, tol);
  EXPECT_GT(std::abs(lit_ground.at(3, 3)[0] - 0.45f), 0.01f);

  // The lighting of the ground, worked out here from the stored ground: the
  // height (alpha) gives the normal from the texel to the right and the one
  // above, the light and the eye give the diffuse light, the gloss and the
  // ambient.
  const image ground = read_target(b.background_buffer());
  const float depth = light.background_bump * light.background_bump;
  const auto want = [&](int x, int y) {
    const rgba g = ground.at(x, y);
    const float px = tex_u(x), py = tex_t(y) / c.canvas_aspect;
    float n[3] = {ground.at(x + 1, y)[3] - g[3], ground.at(x, y - 1)[3] - g[3], -depth};
    const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& v : n) v = -v / nl;
    float l[3] = {light.light_pos[0] - px, light.light_pos[1] - py, light.light_pos[2]};
    const float ll = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    for (float& v : l) v /= ll;
    float e[3] = {px - 0.5f, py - 0.5f, -125.0f};
    const float el = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    for (float& v : e) v /= el;
    const float en = e[0] * n[0] + e[1] * n[1] + e[2] * n[2];
    float sp = 0;  // the reflected eye ray towards the light
    for (int i = 0; i < 3; ++i) sp += (e[i] - 2 * en * n[i]) * l[i];
    sp = std::max(sp, 0.0f);
    const float diffuse = std::max(n[0] * l[0] + n[1] * l[1] + n[2] * l[2], 0.0f);
    const float gloss = (1 - depth) * g[3] * g[3] * light.background_glossiness;
    const float highlight = sp > 0 ? std::pow(sp, gloss * 2000) : (gloss == 0 ? 1.0f : 0.0f);
    const float ambient = std::max(n[2] * 0.66f + 0.34f, 0.0f);
    rgba out;
    for (int i = 0; i < 3; ++i)
      out[i] = g[i] * diffuse * light.light_color[i] + gloss * light.light_color[i] * highlight +
               g[i] * ambient * light.ambient_color[i];
    out[3] = std::min(1.0f, g[3]);
    return out;
  };
  // Texels whose right and upper neighbours are inside the canvas.
  for (int y = 1; y < H; ++y)
    for (int x = 0; x + 1 < W; ++x)
      for (int ch = 0; ch < 4; ++ch)
        EXPECT_NEAR(lit_ground.at(x, y)[ch], want(x, y)[ch], tol) << x << ", " << y << " ch " << ch;
}

TEST_F(composite_test, unpainted_and_hidden_layers_contribute_nothing) {
  const image ground = ground_only();
  struct row {
    const char* what;
    uint8_t style;
    float thickness;
    uint8_t hidden;
  } rows[] = {
      {"no paint, normal", 0, 0, 0},   {"no paint, additive", 1, 0, 0},
      {"no paint, multiply", 2, 0, 0}, {"hidden, normal", 0, 1, 1},
      {"hidden, additive", 1, 1, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    stack = layer_stack{};
    layer* l = add_layer(
        stack, c, r.style,
        [](int, int) {
          return rgba{1, 0, 0, 1};
        },
        [&](int, int) { return r.thickness; });
    l->hidden = r.hidden;
    expect_same(composite(), ground, r.what);
  }
}

TEST_F(composite_test, styles_blend_the_lit_layer_by_their_formulas) {
  const image ground = ground_only();
  const float opacity = 0.8f, thickness = 0.5f;
  using blend_fn = std::function<rgba(rgba src, rgba dst)>;
  struct row {
    const char* what;
    uint8_t style;
    blend_fn blend;
  } rows[] = {
      {"normal", 0,
       [](rgba s, rgba d) {
         rgba o;
         for (int i = 0; i < 4; ++i) o[i] = s[i] * s[3] + d[i] * (1 - s[3]);
         return o;
       }},
      {"additive", 1,
       [](rgba s, rgba d) {
         rgba o;
         for (int i = 0; i < 4; ++i) o[i] = s[i] * s[3] + d[i];
         return o;
       }},
      {"multiply", 2,
       [](rgba s, rgba d) {
         // The program premultiplies by alpha squared; colour multiplies the
         // ground, alpha blends normally.
         const float k = s[3] * s[3];
         for (float& v : s) v *= k;
         rgba o;
         for (int i = 0; i < 3; ++i) o[i] = s[i] * d[i] + d[i] * (1 - s[3]);
         o[3] = s[3] * s[3] + d[3] * (1 - s[3]);
         return o;
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    stack = layer_stack{};
    layer* l = add_layer(stack, c, r.style, gradient, [&](int, int) { return thickness; });
    l->opacity = opacity;
    expect_image(
        composite(),
        [&](int x, int y) {
          rgba src = lit_flat(gradient(x, y), thickness, opacity, tex_u(x), tex_t(y),
                              light.light_pos, light, c);
          return r.blend(src, ground.at(x, y));
        },
        r.what);
  }
}

TEST_F(composite_test, layers_stack_in_list_order) {
  // An opaque top layer hides the one below wherever it is painted.
  add_layer(
      stack, c, 0,
      [](int, int) {
        return rgba{0, 0, 1, 1};
      },
      [](int, int) { return 1.0f; });
  add_layer(stack, c, 0, gradient, [](int x, int) { return x < 4 ? 1.0f : 0.0f; });
  const image ground = ground_only();
  expect_image(
      composite(),
      [&](int x, int y) {
        rgba col = x < 4 ? gradient(x, y) : rgba{0, 0, 1, 1};
        return lit_flat(col, 1, 1, tex_u(x), tex_t(y), light.light_pos, light, c);
      },
      "two layers");
}

TEST_F(composite_test, moved_layer_is_drawn_at_its_offset_at_either_size) {
  // Paint in column 1 only, moved 2 pixels right: it shows in column 3, lit as
  // paint lying there (the light follows the offset).
  for (bool hq : {false, true}) {
    SCOPED_TRACE(hq ? "double size" : "normal size");
    stack = layer_stack{};
    layer* l = add_layer(
        stack, c, 0,
        [](int, int) {
          return rgba{1, 1, 1, 1};
        },
        [](int x, int) { return x == 1 ? 1.0f : 0.0f; });
    l->posx = 2;
    composite_modes m;
    m.high_quality = hq;
    const image ground = ground_only();
    const image got = composite(m);
    const float t = hq ? 0.05f : tol;  // the filter-down softens a one-pixel line
    for (int y = 1; y < H - 1; ++y) {
      const float lpos[3] = {light.light_pos[0] - 2.0f / W, light.light_pos[1], light.light_pos[2]};
      rgba want = lit_flat({1, 1, 1, 1}, 1, 1, tex_u(1), tex_t(y), lpos, light, c);
      EXPECT_NEAR(got.at(3, y)[0], want[0], t) << y;
      EXPECT_NEAR(got.at(1, y)[0], ground.at(1, y)[0], t) << y;
    }
  }
}

TEST_F(composite_test, high_quality_filters_a_double_size_composite_down) {
  add_layer(stack, c, 0, gradient, [](int, int) { return 0.7f; });
  const image normal = composite();
  const float sentinel[4] = {1, 0, 1, 1};
  b.hq_buffer.bind();
  glClearColor(sentinel[0], sentinel[1], sentinel[2], sentinel[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 0);
  composite_modes m;
  m.high_quality = true;
  const image hq = composite(m);
  // A smooth picture comes out nearly as at normal size.
  expect_same(hq, normal, "double size filtered down", 0.03f);
  const image big = read_target(b.hq_buffer);
  ASSERT_EQ(big.w, 2 * W);
  EXPECT_NEAR(big.at(7, 7)[1], normal.at(3, 3)[1], 0.05f) << "the double-size target was drawn";
}

TEST_F(composite_test, warp_mode_shows_the_active_layer_through_the_warp_map) {
  // The warp map reads every texel from its right-hand neighbour, so paint in
  // column 4 shows in column 3.
  upload(b.warp_map, [](int x, int y) { return rgba{tex_u(x + 1), tex_t(y), 0, 1}; });
  add_layer(stack, c, 0, gradient, [](int x, int) { return x == 4 ? 1.0f : 0.0f; });
  composite_modes m;
  m.warp_mode = true;
  const image ground = ground_only();
  expect_image(
      composite(m),
      [&](int x, int y) {
        if (x != 3) return ground.at(x, y);
        return lit_flat(gradient(4, y), 1, 1, tex_u(3), tex_t(y), light.light_pos, light, c);
      },
      "warped");
  // The layer's own images are untouched.
  EXPECT_FLOAT_EQ(read_target(stack.active_layer->fbo_mat).at(4, 2)[0], 1.0f);
}

TEST_F(composite_test, high_quality_in_warp_mode_renders_at_normal_size) {
  upload(b.warp_map, [](int x, int y) { return rgba{tex_u(x), tex_t(y), 0, 1}; });
  add_layer(stack, c, 0, gradient, [](int x, int y) { return 0.2f + 0.1f * ((x + y) % 5); });
  composite_modes warp;
  warp.warp_mode = true;
  const image plain = composite(warp);

  b.hq_buffer.bind();
  glClearColor(1, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 0);
  composite_modes both = warp;
  both.high_quality = true;
  expect_same(composite(both), plain, "warp with HIGH QUALITY");
  expect_image(
      read_target(b.hq_buffer),
      [](int, int) {
        return rgba{1, 0, 1, 1};
      },
      "double-size target untouched");
}

TEST_F(composite_test, mirror_mode_one_shows_the_left_half_mirrored_with_mirrored_light) {
  // The mirrored copy of column 1 in column 6 is lit as paint lying there would
  // be, which only holds when the light is mirrored too (the light is off-centre).
  add_layer(
      stack, c, 0,
      [](int, int) {
        return rgba{0.9f, 0.8f, 0.7f, 1};
      },
      [](int x, int) { return x == 1 ? 1.0f : 0.0f; });
  composite_modes m;
  m.mirror_mode = 1;
  const image mirrored = composite(m);
  stack = layer_stack{};
  add_layer(
      stack, c, 0,
      [](int, int) {
        return rgba{0.9f, 0.8f, 0.7f, 1};
      },
      [](int x, int) { return x == 1 || x == 6 ? 1.0f : 0.0f; });
  expect_same(mirrored, composite(), "mirror mode 1");
}

// ---- presentation ------------------------------------------------------------------------

TEST_F(composite_test, presentation_without_dither_is_the_composite_with_shade_where_empty) {
  auto picture = [](int x, int y) {
    if (x == 0 && y == 0) return rgba{0.5f, 0.5f, 0.5f, 0};  // nothing composited here
    return rgba{0.013f * x, 0.5f + 0.021f * y, 0.77f, 0.4f + 0.05f * x};
  };
  upload(b.display_buffer(), picture);
  present_frame(b, light, c, shaders(), false);
  const float* s = light.background_shade;
  expect_image(
      read_target(b.presentation_buffer()),
      [&](int x, int y) {
        return x == 0 && y == 0 ? rgba{s[0], s[1], s[2], 0} : picture(x, y);
      },
      "presentation");
}

TEST_F(composite_test, dither_rounds_to_eight_bits_and_keeps_black_black) {
  auto picture = [](int x, int y) {
    if ((x + y) % 3 == 0) return rgba{0, 0, 0, 1};
    return rgba{0.0123f * (x + 1), 0.5017f + 0.013f * y, 0.77f, 0.4f};
  };
  upload(b.display_buffer(), picture);
  present_frame(b, light, c, shaders(), true);
  const image got = read_target(b.presentation_buffer());
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      rgba in = picture(x, y), out = got.at(x, y);
      EXPECT_EQ(out[3], 1.0f);
      for (int ch = 0; ch < 3; ++ch) {
        if (in[ch] == 0 && (x + y) % 3 == 0) {
          EXPECT_EQ(out[ch], 0.0f) << x << "," << y;
          continue;
        }
        // floor to 1/255, possibly plus one step: within a step of the input,
        // never above it by more than a step.
        EXPECT_LE(std::abs(out[ch] - in[ch]), 1.0f / 255 + 2e-3f) << x << "," << y << " " << ch;
      }
    }
}

// ---- the window --------------------------------------------------------------------------

namespace {

constexpr int SW = 48, SH = 48;  // the "window"

// A view of the small canvas at `zoom` with its top-left corner at (ox, oy).
view_state view_at(float zoom, float ox, float oy) {
  view_state v;
  v.view_zoom = zoom;
  v.screen_width = SW;
  v.screen_height = SH;
  v.view_center = vec2d::Create(SW / 2.0f, SH / 2.0f);
  v.view_tl = vec2d::Create(ox, oy);
  v.view_br = vec2d::Create(ox + W * zoom, oy + H * zoom);
  return v;
}

float stripes(int x) {
  return x % 2 ? 1.0f : 0.0f;
}

}  // namespace

TEST_F(composite_test, above_zoom_two_pixels_are_blocks_at_or_below_smoothed) {
  upload(b.presentation_buffer(), [](int x, int) { return rgba{stripes(x), 0, 0, 1}; });
  test_target window(SW, SH);
  struct row {
    float zoom;
    bool canvas_changed;
    bool blocks;
  } rows[] = {{3, false, true}, {2, false, false}, {3, true, false}, {1.5f, false, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "zoom " << r.zoom << " changed " << r.canvas_changed);
    // Start from the other filter, so the drawing has to choose.
    glBindTexture(GL_TEXTURE_2D, b.presentation_buffer().texture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, r.blocks ? GL_LINEAR : GL_NEAREST);
    window_modes m;
    m.canvas_changed = r.canvas_changed;
    const view_state v = view_at(r.zoom, 0, 0);
    draw_canvas_in_window(b, light, v, c, m, window.framebuffer);
    const image got = read_framebuffer(window.framebuffer, SW, SH);
    const int inside = int(W * r.zoom);
    for (int px = 0; px < inside; ++px) {
      const float X = (px + 0.5f) / r.zoom;  // canvas coordinate of the pixel centre
      float want;
      if (r.blocks) {
        want = stripes(int(X));
      } else {
        if (X < 0.5f || X > W - 0.5f) continue;  // the border blends in at the edges
        const int i0 = int(std::floor(X - 0.5f));
        const float f = X - 0.5f - i0;
        want = stripes(i0) * (1 - f) + stripes(i0 + 1) * f;
      }
      EXPECT_NEAR(got.at(px, inside / 2)[0], want, tol) << "pixel " << px;
    }
  }
}

TEST_F(composite_test, edge_mode_zero_draws_the_canvas_once_and_one_repeats_it) {
  auto pattern = [](int x, int y) { return rgba{x / 8.0f, y / 8.0f, 0.5f, 1}; };
  upload(b.presentation_buffer(), pattern);
  test_target window(SW, SH);
  const view_state v = view_at(3, 9, 9);  // canvas at (9, 9)-(33, 33)
  const float* s = light.background_shade;

  window_modes once;
  draw_canvas_in_window(b, light, v, c, once, window.framebuffer);
  image got = read_framebuffer(window.framebuffer, SW, SH);
  EXPECT_NEAR(got.at(12, 12)[0], pattern(1, 1)[0], tol);
  for (vec2d p : {vec2d::Create(2, 20), vec2d::Create(20, 2), vec2d::Create(45, 2)})
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(got.at(int(p.x), int(p.y))[ch], s[ch], tol) << "around the canvas " << p.x;
  // The shadow darkens the right side, not the left.
  EXPECT_LT(got.at(34, 20)[0], s[0] - 0.02f);
  EXPECT_NEAR(got.at(8, 20)[0], s[0], tol);

  // Edge mode 1: the presentation buffer repeats, so the window left of the
  // canvas shows its right-hand columns.
  glBindTexture(GL_TEXTURE_2D, b.presentation_buffer().texture());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  window_modes tiled;
  tiled.edge_mode = 1;
  draw_canvas_in_window(b, light, v, c, tiled, window.framebuffer);
  got = read_framebuffer(window.framebuffer, SW, SH);
  // Window pixel (2, 10) lies at canvas (-2.3, 0.5): column 5 of the tile to the left.
  EXPECT_NEAR(got.at(2, 10)[0], pattern(5, 0)[0], tol);
  EXPECT_NEAR(got.at(2, 10)[1], pattern(5, 0)[1], tol);
  // Window pixel (40, 40) lies at canvas (10.5, 10.5): column 2, row 2 of the next tile.
  EXPECT_NEAR(got.at(40, 40)[0], pattern(2, 2)[0], tol);
  EXPECT_NEAR(got.at(40, 40)[1], pattern(2, 2)[1], tol);
}

TEST_F(composite_test, mask_and_warp_modes_draw_tinted_frames) {
  upload(b.presentation_buffer(), [](int, int) { return rgba{0.5f, 0.5f, 0.5f, 1}; });
  test_target window(SW, SH);
  const view_state v = view_at(3, 9, 9);
  struct row {
    bool mask, warp;
    int redder;  // +1 the frame is reddish, -1 bluish, 0 no frame
  } rows[] = {{false, false, 0}, {true, false, 1}, {false, true, -1}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.redder);
    window_modes m;
    m.mask_mode = r.mask;
    m.warp_mode = r.warp;
    draw_canvas_in_window(b, light, v, c, m, window.framebuffer);
    draw_mode_frames(b, v, c, m);
    const image got = read_framebuffer(window.framebuffer, SW, SH);
    const rgba frame = got.at(10, 20), inside = got.at(20, 20);
    EXPECT_NEAR(inside[0], 0.5f, 0.01f) << "the inside keeps the picture";
    const float tint = frame[0] - frame[2];
    if (r.redder > 0) {
      EXPECT_GT(tint, 0.1f);
    } else if (r.redder < 0) {
      EXPECT_LT(tint, -0.1f);
    } else {
      EXPECT_NEAR(tint, 0, tol);
    }
  }
}

// ---- the ground ------------------------------------------------------------------------

TEST_F(composite_test, paint_colour_becomes_the_ground_and_right_shift_lays_the_layer_on_it) {
  const float paint[4] = {0.2f, 0.4f, 0.6f, 0.9f};
  set_background_from_paint(light, b, paint, c);
  EXPECT_NEAR(light.background_shade[0], 0.2f * 0.77f, 1e-6f);
  EXPECT_NEAR(light.background_shade[1], 0.4f * 0.79f, 1e-6f);
  EXPECT_NEAR(light.background_shade[2], 0.6f * 0.8f, 1e-6f);
  EXPECT_EQ(light.background_shade[3], 0.0f);
  expect_image(
      read_target(b.background_buffer()),
      [&](int, int) {
        return rgba{paint[0], paint[1], paint[2], paint[3]};
      },
      "filled");

  // Right Shift: the layer's colour, with its thickness as coverage, is blended
  // over the existing ground; alpha accumulates.
  layer* l = add_layer(
      stack, c, 0,
      [](int, int) {
        return rgba{1, 0, 0, 1};
      },
      [](int x, int) { return x < 4 ? 0.5f : 0.0f; });
  const float other[4] = {0.9f, 0.9f, 0.9f, 1};
  set_background_from_paint_with_layer(light, b, other, *l, c, shaders());
  EXPECT_EQ(light.background_color[0], 0.9f);
  expect_image(
      read_target(b.background_buffer()),
      [&](int x, int) {
        if (x >= 4) return rgba{paint[0], paint[1], paint[2], paint[3]};
        const float a = 0.5f;
        return rgba{1 * a + paint[0] * (1 - a), paint[1] * (1 - a), paint[2] * (1 - a),
                    a + paint[3] * (1 - a)};
      },
      "layer laid on the ground");
}
