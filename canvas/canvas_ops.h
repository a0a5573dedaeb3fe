#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/canvas_size.h"
#include "canvas/layer_stack.h"

// The canvas-size parts of canvas creation, resizing and scaling that concern the
// layers and the CPU-side pixel buffers, and the limits a canvas size must keep.
// The work buffers of the paint engine follow in paint/canvas_ops.h, which joins
// both into the operations the commands and the project loader call.

// Canvas-size buffers for read-back and upload, re-made with the canvas.
struct canvas_pixels {
  std::vector<float> scratch_rgba;     // W x H x 4 floats
  std::vector<float> scratch_rgb;      // W x H x 3 floats
  std::vector<uint8_t> canvas_pixmap;  // W x H 8-bit RGBA
  // Zero-filled at the canvas size (the old contents are freed).
  void make(const canvas_size& c);
  void release();
  static uint64_t bytes(int w, int h);
};

// What the graphics driver and the machine allow. The driver limits are read
// once with a current context; the memory is read at each check, as it changes.
struct canvas_limits {
  int max_texture_size = 0;       // GL_MAX_TEXTURE_SIZE
  int max_renderbuffer_size = 0;  // GL_MAX_RENDERBUFFER_SIZE
  int max_viewport_w = 0, max_viewport_h = 0;  // GL_MAX_VIEWPORT_DIMS
  // The largest canvas side in each direction: the smallest of the limits above
  // that are known (a limit of 0 is unknown).
  int max_width() const;
  int max_height() const;
};
canvas_limits query_canvas_limits();

// Memory the system can still give out (MemAvailable of /proc/meminfo), in
// bytes; 0 when it cannot be read.
uint64_t available_memory_bytes();

// One layer's four images (colour and material, each with its undo copy).
uint64_t layer_bytes(int w, int h);

// A requested side as a whole number of pixels (the fraction is dropped); values
// beyond the range of int come back as they are, for the check to refuse.
double canvas_side(double v);

// Why a canvas size was refused: a few words for the status plate and the whole
// reason for standard error. Empty when the size is fine.
struct canvas_refusal {
  std::string brief;
  std::string message;
  // For a refusal for memory: the estimate and what was free, in bytes.
  uint64_t bytes_needed = 0, bytes_available = 0;
  explicit operator bool() const { return !message.empty(); }
};

// Why a canvas of w x h cannot be made (empty when it can): a side below 1, beyond
// the program's canvas limit (base/canvas_limit.h) or the driver's, or memory. `bytes_needed` is the
// estimate of every canvas-size buffer of the new canvas; `bytes_available` what
// the machine can give for them (the memory the current canvas frees included);
// 0 means unknown and skips that test.
canvas_refusal canvas_size_error(double w, double h, const canvas_limits& limits,
                              uint64_t bytes_needed, uint64_t bytes_available);

// The layer part of a new canvas: every layer is freed and the list emptied, the
// canvas size set to w x h, then one empty layer made and made active.
void replace_layers(layer_stack& s, canvas_size& c, int w, int h);

// The layer part of a resize: the canvas size becomes w x h and every layer,
// bottom first, keeps its content unscaled with its old top-left corner at
// (off_x, off_y); new area is empty. Undo copies equal the new content.
void resample_layers(layer_stack& s, canvas_size& c, int w, int h, float off_x, float off_y);

// The layer part of doubling or halving: the canvas size becomes w x h and every
// layer's colour and material are scaled to it with linear filtering (an exact
// halving averages each 2 x 2 block). An undone state is committed first; undo
// copies equal the new content.
void scale_layers(layer_stack& s, canvas_size& c, int w, int h);
