#include "ui/defaults.h"

#include <algorithm>

#include "ui/interface.h"

void reset_defaults(defaults_targets& t) {
  settings& s = t.set;
  const settings start;  // the start values

  // The brush.
  s.brush_size = 50;
  t.brush.stroke_size = 50;
  t.brush.stroke_min_size = 0.001f;
  s.brush_min_size = 0.001f;
  s.brush_blending = 0;
  s.brush_build_up = 0.7f;
  s.brush_bri_size = 0.5f;
  s.brush_bristles = 1;
  t.presets = brush_presets{};
  s.brush_bias = 0;
  select_preset(s, t.presets, 1);  // bristles, bristle size and bias of style 1

  // Pointer, view, pen, mask, panel.
  s.mouse_speed = 0.75f;
  t.view.view_zoom = 1;
  t.view.view_pan_x = 0;
  t.view.view_pan_y = 0;
  t.retint.retint_pending = true;
  s.pen_size = 0;
  s.pen_opacity = 1;
  t.stroke.mask_mode = false;
  t.ui_shown = true;

  // Light and ground.
  const light_state lit;  // the start values
  std::copy(lit.ambient_color, lit.ambient_color + 3, t.light.ambient_color);
  std::copy(lit.light_color, lit.light_color + 3, t.light.light_color);
  std::copy(lit.light_pos, lit.light_pos + 3, t.light.light_pos);
  std::copy(lit.background_color, lit.background_color + 4, t.light.background_color);
  derive_background_shade(t.light);

  // Paint colour and the colour controls. The colour dials are copies of the
  // paint colour (the paint colour follows them every frame), so they go back
  // with it.
  s.color_saturate = 0;
  t.stroke.paint_color = {1, 1, 1, 1};
  s.color_red = s.color_green = s.color_blue = 1;
  t.stroke.pickup_material = 0;
  t.stroke.pickup_color = {0, 0, 0, 0};
  t.stroke.color_hue = {1, 1, 1};
  t.stroke.color_value = 1;

  // The fluid.
  s.color_drp_gamma = 0.5f;
  s.smudge_chroma = start.smudge_chroma;
  s.drying = 1;
  s.drying_speed = 0.5f;
  s.fluid_sharpness = 0;
  s.fluid_smudge = 0.5f;
  t.sim.flow_level = 0.02f;
  s.fluidity = 1;

  // Mirror.
  t.stroke.mirror_mode = 0;
  t.stroke.mirror_side = 0;

  // The perspective grid, hidden and out of edit mode. Grid edit held the
  // pointer; without it nothing else would give it back.
  if (t.grid.grid_edit) t.frame.pointer_state &= ~pointer_bits::grid_or_layer;
  t.grid = grid_state{};

  view_update(t.view, t.canvas);
  fill_background(t.buffers, t.light, t.canvas);
}
