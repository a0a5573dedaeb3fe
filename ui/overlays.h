#pragma once

#include "gpu/rect.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/canvas_size.h"
#include "base/crop.h"
#include "base/vec.h"
#include "base/view.h"

class bitmap_font;
class shader_catalogue;

// What is drawn on top of the picture that is not a gadget: the crop overlay and
// its labels, the marks at the brush, and the cursor glyph the program draws in
// place of the system pointer.

// ---- cursor glyphs -------------------------------------------------------------

// One arrow of a glyph: the tip's offset from the glyph point, the scales and
// whether it points sideways (the arguments of arrow_glyph).
struct glyph_arrow {
  float dx = 0, dy = 0, sx = 0, sy = 0;
  bool sideways = false;
};

struct cursor_glyph {
  std::vector<glyph_arrow> arrows;
  bool crosshair = false;                 // the panel backdrop's crosshair
  std::array<float, 4> color{1, 1, 1, 1};
};

// The glyph of a cursor kind: 1 arrow, 2 crosshair, 3 dial arrows, 4 four-way
// move, 5 left-right, 6 up-down, 10 copy arrow, 20 merge arrow; nothing for any
// other kind (0: the brush marks are shown instead).
cursor_glyph glyph_of(uint8_t cursor_kind);

// Draws the glyph of `cursor_kind` with its point at (x, y); blending source
// alpha / one minus source alpha, no program. A caller that enlarges the
// drawing by the interface scale passes it as `line_scale`, so that the
// arrows' outlines widen with them.
void draw_cursor_glyph(uint8_t cursor_kind, float x, float y, float line_scale = 1);

// ---- crop overlay and labels ------------------------------------------------------

struct rect {
  float x = 0, y = 0, w = 0, h = 0;
};
// The four bands outside the crop rectangle: above, below, left and right.
std::array<rect, 4> crop_shade_bands(vec2d tl, vec2d br, float screen_width, float screen_height);

// The four handle boxes, 10 x 10 times the interface scale, centred on the
// rectangle's corners (the crop edits hit them there, canvas/crop_edit.h).
std::array<rect, 4> crop_handle_boxes(const crop_state& crop, float scale);

// Shades everything outside the crop rectangle with the background shade and
// draws its frame and the four corner handles in saturated cyan; the frame's
// width and the handles follow the interface scale.
void draw_crop_overlay(const crop_state& crop, const float background_shade[4],
                       float screen_width, float screen_height, float scale = 1);

// The crop size read-out in canvas pixels and, with the pointer outside the
// rectangle (crop mode 2), the button instructions, one line each.
std::vector<std::string> crop_label_lines(vec2d tl, vec2d br, float view_zoom, uint8_t menu_crop);

// The read-out at the pointer, inverted and then thickened additively so that it
// reads on light and dark pictures.
void draw_crop_labels(const crop_state& crop, float view_zoom, uint8_t menu_crop, float mouse_x,
                      float mouse_y, bitmap_font& font);

// ---- pointer marks -------------------------------------------------------------------

struct pointer_marks_input {
  float ui_scale = 1;  // the marks at the pointer are drawn this much larger
  uint8_t cursor_kind = 0;
  int pointer_state = 0;
  bool layer_move_mode = false;
  bool crop_mode = false;
  bool paint_button = false, right_button = false;
  bool size_drag = false;  // the size-drag chord is held
  vec2d drag_anchor;       // where the size drag began
  float mouse_x = 0, mouse_y = 0;
  float move_x = 0, move_y = 0;  // this frame's motion in canvas fractions (0 without a button)
  float stroke_size = 1, stroke_min_size = 1, brush_size = 1;
  float view_zoom = 1;
  float mouse_speed = 1;
  bool pick_preview = false;  // the eyedropper chord: Alt with a button, crop off, no left Ctrl or Shift
  std::array<float, 4> paint_color{1, 1, 1, 1};
  canvas_size canvas;
};

// Whether the brush outline is shown: nothing else owns or marks the pointer.
bool brush_outline_shown(const pointer_marks_input& in);
// Whether a brush of this on-screen diameter also gets a crosshair.
inline bool brush_needs_crosshair(float diameter) { return diameter < 10 || diameter > 200; }

// The brush outline (or the size-drag rings), the four-way arrows of grid edit
// and layer move, and the smoothing marker. The rings are the brush's size on
// screen; the crosshairs and arrows follow the interface scale, and a ring gets
// a crosshair when it is under 10 or over 200 of the interface's pixels.
void draw_pointer_marks(const pointer_marks_input& in, const shader_catalogue& shaders);
// Every window pixel (x right, y down) draw_pointer_marks and draw_pick_preview
// can cover for `in`, with room to spare.
texel_rect pointer_marks_bounds(const pointer_marks_input& in);
// The colour-pick preview (after the floating colour wheel): a disc of the paint
// colour in a ring that stays visible on it.
void draw_pick_preview(const pointer_marks_input& in, const shader_catalogue& shaders);
