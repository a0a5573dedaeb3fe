#pragma once

#include <array>
#include <cstdint>

#include "base/frame_state.h"
#include "base/settings.h"
#include "base/view.h"
#include "base/canvas_size.h"
#include "canvas/layer_stack.h"
#include "paint/brush.h"
#include "paint/buffers.h"
#include "paint/footprint.h"
#include "tablet/pen_input.h"

class shader_catalogue;

// Stroke rendering: every frame the paint button is down over the canvas, the
// brush puts colour, thickness, wetness and motion into the active layer and
// the wet buffers; plus the stroke's variants (erase, smear, pick-up, pen blur,
// mask painting, warp, mirroring) and the eyedropper.

// Bits of `mirror_mode`.
namespace mirror_bits {
constexpr uint8_t left_half = 1;   // the left half is painted and shown mirrored on the right
constexpr uint8_t right_half = 2;  // the right half is painted and shown mirrored on the left
constexpr uint8_t flip_x = 4;
constexpr uint8_t flip_y = 8;
}  // namespace mirror_bits

struct stroke_state {
  // The colour the brush paints with; alpha is the paint opacity.
  std::array<float, 4> paint_color{1, 1, 1, 1};
  // The colour wheel's hue (the paint colour over its brightness) and brightness.
  std::array<float, 3> color_hue{1, 1, 1};
  float color_value = 1;

  float brush_x = 0, brush_y = 0;  // brush position this frame, canvas pixels
  float prev_x = 0, prev_y = 0;    // canvas pixel under the pointer last frame
  // Motion of this frame in canvas fractions (x over the width, y over the
  // height), and the vertical motion in canvas widths; 0 without a button.
  float move_x = 0, move_y = 0, move_yw = 0;
  bool moving = false;     // this frame's stroke has motion or a pressure change
  float paint_alpha = 0;   // paint alpha times the (squared) opacity pressure
  // Where this frame's paint went: the brush position with the mirror sides and
  // flips applied (brush_x, brush_y are the unflipped position after the frame).
  float paint_x = 0, paint_y = 0;

  // The previous painting frame's values, read by the ribbons and bristle lines:
  // [0..2] paint RGB, [3] colour alpha, [4] material alpha, [5] build-up factor,
  // [6..8] pick-up RGB, [9] pick-up alpha, [10] pick-up thickness. All 0
  // between strokes.
  std::array<float, 12> stroke_prev{};
  float pickup_material = 0;               // average thickness under the brush
  std::array<float, 4> pickup_color{};     // average colour under the brush; [3] pick-up alpha
  std::array<float, 4> pick_color{0.7f, 0.68f, 0.65f, 0.4f};  // eyedropper's composite sample

  // Canvas texels this frame's painting drew into (the active layer, the wet
  // buffers, the mask or the warp map), and those of velocity[0] with the
  // largest velocity component written there; empty and 0 without painting.
  texel_rect painted;
  texel_rect velocity_painted;
  float velocity_max = 0;

  bool painting = false;   // this frame painted (the stroke went on)
  bool mask_mode = false;  // strokes paint the selection mask (Q)
  uint8_t mirror_mode = 0; // mirror_bits
  uint8_t mirror_side = 0; // 0, 1 or 2; chosen while no button is down
};

// Everything a frame of painting reads and writes besides the stroke state.
struct paint_context {
  stroke_state& stroke;
  brush_state& brush;
  ribbon_state& ribbon;
  settings& set;
  frame_state& frame;
  const pen_state& pen;
  int tablet_cursor;
  view_state& view;
  const canvas_size& canvas;
  layer_stack& layers;
  retint_state& retint;
  sim_buffers& buffers;
  const shader_catalogue& shaders;
  bool crop_mode;
  bool warp_mode;  // strokes push the picture through warp_map (the simulation's switch)
  std::array<float, 4> background_color;
};

// One frame of painting, after the keys and the gadgets and before the
// simulation: the brush position and motion, then the stroke (or, with exactly
// Alt and the paint button, the eyedropper), or the stroke's end. Leaves
// blending on and the window's framebuffer bound.
void paint_frame(paint_context& ctx);

// The eyedropper's read-backs in the window drawing, after the canvas is drawn:
// with exactly Alt and the paint button the visible layers' composite colour at
// the brush into `pick_color` (undone layers by their undo copies); with exactly
// Alt and the right button alone the window pixel under the pointer becomes the
// paint colour (nothing happens with the pointer outside the client area). Restores the
// window's framebuffer, viewport and matrices.
void sample_pick_color(paint_context& ctx);

// Makes `rgb` the paint colour's RGB (the alpha stays) and lets the colour
// controls follow: the dials, the saturation, the hue and the brightness.
void set_paint_rgb(stroke_state& st, settings& s, const float rgb[3]);

// ---- commands -------------------------------------------------------------------

// Q: strokes paint the mask, or the layer again.
void toggle_mask_mode(stroke_state& st);
// Shift+Q: the active layer's coverage is added to the mask.
void add_layer_to_mask(sim_buffers& b, const layer& l, const canvas_size& c,
                       const shader_catalogue& shaders);
// Ctrl+Delete in mask mode: the mask is cleared.
void clear_mask(sim_buffers& b);

// F5: 0, 1, 2, 0; from a flip mode back to 0.
void cycle_mirror_mode(stroke_state& st);
// F6 / F7: toggles a flip and drops the mirror halves.
void toggle_flip_x(stroke_state& st);
void toggle_flip_y(stroke_state& st);
// Shift+F5 with a mirror half selected: the mirrored half is painted into the
// active layer's images for good (drawn from copies of them), then the mode is
// 0. In a flip mode nothing is drawn.
void apply_mirror(stroke_state& st, layer& l, sim_buffers& b, const canvas_size& c);

// Ctrl+Shift+F: the active layer is filled with the paint colour and its
// thickness grows by the paint alpha everywhere; everything is wet again. An
// undone state is committed first and a snapshot taken, so one Ctrl+Z takes the
// fill back.
void fill_with_paint(const stroke_state& st, layer& l, sim_buffers& b, const canvas_size& c,
                     retint_state& r);
