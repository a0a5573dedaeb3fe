#pragma once

#include <vector>

#include "base/settings.h"
#include "base/canvas_size.h"
#include "canvas/layer.h"
#include "canvas/layer_stack.h"
#include "gpu/catalogue.h"
#include "gpu/rect.h"
#include "paint/buffers.h"

// The wet-paint simulation: every frame the velocity field carries the active
// layer's colour and thickness (or, in warp mode, the warp map), the wetness
// dries, and the field itself is blurred, damped, made divergence-free at reduced
// resolution and carried along by itself. Only the active layer flows.
//
// Every pass sets its own target, program, textures and blend state. When a
// function here returns, blending is on with (SRC_ALPHA, ONE_MINUS_SRC_ALPHA),
// no program is current, texture unit 0 is active and the window's framebuffer
// is bound.

// A wetness below this dries to exactly 0 in the drying pass, so that paint
// left alone is dry after a finite number of frames.
constexpr float sim_dry_wetness = 1.0f / 1024;
// Smaller values of the fields (velocity, pressure, thickness, wetness) become
// 0 in the passes that make them (the shaders' `sim_tiny`): subnormal numbers
// round differently on different renderer threads, which made runs differ.
constexpr float sim_tiny_value = 1e-12f;

struct sim_state {
  float stir = 0;            // motion energy of recent strokes, 0..1
  float flow_level = 0.02f;  // follows 2 * fluidity^2 at the rate `stir`, decays
  float tension = 0.5f * (1.8f - 0.02f);  // `tension` of the advection programs
  float softness = 0.1f;     // `softness` of the advection programs
  float sharpness_used = 0;  // the fluid_sharpness the blur kernel was built for
  ::blur_kernel blur_kernel;  // 9 normalised Gaussian taps (identity at sharpness 0)
  int edge_mode = 0;          // 0, 1 or 2: how textures repeat beyond the canvas edge
  bool warp_mode = false;     // strokes push the picture through `warp_map`

  // Where work is needed. The passes run on the texels that can change this
  // frame rather than the whole canvas; full_passes makes every pass cover the
  // whole canvas as the reference. At fluidity 1 that gives the same pixels.
  // While paint flows the passes run on the moving field grown by what one
  // frame can carry, and the drying also where the wetness differs from that
  // of untouched canvas (the rest is set to that wetness, which equals the
  // reference's); outside, the field counts as settled (velocity and pressure
  // are left as they are), which differs from the reference only very
  // slightly.
  bool full_passes = false;
  // The pressure iterations work on the grid packed 2 x 2 cells a texel, four
  // cells a fragment with the same arithmetic per cell; false runs them one
  // cell a texel, as the reference for that packing.
  bool packed_pressure = true;
  // Canvas texels where velocity[0] may be non-zero; the whole canvas (or
  // more) while that is not known.
  texel_rect velocity_area = unknown_area();
  // Canvas texels where a velocity component may be larger than
  // settled_speed texels a frame (found after each flowing frame), and the
  // largest component found there (canvas widths per frame).
  texel_rect moving_area = unknown_area();
  float velocity_top = 0;
  // Canvas texels where the wetness may differ from that of untouched canvas
  // (the drying runs there, the rest is set to the untouched wetness);
  // unknown_area() while that is not known. Once the untouched canvas has
  // dried, that is where the wetness may be above 0. wet_rows holds the same
  // finer: one rectangle per row of tiles that has such tiles, from the first
  // to the last of them, so that a thin row along one edge and paint far from
  // it do not make everything between them count.
  texel_rect wet_area = unknown_area();
  std::vector<texel_rect> wet_rows;
  // The wetness of untouched canvas after the last flowing frame (read back
  // from sim_buffers::dry_ambient): while above 0 the drying still changes
  // every texel.
  float ambient_wetness = 1;
  // The versions of the images the areas were found in, as the last
  // simulate_frame left them: a write by anything but the stroke makes the
  // areas unknown again.
  const layer* seen_layer = nullptr;
  uint64_t seen_col = 0, seen_mat = 0, seen_wet = 0, seen_velocity = 0;
  // Canvas texels of the active layer (or, in warp mode, of the warp map) the
  // last simulate_frame changed.
  texel_rect changed;
  // Canvas texels the next simulate_frame can change without a new stroke:
  // empty once the paint has settled. Read it through sim_active_area.
  texel_rect active_area = unknown_area();

  // More than any canvas: the state before anything is known.
  static texel_rect unknown_area() { return {-(1 << 29), -(1 << 29), 1 << 29, 1 << 29}; }

  // Bookkeeping for tests and diagnostics.
  int pressure_iterations = 0;  // Jacobi iterations run by the last simulate_frame
  int kernel_builds = 0;        // times the blur kernel has been rebuilt
  int part_flow_frames = 0;     // flowing frames whose passes covered only a part
  texel_rect last_work;         // canvas texels the last flowing frame's field passes covered
  texel_rect last_drying;       // bounds of the canvas texels the last flowing frame's drying covered
  int last_drying_area = 0;     // how many texels that drying covered
};

// What the simulation reads from this frame's stroke; the stroke code fills it
// before simulate_frame. All zero (false) when nothing is being painted.
struct sim_stroke_input {
  float brush_x = 0, brush_y = 0;  // brush position this frame, canvas pixels (y down)
  float stroke_size = 0;           // brush diameter this frame, canvas pixels
  float pen_pressure = 0;          // pen pressure this frame, 0..1
  // Motion this frame: canvas x and y distance moved divided by the canvas width
  // and height; 0 without a button down.
  float move_x = 0, move_y = 0;
  bool moving = false;  // this frame's stroke has motion or a pressure change
  // Canvas texels this frame's stroke wrote into velocity[0], and the largest
  // size of a velocity component it wrote there (canvas widths per frame).
  texel_rect velocity_painted;
  float velocity_max = 0;
  // Canvas texels of the active layer, wet_buffer and velocity[0] this frame's
  // stroke wrote.
  texel_rect painted;
};

// A velocity component smaller than this many canvas texels a frame counts as
// settled: flowing paint's passes leave such a field as it is.
constexpr float settled_speed = 1.0f / 1024;

// Flow terms, every frame before the stroke: stir, flow_level and tension follow
// the motion (move_x, move_y) of this frame.
void update_flow_terms(sim_state& s, const settings& set, float move_x, float move_y);

// The simulation passes of one frame on the active layer.
void simulate_frame(sim_state& s, const sim_stroke_input& in, const settings& set, layer& active,
                    sim_buffers& b, const shader_catalogue& shaders, const canvas_size& c);

// The canvas texels that the simulation can still change on the next frame if no
// stroke paints: the wet paint that is flowing or drying, with the reach of the
// passes. Empty when nothing is wet or moving, so a frame without input and
// without other changes would leave every image as it is; the whole canvas
// with the reference passes.
texel_rect sim_active_area(const sim_state& s, const canvas_size& c);

// ---- warp mode ------------------------------------------------------------------------

// Ctrl+W. Entering fills `warp_map` with the identity (each texel holds its own
// texture coordinate); leaving applies the warp to the active layer first.
void toggle_warp(sim_state& s, sim_buffers& b, layer& active, const shader_catalogue& shaders,
                 const canvas_size& c);
// Remaps the active layer's colour and material images through `warp_map`.
void apply_warp(sim_buffers& b, layer& active, const shader_catalogue& shaders,
                const canvas_size& c);
// Ctrl+Shift+W: the undo step of a stroke's start (a committed undo is made the
// content; a snapshot is taken unless the stroke in progress already has one),
// then the warp is applied; warp mode and the warp map stay as they are, so
// Ctrl+Z takes the warp back (together with the stroke it came during).
void apply_warp_with_undo(sim_buffers& b, layer& active, const shader_catalogue& shaders,
                          const canvas_size& c);

// ---- drying and edges -------------------------------------------------------------------

// D: switching drying off makes every texel fully wet; then `drying` is inverted.
void toggle_drying(settings& set, sim_buffers& b, const canvas_size& c);
// Ctrl+D: every texel fully wet again.
void rewet_all(sim_buffers& b, const canvas_size& c);

// F4: edge_mode 0 -> 1 -> 2 -> 0, then the wrap mode of the textures that are
// read across the canvas edge is set for the new mode: repeat in mode 1,
// mirrored repeat in modes 0 and 2, except the presentation buffer, which is
// clamped to its border in mode 0.
void cycle_edge_mode(sim_state& s, sim_buffers& b, layer_stack& layers);
// Sets the wrap mode of those textures for the current edge_mode (a value above
// 2 becomes 0 first), as after the canvas is re-made.
void apply_edge_mode(sim_state& s, sim_buffers& b, layer_stack& layers);
// The wrap mode edge_mode gives those textures; `presentation` for the
// presentation buffer.
GLint edge_wrap(int edge_mode, bool presentation);
