/*
 * Works out and draws the marks laid over the picture, with fixed-function OpenGL plus the ring
 * and dab shaders. The geometry and label text come from functions that touch no GL state, and the
 * draw functions turn them into quads, lines and text. Each public draw function starts from
 * plain_drawing, chooses its own blend function and leaves source-alpha blending set for whatever
 * is drawn next. Marks at the pointer are enlarged through a pushed modelview matrix. The drawing
 * of the pointer marks and the reckoning of their bounds rest on the same outline test, sizes and
 * motion, so they must change together.
 */
#include "ui/overlays.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "gpu/catalogue.h"
#include "gpu/primitives.h"
#include "platform/text.h"

// ---- cursor glyphs -------------------------------------------------------------

cursor_glyph glyph_of(uint8_t cursor_kind) {
  // Starts with no arrows, no crosshair and white, so a kind without a case yields a glyph that
  // draws nothing.
  cursor_glyph g;
  switch (cursor_kind) {
    case 1:
      g.arrows = {{0, 0, 1, 1, false}};
      break;
    case 2:
      g.crosshair = true;
      break;
    case 3:
      // Up and right large, down and left small: the directions that raise a dial.
      g.arrows = {{0, -17, 0.7f, 0.7f, false},
                  {0, 12, 0.5f, -0.5f, false},
                  {-11, 0, 0.5f, 0.5f, true},
                  {16, 0, -0.7f, 0.7f, true}};
      break;
    case 4:
      // A negated scale mirrors an arrow: the lower one is the upper one flipped in y, the right
      // one the left one flipped in x.
      g.arrows = {{0, -16, 0.7f, 0.5f, false},
                  {0, 16, 0.7f, -0.5f, false},
                  {-16, 0, 0.5f, 0.7f, true},
                  {16, 0, -0.5f, 0.7f, true}};
      break;
    case 5:
      g.arrows = {{-16, 0, 0.7f, 0.7f, true}, {16, 0, -0.7f, 0.7f, true}};
      break;
    case 6:
      g.arrows = {{0, -16, 0.7f, 0.7f, false}, {0, 16, 0.7f, -0.7f, false}};
      break;
    case 10:
      g.arrows = {{0, 0, 1, 1, false}};
      g.color = {1, 0.9f, 0.6f, 1};
      break;
    case 20:
      g.arrows = {{0, 0, 1, 1, false}};
      g.color = {0.6f, 0.9f, 1, 1};
      break;
    default:
      break;
  }
  return g;
}

namespace {

// Leaves the blend function and the colour alone, so a caller must set the blend function itself.
// Only texture unit 0 is unbound.
void plain_drawing() {
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glEnable(GL_BLEND);
}

// Gives s(1 - d) + d(1 - s) per channel: white turns 0.2 into 0.8, while black leaves the picture
// as it is. The source alpha does not enter the factors.
void inverting_blend() { glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR); }

// Draws batches with their lines `scale` times as wide; the line width is left
// as the unscaled batches would leave it.
void draw_wide(prim_batches batches, float scale) {
  // Remembers the unscaled width of the last batch that has one. Widths 3 and 1 at scale 2 are
  // drawn as 6 and 2, and the line width is then put back to 1.
  float last = 0;
  for (prim_batch& b : batches)
    if (b.line_width > 0) {
      last = b.line_width;
      b.line_width *= scale;
    }
  draw_batches(batches);
  if (last > 0 && scale != 1) glLineWidth(last);
}

// The marks at the pointer are drawn in the interface's own pixels, about the
// pointer: (0, 0) is the pointer, and a unit is `scale` window pixels.
class about_pointer {
 public:
  // The scale is applied to a vertex before the translation: with the pointer at (300, 200) and
  // scale 2, the point (10, 0) lands on (320, 200). The object must be a named local that outlives
  // the drawing, because its destructor restores the matrix.
  about_pointer(float x, float y, float scale) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(x, y, 0);
    glScalef(scale, scale, 1);
  }
  ~about_pointer() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
  // A copy would pop the matrix a second time, so copying is ruled out.
  about_pointer(const about_pointer&) = delete;
  about_pointer& operator=(const about_pointer&) = delete;
};

void draw_glyph(const cursor_glyph& g, float x, float y, float line_scale) {
  if (g.crosshair) {
    glColor4f(g.color[0], g.color[1], g.color[2], g.color[3]);
    crosshair(x, y, 1, 6, 10);
  }
  for (const glyph_arrow& a : g.arrows) {
    // Each arrow leaves its dark outline colour behind.
    glColor4f(g.color[0], g.color[1], g.color[2], g.color[3]);
    draw_wide(arrow_glyph_batches(x + a.dx, y + a.dy, a.sx, a.sy, a.sideways), line_scale);
  }
}

}  // namespace

void draw_cursor_glyph(uint8_t cursor_kind, float x, float y, float line_scale) {
  plain_drawing();
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  draw_glyph(glyph_of(cursor_kind), x, y, line_scale);
  // The arrows leave their outline colour current, so white is put back.
  glColor4f(1, 1, 1, 1);
}

// ---- crop overlay and labels ------------------------------------------------------

std::array<rect, 4> crop_shade_bands(vec2d tl, vec2d br, float W, float H) {
  // The upper and lower bands take the full width and the side bands only the height between them,
  // so no pixel is shaded twice by the translucent colour. For 800 x 600 with corners (100, 50)
  // and (700, 500) they are 800 x 50, 800 x 100, 100 x 450 and 100 x 450. This needs tl above and
  // left of br.
  return {rect{0, 0, W, tl.y}, rect{0, br.y, W, H - br.y}, rect{0, tl.y, tl.x, br.y - tl.y},
          rect{br.x, tl.y, W - br.x, br.y - tl.y}};
}

std::array<rect, 4> crop_handle_boxes(const crop_state& crop, float scale) {
  std::array<rect, 4> boxes;
  // Only the side follows the scale; the handle offset of 5 is fixed. A handle at (105, 55) with
  // scale 2 gives corner (100, 50) and a 20 x 20 box starting at (90, 40).
  const float side = 10 * scale;
  for (size_t k = 0; k < 4; ++k) {
    // The handle point is 5 right of and below its corner; the box is centred
    // on the corner.
    const vec2d corner = crop.crop_handles[k].sub(5);
    boxes[k] = rect{corner.x - side / 2, corner.y - side / 2, side, side};
  }
  return boxes;
}

void draw_crop_overlay(const crop_state& crop, const float background_shade[4], float W, float H,
                       float scale) {
  plain_drawing();
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(background_shade[0], background_shade[1], background_shade[2], 0.75f);
  for (const rect& r : crop_shade_bands(crop.crop_tl, crop.crop_br, W, H))
    quad_at(vec2d::Create(r.x, r.y), r.w, r.h);
  // An additive cyan that saturates on any picture.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glColor4f(0, 2, 2, 1);
  // The frame lies just inside the rectangle, 2 x scale wide.
  draw_wide(canvas_frame_batches(crop.crop_tl.add(scale - 1), crop.crop_br.sub(scale - 1)), scale);
  glColor4f(0, 2, 2, 1);
  for (const rect& b : crop_handle_boxes(crop, scale)) quad_at(vec2d::Create(b.x, b.y), b.w, b.h);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);
}

std::vector<std::string> crop_label_lines(vec2d tl, vec2d br, float view_zoom, uint8_t menu_crop) {
  // The corners may come in either order, but the zoom must not be zero. Fractions are cut off:
  // 301 window pixels at zoom 2 read as 150.
  const int w = int(std::fabs(tl.x - br.x) / view_zoom);
  const int h = int(std::fabs(tl.y - br.y) / view_zoom);
  std::vector<std::string> lines{"w:" + std::to_string(w), "h:" + std::to_string(h)};
  if (menu_crop == 2) {
    lines.push_back("[LMB]:confirm");
    lines.push_back("[RMB]:cancel");
  }
  return lines;
}

void draw_crop_labels(const crop_state& crop, float view_zoom, uint8_t menu_crop, float mx,
                      float my, bitmap_font& font) {
  const std::vector<std::string> lines =
      crop_label_lines(crop.crop_tl, crop.crop_br, view_zoom, menu_crop);
  plain_drawing();
  glColor4f(1, 0.98f, 0.95f, 1);
  // Inverted, then additively one pixel up and left for the numbers.
  inverting_blend();
  for (size_t i = 0; i < lines.size(); ++i)
    font.draw(int(mx + 10), int(my + 12 * float(i)), lines[i]);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  // Rows 0 and 1 are the two size lines that crop_label_lines puts first. Row 0 moves only left,
  // from (10, 0) to (9, 0); row 1 also moves up, from (10, 12) to (9, 11). The instructions are
  // added exactly over their inverted copy.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i < 2)
      font.draw(int(mx + 9), int(my + 11 * float(i)), lines[i]);
    else
      font.draw(int(mx + 10), int(my + 12 * float(i)), lines[i]);
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// ---- pointer marks -------------------------------------------------------------------

bool brush_outline_shown(const pointer_marks_input& in) {
  // Any one of these bits hides the outline; others do not matter: 0x21 still shows it, 0x40 does
  // not.
  const int marked = 0x02 | 0x04 | 0x08 | 0x10 | 0x40;
  return in.cursor_kind == 0 && !(in.pointer_state & marked) && !in.layer_move_mode &&
         !in.crop_mode;
}

void draw_pointer_marks(const pointer_marks_input& in, const shader_catalogue& shaders) {
  plain_drawing();
  const float zoom = in.view_zoom;
  if (brush_outline_shown(in)) {
    const program_record& ring = shaders.use(prog::sh_ring);
    // Dividing by the on-screen size keeps thickness times size at 8: size 40 at zoom 2 gives 0.1
    // for 80 pixels. Both size-drag rings use this one value, while the other branch sets its own
    // for each ring.
    shader_catalogue::set(ring.loc("thickness"), 8.0f / in.stroke_size / zoom);
    if ((in.paint_button || in.right_button) && in.size_drag) {
      // The size drag: both rings stay where the drag began.
      inverting_blend();
      glColor4f(1, 1, 1, 0.25f);
      dab_quad(in.drag_anchor.x, in.drag_anchor.y, in.stroke_size * zoom);
      dab_quad(in.drag_anchor.x, in.drag_anchor.y, in.stroke_min_size * zoom);
    } else {
      // The coming dab's size inside the full brush size, stretched along the
      // motion; nearly invisible while painting.
      const float dx = in.move_x * zoom, dy = in.move_y * zoom;
      // The alpha is 0.275 normally and 0.025 while the paint button is down; the right button
      // does not dim it.
      glColor4f(1, 1, 1, 0.025f + 0.25f * (in.paint_button ? 0.0f : 1.0f));
      for (float size : {in.stroke_size, in.brush_size}) {
        shader_catalogue::set(ring.loc("thickness"), 8.0f / size / zoom);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        streak_quad(in.canvas, in.mouse_x, in.mouse_y, size * zoom, dx, dy);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        streak_quad(in.canvas, in.mouse_x, in.mouse_y, size * zoom, dx, dy);
      }
    }
    // The crosshair is fixed-function drawing and would otherwise go through the ring shader.
    glUseProgram(0);
    // The diameter is compared in interface pixels: 18 window pixels at scale 2 count as 9 and get
    // a crosshair, at scale 1 they do not.
    if (brush_needs_crosshair(in.stroke_size * zoom / in.ui_scale)) {
      const about_pointer at(in.mouse_x, in.mouse_y, in.ui_scale);
      inverting_blend();
      glColor4f(1, 1, 1, 1);
      crosshair(0, 0, 1, 6, 10);
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else if ((in.pointer_state & 0x40) || in.layer_move_mode) {
    // The matrix enlarges positions but not GL line widths, so the scale is also passed on for the
    // outlines.
    const about_pointer at(in.mouse_x, in.mouse_y, in.ui_scale);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    draw_glyph(glyph_of(4), 0, 0, in.ui_scale);
  }
  // Tested apart from the branches above, so this marker can accompany the outline or the arrows,
  // or stand alone.
  if (in.mouse_speed < 0.75f) {
    // The painting point lags behind the mouse.
    const about_pointer at(in.mouse_x, in.mouse_y, in.ui_scale);
    glUseProgram(0);
    glColor4f(1, 1, 1, 1);
    inverting_blend();
    crosshair(0, 0, 0.75f, 6, 10);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    crosshair(-1, -1, 0.75f, 6, 10);
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);
}

texel_rect pointer_marks_bounds(const pointer_marks_input& in) {
  // Glyphs, crosshairs and the pick preview stay within this of the pointer.
  const float near = 48 * in.ui_scale, line = 3;
  texel_rect r = texel_rect::around(in.mouse_x - near, in.mouse_y - near, in.mouse_x + near,
                                    in.mouse_y + near);
  auto add_quad = [&](const quad_vertices& q) {
    // Takes the extremes of all the vertices, so the result does not depend on their order or on
    // the quad being upright.
    float l = q[0].x, t = q[0].y, rr = q[0].x, b = q[0].y;
    for (const quad_vertex& v : q) {
      l = std::min(l, v.x);
      t = std::min(t, v.y);
      rr = std::max(rr, v.x);
      b = std::max(b, v.y);
    }
    r = unite(r, texel_rect::around(l - line, t - line, rr + line, b + line));
  };
  if (brush_outline_shown(in)) {
    const float zoom = in.view_zoom;
    // The drag rings sit at the anchor, which can be far from the pointer. The streak quads below
    // are added in either case, which can only enlarge the area.
    if ((in.paint_button || in.right_button) && in.size_drag)
      for (float size : {in.stroke_size, in.stroke_min_size})
        add_quad(dab_quad_vertices(in.drag_anchor.x, in.drag_anchor.y, size * zoom));
    for (float size : {in.stroke_size, in.brush_size})
      add_quad(streak_quad_vertices(in.canvas, in.mouse_x, in.mouse_y, size * zoom,
                                    in.move_x * zoom, in.move_y * zoom));
  }
  return r;
}

void draw_pick_preview(const pointer_marks_input& in, const shader_catalogue& shaders) {
  if (!in.pick_preview) return;
  plain_drawing();
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const about_pointer at(in.mouse_x, in.mouse_y, in.ui_scale);
  const auto& c = in.paint_color;
  // The paint alpha fades only the ring; the disc is drawn opaque.
  const float a = c[3];
  const program_record& ring = shaders.use(prog::sh_ring);
  shader_catalogue::set(ring.loc("thickness"), 0.4f);
  // A mean below 0.25 gets a white ring, otherwise black: (0.2, 0.3, 0.1) averages 0.2 and gets
  // white.
  if ((c[0] + c[1] + c[2]) / 3.0f < 0.25f)
    glColor4f(1, 1, 1, a);
  else
    glColor4f(0, 0, 0, a);
  dab_quad(0, 0, 24);
  const program_record& dab = shaders.use(prog::sh_dab);
  shader_catalogue::set(dab.loc("falloff"), 0.1f);
  shader_catalogue::set(dab.loc("spread"), 0.0f);
  glColor4f(c[0], c[1], c[2], 1);
  dab_quad(0, 0, 16);
  glUseProgram(0);
  glColor4f(1, 1, 1, 1);
}
