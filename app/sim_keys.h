#pragma once

#include <cstdint>

#include "base/settings.h"
#include "base/canvas_size.h"
#include "canvas/layer_stack.h"
#include "gpu/catalogue.h"
#include "paint/buffers.h"
#include "paint/simulation.h"

class platform;

// What the simulation keys ask for.
enum class sim_command {
  none,
  toggle_dither,         // Shift+D
  rewet_all,             // Ctrl+D
  toggle_drying,         // D otherwise
  toggle_warp,           // Ctrl+W
  apply_warp_with_undo,  // Ctrl+Shift+W
  toggle_pen_size,       // W otherwise
};

// The command of a D or W hit under the modifier mask (1 Shift, 2 Ctrl, 4 Alt).
sim_command d_key_command(uint8_t modifier_keys);
sim_command w_key_command(uint8_t modifier_keys);

// Runs one command.
void run_sim_command(sim_command cmd, settings& set, sim_state& sim, sim_buffers& b,
                     layer& active, const shader_catalogue& shaders, const canvas_size& c);

// D, W and F4: reads their hits and runs their commands.
void simulation_keys(platform& p, uint8_t modifier_keys, settings& set, sim_state& sim,
                     sim_buffers& b, layer_stack& layers, const shader_catalogue& shaders,
                     const canvas_size& c);
