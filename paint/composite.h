#pragma once

#include <GL/glew.h>

#include <cstdint>

#include "base/view.h"
#include "base/canvas_size.h"
#include "canvas/layer_stack.h"
#include "paint/buffers.h"

class shader_catalogue;

// The light the picture is shown with and the ground under the layers. Positions
// are in texture space: x, y across the canvas (y up), z the height above it.
struct light_state {
  float light_pos[3] = {0.5f, 1.1f, 1.5f};
  float light_color[3] = {0.7f, 0.78f, 0.82f};             // lcol
  float ambient_color[3] = {0.3f, 0.22f, 0.18f};           // ambcol
  float background_color[4] = {0.7f, 0.68f, 0.65f, 0.4f};  // alpha is the ground's height
  // The colour around the canvas: background_color RGB * (0.77, 0.79, 0.8), alpha 0.
  float background_shade[4] = {0.7f * 0.77f, 0.68f * 0.79f, 0.65f * 0.8f, 0.0f};
  float background_bump = 0.2f;
  float background_glossiness = 0.5f;
};

// background_shade from background_color.
void derive_background_shade(light_state& l);

// The gamma the layers' colours are shown with (also used by the colour wheel).
inline float display_gamma(float color_drp_gamma) {
  return color_drp_gamma * 5.7f;
}

// What the composite needs to know of the stroke and simulation modes.
struct composite_modes {
  bool high_quality = false;  // double-size composite, filtered down
  bool warp_mode = false;     // the active layer is shown through warp_map
  uint8_t mirror_mode = 0;    // 1, 2 mirror halves; bit 4 flips x, bit 8 flips y
  float color_drp_gamma = 0;
  // Something is drawn over the composite before it is presented (the grid):
  // this picture and the next are made whole.
  bool overlay = false;
  bool dither = false;  // the presentation is dithered (as passed to present_frame)
  // Every pass over the whole canvas, as the reference for the partial ones.
  bool full_passes = false;
};

// ---- what changed ------------------------------------------------------------------
// The stroke and the simulation bracket their drawing into the active layer's
// images and the warp map with these two calls, so that the composite redraws
// only what they drew: begin notes any change someone else made since the last
// report, end reports the canvas texels drawn.
void begin_layer_writes(sim_buffers& b, const layer& active);
void end_layer_writes(sim_buffers& b, const layer& active, const texel_rect& drawn);

// ---- background --------------------------------------------------------------

// background_buffer <- background_color everywhere (no program, blending off).
void fill_background(sim_buffers& b, const light_state& l, const canvas_size& c);

// P: the ground takes the paint colour (RGBA); the buffer is filled with it.
void set_background_from_paint(light_state& l, sim_buffers& b, const float paint_color[4],
                               const canvas_size& c);
// Right Shift + P: the ground takes the paint colour, and the layer is drawn
// unlit over the existing ground instead of the fill, so it becomes part of it.
void set_background_from_paint_with_layer(light_state& l, sim_buffers& b,
                                          const float paint_color[4], const layer& active,
                                          const canvas_size& c, const shader_catalogue& shaders);
// L and Shift+L.
void set_light_color_from_paint(light_state& l, const float paint_rgb[3]);
void set_ambient_from_paint(light_state& l, const float paint_rgb[3]);

// ---- the composite -------------------------------------------------------------

// lit_background <- background_buffer lit as a surface whose height is its alpha.
void light_background(sim_buffers& b, const light_state& l, const canvas_size& c,
                      const shader_catalogue& shaders);

// The lit background and every visible layer, bottom first, each lit from its
// material and blended by its style, into display_buffer (through hq_buffer at
// double size with HIGH QUALITY outside warp mode). Leaves blending on with
// (SRC_ALPHA, ONE_MINUS_SRC_ALPHA), display_buffer bound at canvas size.
void composite_frame(sim_buffers& b, const layer_stack& s, const light_state& l,
                     const canvas_size& c, const shader_catalogue& shaders,
                     const composite_modes& m);

// Sets the uniforms of sh_light_layer (already current, `ratio`, `offset`, `lcol`,
// `ambcol` and `gamma` set) for one layer and draws it lit at its move offset into
// the bound target, whose canvas is `target` (twice `c` in the double-size
// composite). The layer's textures and blend state must already be set. Hidden
// layers are not drawn.
void draw_lit_layer(const layer& ly, const light_state& l, const canvas_size& c,
                    const canvas_size& target, uint8_t mirror_mode,
                    const shader_catalogue& shaders);

// presentation_buffer <- display_buffer, dithered to 8 bits when `dither` is on;
// texels the composite left empty show background_shade. Covers the texels the
// last composite_frame redrew.
void present_frame(sim_buffers& b, const light_state& l, const canvas_size& c,
                   const shader_catalogue& shaders, bool dither);

// ---- the window ------------------------------------------------------------------

struct window_modes {
  uint8_t edge_mode = 0;        // 0 canvas once with its shadow; 1, 2 across the window
  bool canvas_changed = false;  // forces linear magnification
  // The presentation image was made again since the window last drew it: its
  // mipmaps must follow. A window drawn again over an unchanged image keeps them.
  bool presentation_changed = true;
  bool mask_mode = false;
  bool warp_mode = false;
  uint8_t mirror_mode = 0;
  // Drawing is limited by the stencil test, which clearing ignores: the ground
  // is filled by a quad instead.
  bool masked = false;
};

// Clears the framebuffer `window_framebuffer` (the window's own, normally 0) to
// background_shade, sets the display transform of the view and draws the
// presentation buffer into the canvas rectangle (or repeated over the window).
// Magnification is nearest above zoom 2 so that single pixels show as blocks.
// Leaves the display transform set and blending on (SRC_ALPHA, ONE_MINUS_SRC_ALPHA).
void draw_canvas_in_window(sim_buffers& b, const light_state& l, const view_state& v,
                           const canvas_size& c, const window_modes& m,
                           GLuint window_framebuffer = 0);

// The mask overlay with its reddish frame in mask mode, the bluish frame in warp
// mode; drawn over the canvas rectangle with the display transform set.
void draw_mode_frames(sim_buffers& b, const view_state& v, const canvas_size& c,
                      const window_modes& m);

// Phase 10's clear of the window with the background shade; leaves the clear
// colour at (0, 0, 0, 0).
void clear_window_to_shade(const light_state& l);

// Makes the presentation image's mipmaps follow it over the texels presented
// since they were last made (the whole image when anything else drew into it).
void update_presentation_mipmaps(sim_buffers& b);

// ---- drawings for the image export ------------------------------------------------
// Each leaves display_buffer bound with the result, no program and blending on
// (SRC_ALPHA, ONE_MINUS_SRC_ALPHA).

// The layer alone, lit exactly as the composite draws it but with blending off,
// so that display_buffer (cleared to (1, 1, 1, 0)) receives the lit layer's own
// colour and alpha. A hidden layer leaves the target clear.
void draw_layer_alone(sim_buffers& b, const layer& ly, const light_state& l, const canvas_size& c,
                      const shader_catalogue& shaders, uint8_t mirror_mode,
                      float color_drp_gamma);
// The unlit colour composite of the visible layers, bottom first, each blended
// by its style with its opacity, into display_buffer cleared to (0, 0, 0, 0).
void draw_flat_colors(sim_buffers& b, const layer_stack& s, const canvas_size& c,
                      const shader_catalogue& shaders, uint8_t mirror_mode);
// One layer alone, unlit and with blending off, into display_buffer cleared to
// (0, 0, 0, 0): its colour with the thickness of its paint (at most 1) as
// straight alpha, at full opacity and also when it is hidden (the OpenRaster
// export stores opacity and visibility beside the pixels).
void draw_layer_flat_alone(sim_buffers& b, const layer& ly, const canvas_size& c,
                           const shader_catalogue& shaders, uint8_t mirror_mode);
// The visible layers' thickness as grey, drawn over what display_buffer holds.
void draw_flat_materials(sim_buffers& b, const layer_stack& s, const canvas_size& c,
                         const shader_catalogue& shaders, uint8_t mirror_mode);
