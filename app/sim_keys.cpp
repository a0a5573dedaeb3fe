#include "app/sim_keys.h"

#include "base/frame_state.h"
#include "platform/keys.h"
#include "platform/platform.h"

sim_command d_key_command(uint8_t modifier_keys) {
  if (modifier_keys == modifier::shift) return sim_command::toggle_dither;
  if (modifier_keys == modifier::ctrl) return sim_command::rewet_all;
  return sim_command::toggle_drying;
}

sim_command w_key_command(uint8_t modifier_keys) {
  if (modifier_keys == modifier::ctrl) return sim_command::toggle_warp;
  if (modifier_keys == (modifier::ctrl | modifier::shift)) return sim_command::apply_warp_with_undo;
  return sim_command::toggle_pen_size;
}

void run_sim_command(sim_command cmd, settings& set, sim_state& sim, sim_buffers& b,
                     layer& active, const shader_catalogue& shaders, const canvas_size& c) {
  switch (cmd) {
    case sim_command::none: break;
    case sim_command::toggle_dither: set.dither = set.dither ? 0 : 1; break;
    case sim_command::rewet_all: rewet_all(b, c); break;
    case sim_command::toggle_drying: toggle_drying(set, b, c); break;
    case sim_command::toggle_warp: toggle_warp(sim, b, active, shaders, c); break;
    case sim_command::apply_warp_with_undo: apply_warp_with_undo(b, active, shaders, c); break;
    case sim_command::toggle_pen_size: set.pen_size = set.pen_size ? 0 : 1; break;
  }
}

void simulation_keys(platform& p, uint8_t modifier_keys, settings& set, sim_state& sim,
                     sim_buffers& b, layer_stack& layers, const shader_catalogue& shaders,
                     const canvas_size& c) {
  layer& active = *layers.active_layer;
  if (p.key_hit(key::D))
    run_sim_command(d_key_command(modifier_keys), set, sim, b, active, shaders, c);
  if (p.key_hit(key::f4)) cycle_edge_mode(sim, b, layers);
  if (p.key_hit(key::W))
    run_sim_command(w_key_command(modifier_keys), set, sim, b, active, shaders, c);
}
