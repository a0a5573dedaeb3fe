#pragma once

#include <array>
#include <cstdint>

#include "base/canvas_size.h"
#include "base/frame_state.h"
#include "base/grid_state.h"

class shader_catalogue;

// The perspective grid: a 3-D lattice drawn in perspective over the lit picture
// as a drawing aid. It is drawn into the display buffer after the composite, so
// it is dithered, presented and turned with the canvas, but it is never part of
// a layer.

// The `pointer_state` bit of grid edit (shared with the layer-move drag).
constexpr int grid_edit_bit = 0x40;

// Grid edit has the pointer: Home resets the grid's translation, and the wheel
// and the buttons move the grid instead of the view.
bool grid_edit_capturing(const grid_state& g, const frame_state& f);

// G: exactly Shift inverts the wobble; with the grid shown, Ctrl (or grid edit
// already on) inverts grid edit and frees the pointer; otherwise G shows or
// hides the grid.
void grid_key(grid_state& g, frame_state& f, uint8_t modifier_keys);
void toggle_grid_spin(grid_state& g);
void toggle_grid_edit(grid_state& g, frame_state& f);
void toggle_grid_visible(grid_state& g);
// Whether G with these modifiers enters or leaves grid edit.
bool grid_key_edits(const grid_state& g, uint8_t modifier_keys);

// Every frame after the grid keys: grid edit takes the pointer unless a colour
// wheel or a gadget has it or the size-drag chord is held; while it has it the
// paint button moves, turns or fades the grid by the exact modifier mask, and the
// right button with exactly Alt turns it about y. (move_x, move_y) is the
// pointer's motion of the last frame in canvas widths and heights.
void grid_edit_capture(grid_state& g, frame_state& f, bool size_drag, float move_x, float move_y,
                       const canvas_size& c);

// The wheel while grid edit has the pointer: exactly Shift changes the
// distortion, exactly Ctrl the field of view, anything else the cell count.
void grid_wheel(grid_state& g, uint8_t modifier_keys, int wheel);

// Home in grid edit.
void reset_grid_translation(grid_state& g);

// --- projection --------------------------------------------------------------

// A 4 x 4 matrix in OpenGL's column-major order.
using grid_matrix = std::array<float, 16>;

// Field of view the projection uses: the stored one kept inside [1, 179] degrees,
// where the perspective is defined.
float grid_projection_fov(float fov);
// Perspective with the vertical field of view, the canvas aspect, near plane 0
// and far plane 1000.
grid_matrix grid_projection(float fov, float aspect);
// Translate by `grid_shift`, turn about x and y (plus the wobble of `grid_phase`)
// and z, translate by `grid_translation`.
grid_matrix grid_modelview(const grid_state& g);
// Clip-space position of a lattice point after the lines' vertex stage (the
// projection, then the lens distortion).
std::array<float, 4> grid_clip_position(const grid_state& g, float aspect, float x, float y,
                                        float z);

// --- drawing ----------------------------------------------------------------

// Sets up the grid's pass on the bound canvas-size target: blending, the lines'
// program with its fade and distortion, the vertex colour, the depth test, and
// the projection and model-view of `grid_projection` and `grid_modelview`.
void begin_grid_pass(const grid_state& g, const canvas_size& c, const shader_catalogue& shaders);
// Back to the canvas's orthographic matrix, with no program and no depth test.
void end_grid_pass(const canvas_size& c);

// Draws the grid into the bound display buffer when it is shown and not held
// back for this frame (S held). Advances the wobble, or sets its phase to 0.
void draw_grid(grid_state& g, bool held_back, const canvas_size& c,
               const shader_catalogue& shaders);
