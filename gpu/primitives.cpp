/*
 * Computes the vertices of quads, outlines and figures and sends them to OpenGL in immediate mode.
 * A drawing function passes the list from its matching vertex function either to draw_quad, for a
 * single textured quad, or to draw_batches, which applies a batch's state before its vertices. The
 * vertex functions make no OpenGL calls. State set by one batch stays in force for the later ones,
 * so the order of a batch list matters.
 */
#include "gpu/primitives.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float pi = 3.14159265358979f;

// Corners in the order (l, t), (l, b), (r, b), (r, t) with the texture upright.
quad_vertices upright_quad(float l, float t, float r, float b) {
  // Texture t is 1 on the edge whose y is passed as t, the top edge because y runs down.
  return {{{l, t, 0, 1}, {l, b, 0, 0}, {r, b, 1, 0}, {r, t, 1, 1}}};
}

prim_vertex point(float x, float y, float z = 0) {
  prim_vertex v;
  v.x = x;
  v.y = y;
  v.z = z;
  return v;
}

prim_vertex shaded(float x, float y, float a) {
  prim_vertex v = point(x, y);
  v.a = a;
  return v;
}

prim_vertex textured(float x, float y, float s, float t) {
  prim_vertex v = point(x, y);
  v.s = s;
  v.t = t;
  return v;
}

}  // namespace

// ---- textured quads -------------------------------------------------------------

quad_vertices canvas_quad_vertices(const canvas_size& c) {
  return upright_quad(0, 0, float(c.canvas_width), float(c.canvas_height));
}

// The square is centred on the middle of the segment, which runs back from (x, y) by (fx * W, fy *
// H). On a 1000 x 1000 canvas with x = 500, radius 20, fx = 0.1 and fy = 0, hx is 50 and R is 120,
// so x runs from 330 to 570 around a segment from 400 to 500.
quad_vertices segment_quad_vertices(const canvas_size& c, float x, float y, float radius, float fx,
                                    float fy) {
  const float W = float(c.canvas_width), H = float(c.canvas_height);
  const float hx = fx * W * 0.5f, hy = fy * H * 0.5f;
  const float r = std::max(radius, 10.0f);
  // Tests the radius after it is raised to 10, so a canvas under 10 pixels on either side also
  // gets the full quad.
  if (r > H || r > W) return canvas_quad_vertices(c);
  // The margin covers the whole displacement, so a pass reading at an offset along
  // the motion still finds its sources inside the square.
  const float R = r + 2.0f * std::sqrt(hx * hx + hy * hy);
  const float x0 = x - R - hx, x1 = x + R - hx;
  const float y0 = y - R - hy, y1 = y + R - hy;
  // The square is not clipped, so past the canvas edge these coordinates leave the range 0 to 1.
  auto at = [&](float px, float py) { return quad_vertex{px, py, px / W, 1.0f - py / H}; };
  return {{at(x0, y0), at(x0, y1), at(x1, y1), at(x1, y0)}};
}

quad_vertices quad_at_vertices(vec2d p, float w, float h) {
  return upright_quad(p.x, p.y, p.x + w, p.y + h);
}

quad_vertices rect_quad_vertices(vec2d tl, vec2d br) {
  // Floor, unlike a cast to int, also rounds negative coordinates down: -0.5 becomes -1.
  // Rectangles that share an edge still share it after rounding.
  return upright_quad(std::floor(tl.x), std::floor(tl.y), std::floor(br.x), std::floor(br.y));
}

// The window is 1 / zoom of the texture wide: zoom 2 without offset shows s and t from 0.25 to
// 0.75. The offset is subtracted from the window, so with an upright texture a positive ox moves
// the picture right and a positive oy moves it up. zoom must not be 0.
quad_vertices zoom_quad_vertices(const canvas_size& c, float zoom, float ox, float oy) {
  const float W = float(c.canvas_width), H = float(c.canvas_height);
  const float k = 1.0f / zoom;
  const float B = ox != 0 ? ox / W : 0.0f;
  const float C = oy != 0 ? oy / H : 0.0f;
  const float s0 = 0.5f - 0.5f * k - B, s1 = 0.5f + 0.5f * k - B;
  const float t0 = 0.5f - 0.5f * k - C, t1 = 0.5f + 0.5f * k - C;
  return {{{0, 0, s0, t1}, {0, H, s0, t0}, {W, H, s1, t0}, {W, 0, s1, t1}}};
}

quad_vertices dab_quad_vertices(float cx, float cy, float size) {
  const float h = size / 2;
  // Starts at the bottom-left corner, so the winding is the reverse of upright_quad's; this
  // matters if face culling is on.
  return {{{cx - h, cy + h, 0, 1}, {cx - h, cy - h, 0, 0}, {cx + h, cy - h, 1, 0},
           {cx + h, cy + h, 1, 1}}};
}

// With W = 1000, x = 500, width 20 and motion (0.1, 0), the half width along the motion is (10,
// 0), so the quad runs from 510 at the leading end (t = 1) back to 390 at the tail (t = 0).
quad_vertices streak_quad_vertices(const canvas_size& c, float x, float y, float width, float dx,
                                   float dy) {
  const float W = float(c.canvas_width), H = float(c.canvas_height);
  const float hl = width / 2;
  const float len2 = dx * dx + dy * dy;
  // These defaults serve the case without motion: the axis points straight down, which gives the
  // square and avoids dividing by a zero length.
  float a = 0, b = hl;
  if (len2 != 0) {
    const float f = hl / std::sqrt(len2);
    a = dx * f;
    b = dy * f;
  }
  const float px = b, py = -a;  // perpendicular, half the width long
  const float p0x = x + a, p0y = y + b;
  const float p1x = x - dx * W - a, p1y = y - dy * H - b;
  return {{{p0x - px, p0y - py, 0, 1},
           {p1x - px, p1y - py, 0, 0},
           {p1x + px, p1y + py, 1, 0},
           {p0x + px, p0y + py, 1, 1}}};
}

void draw_quad(const quad_vertices& q) {
  glBegin(GL_QUADS);
  for (const quad_vertex& v : q) {
    // glVertex2f emits the vertex with the coordinate current at that moment, so the texture
    // coordinate has to come first.
    glTexCoord2f(v.s, v.t);
    glVertex2f(v.x, v.y);
  }
  glEnd();
}

void canvas_quad(const canvas_size& c) { draw_quad(canvas_quad_vertices(c)); }
void segment_quad(const canvas_size& c, float x, float y, float radius, float fx, float fy) {
  draw_quad(segment_quad_vertices(c, x, y, radius, fx, fy));
}
void quad_at(vec2d position, float w, float h) { draw_quad(quad_at_vertices(position, w, h)); }
void rect_quad(vec2d top_left, vec2d bottom_right) {
  draw_quad(rect_quad_vertices(top_left, bottom_right));
}
void zoom_quad(const canvas_size& c, float zoom, float ox, float oy) {
  draw_quad(zoom_quad_vertices(c, zoom, ox, oy));
}
void dab_quad(float cx, float cy, float size) { draw_quad(dab_quad_vertices(cx, cy, size)); }
void streak_quad(const canvas_size& c, float x, float y, float width, float dx, float dy) {
  draw_quad(streak_quad_vertices(c, x, y, width, dx, dy));
}

// ---- outlines, glyphs and multi-part figures ----------------------------------

void draw_batches(const prim_batches& batches, GLint lpos_location) {
  for (const prim_batch& b : batches) {
    // State goes in ahead of glBegin because OpenGL rejects these calls between glBegin and glEnd.
    if (b.line_width > 0) glLineWidth(b.line_width);
    if (b.line_smooth == 1) glEnable(GL_LINE_SMOOTH);
    if (b.line_smooth == 0) glDisable(GL_LINE_SMOOTH);
    if (b.set_lpos) glUniform3f(lpos_location, b.lpos[0], b.lpos[1], b.lpos[2]);
    // Checked only after the state calls, so a batch without vertices can serve purely to change
    // state, as the last one of grid_lattice_batches does.
    if (b.v.empty()) continue;
    glBegin(b.mode);
    for (const prim_vertex& v : b.v) {
      if (b.coloured) glColor4f(v.r, v.g, v.b, v.a);
      if (b.textured) glTexCoord2f(v.s, v.t);
      glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
  }
}

prim_batches canvas_frame_batches(vec2d tl, vec2d br) {
  prim_batch b;
  b.mode = GL_LINE_LOOP;
  b.line_width = 2;
  b.v = {point(tl.x + 1, tl.y + 1), point(tl.x + 1, br.y - 1), point(br.x - 1, br.y - 1),
         point(br.x - 1, tl.y + 1)};
  return {b};
}

void canvas_frame(vec2d top_left, vec2d bottom_right) {
  draw_batches(canvas_frame_batches(top_left, bottom_right));
}

prim_batches mirror_quad_batches(const canvas_size& c, unsigned char mode, const float lpos[3]) {
  const float W = float(c.canvas_width), H = float(c.canvas_height);
  // This branch leaves set_lpos off, so lpos goes unused. Mode 4 gives s = 1 on the left and 0 on
  // the right; mode 12 flips both axes.
  if (mode > 3) {
    const float sl = (mode & 4) ? 1.0f : 0.0f, sr = 1.0f - sl;  // s at left and right edge
    const float tt = (mode & 8) ? 0.0f : 1.0f, tb = 1.0f - tt;  // t at top and bottom edge
    prim_batch b;
    b.textured = true;
    b.v = {textured(0, 0, sl, tt), textured(0, H, sl, tb), textured(W, H, sr, tb),
           textured(W, 0, sr, tt)};
    return {b};
  }
  // Two halves; the mirrored one sees the light mirrored too.
  const bool right_mirrored = mode != 2;
  // A mirrored half needs its s range reversed by the caller as well; the flag alone changes only
  // the light, for example x from 0.2 to 0.8.
  auto half = [&](float x0, float x1, float s0, float s1, bool mirrored) {
    prim_batch b;
    b.textured = true;
    b.set_lpos = true;
    b.lpos[0] = mirrored ? 1.0f - lpos[0] : lpos[0];
    b.lpos[1] = lpos[1];
    b.lpos[2] = lpos[2];
    b.v = {textured(x0, 0, s0, 1), textured(x0, H, s0, 0), textured(x1, H, s1, 0),
           textured(x1, 0, s1, 1)};
    return b;
  };
  const float mid = W / 2;
  // Both layouts meet at s = 0.5 in the middle, so the picture is continuous across the seam.
  if (right_mirrored)
    return {half(0, mid, 0, 0.5f, false), half(mid, W, 0.5f, 0, true)};
  return {half(0, mid, 1, 0.5f, true), half(mid, W, 0.5f, 1, false)};
}

void mirror_quad(const canvas_size& c, unsigned char mode, const float lpos[3],
                 GLint lpos_location) {
  draw_batches(mirror_quad_batches(c, mode, lpos), lpos_location);
}

// The strips start 10 pixels in from the left and top ends, and the corner quads there fade to 0,
// so the shadow looks offset. For (0, 0)-(100, 50) the bottom strip covers x 10 to 100 and y 50 to
// 60. Colours stay at the vertex default of black.
prim_batches canvas_shadow_batches(vec2d tl, vec2d br, float alpha) {
  const float l = tl.x, t = tl.y, r = br.x, b = br.y, w = 10;
  prim_batch q;
  q.coloured = true;
  q.v = {
      // bottom strip
      shaded(l + w, b, alpha), shaded(l + w, b + w, 0), shaded(r, b + w, 0), shaded(r, b, alpha),
      // bottom-left corner
      shaded(l, b, 0), shaded(l, b + w, 0), shaded(l + w, b + w, 0), shaded(l + w, b, alpha),
      // right strip
      shaded(r, t + w, alpha), shaded(r, b, alpha), shaded(r + w, b, 0), shaded(r + w, t + w, 0),
      // top-right corner
      shaded(r, t, 0), shaded(r, t + w, alpha), shaded(r + w, t + w, 0), shaded(r + w, t, 0),
      // bottom-right corner
      shaded(r, b, alpha), shaded(r, b + w, 0), shaded(r + w, b + w, 0), shaded(r + w, b, 0),
  };
  return {q};
}

void canvas_shadow(vec2d top_left, vec2d bottom_right, float alpha) {
  draw_batches(canvas_shadow_batches(top_left, bottom_right, alpha));
  // The last vertex emitted has alpha 0, which would otherwise remain as the current colour's
  // alpha.
  glColor4f(0, 0, 0, alpha);
}

// Scale affects the distances but not the thickness: inner 3, outer 8 and scale 2 give bars from 6
// to 16 pixels away, still 2 thick.
prim_batches crosshair_batches(float x, float y, float scale, float inner, float outer) {
  const float i = inner * scale, o = outer * scale;
  auto bar = [](prim_batch& b, float l, float t, float r, float bot) {
    b.v.push_back(point(l, t));
    b.v.push_back(point(l, bot));
    b.v.push_back(point(r, bot));
    b.v.push_back(point(r, t));
  };
  prim_batch b;
  bar(b, x - 1, y - o, x + 1, y - i);  // above
  bar(b, x - 1, y + i, x + 1, y + o);  // below
  bar(b, x + i, y - 1, x + o, y + 1);  // right
  bar(b, x - o, y - 1, x - i, y + 1);  // left
  return {b};
}

void crosshair(float x, float y, float scale, float inner, float outer) {
  draw_batches(crosshair_batches(x, y, scale, inner, outer));
}

// Point 0 is the tip, 1 and 6 are the outer corners of the head, and 2 to 5 form the shaft.
// Swapping the two tables turns the upward arrow into a left-pointing one. At scale 2 the upright
// arrow is 32 wide and 40 long.
prim_batches arrow_glyph_batches(float x, float y, float sx, float sy, bool sideways) {
  static const float px[7] = {0, 8, 3.5f, 3.5f, -3.5f, -3.5f, -8};
  static const float py[7] = {0, 16, 16, 20, 20, 16, 16};
  const float* xs = sideways ? py : px;
  const float* ys = sideways ? px : py;
  auto at = [&](int i, float shift) {
    float ax = x + xs[i] * sx, ay = y + ys[i] * sy;
    if (sideways)
      ax += shift;
    else
      ay += shift;
    return point(ax, ay);
  };

  // Head and shaft are filled separately because the whole outline is concave, and OpenGL fills
  // only convex polygons reliably.
  prim_batch tip;
  tip.mode = GL_TRIANGLES;
  tip.v = {at(0, 0), at(6, 0), at(1, 0)};
  prim_batch shaft;
  shaft.mode = GL_QUADS;
  shaft.v = {at(2, 0), at(3, 0), at(4, 0), at(5, 0)};

  // The shift is added after scaling, so it stays one unit at any scale.
  auto outline = [&](float shift, float a) {
    prim_batch b;
    b.mode = GL_LINE_LOOP;
    b.line_width = 1;
    b.coloured = true;
    for (int i = 0; i < 7; ++i) {
      prim_vertex v = at(i, shift);
      v.a = a;
      b.v.push_back(v);
    }
    return b;
  };
  // The fills carry no colour of their own, so they must precede the outlines, which overwrite the
  // current colour.
  return {tip, shaft, outline(0, 0.8f), outline(-1, 0.35f), outline(1, 0.35f)};
}

void arrow_glyph(float x, float y, float sx, float sy, bool sideways) {
  draw_batches(arrow_glyph_batches(x, y, sx, sy, sideways));
}

prim_batches grid_lattice_batches(int n, float size) {
  prim_batches out;
  // At least one cell, which avoids dividing by 0 below and ensures that out.front() exists.
  n = std::max(n, 1);
  std::vector<float> c(size_t(n) + 1);
  // For n = 2 and size 10 the coordinates are -5, 0 and 5.
  for (int i = 0; i <= n; ++i) c[size_t(i)] = -size / 2 + float(i) * size / float(n);

  // The cube lattice: every line parallel to one axis through the lattice points.
  auto lattice_line = [&](int axis, float u, float v) {
    prim_batch b;
    b.mode = GL_LINE_STRIP;
    for (int k = 0; k <= 80; ++k) {
      const float w = -size / 2 + size * float(k) / 80.0f;
      if (axis == 2) b.v.push_back(point(u, v, w));  // along z at (x, y)
      if (axis == 1) b.v.push_back(point(u, w, v));  // along y at (x, z)
      if (axis == 0) b.v.push_back(point(w, u, v));  // along x at (y, z)
    }
    return b;
  };
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j)
      for (int axis : {2, 1, 0}) out.push_back(lattice_line(axis, c[size_t(i)], c[size_t(j)]));
  // Only the first batch sets these; the other lattice lines inherit them, so it has to stay in
  // front.
  out.front().line_smooth = 1;
  out.front().line_width = 2;

  // The same lines running off to the horizon, as dashes thinning towards it.
  auto far_line = [&](bool along_z, float u, float v) {
    prim_batch b;
    b.mode = GL_LINES;
    for (int k = 0; k <= 800; ++k) {
      const float f = -1.0f + 0.0025f * float(k);
      // Cubing packs the points near the origin: the step there is about 0.0016, against about 748
      // at the far ends. GL_LINES joins the points in pairs, which leaves the gaps between dashes.
      const float w = 100000.0f * f * f * f;
      b.v.push_back(along_z ? point(u, v, w) : point(w, u, v));
    }
    return b;
  };
  const size_t first_far = out.size();
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) {
      out.push_back(far_line(true, c[size_t(i)], c[size_t(j)]));   // (x, y) = (c_i, c_j)
      out.push_back(far_line(false, c[size_t(j)], c[size_t(i)]));  // (y, z) = (c_j, c_i)
    }
  // The remaining dashes and the horizon inherit this width, and smoothing is still on from the
  // first lattice line.
  out[first_far].line_width = 1;

  prim_batch horizon;
  horizon.mode = GL_LINE_STRIP;
  for (int d = 0; d < 360; ++d) {
    const float a = float(d) * pi / 180.0f;
    horizon.v.push_back(point(100000.0f * std::cos(a), 0, 100000.0f * std::sin(a)));
  }
  out.push_back(horizon);

  // Other passes rely on unsmoothed lines.
  prim_batch restore;
  // Has no vertices, so it draws nothing and must come last. The line width is not restored and
  // stays at 1.
  restore.line_smooth = 0;
  out.push_back(restore);
  return out;
}

void grid_lattice(int n, float size) { draw_batches(grid_lattice_batches(n, size)); }
