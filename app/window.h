#pragma once

#include "app/frame_state.h"
#include "app/view.h"

class platform;

// The program's own window icon, drawn at start-up.
void set_program_icon(platform& p);

// Reads the client size into the view.
void read_client_size(platform& p, view_state& v);

// Window tracking: when the client width plus height changed (a sum test),
// store the new size and re-centre the view at the current zoom.
void track_client_size(platform& p, view_state& v, const canvas_size& c);

// F3: a borderless window covering the desktop, and back.
void toggle_fullwindow(platform& p, view_state& v, const canvas_size& c);

// The pointer with the view rotation undone about the window centre.
vec2d unrotated_pointer(float mx, float my, const view_state& v);

// Pointer mapping: pointer_x/y follow the unrotated pointer, smoothed by
// `mouse_speed` while the paint or right button is down.
void map_pointer_to_view(frame_state& f, const view_state& v, float mouse_speed);
