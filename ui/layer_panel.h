#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/canvas_size.h"
#include "base/vec.h"
#include "canvas/layer_stack.h"
#include "gpu/target.h"

class bitmap_font;
class glass_keep;
class glass_keep_layout;
class gadget_list;
class interface;
class shader_catalogue;
struct gadget_images;

// The layer panel: one glass row per layer at the bottom-right of the window,
// the bottom layer lowest. Each row shows a lit thumbnail, a visibility button
// at its right end, "+" buttons on its upper and lower edge (add, Shift: copy,
// Ctrl: merge) and a blend-mode button. Dragging the active row up or down moves
// the layer; dragging it far to the right deletes it.
//
// The panel is the LAYER gadget (kind 8) of the gadget list; the functions below
// are its press, drag and draw behaviour, and the pure geometry they share.

namespace layer_panel {

constexpr float row_height = 32;
constexpr float row_width = 130;
constexpr float panel_inset = 128;  // the panel's left edge is this far from the right window edge
constexpr float top_limit = 386;    // rows never reach above this height
constexpr float hidden_shift = 4;   // a hidden layer's row and buttons sit this much further right
constexpr float add_radius = 7, mode_radius = 10;
constexpr float visibility_x = 95;  // row points right of this are the visibility button
constexpr float delete_distance_needed = 100;
constexpr float reorder_distance = 32;

// Row i (0 = the bottom layer) spans [row_top, row_top + 32).
inline float row_top(float screen_height, int i) { return screen_height - row_height * float(i + 1); }
// The row under a pointer at height y (truncated toward zero).
inline int row_under(float screen_height, float y) { return int((screen_height - y) / row_height); }
// Left edge of a row.
inline float row_left(float screen_width, bool hidden) {
  return screen_width - panel_inset + (hidden ? hidden_shift : 0);
}

// Top and height of the panel for n layers: the whole rows that fit between
// y = 386 and the bottom of the window, counted from the bottom edge up.
struct extent {
  float top = 0, height = 0;
};
extent panel_extent(float screen_height, size_t n);

enum class button : uint8_t {
  none,         // elsewhere on the row
  visibility,
  add_above,
  add_below,
  mode_forward,
  mode_backward,
};

// The button at a point q relative to the panel's left edge (screen_width - 128)
// and the top of the row; `hidden` shifts the buttons (the panel uses the active
// layer's visibility for every row).
button button_at(vec2d q, bool hidden);

// The local point of a pointer on row `row`.
vec2d local_point(vec2d p, float screen_width, float screen_height, int row);

// What the hint line shows and which cursor is drawn over a part of the panel.
struct hover_info {
  std::string name;
  uint8_t mc = 4;
};
hover_info hover_label(button b, uint8_t modifier_keys, uint8_t active_style);

// The sideways distance of the delete gesture: vertical motion makes it harder.
float delete_distance(vec2d p, vec2d anchor);
// The reorder gesture: +1 when the pointer is more than 32 pixels below the
// anchor (the layer moves one row down), -1 when more than 32 above, else 0.
int reorder_step(float pointer_y, float anchor_y);

// The mode symbol of a style: "=", "+" or "*".
const char* mode_symbol(uint8_t style);

// A row's thumbnail keeps the canvas proportions inside a fixed box that starts
// 4 pixels right of the row's left edge (unshifted) and 4 below its top, and
// ends clear of the "+" buttons.
constexpr float thumbnail_left = 124;  // from the right window edge
constexpr float thumbnail_box_w = 48, thumbnail_box_h = 24;
struct thumbnail_rect {
  float x = 0, y = 0, w = 0, h = 0;  // offsets from the box's top-left corner, size
};
// Full height and left-aligned for a canvas up to twice as wide as tall, full
// width and centred in height for a wider one; never thinner than a pixel.
thumbnail_rect thumbnail_in_box(float canvas_aspect);

}  // namespace layer_panel

// What the panel's press and drag act on.
struct layer_panel_env {
  layer_panel_env(layer_stack& l, const canvas_size& c, const shader_catalogue& s,
                  retint_state& r, gadget_list& g)
      : layers(l), canvas(c), shaders(s), retint(r), gadgets(g) {}
  layer_stack& layers;
  const canvas_size& canvas;
  const shader_catalogue& shaders;
  retint_state& retint;
  gadget_list& gadgets;  // its LAYER: dials follow the active layer
  // Layer-move mode, ended (its offset baked) before a gesture changes the
  // active layer or the stack, as the layer keys do; null: no such mode.
  layer_move_state* layer_move = nullptr;
  float screen_width = 0, screen_height = 0;
  uint8_t modifier_keys = 0;
  // OK/Cancel question with a caption; true only for OK. Both of the panel's
  // questions are destructive: where no box can be shown, they answer Cancel.
  std::function<bool(const std::string& caption, const std::string& question, bool destructive)>
      confirm;
  std::function<void()> discard_mouse, discard_keys;
};

// The press on the panel (before the gadget stores the press point): selection,
// visibility, the add, copy and merge buttons and the mode button.
void layer_panel_press(interface& g, vec2d p, layer_panel_env& env);
// Every frame of the press: the delete and reorder gestures.
void layer_panel_drag(interface& g, vec2d p, layer_panel_env& env);

// The header plate under the five LAYER: dials and the rail down the right edge.
struct layer_header_images {
  render_target header;  // 130 x 72
  render_target rail;    // 14 x 1, a row of the header's right edge
};
void make_layer_header_images(layer_header_images& images, const shader_catalogue& shaders);

// What drawing the panel needs.
struct layer_panel_draw_env {
  const shader_catalogue& shaders;
  const gadget_images& images;
  unsigned presentation_texture = 0;
  const layer_stack& layers;
  const canvas_size& canvas;
  float screen_width = 0, screen_height = 0;
  uint8_t modifier_keys = 0;
  bitmap_font& font;
  // Where the rows' refracted picture is kept, and the layers of it this
  // frame's drops have taken; null to cast every ray. `scale` is the
  // interface scale the panel is drawn at (its units are window pixels over it).
  glass_keep* keep = nullptr;
  glass_keep_layout* layout = nullptr;
  float scale = 1;
};

// Draws the rows with their buttons, thumbnails and mode symbols, and rewrites the
// gadget's extent, name and cursor for the part under the pointer p. The glass
// uniforms of the frame (zoompan, eye, lpos) must already be set.
void draw_layer_panel(interface& g, vec2d p, const layer_panel_draw_env& env);

// The window pixels of the rows' thumbnails, which show the layers themselves
// (empty without layers).
texel_rect thumbnails_bounds(size_t layer_count, const canvas_size& canvas, float screen_width,
                             float screen_height);
// Those of one row's thumbnail (row 0 is the bottom layer's); empty for a row
// the panel does not show.
texel_rect thumbnail_bounds(size_t layer_count, size_t row, const canvas_size& canvas,
                            float screen_width, float screen_height);

// The header and the rail, tinted by the active layer's visibility; drawn after
// the gadgets with the same glass uniforms.
struct layer_header_draw_env {
  const shader_catalogue& shaders;
  unsigned presentation_texture = 0;
  float screen_width = 0, screen_height = 0;  // in the panel's units
  glass_keep* keep = nullptr;                 // as for the rows
  glass_keep_layout* layout = nullptr;
  float scale = 1;
};
void draw_layer_header(const layer_header_images& images, const layer_header_draw_env& env,
                       bool active_hidden);

// The LAYER gadget at its place in the control panel (x 128 from the right,
// y 380, one row of 130 x 32 until the first draw), cursor 4.
interface& create_layer_panel_gadget(gadget_list& list, const gadget_images& images,
                                     float screen_width);
