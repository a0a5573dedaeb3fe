#pragma once

#include <algorithm>
#include <array>

// The lattice's cells per axis are kept within 1 to 64, from a file or the
// wheel alike: more lines than pixels would only cost time and memory.
constexpr int grid_cells_min = 1;
constexpr int grid_cells_max = 64;
inline int clamp_grid_cells(int n) { return std::clamp(n, grid_cells_min, grid_cells_max); }

// The perspective grid's settings (app/grid.h draws and edits the grid). They
// are kept across projects and saved with them.
struct grid_state {
  bool grid_visible = false;
  bool grid_edit = false;         // the pointer moves the grid instead of painting
  bool grid_spin = false;         // the grid wobbles
  int grid_phase = 0;             // wobble frame counter, 0..3599
  float grid_fov = 90;            // vertical field of view, degrees
  float grid_distortion = 0.75f;  // lens distortion, [-1, 1]
  // Alpha of the lines, [-1, 1]: positive values draw light lines, negative ones
  // dark lines (colour clamping is off, so a negative source alpha darkens what
  // lies under the line), 0 draws nothing.
  float grid_alpha = -0.5f;
  int grid_cells = 2;                           // lattice cells per axis, 1 to 64
  std::array<float, 3> grid_shift{0, 0, -300};  // translation before the rotations; z sets the fade
  std::array<float, 3> grid_rotation{0, 0, 0};  // degrees about x, y, z
  std::array<float, 3> grid_translation{0, 0, 0};  // translation after the rotations
};
