#pragma once

#include <functional>
#include <string>

#include "base/canvas_size.h"
#include "base/grid_state.h"
#include "base/settings.h"
#include "base/view.h"
#include "canvas/layer_stack.h"
#include "files/project_format.h"
#include "paint/brush.h"
#include "paint/buffers.h"
#include "paint/composite.h"
#include "paint/stroke.h"

class shader_catalogue;
class gadget_list;

// The painting's state that a project file stores and restores, owned by the
// application and lent to the file operations.
struct project_state {
  settings& set;
  stroke_state& stroke;
  light_state& light;
  brush_presets& presets;
  grid_state& grid;
  layer_stack& layers;
  canvas_size& canvas;
  sim_buffers& buffers;
  const shader_catalogue& shaders;
  view_state& view;
  retint_state& retint;
  gadget_list& gadgets;
  // Re-makes the canvas and its work buffers at the canvas size just set
  // (called on every successful open, also at an unchanged size).
  std::function<void()> canvas_resized;
};

// The header record of the current state.
project_header make_header(const project_state& s);
// Restores the header's fields (those the file held) into the state.
void apply_header(const project_header& h, project_state& s);

// Writes the whole painting to `path` safely (temporary file, checked writes,
// sync, rename). Each layer is read back on this thread and packed on worker
// threads while the next one is read. `progress` is called with the share of
// layers written. The painting is not changed, except that on success an
// undone layer's undone state becomes its content (the file holds what is
// shown). False with a reason; the file at `path` is then untouched.
bool save_project_file(const std::string& path, project_state& s,
                       const std::function<void(float)>& progress, std::string& error);

// Reads `path` whole into new layers; only when every byte has been read and
// checked do they replace the current ones (and the header's settings the
// current settings). False with a reason; the painting is then untouched.
bool load_project_file(const std::string& path, project_state& s,
                       const std::function<void(float)>& progress, std::string& error);
// The same from bytes already in memory.
bool load_project_bytes(const std::vector<uint8_t>& bytes, project_state& s,
                        const std::function<void(float)>& progress, std::string& error);
