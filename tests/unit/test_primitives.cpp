// Vertex lists of the drawing primitives, checked without OpenGL.
#include <gtest/gtest.h>

#include <cmath>

#include "gpu/primitives.h"

namespace {

canvas_size canvas(int w, int h) {
  canvas_size c;
  c.set(w, h);
  return c;
}

void expect_vertex(const quad_vertex& v, float x, float y, float s, float t, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.s, s);
  EXPECT_FLOAT_EQ(v.t, t);
}

void expect_same_quad(const quad_vertices& a, const quad_vertices& b) {
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(a[i].x, b[i].x);
    EXPECT_FLOAT_EQ(a[i].y, b[i].y);
    EXPECT_FLOAT_EQ(a[i].s, b[i].s);
    EXPECT_FLOAT_EQ(a[i].t, b[i].t);
  }
}

}  // namespace

TEST(primitives, canvas_quad_has_texture_top_at_t1) {
  quad_vertices q = canvas_quad_vertices(canvas(200, 100));
  expect_vertex(q[0], 0, 0, 0, 1, "top-left");
  expect_vertex(q[1], 0, 100, 0, 0, "bottom-left");
  expect_vertex(q[2], 200, 100, 1, 0, "bottom-right");
  expect_vertex(q[3], 200, 0, 1, 1, "top-right");
}

// The square grows by twice the displacement, is shifted back by half of it, and
// never has a half-size below 10; texture coordinates follow the positions.
TEST(primitives, segment_quad_square_around_motion) {
  const canvas_size c = canvas(200, 100);
  struct row {
    float x, y, radius, fx, fy;
    float x0, y0, x1, y1;
  };
  // fx = 0.03 of 200 -> hx = 3; fy = 0.08 of 100 -> hy = 4; |h| = 5.
  const row rows[] = {
      {50, 40, 3, 0, 0, 40, 30, 60, 50},          // radius below 10: half-size 10
      {50, 40, 0, 0, 0, 40, 30, 60, 50},          // zero radius
      {50, 40, 20, 0, 0, 30, 20, 70, 60},         // radius used as is
      {50, 40, 4, 0.03f, 0.08f, 27, 16, 67, 56},  // R = 10 + 2*5, centre at (47, 36)
      {50, 40, 100, 0, 0, -50, -60, 150, 140},    // r = H is not above H: still a square
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "radius " << r.radius << " fx " << r.fx);
    quad_vertices q = segment_quad_vertices(c, r.x, r.y, r.radius, r.fx, r.fy);
    expect_vertex(q[0], r.x0, r.y0, r.x0 / 200, 1 - r.y0 / 100, "x0 y0");
    expect_vertex(q[1], r.x0, r.y1, r.x0 / 200, 1 - r.y1 / 100, "x0 y1");
    expect_vertex(q[2], r.x1, r.y1, r.x1 / 200, 1 - r.y1 / 100, "x1 y1");
    expect_vertex(q[3], r.x1, r.y0, r.x1 / 200, 1 - r.y0 / 100, "x1 y0");
  }
}

TEST(primitives, segment_quad_larger_than_canvas_is_canvas_quad) {
  const canvas_size c = canvas(200, 100);
  expect_same_quad(segment_quad_vertices(c, 50, 40, 101, 0.5f, 0.5f), canvas_quad_vertices(c));
  expect_same_quad(segment_quad_vertices(c, 50, 40, 250, 0, 0), canvas_quad_vertices(c));
  // Taller than wide: the width limit applies as well.
  const canvas_size tall = canvas(100, 200);
  expect_same_quad(segment_quad_vertices(tall, 50, 40, 150, 0, 0), canvas_quad_vertices(tall));
}

TEST(primitives, quad_at_and_rect_quad) {
  quad_vertices q = quad_at_vertices(vec2d::Create(-0.5f, 2.25f), 3, 4);
  expect_vertex(q[0], -0.5f, 2.25f, 0, 1, "top-left");
  expect_vertex(q[1], -0.5f, 6.25f, 0, 0, "bottom-left");
  expect_vertex(q[2], 2.5f, 6.25f, 1, 0, "bottom-right");
  expect_vertex(q[3], 2.5f, 2.25f, 1, 1, "top-right");

  // Fractional corners snap down, negative ones away from zero.
  q = rect_quad_vertices(vec2d::Create(10.7f, -3.2f), vec2d::Create(74.99f, 40.5f));
  expect_vertex(q[0], 10, -4, 0, 1, "top-left");
  expect_vertex(q[1], 10, 40, 0, 0, "bottom-left");
  expect_vertex(q[2], 74, 40, 1, 0, "bottom-right");
  expect_vertex(q[3], 74, -4, 1, 1, "top-right");
}

TEST(primitives, zoom_quad_windows_the_texture) {
  const canvas_size c = canvas(200, 100);
  expect_same_quad(zoom_quad_vertices(c, 1, 0, 0), canvas_quad_vertices(c));

  // Zoom 2 shows the middle half; an offset of 20 x 10 pixels moves it by 0.1.
  quad_vertices q = zoom_quad_vertices(c, 2, 20, 10);
  expect_vertex(q[0], 0, 0, 0.15f, 0.65f, "top-left");
  expect_vertex(q[1], 0, 100, 0.15f, 0.15f, "bottom-left");
  expect_vertex(q[2], 200, 100, 0.65f, 0.15f, "bottom-right");
  expect_vertex(q[3], 200, 0, 0.65f, 0.65f, "top-right");
}

TEST(primitives, dab_quad_has_t0_at_top) {
  quad_vertices q = dab_quad_vertices(30, 20, 10);
  expect_vertex(q[0], 25, 25, 0, 1, "bottom-left");
  expect_vertex(q[1], 25, 15, 0, 0, "top-left");
  expect_vertex(q[2], 35, 15, 1, 0, "top-right");
  expect_vertex(q[3], 35, 25, 1, 1, "bottom-right");
}

TEST(primitives, streak_quad_without_motion_is_centred_square) {
  // Same corners and texture as the dab: s across x, t = 0 at the top.
  expect_same_quad(streak_quad_vertices(canvas(200, 100), 30, 20, 10, 0, 0),
                   dab_quad_vertices(30, 20, 10));
}

TEST(primitives, streak_quad_runs_along_motion) {
  // Moved 40 pixels right (0.2 of 200) to (100, 50), width 10: from x = 55 to
  // x = 105, y from 45 to 55; t = 1 at the leading end, s across the motion.
  quad_vertices q = streak_quad_vertices(canvas(200, 100), 100, 50, 10, 0.2f, 0);
  expect_vertex(q[0], 105, 55, 0, 1, "lead, s 0");
  expect_vertex(q[1], 55, 55, 0, 0, "tail, s 0");
  expect_vertex(q[2], 55, 45, 1, 0, "tail, s 1");
  expect_vertex(q[3], 105, 45, 1, 1, "lead, s 1");

  // A diagonal motion on a square canvas keeps the width and the extended length.
  // (The direction of the end caps is taken from the motion in canvas fractions,
  // so on other canvases the quad leans with the aspect ratio.)
  q = streak_quad_vertices(canvas(100, 100), 100, 50, 8, 0.3f, 0.4f);  // (30, 40) pixels
  auto dist = [](const quad_vertex& a, const quad_vertex& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
  };
  EXPECT_NEAR(dist(q[0], q[3]), 8, 1e-4);       // width
  EXPECT_NEAR(dist(q[0], q[1]), 50 + 8, 1e-4);  // motion length plus width / 2 at each end
  EXPECT_NEAR((q[0].x + q[3].x) / 2, 100 + 0.6f * 4, 1e-4);
  EXPECT_NEAR((q[0].y + q[3].y) / 2, 50 + 0.8f * 4, 1e-4);
}

TEST(primitives, canvas_frame_is_inset_line_loop) {
  prim_batches b = canvas_frame_batches(vec2d::Create(10, 20), vec2d::Create(110, 70));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].mode, GLenum(GL_LINE_LOOP));
  EXPECT_EQ(b[0].line_width, 2);
  const float want[4][2] = {{11, 21}, {11, 69}, {109, 69}, {109, 21}};
  ASSERT_EQ(b[0].v.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(b[0].v[i].x, want[i][0]);
    EXPECT_FLOAT_EQ(b[0].v[i].y, want[i][1]);
  }
}

// Each mode as a list of (x0, x1, s at x0, s at x1, t at top, lpos.x or -1 if unset).
TEST(primitives, mirror_quad_modes) {
  const canvas_size c = canvas(200, 100);
  const float lpos[3] = {0.2f, 0.3f, 0.4f};
  struct half {
    float x0, x1, s0, s1, t_top, lx;
  };
  struct row {
    int mode;
    std::vector<half> halves;
  };
  const row rows[] = {
      {0, {{0, 100, 0, 0.5f, 1, 0.2f}, {100, 200, 0.5f, 0, 1, 0.8f}}},
      {1, {{0, 100, 0, 0.5f, 1, 0.2f}, {100, 200, 0.5f, 0, 1, 0.8f}}},
      {2, {{0, 100, 1, 0.5f, 1, 0.8f}, {100, 200, 0.5f, 1, 1, 0.2f}}},
      {3, {{0, 100, 0, 0.5f, 1, 0.2f}, {100, 200, 0.5f, 0, 1, 0.8f}}},
      {4, {{0, 200, 1, 0, 1, -1}}},
      {8, {{0, 200, 0, 1, 0, -1}}},
      {12, {{0, 200, 1, 0, 0, -1}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "mode " << r.mode);
    prim_batches b = mirror_quad_batches(c, (unsigned char)r.mode, lpos);
    ASSERT_EQ(b.size(), r.halves.size());
    for (size_t i = 0; i < b.size(); ++i) {
      const half& h = r.halves[i];
      const prim_batch& q = b[i];
      EXPECT_EQ(q.mode, GLenum(GL_QUADS));
      EXPECT_TRUE(q.textured);
      ASSERT_EQ(q.v.size(), 4u);
      const float xs[4] = {h.x0, h.x0, h.x1, h.x1}, ys[4] = {0, 100, 100, 0};
      const float ss[4] = {h.s0, h.s0, h.s1, h.s1};
      const float ts[4] = {h.t_top, 1 - h.t_top, 1 - h.t_top, h.t_top};
      for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(q.v[k].x, xs[k]);
        EXPECT_FLOAT_EQ(q.v[k].y, ys[k]);
        EXPECT_FLOAT_EQ(q.v[k].s, ss[k]);
        EXPECT_FLOAT_EQ(q.v[k].t, ts[k]);
      }
      EXPECT_EQ(q.set_lpos, h.lx >= 0);
      if (q.set_lpos) {
        EXPECT_FLOAT_EQ(q.lpos[0], h.lx);
        EXPECT_FLOAT_EQ(q.lpos[1], 0.3f);
        EXPECT_FLOAT_EQ(q.lpos[2], 0.4f);
      }
    }
  }
}

TEST(primitives, canvas_shadow_opaque_only_at_rectangle_edge) {
  const float l = 10, t = 20, r = 110, b = 70, a = 0.5f;
  prim_batches batches = canvas_shadow_batches(vec2d::Create(l, t), vec2d::Create(r, b), a);
  ASSERT_EQ(batches.size(), 1u);
  const prim_batch& q = batches[0];
  EXPECT_TRUE(q.coloured);
  ASSERT_EQ(q.v.size(), 20u);
  // Every vertex is black; the opaque ones lie on the rectangle's right or bottom
  // edge, within its extent (plus the corner squares' single opaque points).
  int opaque = 0;
  for (const prim_vertex& v : q.v) {
    EXPECT_EQ(v.r + v.g + v.b, 0);
    EXPECT_TRUE(v.a == 0 || v.a == a);
    EXPECT_GE(v.x, l);
    EXPECT_LE(v.x, r + 10);
    EXPECT_GE(v.y, t);
    EXPECT_LE(v.y, b + 10);
    if (v.a == a) {
      ++opaque;
      const bool on_bottom = v.y == b && v.x >= l + 10 && v.x <= r;
      const bool on_right = v.x == r && v.y >= t + 10 && v.y <= b;
      EXPECT_TRUE(on_bottom || on_right) << v.x << ", " << v.y;
    } else {
      EXPECT_TRUE(v.x == l || v.x >= r || v.y >= b || v.y == t) << v.x << ", " << v.y;
    }
  }
  // Strips carry two opaque vertices each, the three corner squares one.
  EXPECT_EQ(opaque, 7);
}

TEST(primitives, crosshair_bars) {
  prim_batches b = crosshair_batches(50, 40, 2, 3, 5);
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(b[0].v.size(), 16u);
  // Bounding boxes of the four bars: above, below, right, left; 2 pixels thick
  // from 6 to 10 pixels away.
  const float want[4][4] = {{49, 30, 51, 34}, {49, 46, 51, 50}, {56, 39, 60, 41}, {40, 39, 44, 41}};
  for (int i = 0; i < 4; ++i) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int k = 0; k < 4; ++k) {
      const prim_vertex& v = b[0].v[size_t(i * 4 + k)];
      x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
    }
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(x0, want[i][0]);
    EXPECT_FLOAT_EQ(y0, want[i][1]);
    EXPECT_FLOAT_EQ(x1, want[i][2]);
    EXPECT_FLOAT_EQ(y1, want[i][3]);
  }
}

TEST(primitives, arrow_glyph_fill_and_outlines) {
  for (bool sideways : {false, true}) {
    SCOPED_TRACE(sideways ? "sideways" : "upright");
    prim_batches b = arrow_glyph_batches(100, 50, 2, -1, sideways);
    ASSERT_EQ(b.size(), 5u);
    // Points of the outline, x scaled by 2 and y by -1, lists exchanged sideways.
    const float px[7] = {0, 8, 3.5f, 3.5f, -3.5f, -3.5f, -8};
    const float py[7] = {0, 16, 16, 20, 20, 16, 16};
    auto want_x = [&](int i) { return 100 + 2 * (sideways ? py[i] : px[i]); };
    auto want_y = [&](int i) { return 50 - (sideways ? px[i] : py[i]); };

    EXPECT_EQ(b[0].mode, GLenum(GL_TRIANGLES));
    EXPECT_FALSE(b[0].coloured);
    const int tip[3] = {0, 6, 1};
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(b[0].v[k].x, want_x(tip[k]));
      EXPECT_FLOAT_EQ(b[0].v[k].y, want_y(tip[k]));
    }
    EXPECT_EQ(b[1].mode, GLenum(GL_QUADS));
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(b[1].v[k].x, want_x(2 + k));
      EXPECT_FLOAT_EQ(b[1].v[k].y, want_y(2 + k));
    }
    const float shift[3] = {0, -1, 1}, alpha[3] = {0.8f, 0.35f, 0.35f};
    for (int o = 0; o < 3; ++o) {
      const prim_batch& loop = b[size_t(2 + o)];
      EXPECT_EQ(loop.mode, GLenum(GL_LINE_LOOP));
      EXPECT_EQ(loop.line_width, 1);
      ASSERT_EQ(loop.v.size(), 7u);
      for (int i = 0; i < 7; ++i) {
        EXPECT_FLOAT_EQ(loop.v[i].x, want_x(i) + (sideways ? shift[o] : 0));
        EXPECT_FLOAT_EQ(loop.v[i].y, want_y(i) + (sideways ? 0 : shift[o]));
        EXPECT_FLOAT_EQ(loop.v[i].a, alpha[o]);
        EXPECT_EQ(loop.v[i].r + loop.v[i].g + loop.v[i].b, 0);
      }
    }
  }
}

TEST(primitives, grid_lattice_figure) {
  const int n = 2;
  const float size = 400;
  prim_batches b = grid_lattice_batches(n, size);
  const size_t lines = size_t((n + 1) * (n + 1));
  ASSERT_EQ(b.size(), 3 * lines + 2 * lines + 2);

  // Cube lattice: smooth, width 2, each line 81 points across the cube along
  // exactly one axis, the other two coordinates on the lattice.
  EXPECT_EQ(b[0].line_smooth, 1);
  EXPECT_EQ(b[0].line_width, 2);
  auto on_lattice = [](float v) {
    return v == -200 || v == 0 || v == 200;
  };
  for (size_t i = 0; i < 3 * lines; ++i) {
    const prim_batch& s = b[i];
    EXPECT_EQ(s.mode, GLenum(GL_LINE_STRIP));
    ASSERT_EQ(s.v.size(), 81u);
    const prim_vertex &a = s.v.front(), &m = s.v[40], &e = s.v.back();
    const float st[3] = {a.x, a.y, a.z}, mid[3] = {m.x, m.y, m.z}, en[3] = {e.x, e.y, e.z};
    int moving = 0;
    for (int k = 0; k < 3; ++k) {
      if (st[k] != en[k]) {
        ++moving;
        EXPECT_FLOAT_EQ(st[k], -200);
        EXPECT_FLOAT_EQ(en[k], 200);
        EXPECT_NEAR(mid[k], 0, 1e-3);
      } else {
        EXPECT_TRUE(on_lattice(st[k])) << st[k];
        EXPECT_EQ(mid[k], st[k]);
      }
    }
    EXPECT_EQ(moving, 1);
  }
  // Every lattice line appears once: 9 along each axis.
  int along[3] = {0, 0, 0};
  for (size_t i = 0; i < 3 * lines; ++i) {
    const prim_vertex &a = b[i].v.front(), &e = b[i].v.back();
    along[a.x != e.x ? 0 : a.y != e.y ? 1 : 2]++;
  }
  EXPECT_EQ(along[0], 9);
  EXPECT_EQ(along[1], 9);
  EXPECT_EQ(along[2], 9);

  // Lines to the horizon: width 1, dashed, cubic spacing out to 100000.
  const size_t far = 3 * lines;
  EXPECT_EQ(b[far].line_width, 1);
  for (size_t i = far; i < far + 2 * lines; ++i) {
    const prim_batch& s = b[i];
    EXPECT_EQ(s.mode, GLenum(GL_LINES));
    ASSERT_EQ(s.v.size(), 801u);
    const bool along_z = (i - far) % 2 == 0;
    const float first = along_z ? s.v[0].z : s.v[0].x;
    const float mid = along_z ? s.v[400].z : s.v[400].x;
    const float last = along_z ? s.v[800].z : s.v[800].x;
    EXPECT_FLOAT_EQ(first, -100000);
    EXPECT_NEAR(mid, 0, 1e-3);
    EXPECT_NEAR(last, 100000, 1);
    EXPECT_EQ(s.v[0].y, s.v[800].y);
  }
  // The horizon circle, then line smoothing off again.
  const prim_batch& h = b[far + 2 * lines];
  EXPECT_EQ(h.mode, GLenum(GL_LINE_STRIP));
  ASSERT_EQ(h.v.size(), 360u);
  EXPECT_FLOAT_EQ(h.v[0].x, 100000);
  EXPECT_NEAR(h.v[90].z, 100000, 1);
  for (const prim_vertex& v : h.v) EXPECT_EQ(v.y, 0);
  EXPECT_EQ(b.back().line_smooth, 0);
  EXPECT_TRUE(b.back().v.empty());
}
