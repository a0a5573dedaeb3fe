#pragma once

#include "base/canvas_size.h"
#include "base/frame_state.h"
#include "base/grid_state.h"
#include "base/settings.h"
#include "base/view.h"
#include "canvas/layer_stack.h"
#include "paint/brush.h"
#include "paint/buffers.h"
#include "paint/composite.h"
#include "paint/simulation.h"
#include "paint/stroke.h"

// The state "Defaults" puts back to its start values. The gadgets point into
// these fields, so they show the new values without further work.
struct defaults_targets {
  settings& set;
  brush_presets& presets;
  brush_state& brush;
  view_state& view;
  retint_state& retint;
  stroke_state& stroke;
  light_state& light;
  sim_state& sim;
  bool& ui_shown;
  sim_buffers& buffers;  // the background buffer is refilled
  const canvas_size& canvas;
  grid_state& grid;
  frame_state& frame;  // grid edit's hold on the pointer is let go
};

// "Reset Default Settings?" answered OK: the brush, the pointer speed, the view's
// zoom and pan, the pen options, the mask mode, the light and the ground, the
// paint colour and the colour controls, the fluid settings, the mirror mode and
// the perspective grid return to their start values. The dither, high quality and pen blur
// switches, the layers and the canvas are left as they are.
void reset_defaults(defaults_targets& t);
