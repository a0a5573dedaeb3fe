#pragma once

#include <cstdint>

#include "base/canvas_size.h"
#include "base/frame_state.h"
#include "base/view.h"
#include "canvas/layer_stack.h"

class shader_catalogue;

// The layer commands of the key table (app/command_table.cpp) and the layer-move
// drag. A command that changes the active layer first leaves layer-move mode,
// baking the moved layer's offset into its images, so what is shown is what is
// kept; each returns true when the active layer changed (the LAYER dials then
// follow it).
bool layer_command_new_above(layer_stack& s, const canvas_size& c, retint_state& r,
                             layer_move_state& m);
bool layer_command_merge_down(layer_stack& s, const shader_catalogue& shaders, retint_state& r,
                              layer_move_state& m);
bool layer_command_select_below(layer_stack& s, retint_state& r, layer_move_state& m);
bool layer_command_select_above(layer_stack& s, retint_state& r, layer_move_state& m);
void layer_command_clear(layer_stack& s, const float paint_rgb[3], retint_state& r,
                         layer_move_state& m);
bool layer_command_delete(layer_stack& s, retint_state& r, layer_move_state& m);

// While layer-move mode is on and the paint button is held with no other owner
// of the pointer, the active layer follows the pointer's motion in canvas pixels
// and the drag owns the pointer (bit 0x40), which keeps the brush off the canvas.
// (Shift+V enters the mode and V leaves it: rows of the command table.)
void layer_move_commands(frame_state& f, layer_move_state& m, layer& active, const view_state& v,
                         const canvas_size& c);
