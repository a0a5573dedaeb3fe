#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/canvas_size.h"
#include "canvas/layer.h"

class painting_history;
class shader_catalogue;

// The stack of layers. The list owns them; the first element is the bottom of
// the stack. `active_layer` is the layer strokes, clears and the LAYER gadgets act
// on; it is never null once the first layer exists.
struct layer_stack {
  std::vector<std::unique_ptr<layer>> layer_list;
  layer* active_layer = nullptr;
  // The history the stack's operations record their steps in, if any; a layer
  // removed from the stack is handed to it, since a step back can bring it back.
  painting_history* history = nullptr;
  // How the live images of this stack's layers read beyond the canvas edge:
  // set with the edge mode, and given to every layer made in the stack.
  GLint live_wrap = GL_MIRRORED_REPEAT;

  int index_of(const layer* l) const;  // -1 when not in the list
  layer* below(const layer* l) const;  // null at the bottom
  layer* above(const layer* l) const;  // null at the top
  size_t size() const { return layer_list.size(); }
};

// Asks the next stroke start to re-tint the unpainted parts of the active colour
// image with the paint colour. Set by the layer commands that change what the
// user paints on; consumed by the stroke code.
struct retint_state {
  bool retint_pending = true;
};

// Layer-move mode (V): while on, dragging with the paint button offsets the
// active layer; leaving bakes the offset into its images.
struct layer_move_state {
  bool layer_move_mode = false;
  // Leaving the mode records the move as a step here, if set.
  painting_history* history = nullptr;
  bool dragging = false;      // the paint button moved the layer last frame
  float last_x = 0, last_y = 0;  // canvas pixel under the pointer last frame
};

// Leaves layer-move mode, if it is on, baking the offset into `active`. Called
// before anything changes which layer is active (or clears, merges or deletes
// it), so that what is shown is what the images hold.
void end_layer_move(layer_move_state& m, layer& active, retint_state& r);

// Makes a layer with the default surface settings and canvas-size targets (its
// live images wrapping as `live_wrap` says) and inserts it directly above `after`, or at the top when `after` is null. x, y, w,
// h only fill the informational `pos` and `size`.
layer* create_layer(layer_stack& s, const layer* after, const canvas_size& c, float x, float y,
                    float w, float h, uint8_t style);
// Takes the layer out of the list and frees its targets, or hands it to the
// stack's history. Does not change `active_layer`: callers choose the next one
// first.
void remove_layer(layer_stack& s, layer* l);

// ---- undo protocol (single level, per layer, a toggle) -------------------------------

// First frame of a stroke on the layer: an undone state is committed (the redo
// state is dropped), then the live images are snapshot once per stroke.
void stroke_start_undo(layer& l);
// Every frame with no stroke in progress and the middle button up.
void stroke_end_undo(layer& l);
// Ctrl+Z: shows the undo copies, or again the live images.
void undo_toggle(layer& l);
// Makes an undone state the content (undo copies over live), as saving, the
// layer-move mode and resampling do before they work. True when there was one.
bool commit_undone(layer& l);

// ---- layer-stack commands ------------------------------------------------------------
// Those returning bool return true when `active_layer` changed, so that the
// caller re-binds the LAYER gadgets to it.

// F9: a new layer directly above the active one becomes active.
bool new_layer_above(layer_stack& s, const canvas_size& c, retint_state& r);
// Shift+F9: the active layer is composited normally into the one below, which
// becomes active; the upper layer is removed. Its style, opacity, tint,
// visibility and undo state play no part. No undo snapshot is taken.
bool merge_down(layer_stack& s, const shader_catalogue& shaders);
// The layer panel's merge: both layers' undone states are committed, `upper` is
// composited into `lower` with upper's style and opacity, and removed; `lower`
// becomes active and keeps its own settings.
bool merge_layers(layer_stack& s, layer* upper, layer* lower, const shader_catalogue& shaders);
// Copies what the user sees of `src` (its undo copies while it is undone) into
// `dst`'s live images; `dst`'s undo copies are then made equal to them.
void copy_layer_images(const layer& src, layer& dst);
// The panel's add buttons: a new layer directly above (or below) the active one
// becomes active and takes the active layer's bump, glossiness, diffusion,
// metallic, opacity and style; with `copy` it also starts as a copy of what the
// active layer shows. Below the bottom layer the new layer becomes the bottom.
bool add_layer_above(layer_stack& s, const canvas_size& c, bool copy, retint_state& r);
bool add_layer_below(layer_stack& s, const canvas_size& c, bool copy, retint_state& r);
// F10 / F11: the neighbouring layer becomes active.
bool select_below(layer_stack& s);
bool select_above(layer_stack& s);
// Shift+F10 / Shift+F11: the active layer swaps places with its neighbour and
// stays active.
bool move_down(layer_stack& s);
bool move_up(layer_stack& s);
// F12.
void toggle_hidden(layer& l);
// Delete: the colour image becomes (paint RGB, 1) everywhere and the material 0,
// so nothing is painted. The undo copies and UNDO_GET are untouched.
void clear_layer(layer& l, const float paint_rgb[3], retint_state& r);
// The same as a step of the stack's history.
void clear_active(layer_stack& s, const float paint_rgb[3], retint_state& r);
// Shift/Alt+Delete: removes the active layer when more than one exists; the
// layer above becomes active, or the one below when it was the top.
bool delete_active(layer_stack& s);

// V: enters or leaves layer-move mode for the active layer.
void enter_layer_move(layer_move_state& m, layer& l, retint_state& r);
void leave_layer_move(layer_move_state& m, layer& l, retint_state& r);
// One frame of the move drag: adds the motion of the canvas pixel under the
// pointer (cx, cy) to the layer's offset while the paint button is held.
void drag_layer_move(layer_move_state& m, layer& l, bool paint_button, float cx, float cy);
