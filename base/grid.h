#pragma once

// The perspective grid's settings, with their start values. They persist across
// projects and travel inside project files.
struct grid_state {
  bool grid_visible = false;
  bool grid_edit = false;
  bool grid_spin = false;
  int grid_phase = 0;
  float grid_fov = 90;            // vertical field of view, degrees
  float grid_distortion = 0.75f;  // lens distortion, [-1, 1]
  float grid_alpha = -0.5f;       // line alpha, [-1, 1]; negative darkens
  int grid_cells = 2;             // lattice cells per axis, at least 1
  float grid_shift[3] = {0, 0, -300};     // translation before the rotations
  float grid_rotation[3] = {0, 0, 0};     // degrees about x, y, z
  float grid_translation[3] = {0, 0, 0};  // translation after the rotations
};
