#include "paint/canvas_ops.h"

#include <GL/glew.h>

#include "gpu/gl_state.h"

uint64_t canvas_bytes(int w, int h, size_t layer_count, int sim_downscale,
                      int max_texture_size) {
  return layer_bytes(w, h) * layer_count + sim_buffers_bytes(w, h, sim_downscale, max_texture_size) +
         canvas_pixels::bytes(w, h);
}

uint64_t canvas_work_bytes(int w, int h, int sim_downscale, int max_texture_size) {
  return sim_buffers_bytes(w, h, sim_downscale, max_texture_size) + canvas_pixels::bytes(w, h);
}

canvas_refusal check_canvas_budget(double w, double h, size_t layer_count, int sim_downscale,
                                   const canvas_limits& limits, uint64_t extra_bytes,
                                   uint64_t bytes_freed) {
  // The size test first: the byte count needs sides that fit an int.
  canvas_refusal e = canvas_size_error(w, h, limits, 0, 0);
  if (e) return e;
  const uint64_t needed =
      canvas_bytes(int(canvas_side(w)), int(canvas_side(h)), layer_count, sim_downscale,
                   limits.max_texture_size) +
      extra_bytes;
  const uint64_t free_now = available_memory_bytes();
  const uint64_t available = free_now > 0 ? free_now + bytes_freed : 0;
  return canvas_size_error(w, h, limits, needed, available);
}

namespace {

// Bytes the current canvas frees when it is re-made: its work and pixel buffers,
// and its layers when `with_layers` (a new canvas drops them before it makes its
// own; a resize keeps them until each is re-made).
uint64_t bytes_freed(const canvas_parts& p, bool with_layers) {
  const int w = p.canvas.canvas_width, h = p.canvas.canvas_height;
  uint64_t b = canvas_work_bytes(w, h, p.buffers.sim_downscale, p.limits.max_texture_size);
  if (with_layers) b += layer_bytes(w, h) * p.layers.size();
  return b;
}

canvas_refusal check(const canvas_parts& p, double w, double h, size_t layer_count,
                  int sim_downscale, bool frees_layers) {
  const int d = sim_downscale > 0 ? sim_downscale : p.buffers.sim_downscale;
  return check_canvas_budget(w, h, layer_count, d, p.limits, 0, bytes_freed(p, frees_layers));
}

// Everything but the layers: the old work and pixel buffers go first.
void release_work(canvas_parts& p) {
  release_sim_buffers(p.buffers);
  p.pixels.release();
}

// The work and pixel buffers at the (new) canvas size, the edge mode on every
// texture, and the loop's state for a re-made canvas.
void make_work(canvas_parts& p, int sim_downscale) {
  const canvas_size& c = p.canvas;
  p.pixels.make(c);
  if (sim_downscale > 0) p.buffers.sim_downscale = sim_downscale;
  disable_color_clamping();
  create_sim_buffers(p.buffers, c);
  fill_background(p.buffers, p.light, c);
  apply_edge_mode(p.sim, p.buffers, p.layers);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glClearColor(0, 0, 0, 0);
  set_ortho_target(c.canvas_width, c.canvas_height);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_NOTEQUAL, 0.0f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  p.frame.canvas_changed = true;
  p.retint.retint_pending = true;
}

// The warp mode's map is canvas-size: a pending warp is applied to the active
// layer before its images are re-made.
void leave_warp_mode(canvas_parts& p, bool keep_content) {
  if (!p.sim.warp_mode) return;
  if (keep_content)
    toggle_warp(p.sim, p.buffers, *p.layers.active_layer, p.shaders, p.canvas);
  p.sim.warp_mode = false;
}

}  // namespace

canvas_refusal check_canvas_size(const canvas_parts& p, double w, double h, size_t layer_count,
                              int sim_downscale) {
  return check(p, w, h, layer_count, sim_downscale, true);
}

bool create_canvas(canvas_parts& p, float w, float h, int sim_downscale, canvas_refusal& error) {
  error = check(p, w, h, 1, sim_downscale, true);
  if (error) return false;
  leave_warp_mode(p, false);
  release_work(p);
  replace_layers(p.layers, p.canvas, int(canvas_side(w)), int(canvas_side(h)));
  make_work(p, sim_downscale);
  center_view_zoom1(p.view, p.canvas);
  return true;
}

bool resize_canvas(canvas_parts& p, float w, float h, float off_x, float off_y,
                   int sim_downscale, canvas_refusal& error) {
  error = check(p, w, h, p.layers.size(), sim_downscale, false);
  if (error) return false;
  leave_warp_mode(p, true);
  const int old_w = p.canvas.canvas_width, old_h = p.canvas.canvas_height;
  release_work(p);
  resample_layers(p.layers, p.canvas, int(canvas_side(w)), int(canvas_side(h)), off_x, off_y);
  make_work(p, sim_downscale);
  // The canvas centre stays where it was on screen.
  view_state& v = p.view;
  const float top = v.view_tl.y + 0.5f * v.view_zoom * float(old_h - p.canvas.canvas_height);
  v.view_tl = vec2d::Create(v.view_pan_x + 0.5f * v.view_zoom * float(old_w - p.canvas.canvas_width), top);
  view_pan_from_rect(v, p.canvas);
  view_update(v, p.canvas);
  return true;
}

bool scale_canvas(canvas_parts& p, float w, float h, int sim_downscale, canvas_refusal& error) {
  error = check(p, w, h, p.layers.size(), sim_downscale, false);
  if (error) return false;
  leave_warp_mode(p, true);
  release_work(p);
  scale_layers(p.layers, p.canvas, int(canvas_side(w)), int(canvas_side(h)));
  make_work(p, sim_downscale);
  center_view_zoom1(p.view, p.canvas);
  return true;
}

void remake_canvas_work(canvas_parts& p) {
  leave_warp_mode(p, false);
  release_work(p);
  make_work(p, 0);
}
