#pragma once

#include <GL/glew.h>

#include <array>
#include <vector>

#include "base/canvas_size.h"
#include "base/vec.h"

// Immediate-mode drawing primitives shared by every pass.
//
// Each primitive is split in two: a plain function that computes its vertices
// (positions in the space of the current matrix, y down, texture coordinates,
// colours) and a drawing function that emits exactly that list with
// glBegin/glEnd. The drawing functions use whatever target, program, texture and
// blend state the caller has set; they change only what is stated per primitive
// (line width, current colour, line smoothing, the `lpos` uniform).
//
// Texture space: s = x / width, t = 1 - y / height, so the top edge of a quad
// normally carries t = 1 (dab_quad and streak_quad are the exceptions).

// ---- textured quads -------------------------------------------------------------

struct quad_vertex {
  float x = 0, y = 0;  // position
  float s = 0, t = 0;  // texture coordinate
};

// Four vertices in GL_QUADS order.
using quad_vertices = std::array<quad_vertex, 4>;

// The whole canvas: (0, 0) t(0, 1); (0, H) t(0, 0); (W, H) t(1, 0); (W, 0) t(1, 1).
quad_vertices canvas_quad_vertices(const canvas_size& c);

// The square around a brush's last motion segment, margin growing with the motion
// (fx, fy) in fractions of the canvas, at least 10 pixels; the whole canvas when
// the radius is larger than the canvas. Texture coordinates follow the position.
quad_vertices segment_quad_vertices(const canvas_size& c, float x, float y, float radius, float fx,
                                    float fy);

// A w x h rectangle with its top-left corner at `position`, texture upright.
quad_vertices quad_at_vertices(vec2d position, float w, float h);

// Like quad_at between two corners, each coordinate rounded down to a whole pixel.
quad_vertices rect_quad_vertices(vec2d top_left, vec2d bottom_right);

// The whole canvas showing a window of the bound texture zoomed by `zoom` about its
// centre and shifted by (ox, oy) canvas pixels.
quad_vertices zoom_quad_vertices(const canvas_size& c, float zoom, float ox, float oy);

// Square of side `size` centred on (cx, cy), t = 0 at the top edge.
quad_vertices dab_quad_vertices(float cx, float cy, float size);

// Quad `width` wide along the motion (dx, dy) (fractions of the canvas) that ends
// at (x, y), extended by width / 2 at both ends; s runs across the motion, t along
// it. Without motion, a square of side `width` centred on (x, y).
quad_vertices streak_quad_vertices(const canvas_size& c, float x, float y, float width, float dx,
                                   float dy);

// Emits one textured GL_QUADS quad.
void draw_quad(const quad_vertices& q);

void canvas_quad(const canvas_size& c);
void segment_quad(const canvas_size& c, float x, float y, float radius, float fx, float fy);
void quad_at(vec2d position, float w, float h);
void rect_quad(vec2d top_left, vec2d bottom_right);
void zoom_quad(const canvas_size& c, float zoom, float ox, float oy);
void dab_quad(float cx, float cy, float size);
void streak_quad(const canvas_size& c, float x, float y, float width, float dx, float dy);

// ---- outlines, glyphs and multi-part figures ----------------------------------

struct prim_vertex {
  float x = 0, y = 0, z = 0;
  float s = 0, t = 0;           // used when the batch is textured
  float r = 0, g = 0, b = 0, a = 0;  // used when the batch is coloured
};

// One glBegin/glEnd with the state set just before it.
struct prim_batch {
  GLenum mode = GL_QUADS;
  float line_width = 0;     // glLineWidth before the batch when > 0
  int line_smooth = -1;     // 1 enables, 0 disables GL_LINE_SMOOTH; -1 leaves it
  bool textured = false;    // vertices carry texture coordinates
  bool coloured = false;    // vertices carry colours
  bool set_lpos = false;    // the `lpos` uniform is set to `lpos` before the batch
  float lpos[3] = {0, 0, 0};
  std::vector<prim_vertex> v;
};

using prim_batches = std::vector<prim_batch>;

// Emits the batches in order. `lpos_location` is the location of the `lpos`
// uniform of the bound program, used by batches that set it.
void draw_batches(const prim_batches& batches, GLint lpos_location = -1);

// Width-2 line loop just inside a rectangle: (l+1, t+1), (l+1, b-1), (r-1, b-1),
// (r-1, t+1).
prim_batches canvas_frame_batches(vec2d top_left, vec2d bottom_right);
void canvas_frame(vec2d top_left, vec2d bottom_right);

// The whole canvas, mirrored. Modes above 3 are bits: 4 flips horizontally, 8
// vertically, in one quad. Modes 0 to 3 draw two halves with sh_light_layer bound:
// mode 2 shows the right half on the right and mirrored on the left, the others
// the left half on the left and mirrored on the right. The mirrored half gets
// `lpos` = (1 - lpos.x, lpos.y, lpos.z), the other half `lpos` unchanged.
prim_batches mirror_quad_batches(const canvas_size& c, unsigned char mode, const float lpos[3]);
void mirror_quad(const canvas_size& c, unsigned char mode, const float lpos[3],
                 GLint lpos_location);

// Soft black drop shadow 10 pixels wide to the right of and below a rectangle,
// alpha at the rectangle's edge fading to 0. Leaves the current colour at
// (0, 0, 0, alpha).
prim_batches canvas_shadow_batches(vec2d top_left, vec2d bottom_right, float alpha);
void canvas_shadow(vec2d top_left, vec2d bottom_right, float alpha);

// Four bars 2 pixels thick from inner * scale to outer * scale away from (x, y):
// above, below, right and left of the point. Current colour.
prim_batches crosshair_batches(float x, float y, float scale, float inner, float outer);
void crosshair(float x, float y, float scale, float inner, float outer);

// Arrow with its tip at (x, y) pointing up (or left, sideways) for positive
// scales: filled in the current colour, outlined in (0, 0, 0, 0.8) and twice more
// in (0, 0, 0, 0.35) shifted one pixel either way along its axis. Leaves the
// current colour at the last outline's.
prim_batches arrow_glyph_batches(float x, float y, float sx, float sy, bool sideways);
void arrow_glyph(float x, float y, float sx, float sy, bool sideways);

// The perspective grid's 3-D figure centred on the origin: an n x n x n cube
// lattice of edge `size` (smooth lines, width 2), its lines running off to the
// horizon as dashes (width 1) and a horizon circle of radius 100000 in the
// y = 0 plane. Line smoothing is switched off again afterwards.
prim_batches grid_lattice_batches(int n, float size);
void grid_lattice(int n, float size);
