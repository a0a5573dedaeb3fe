/*
 * Dispatches one simulation command to the state it changes, all of it owned by the caller. The
 * dither and pen size switches are flipped here; the other commands go to functions that also work
 * on the buffers.
 */
#include "app/sim_keys.h"


void run_sim_command(sim_command cmd, settings& set, sim_state& sim, sim_buffers& b,
                     layer& active, const shader_catalogue& shaders, const canvas_size& c) {
  switch (cmd) {
    case sim_command::none: break;
    // Any nonzero value counts as on and becomes 0; 0 becomes 1.
    case sim_command::toggle_dither: set.dither = set.dither ? 0 : 1; break;
    case sim_command::rewet_all: rewet_all(b, c); break;
    case sim_command::toggle_drying: toggle_drying(set, b, c); break;
    case sim_command::toggle_warp: toggle_warp(sim, b, active, shaders, c); break;
    case sim_command::apply_warp_with_undo: apply_warp_with_undo(b, active, shaders, c); break;
    case sim_command::toggle_pen_size: set.pen_size = set.pen_size ? 0 : 1; break;
  }
}
