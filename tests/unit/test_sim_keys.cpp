/*
 * Checks which command the D and W keys give for a modifier mask, by passing all eight
 * combinations of shift, ctrl and alt to both lookup functions.
 */
#include <gtest/gtest.h>

#include "base/frame_state.h"
#include "app/sim_keys.h"

namespace {

using namespace modifier;

TEST(sim_keys, d_and_w_choose_their_command_by_the_exact_modifier_mask) {
  // The whole mask has to match, so an added modifier changes the result: ctrl alone makes D
  // rewet, but ctrl with shift or alt falls back to toggling drying.
  const struct {
    uint8_t mods;
    sim_command d, w;
  } cases[] = {
      {0, sim_command::toggle_drying, sim_command::toggle_pen_size},
      {shift, sim_command::toggle_dither, sim_command::toggle_pen_size},
      {ctrl, sim_command::rewet_all, sim_command::toggle_warp},
      {ctrl | shift, sim_command::toggle_drying, sim_command::apply_warp_with_undo},
      {alt, sim_command::toggle_drying, sim_command::toggle_pen_size},
      {shift | alt, sim_command::toggle_drying, sim_command::toggle_pen_size},
      {ctrl | alt, sim_command::toggle_drying, sim_command::toggle_pen_size},
      {ctrl | shift | alt, sim_command::toggle_drying, sim_command::toggle_pen_size},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(d_key_command(c.mods), c.d) << "D with modifiers " << int(c.mods);
    EXPECT_EQ(w_key_command(c.mods), c.w) << "W with modifiers " << int(c.mods);
  }
}

}  // namespace
