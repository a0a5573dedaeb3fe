#pragma once

#include <cstdint>

#include "base/frame_state.h"
#include "base/view.h"
#include "gpu/catalogue.h"
#include "base/canvas_size.h"
#include "base/crop.h"

// The view commands and gestures: pan, zoom and rotation from keys, wheel and
// pointer drags, and the crop rectangle following the canvas while crop mode is
// on. Everything here works on the view state and the raw inputs of one frame;
// the window operations that need the platform are in app/window.h.

// --- pointer mapping and gesture bookkeeping ---------------------------------

// Pointer mapping: pointer_x/y follow the unrotated pointer A, smoothed by
// `mouse_speed` while the paint or right button is down.
void map_pointer(frame_state& f, const view_state& v, float mouse_speed);

// Every frame after the pointer mapping: outside a gesture the canvas and crop
// rectangles are remembered as the gesture's start; outside a zoom drag
// `zoom_base` follows the zoom.
void gesture_bookkeeping(view_state& v, crop_state& crop);

// --- crop rectangle following the view ----------------------------------------

// Offsets of the crop corners from the matching canvas corners, taken before a
// resize or full-window change and re-applied after it.
struct crop_offsets {
  vec2d tl, br;
};
crop_offsets remember_crop_offsets(const view_state& v, const crop_state& crop);
void follow_crop_offsets(const view_state& v, crop_state& crop, const crop_offsets& o);

// --- window size -----------------------------------------------------------------

// Window tracking by the sum test: when client width + height differs from the
// stored size, store the new size and re-centre the view at the current zoom (the
// crop rectangle follows in crop mode). A resize that keeps the sum is not
// noticed. True when the view was re-centred.
bool follow_client_size(view_state& v, crop_state& crop, const canvas_size& c, bool crop_mode,
                        int client_w, int client_h);

// --- pan ---------------------------------------------------------------------------

// One frame of a pan drag with the unrotated pointer `a`. `needs_anchor` says the
// pan has no anchor yet (the middle button tests `view_gesture`, the Alt+Shift
// drag `drag_anchor`.x = 0). Takes the pointer (`pointer_state` = 1).
void pan_drag(view_state& v, crop_state& crop, frame_state& f, const canvas_size& c,
              bool crop_mode, const vec2d& a, bool needs_anchor);
// The middle button pans with any modifiers.
void middle_button_pan(view_state& v, crop_state& crop, frame_state& f, const canvas_size& c,
                       bool crop_mode);

// --- zoom ------------------------------------------------------------------------

// Keypad plus and minus: zoom x 2 or x 0.5 about the canvas centre, no limits;
// the crop rectangle stays where it is.
void keypad_zoom_in(view_state& v, const canvas_size& c);
void keypad_zoom_out(view_state& v, const canvas_size& c);

constexpr float wheel_zoom_floor = 0.25f;
// One wheel step (x 1.25 for a positive wheel position, x 0.8 for a negative
// one, never below 0.25) about the unrotated pointer `a`; the canvas point under
// the pointer stays under it. The caller then discards pending mouse input, so a
// frame gives at most one step.
void wheel_zoom(view_state& v, crop_state& crop, const canvas_size& c, bool crop_mode,
                const vec2d& a, int wheel);

constexpr float drag_zoom_min = 0.125f, drag_zoom_max = 40.0f;
// One frame of the zoom drag (paint button with Alt and Ctrl): pointer motion up
// or right zooms in about the point where the drag began. (mx, my) is the raw
// pointer, `a` the unrotated one.
void zoom_drag(view_state& v, crop_state& crop, frame_state& f, const canvas_size& c,
               bool crop_mode, float mx, float my, const vec2d& a);

// --- rotation ----------------------------------------------------------------------

constexpr float spin_step = 0.1f;  // degrees per frame, per frame held
// Minus and Equals change the spin speed while held (not in crop mode).
void spin_keys(view_state& v, bool minus_down, bool equals_down);
// Every frame: a spinning view keeps turning.
void apply_spin(view_state& v);
// Phase 8: the spin keys and the turning view, only while crop mode is off (the
// crop rectangle is not rotated with the view); the speed is kept for later.
void spin_frame(view_state& v, bool crop_mode, bool minus_down, bool equals_down);
// One frame of the rotation drag (paint button with exactly Alt+Ctrl+Shift, crop
// mode off) with the raw pointer (mx, my): the canvas turns with the pointer
// around the window centre.
void rotate_drag(view_state& v, float mx, float my);

// --- Home ----------------------------------------------------------------------------

// What the caller still has to do after Home.
enum class home_effect {
  none,
  reset_grid_translation,  // grid edit had the pointer: the grid's translation goes to 0
  fit_window,              // Shift+Home: the window is fitted to the canvas
};
// Home in its three forms: with grid edit capturing the pointer only the grid is
// reset; exactly Shift sets zoom 1, centres and fits the window (the rotation
// stays); otherwise also the rotation and the spin go to 0. The crop rectangle is
// reset to the canvas in crop mode, and `view_center` becomes half the client size.
home_effect home_command(view_state& v, crop_state& crop, const canvas_size& c, bool crop_mode,
                         uint8_t modifiers, bool grid_edit_capturing);

// --- the Alt gestures ------------------------------------------------------------------

// The pointer gestures with Alt held, tested while grid edit is not active: pan
// (Alt+Shift), zoom drag (Alt+Ctrl), rotation drag (Alt+Ctrl+Shift, not in crop
// mode) with the paint button; angle reset (Alt+Ctrl+Shift) and zoom 1 centred
// (Alt with Shift or Ctrl) with the right button. Reads the frame's buttons,
// modifiers and raw pointer.
void alt_view_gestures(view_state& v, crop_state& crop, frame_state& f, const canvas_size& c,
                       bool crop_mode);

// Whether the view-gesture marker is drawn at the window centre this frame
// (Alt+Ctrl+Shift held or a view gesture in progress).
bool view_marker_shown(const view_state& v, uint8_t modifiers);

// The marker itself, in client coordinates after the canvas: a 60-pixel soft dab
// of (0, 0, 0, 0.25) and a white crosshair at the window centre, both times the
// interface scale.
void draw_view_marker(const view_state& v, const shader_catalogue& shaders);
