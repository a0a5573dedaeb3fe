#pragma once

#include <cstdint>

#include "base/settings.h"
#include "base/canvas_size.h"
#include "canvas/layer_stack.h"
#include "gpu/catalogue.h"
#include "paint/buffers.h"
#include "paint/simulation.h"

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

// Runs one command.
void run_sim_command(sim_command cmd, settings& set, sim_state& sim, sim_buffers& b,
                     layer& active, const shader_catalogue& shaders, const canvas_size& c);
