#pragma once

#include <cstdint>

#include "base/settings.h"
#include "base/canvas_size.h"
#include "canvas/layer_stack.h"
#include "paint/buffers.h"
#include "paint/composite.h"

class platform;
class shader_catalogue;

// The arrow and page keys held this frame.
struct held_arrows {
  bool left = false, right = false, up = false, down = false;
  bool page_up = false, page_down = false;
};

// One frame of the held arrow and page keys, by exact modifier mask:
// Shift moves the light; Ctrl edits the active layer's diffusion, glossiness and
// metallic; Ctrl+Shift scales those of every layer; anything else (no modifier,
// or any chord with Alt) changes the fluidity and the active layer's bump.
// The active layer's bump is kept in [0, 1] whichever group ran.
void apply_arrow_keys(const held_arrows& k, uint8_t modifier_keys, light_state& light,
                      float& fluidity, layer_stack& layers);

// Reads the held arrows and applies them.
void arrow_and_page_keys(platform& p, uint8_t modifier_keys, light_state& light, settings& s,
                         layer_stack& layers);
