#pragma once

#include <functional>
#include <utility>

#include "files/file_commands.h"
#include "files/project_io.h"
#include "gl_test.h"
#include "ui/interface.h"

// The parts of the application's state that the project and export code work
// on, for tests that build a painting without the window.
struct project_world {
  settings set;
  stroke_state stroke;
  light_state light;
  brush_presets presets;
  grid_state grid;
  layer_stack layers;
  canvas_size canvas;
  sim_buffers buffers;
  view_state view;
  retint_state retint;
  gadget_list gadgets;

  // `canvas_resized` is what an open calls after it set a new canvas size.
  project_state state(std::function<void()> canvas_resized = nullptr) {
    return project_state{set,
                         stroke,
                         light,
                         presets,
                         grid,
                         layers,
                         canvas,
                         buffers,
                         gpu_test::shaders(),
                         view,
                         retint,
                         gadgets,
                         std::move(canvas_resized)};
  }
};
