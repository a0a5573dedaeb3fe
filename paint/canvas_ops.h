#pragma once

#include <cstdint>
#include <string>

#include "base/canvas_size.h"
#include "base/frame_state.h"
#include "base/view.h"
#include "canvas/canvas_ops.h"
#include "canvas/layer_stack.h"
#include "paint/buffers.h"
#include "paint/composite.h"
#include "paint/simulation.h"

class shader_catalogue;

// The canvas operations: a new empty canvas, a resize that keeps the layers at an
// offset (the crop), and scaling (double and half size). Each one checks the new
// size first and, when it cannot be made, changes nothing and gives the reason.
// Otherwise every canvas-size GPU object is released before the new ones are
// made: the layers, the work buffers and the CPU-side pixel buffers.
//
// What needs the window (fitting it to the canvas, reading its client size, the
// LAYER gadgets) is left to the caller; the view is reset for the client size it
// holds.

// Everything a canvas operation changes or reads.
struct canvas_parts {
  canvas_size& canvas;
  layer_stack& layers;
  canvas_pixels& pixels;
  sim_buffers& buffers;
  sim_state& sim;
  const light_state& light;
  view_state& view;
  frame_state& frame;  // canvas_changed
  retint_state& retint;
  const shader_catalogue& shaders;
  const canvas_limits& limits;
};

// Estimated bytes of a w x h canvas with `layer_count` layers: the layers, the
// work buffers and the pixel buffers.
uint64_t canvas_bytes(int w, int h, size_t layer_count, int sim_downscale,
                      int max_texture_size);

// The estimate-and-check every maker of a painting calls before it allocates:
// why a painting of `layer_count` layers of w x h cannot be made, or "". The
// size is checked first (canvas_size_error: the program's limit, the
// driver's); then the memory: the layers, work and pixel buffers of the new
// canvas plus `extra_bytes` (what the maker holds besides while it works, such
// as read buffers) against the memory the machine can give now plus
// `bytes_freed` (what the current painting gives back on the way).
canvas_refusal check_canvas_budget(double w, double h, size_t layer_count, int sim_downscale,
                                   const canvas_limits& limits, uint64_t extra_bytes = 0,
                                   uint64_t bytes_freed = 0);

// The work and pixel buffers of a w x h canvas: what a canvas gives back when
// it is re-made, besides its layers.
uint64_t canvas_work_bytes(int w, int h, int sim_downscale, int max_texture_size);

// Why the canvas cannot become w x h with `layer_count` layers and the given
// `sim_downscale`, or "". The memory the current canvas holds counts as free.
canvas_refusal check_canvas_size(const canvas_parts& p, double w, double h, size_t layer_count,
                              int sim_downscale);

// A new canvas of trunc(w) x trunc(h) with one empty layer, zoom 1, centred.
// `sim_downscale` of 0 keeps the current one (a new project, a project load).
bool create_canvas(canvas_parts& p, float w, float h, int sim_downscale, canvas_refusal& error);

// The canvas becomes trunc(w) x trunc(h); every layer keeps its content with its
// old top-left corner at (off_x, off_y) of the new canvas. The canvas centre stays
// where it was on screen.
bool resize_canvas(canvas_parts& p, float w, float h, float off_x, float off_y,
                   int sim_downscale, canvas_refusal& error);

// The canvas becomes trunc(w) x trunc(h) with every layer scaled to it; zoom 1,
// centred. Used to double and halve the canvas.
bool scale_canvas(canvas_parts& p, float w, float h, int sim_downscale, canvas_refusal& error);

// The work and read-back buffers re-made at the canvas size the layers already
// have (a project of another size was opened into new layers); warp mode ends.
void remake_canvas_work(canvas_parts& p);
