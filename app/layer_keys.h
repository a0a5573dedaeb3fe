#pragma once

#include <cstdint>

#include "base/frame_state.h"
#include "base/view.h"
#include "base/canvas_size.h"
#include "canvas/layer_stack.h"

class platform;
class shader_catalogue;

// The layer commands bound to keys. Each reads its keys' hits from the platform
// and acts on the layer stack; functions that can change `active_layer` report it
// so the caller re-binds the LAYER dials.

// F9 (Shift: merge down, else new layer above), F10 (Shift: move down, else
// select below), F11 (Shift: move up, else select above), F12 (toggle hidden).
// True when the active layer changed. Layer-move mode is left (its offset baked)
// before the active layer changes.
bool layer_stack_keys(platform& p, uint8_t modifier_keys, layer_stack& s, const canvas_size& c,
                      const shader_catalogue& shaders, retint_state& r, layer_move_state& m);

// What the Delete key asks of others.
enum class delete_request {
  none,
  clear_mask,   // mask mode is on: the mask is cleared instead of any layer command
  new_project,  // Ctrl held: the new-project and defaults questions
};

struct undo_delete_result {
  bool active_changed = false;
  delete_request request = delete_request::none;
};

// Z with the left Ctrl key held toggles the active layer's undo; Delete clears
// the active layer (no modifier) or deletes it (Shift or Alt without Ctrl), each
// after leaving layer-move mode.
undo_delete_result undo_and_delete_keys(platform& p, uint8_t modifier_keys, bool mask_mode,
                                        layer_stack& s, const float paint_rgb[3],
                                        retint_state& r, layer_move_state& m);

// V: Shift+V enters layer-move mode, V with any modifiers leaves it. Then, while
// the mode is on and the paint button is held with no other owner of the pointer,
// the active layer follows the pointer's motion in canvas pixels and the drag owns
// the pointer (bit 0x40), which keeps the brush off the canvas.
void layer_move_commands(platform& p, frame_state& f, layer_move_state& m, layer& active,
                         retint_state& r, const view_state& v, const canvas_size& c);
