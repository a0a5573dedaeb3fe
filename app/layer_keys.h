#pragma once

#include <cstdint>

#include "base/canvas_size.h"
#include "base/frame_state.h"
#include "base/view.h"
#include "canvas/layer_stack.h"

// The layer-move drag. The layer keys themselves are rows of the command table
// (app/command_table.cpp).

// While layer-move mode is on and the paint button is held with no other owner
// of the pointer, the active layer follows the pointer's motion in canvas pixels
// and the drag owns the pointer (bit 0x40), which keeps the brush off the canvas.
// (Shift+V enters the mode and V leaves it: rows of the command table.)
void layer_move_commands(frame_state& f, layer_move_state& m, layer& active, const view_state& v,
                         const canvas_size& c);
