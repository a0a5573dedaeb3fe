/*
 * Checks the grid's projection against a second, double-precision calculation, then drives its
 * key, drag and wheel handlers directly, with no window or real input. Input is faked by filling a
 * frame_state, and results are read back from the grid_state. Several tests keep one pair through
 * many calls, so later expectations depend on what earlier calls left behind.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/grid.h"

namespace {

using namespace modifier;

struct v3 {
  double x, y, z;
};

// Right-handed rotation by degrees; an axis other than 0 or 1 means z. About z, 90 degrees takes
// (1, 0, 0) to (0, 1, 0); about y it takes (0, 0, 1) to (1, 0, 0).
v3 turn(v3 p, int axis, double deg) {
  const double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
  if (axis == 0) return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
  if (axis == 1) return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
  return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}

// Clip position of a lattice point, from the grid's formulas written out: the
// translation after the rotations first, then z, y, x turns (with the wobble),
// then the shift; a perspective with near plane 0; then the lens pulls x and y
// towards the point's direction from the eye.
std::array<double, 4> reference(const grid_state& g, double aspect, v3 p) {
  const double wobble = 10.0 * g.grid_phase * M_PI / 180;
  p = {p.x + g.grid_translation[0], p.y + g.grid_translation[1], p.z + g.grid_translation[2]};
  p = turn(p, 2, g.grid_rotation[2]);
  p = turn(p, 1, g.grid_rotation[1] + 0.5 * std::cos(wobble));
  p = turn(p, 0, g.grid_rotation[0] + 0.5 * std::sin(wobble));
  p = {p.x + g.grid_shift[0], p.y + g.grid_shift[1], p.z + g.grid_shift[2]};
  // The limit keeps the half angle below 90 degrees, where the tangent has no finite value. A
  // setting of 250 is calculated as 179.
  const double fov = std::min(179.0, std::max(1.0, double(g.grid_fov)));
  const double f = 1 / std::tan(fov * M_PI / 360);
  // The eye looks along negative z, so w is the distance in front of it. With z equal to w, nz is
  // 1 and len is at least 1. A point with w = 0 would divide by zero, so test points must stay off
  // the eye's plane.
  double x = f / aspect * p.x, y = f * p.y, z = -p.z, w = -p.z;
  const double nx = x / w, ny = y / w, nz = z / w;
  const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  // Distortion blends between the flat position at 0 and the unit direction at 1. For nx = 1, ny =
  // 0, len is 1.414, so 1 pulls nx to 0.707 and -0.4 pushes it out to about 1.117.
  x += (nx / len * w - x) * g.grid_distortion;
  y += (ny / len * w - y) * g.grid_distortion;
  return {x, y, z, w};
}

TEST(grid_projection, matches_the_formulas) {
  grid_state start;
  grid_state turned;
  turned.grid_rotation = {20, -35, 10};
  turned.grid_translation = {30, -40, 15};
  turned.grid_shift = {50, 25, -450};
  turned.grid_fov = 60;
  turned.grid_distortion = -0.4f;
  turned.grid_phase = 7;
  grid_state flat = start;
  flat.grid_distortion = 0;
  grid_state wide = start;
  wide.grid_fov = 250;  // kept at 179 degrees
  const grid_state* states[] = {&start, &turned, &flat, &wide};
  const v3 points[] = {
      {-200, -200, 200}, {200, 0, -200}, {0, 0, 0}, {100, -200, 0}, {-200, 200, -200}};
  for (const grid_state* g : states)
    for (const v3& p : points)
      for (double aspect : {16.0 / 9.0, 0.75}) {
        std::array<float, 4> got =
            grid_clip_position(*g, float(aspect), float(p.x), float(p.y), float(p.z));
        std::array<double, 4> want = reference(*g, aspect, p);
        // The tolerance is 0.001 for values up to 1 and grows with larger ones, since the tested
        // function returns floats.
        for (int i = 0; i < 4; ++i)
          EXPECT_NEAR(got[size_t(i)], want[size_t(i)],
                      1e-3 * std::max(1.0, std::abs(want[size_t(i)])))
              << "component " << i << " of (" << p.x << ", " << p.y << ", " << p.z << ")";
      }
}

// Without distortion or turns, the centre of the start grid's front face (z =
// 200, 100 in front of the eye) lands at the middle of a 90-degree perspective,
// moved a little sideways by the wobble's resting half-degree about y.
TEST(grid_projection, start_grid_front_face) {
  grid_state g;
  g.grid_distortion = 0;
  const float aspect = 2;
  std::array<float, 4> c = grid_clip_position(g, aspect, 0, 0, 200);
  const double turn = 0.5 * M_PI / 180;
  // The shift puts the grid's centre 300 in front of the eye, and the half-degree turn brings the
  // face 200 * cos nearer, leaving w just over 100. The same turn moves it sideways by 200 * sin,
  // which the aspect of 2 halves.
  EXPECT_NEAR(c[3], 300 - 200 * std::cos(turn), 1e-3);
  EXPECT_NEAR(c[2], c[3], 1e-3);
  EXPECT_NEAR(c[0], 200 * std::sin(turn) / aspect, 1e-3);
  EXPECT_NEAR(c[1], 0, 1e-4);
}

TEST(grid_keys, show_edit_leave_hide) {
  grid_state g;
  frame_state f;
  // The pointer starts with the edit bit and another bit set, so the later check for 0 proves that
  // entering edit mode clears both.
  f.pointer_state = grid_edit_bit | 0x01;
  grid_key(g, f, 0);
  EXPECT_TRUE(g.grid_visible);
  EXPECT_FALSE(g.grid_edit);
  grid_key(g, f, ctrl);
  EXPECT_TRUE(g.grid_edit);
  EXPECT_EQ(f.pointer_state, 0);
  // The plain key steps back one level at a time: the first press leaves edit mode with the grid
  // still shown, the next hides it.
  grid_key(g, f, 0);
  EXPECT_FALSE(g.grid_edit);
  EXPECT_TRUE(g.grid_visible);
  grid_key(g, f, 0);
  EXPECT_FALSE(g.grid_visible);
  // Ctrl+G with the grid hidden shows it; Shift+G only wobbles.
  grid_key(g, f, ctrl);
  EXPECT_TRUE(g.grid_visible);
  EXPECT_FALSE(g.grid_edit);
  grid_key(g, f, shift);
  EXPECT_TRUE(g.grid_spin);
  EXPECT_TRUE(g.grid_visible);
}

// Movement is a fraction of the canvas: 0.01 * 1280 = 12.8 across and -0.02 * 720 = -14.4 down,
// with the sign turned for y. Ctrl sends the vertical part to z instead, -300 - 14.4 = -314.4.
// Rotation takes 100 degrees per whole canvas, giving -2 and 1. All three modifiers together match
// no pair and change alpha, as no modifier does.
TEST(grid_edit, capture_and_drags_by_exact_mask) {
  const canvas_size c;  // 1280 x 720
  const float vx = 0.01f, vy = -0.02f;
  struct expect {
    uint8_t mods;
    std::array<float, 3> shift, rotation, translation;
    float alpha;
  };
  const expect cases[] = {
      {shift, {12.8f, 14.4f, -300}, {0, 0, 0}, {0, 0, 0}, -0.5f},
      {ctrl, {12.8f, 0, -314.4f}, {0, 0, 0}, {0, 0, 0}, -0.5f},
      {alt, {0, 0, -300}, {-2, 1, 0}, {0, 0, 0}, -0.5f},
      {alt | shift, {0, 0, -300}, {0, 0, 0}, {12.8f, 14.4f, 0}, -0.5f},
      {alt | ctrl, {0, 0, -300}, {0, 0, 0}, {12.8f, 0, -14.4f}, -0.5f},
      {0, {0, 0, -300}, {0, 0, 0}, {0, 0, 0}, -0.6f},
      {ctrl | shift | alt, {0, 0, -300}, {0, 0, 0}, {0, 0, 0}, -0.6f},
  };
  for (const expect& e : cases) {
    // A fresh grid for each case keeps the drags from adding up.
    grid_state g;
    g.grid_visible = g.grid_edit = true;
    frame_state f;
    f.paint_button = true;
    f.modifier_keys = e.mods;
    grid_edit_capture(g, f, false, vx, vy, c);
    EXPECT_TRUE(grid_edit_capturing(g, f));
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(g.grid_shift[size_t(i)], e.shift[size_t(i)], 1e-3)
          << int(e.mods) << " shift " << i;
      EXPECT_NEAR(g.grid_rotation[size_t(i)], e.rotation[size_t(i)], 1e-3) << int(e.mods);
      EXPECT_NEAR(g.grid_translation[size_t(i)], e.translation[size_t(i)], 1e-3) << int(e.mods);
    }
    EXPECT_NEAR(g.grid_alpha, e.alpha, 1e-5) << int(e.mods);
  }
}

TEST(grid_edit, gadgets_wheels_and_the_size_chord_keep_the_pointer) {
  const canvas_size c;
  // A pointer already held by one of these owners is not taken over, and the movement must leave
  // alpha exactly at its start value.
  for (int owner : {0x02, 0x04, 0x08, 0x10}) {
    grid_state g;
    g.grid_edit = true;
    frame_state f;
    f.paint_button = true;
    f.pointer_state = owner;
    grid_edit_capture(g, f, false, 0.5f, 0.5f, c);
    EXPECT_FALSE(grid_edit_capturing(g, f)) << owner;
    EXPECT_EQ(g.grid_alpha, -0.5f);
  }
  grid_state g;
  g.grid_edit = true;
  frame_state f;
  f.paint_button = true;
  // Here the pointer is free, and the true argument alone prevents the capture.
  grid_edit_capture(g, f, true, 0.5f, 0.5f, c);
  EXPECT_FALSE(grid_edit_capturing(g, f));
  // Grid edit off: the pointer stays free.
  grid_state off;
  frame_state f2;
  grid_edit_capture(off, f2, false, 0, 0, c);
  EXPECT_EQ(f2.pointer_state, 0);
}

TEST(grid_edit, alpha_stays_in_range_and_right_button_turns_about_y) {
  const canvas_size c;
  grid_state g;
  g.grid_edit = true;
  frame_state f;
  f.paint_button = true;
  // Fifty steps overshoot the range, so the exact comparison shows that alpha stops on the bound
  // itself.
  for (int i = 0; i < 50; ++i) grid_edit_capture(g, f, false, 0.05f, 0.05f, c);
  EXPECT_EQ(g.grid_alpha, 1.0f);
  for (int i = 0; i < 50; ++i) grid_edit_capture(g, f, false, -0.05f, -0.05f, c);
  EXPECT_EQ(g.grid_alpha, -1.0f);
  f.paint_button = false;
  f.right_button = true;
  f.modifier_keys = alt;
  // The right button uses only the horizontal part: 0.02 * 100 = 2 degrees about y. The large
  // vertical 0.3 would show up as 30 degrees about x if it leaked through.
  grid_edit_capture(g, f, false, 0.02f, 0.3f, c);
  EXPECT_NEAR(g.grid_rotation[1], 2, 1e-4);
  EXPECT_EQ(g.grid_rotation[0], 0);
}

TEST(grid_edit, wheel_changes_distortion_field_of_view_or_cells) {
  grid_state g;
  grid_wheel(g, shift, 3);
  EXPECT_NEAR(g.grid_distortion, 0.85f, 1e-6);
  for (int i = 0; i < 5; ++i) grid_wheel(g, shift, 1);
  EXPECT_EQ(g.grid_distortion, 1.0f);
  for (int i = 0; i < 30; ++i) grid_wheel(g, shift, -2);
  EXPECT_EQ(g.grid_distortion, -1.0f);
  // One notch down takes the field of view from 90 to 80 degrees.
  grid_wheel(g, ctrl, -1);
  EXPECT_EQ(g.grid_fov, 80);
  grid_wheel(g, alt, 5);
  EXPECT_EQ(g.grid_cells, 3);
  // Five notches down from 3 would reach -2; the count stops at one cell.
  for (int i = 0; i < 5; ++i) grid_wheel(g, 0, -1);
  EXPECT_EQ(g.grid_cells, 1);
  grid_wheel(g, ctrl | shift, 0);
  EXPECT_EQ(g.grid_cells, 1);
  // Upwards the cells stop at 64, and a value from elsewhere is brought back.
  for (int i = 0; i < 100; ++i) grid_wheel(g, 0, 1);
  EXPECT_EQ(g.grid_cells, 64);
  g.grid_cells = 1000000;
  grid_wheel(g, 0, 1);
  EXPECT_EQ(g.grid_cells, 64);
  g.grid_cells = 1000000;
  // Even a downward notch must land on 64, not on 999999.
  grid_wheel(g, 0, -1);
  EXPECT_EQ(g.grid_cells, 64);
}

}  // namespace
