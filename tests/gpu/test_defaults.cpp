// "Defaults": every listed setting back to its start value, the others kept.
#include "gl_test.h"
#include "ui/defaults.h"

using namespace gpu_test;

namespace {

using defaults_test = gl_test;

}  // namespace

// Moves the settings and state away from the values expected later, calls reset_defaults once on
// the whole bundle, then checks the same locals in three groups: values that must come back,
// values that must stay as set here, and the pixels of the background buffer. A field added to the
// reset needs both a changed value before the call and a check after it, or the test cannot notice
// that it was missed.
TEST_F(defaults_test, reset_restores_the_listed_settings_and_keeps_the_others) {
  settings set;
  brush_presets presets;
  brush_state brush;
  view_state view;
  retint_state retint;
  stroke_state stroke;
  light_state light;
  sim_state sim;
  // Starts false so that the true expected below can come only from the reset.
  bool ui_shown = false;
  sim_buffers buffers;
  const canvas_size c = small_canvas(4, 4);
  // Has to come before the reset, which redraws the background buffer that is read back at the
  // end.
  create_sim_buffers(buffers, c);

  // Everything away from its start value.
  set.fluidity = 0.2f;
  set.fluid_smudge = 0.9f;
  set.drying = 0;
  set.drying_speed = 0.1f;
  set.mouse_speed = 0.3f;
  set.smudge_chroma = 0.8f;
  set.color_saturate = 0.4f;
  set.color_drp_gamma = 0;
  set.color_red = 0.2f;
  set.brush_size = 7;
  set.brush_min_size = 3;
  set.brush_blending = 0.6f;
  set.brush_build_up = 0.1f;
  set.pen_size = 1;
  set.pen_opacity = 0;
  set.brush_preset = 4;
  // Entry 1 belongs to the style the reset selects. If the table were not restored before that
  // style is applied, brush_bias would come out as 0.9 and not 0.
  presets.preset_bias[1] = 0.9f;
  // Entry 8 is not the selected style, so its check shows that the reset covers more of the table
  // than the style in use.
  presets.preset_bristles[8] = 0.5f;
  set.dither = 0;         // kept
  set.high_quality = 1;   // kept
  set.pen_blur = 1;       // kept
  set.menu_crop = 1;      // kept
  brush.stroke_size = 9;
  view.view_zoom = 3;
  view.view_pan_x = 40;
  retint.retint_pending = false;
  stroke.mask_mode = true;
  stroke.paint_color = {0.1f, 0.2f, 0.3f, 0.4f};
  stroke.pickup_material = 2;
  stroke.mirror_mode = 3;
  light.light_pos[0] = -4;
  light.background_color[1] = 0.1f;
  sim.flow_level = 0.7f;
  sim.edge_mode = 2;  // kept
  grid_state grid;
  grid.grid_visible = true;
  grid.grid_edit = true;
  grid.grid_spin = true;
  grid.grid_phase = 1200;
  grid.grid_fov = 40;
  grid.grid_distortion = -0.2f;
  grid.grid_alpha = 0.9f;
  grid.grid_cells = 7;
  grid.grid_shift = {10, -20, -900};
  grid.grid_rotation = {30, 45, 60};
  grid.grid_translation = {5, 6, 7};
  frame_state frame;
  frame.pointer_state = 0x40 | 0x10;  // grid edit holds the pointer, which is over the panel

  // The checks read the locals and not t, so the bundle has to refer to them; with copies the
  // reset would leave them unchanged.
  defaults_targets t{set, presets,  brush,   view, retint, stroke, light,
                     sim, ui_shown, buffers, c,    grid,   frame};
  reset_defaults(t);

  EXPECT_FLOAT_EQ(set.fluidity, 1);
  EXPECT_FLOAT_EQ(set.fluid_smudge, 0.5f);
  EXPECT_EQ(set.drying, 1);
  EXPECT_FLOAT_EQ(set.drying_speed, 0.5f);
  EXPECT_FLOAT_EQ(set.mouse_speed, 0.75f);
  EXPECT_FLOAT_EQ(set.smudge_chroma, 0.1f);
  EXPECT_FLOAT_EQ(set.color_saturate, 0);
  EXPECT_FLOAT_EQ(set.color_drp_gamma, 0.5f);  // not its start value 0
  EXPECT_FLOAT_EQ(set.color_red, 1);
  EXPECT_FLOAT_EQ(set.brush_size, 50);
  EXPECT_FLOAT_EQ(set.brush_min_size, 0.001f);
  EXPECT_FLOAT_EQ(set.brush_blending, 0);
  EXPECT_FLOAT_EQ(set.brush_build_up, 0.7f);
  EXPECT_EQ(set.pen_size, 0);
  EXPECT_EQ(set.pen_opacity, 1);
  // Style 1 again, with its start values, so the bristle size is 0.75.
  EXPECT_EQ(set.brush_preset, 1);
  EXPECT_FLOAT_EQ(set.brush_bri_size, 0.75f);
  EXPECT_FLOAT_EQ(set.brush_bristles, 1);
  EXPECT_FLOAT_EQ(set.brush_bias, 0);
  EXPECT_FLOAT_EQ(presets.preset_bristles[8], 0.25f);
  // The brush state has its own copy of the size, so it must follow set.brush_size to 50 and not
  // stay at 9.
  EXPECT_FLOAT_EQ(brush.stroke_size, 50);
  EXPECT_FLOAT_EQ(brush.stroke_min_size, 0.001f);
  EXPECT_FLOAT_EQ(view.view_zoom, 1);
  EXPECT_FLOAT_EQ(view.view_pan_x, 0);
  EXPECT_TRUE(retint.retint_pending);
  EXPECT_FALSE(stroke.mask_mode);
  EXPECT_FLOAT_EQ(stroke.paint_color[3], 1);
  EXPECT_FLOAT_EQ(stroke.pickup_material, 0);
  EXPECT_EQ(stroke.mirror_mode, 0);
  EXPECT_TRUE(ui_shown);
  EXPECT_FLOAT_EQ(light.light_pos[0], 0.5f);
  EXPECT_FLOAT_EQ(light.background_color[1], 0.68f);
  // The shade is derived from the ground colour: 0.68 * 0.79 = 0.5372. Restoring the colour alone
  // would not satisfy this.
  EXPECT_FLOAT_EQ(light.background_shade[1], 0.68f * 0.79f);
  EXPECT_FLOAT_EQ(sim.flow_level, 0.02f);
  // The perspective grid, hidden and out of edit mode, which lets go of the pointer.
  EXPECT_FALSE(grid.grid_visible);
  EXPECT_FALSE(grid.grid_edit);
  EXPECT_FALSE(grid.grid_spin);
  EXPECT_EQ(grid.grid_phase, 0);
  EXPECT_FLOAT_EQ(grid.grid_fov, 90);
  EXPECT_FLOAT_EQ(grid.grid_distortion, 0.75f);
  EXPECT_FLOAT_EQ(grid.grid_alpha, -0.5f);
  EXPECT_EQ(grid.grid_cells, 2);
  // The outer parentheses keep the commas of the array type and its values from splitting the
  // macro's arguments.
  EXPECT_EQ(grid.grid_shift, (std::array<float, 3>{0, 0, -300}));
  EXPECT_EQ(grid.grid_rotation, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(grid.grid_translation, (std::array<float, 3>{0, 0, 0}));
  // Only bit 0x40 is cleared: 0x50 becomes 0x10, so the panel bit survives.
  EXPECT_EQ(frame.pointer_state, 0x10);

  EXPECT_EQ(set.dither, 0);
  EXPECT_EQ(set.high_quality, 1);
  EXPECT_EQ(set.pen_blur, 1);
  EXPECT_EQ(set.menu_crop, 1);
  EXPECT_EQ(sim.edge_mode, 2);

  // The background buffer holds the ground colour again.
  const image ground = read_target(buffers.background_buffer());
  // Reads the texture itself, since a reset that changed only light.background_color would pass
  // the checks above without redrawing the ground.
  EXPECT_NEAR(ground.at(2, 2)[1], 0.68f, 1e-3f);
  EXPECT_NEAR(ground.at(2, 2)[3], 0.4f, 1e-3f);
  release_sim_buffers(buffers);
}
