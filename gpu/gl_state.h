#pragma once

#include "base/canvas_size.h"

// OpenGL state every pass may rely on: an orthographic canvas matrix with the
// origin top-left and y down, the alpha test (pass when alpha is not 0),
// blending on, 2-D texturing on, no line smoothing.
void set_initial_gl_state(const canvas_size& c);

// Switches off clamping of vertex colours, fragment colours and read-back, so that
// float targets keep values outside [0, 1].
void disable_color_clamping();

// Left behind by the end of every frame: identity matrix, canvas viewport and
// orthographic canvas matrix, current colour (1, 1, 1, 0.5).
void set_end_of_frame_gl_state(const canvas_size& c);

// Loads identity and multiplies the orthographic matrix left 0, right w, bottom h,
// top 0, near -100, far 100, with the viewport 0, 0, w, h.
void set_ortho_target(int w, int h);
