#pragma once

#include <atomic>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// One layer as its targets hold it, read back on the GL thread for a writer
// that may run on another thread: the colour as the half floats of its
// target, so that the read-back is a plain copy and the conversion to the
// file's floats is left to the writer.
struct layer_snapshot {
  project_layer_settings settings;
  std::vector<uint16_t> color;  // W x H x 4 half floats, bottom row first
  std::vector<float> material;  // W x H
};

// The whole painting as a project file would hold it.
struct project_snapshot {
  project_header header;
  int width = 0, height = 0;
  std::vector<layer_snapshot> layers;
};

// Reads one layer back as it is shown (an undone layer shows its undo copies).
void read_back_layer(const layer& l, const canvas_size& c, layer_snapshot& out);
// Reads every layer back and makes the header, on the GL thread.
void take_project_snapshot(const project_state& s, project_snapshot& out);
// Writes a snapshot to `path` safely, packing on the calling thread alone (no
// OpenGL: for a background thread). False with a reason; the file at `path`
// is then untouched. When `stop` is given and becomes true, the writing ends
// before the next layer, with nothing written.
bool write_project_snapshot(const std::string& path, const project_snapshot& snap,
                            std::string& error, const std::atomic<bool>* stop = nullptr);

// Writes the whole painting to `path` safely (temporary file, checked writes,
// sync, rename). Each layer is read back on this thread and packed on worker
// threads while the next one is read. `progress` is called with the share of
// layers written. The painting is not changed, except that on success an
// undone layer's undone state becomes its content (the file holds what is
// shown). False with a reason; the file at `path` is then untouched.
bool save_project_file(const std::string& path, project_state& s,
                       const std::function<void(float)>& progress, std::string& error);

// Asked when a file is damaged after `sound` layers (at least one) that read
// soundly: true opens those layers alone.
using sound_layers_question = std::function<bool(int sound)>;

// Reads `path` whole into new layers; only when every byte has been read and
// checked do they replace the current ones (and the header's settings the
// current settings), or when the file is damaged after some sound layers and
// `open_sound_layers` accepts them. False with a reason; the painting is then
// untouched.
bool load_project_file(const std::string& path, project_state& s,
                       const std::function<void(float)>& progress, std::string& error,
                       const sound_layers_question& open_sound_layers = nullptr);
// The same from bytes already in memory.
bool load_project_bytes(const std::vector<uint8_t>& bytes, project_state& s,
                        const std::function<void(float)>& progress, std::string& error,
                        const sound_layers_question& open_sound_layers = nullptr);

// How an opened file replaces the painting: put_opened_layers makes the canvas
// w x h anew, clears the history and puts the staged layers (at least one) in
// place before the work buffers are re-made; finish_opening, after any settings
// of the file are applied, wets the canvas, resets the view and brings the
// dials to the active layer.
void put_opened_layers(layer_stack& staged, int w, int h, project_state& s);
void finish_opening(project_state& s);

// Half floats (as the colour targets hold them) to floats, exactly; with the
// processor's conversion where it has one. half_to_float is the portable one.
float half_to_float(uint16_t h);
void halves_to_floats(const uint16_t* in, float* out, size_t n);
