#pragma once

#include <array>

#include "base/canvas_size.h"
#include "gpu/target.h"

// The program-wide simulation and display buffers, made at start-up and re-made
// whenever the canvas size changes. This struct owns every one of them.
//
// Velocity is stored in canvas widths per frame, x to the right and y upwards.
struct sim_buffers {
  // The work array, created in index order. Entries 0-3 and 8 are made but not
  // used by the loop; the others have names below.
  static constexpr int work_count = 11;
  std::array<render_target, work_count> work;

  render_target& presentation_buffer() { return work[4]; }  // picture shown on screen
  render_target& lit_background() { return work[5]; }
  render_target& display_buffer() { return work[6]; }       // lit composite; stroke scratch
  render_target& mask_buffer() { return work[7]; }          // selection mask, alpha
  render_target& scratch_buffer() { return work[9]; }       // single precision
  render_target& background_buffer() { return work[10]; }   // colour, alpha = height

  render_target material_copy;   // copy of the active material
  render_target wet_buffer;      // wetness in alpha (single precision)
  render_target warp_material;
  render_target warp_color;
  render_target hq_buffer;       // double-size composite
  render_target warp_map;        // source coordinates (u, v) in warp mode
  std::array<render_target, 3> velocity;  // [0] field, [1] damped copy, [2] projected / warp copy
  std::array<render_target, 3> pressure;  // [1] divergence, [0] pressure; [2] unused
  render_target probe_material, probe_color;  // 1 x 1 averages
  // The pick-up's averaging squares (material, colour, warp map): made by the
  // pick-up when first needed, kept between frames and re-made only when the
  // size it needs changes (a power of two, at most pickup_max_size a side).
  static constexpr int pickup_max_size = 512;
  render_target pickup_material, pickup_color, pickup_warp;

  int sim_downscale = 2;  // divides the canvas size for the pressure grid
};

// Makes (or re-makes, freeing the old ones) every buffer at the canvas size, in
// table order: the work array, then the named targets. Colour clamping must
// already be off. `wet_buffer` starts filled with (0, 0, 0, 1); the others with
// 0. The display and presentation buffers (and the double-size buffer) are
// mipmapped with trilinear minification; the display and presentation buffers
// magnify with GL_NEAREST. Leaves the clear colour at (0, 0, 0, 0).
void create_sim_buffers(sim_buffers& b, const canvas_size& c);
