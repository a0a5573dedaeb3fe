/*
 * Moves, scales and turns the canvas view from one frame's pointer, wheel and key input.
 * map_pointer and then gesture_bookkeeping prepare the frame, and the pan and zoom drags place the
 * canvas from the corners remembered at their start. The _prev corners change meaning: screen
 * positions during a pan, offsets from an anchor at zoom 1 during a zoom. Pan, wheel and zoom drag
 * set the canvas rectangle and derive the pan from it, while the keypad commands set the pan and
 * call view_update.
 */
#include "app/navigation.h"

#include <algorithm>

namespace {

vec2d half_client(const view_state& v) {
  return vec2d::Create(v.screen_width * 0.5f, v.screen_height * 0.5f);
}

vec2d scaled(const vec2d& p, float f) { return vec2d::Create(p.x * f, p.y * f); }

// p relative to the anchor, in canvas pixels at zoom z.
vec2d relative_to(const vec2d& p, const vec2d& anchor, float z) {
  return vec2d::Create((p.x - anchor.x) / z, (p.y - anchor.y) / z);
}

// Places the canvas (and, in crop mode, the crop corners) at the anchor plus their
// relative positions at the current zoom.
void place_about_anchor(view_state& v, crop_state& crop, const canvas_size& c, bool crop_mode,
                        const vec2d& anchor) {
  v.view_tl = anchor.addv(scaled(v.view_tl_prev, v.view_zoom));
  v.view_br = anchor.addv(scaled(v.view_br_prev, v.view_zoom));
  if (crop_mode)
    set_crop_rect(crop, anchor.addv(scaled(crop.crop_tl_prev, v.view_zoom)),
                  anchor.addv(scaled(crop.crop_br_prev, v.view_zoom)));
  view_pan_from_rect(v, c);
}

float heading_of(float x, float y) {
  vec2d d = vec2d::Create(x, y);
  d.get_angle();
  return d.angle;
}

}  // namespace

// --- pointer mapping and gesture bookkeeping ---------------------------------

void map_pointer(frame_state& f, const view_state& v, float mouse_speed) {
  vec2d a = unrotated_pointer(f.mouse_x, f.mouse_y, v);
  if (f.paint_button || f.right_button) {
    // Each frame covers a fraction of the remaining distance: at mouse_speed 0.25 a pointer at 100
    // aiming for 200 goes to 125, then to 143.75.
    f.pointer_x += (a.x - f.pointer_x) * mouse_speed;
    f.pointer_y += (a.y - f.pointer_y) * mouse_speed;
  } else {
    f.pointer_x = a.x;
    f.pointer_y = a.y;
  }
}

void gesture_bookkeeping(view_state& v, crop_state& crop) {
  // The start corners stay frozen during a gesture; refreshing them mid-drag would add the whole
  // drag distance again on each frame.
  if (!v.view_gesture) {
    v.view_tl_prev = v.view_tl;
    v.view_br_prev = v.view_br;
    crop.crop_tl_prev = crop.crop_tl;
    crop.crop_br_prev = crop.crop_br;
  }
  // zoom_drag divides the remembered corners by zoom_base, so both must come from the same moment.
  if (!v.zoom_gesture) v.zoom_base = v.view_zoom;
}

// --- crop rectangle following the view ----------------------------------------

crop_offsets remember_crop_offsets(const view_state& v, const crop_state& crop) {
  return {crop.crop_tl.subv(v.view_tl), crop.crop_br.subv(v.view_br)};
}

void follow_crop_offsets(const view_state& v, crop_state& crop, const crop_offsets& o) {
  set_crop_rect(crop, v.view_tl.addv(o.tl), v.view_br.addv(o.br));
}

// --- window size -----------------------------------------------------------------

bool follow_client_size(view_state& v, crop_state& crop, const canvas_size& c, bool crop_mode,
                        int client_w, int client_h) {
  if (float(client_w + client_h) == v.screen_width + v.screen_height) return false;
  // The offsets must be taken before center_view moves the canvas corners, or they would be
  // measured from the new position.
  crop_offsets o = remember_crop_offsets(v, crop);
  v.screen_width = float(client_w);
  v.screen_height = float(client_h);
  center_view(v, c);
  if (crop_mode) follow_crop_offsets(v, crop, o);
  return true;
}

// --- pan ---------------------------------------------------------------------------

void pan_drag(view_state& v, crop_state& crop, frame_state& f, const canvas_size& c,
              bool crop_mode, const vec2d& a, bool needs_anchor) {
  f.pointer_state = 1;
  if (needs_anchor) {
    v.drag_anchor[0] = a.x;
    v.drag_anchor[1] = a.y;
  }
  // Anchor minus pointer: a drag from 100 to 130 gives -30, and subtracting it puts the corner 30
  // pixels right of where it started.
  vec2d d = vec2d::Create(v.drag_anchor[0] - a.x, v.drag_anchor[1] - a.y);
  v.view_tl = v.view_tl_prev.subv(d);
  v.view_br = v.view_br_prev.subv(d);
  view_pan_from_rect(v, c);
  if (crop_mode) set_crop_rect(crop, crop.crop_tl_prev.subv(d), crop.crop_br_prev.subv(d));
  v.view_gesture = true;
}

void middle_button_pan(view_state& v, crop_state& crop, frame_state& f, const canvas_size& c,
                       bool crop_mode) {
  if (!f.middle_button) return;
  pan_drag(v, crop, f, c, crop_mode, unrotated_pointer(f.mouse_x, f.mouse_y, v), !v.view_gesture);
}

// --- zoom ------------------------------------------------------------------------

void keypad_zoom_in(view_state& v, const canvas_size& c) {
  v.view_zoom *= 2;
  // Half the growth comes off the pan to hold the centre: a canvas 1000 wide going from zoom 1 to
  // 2 grows by 1000 and shifts by 1000 * 0.25 * 2 = 500.
  v.view_pan_x -= float(c.canvas_width) * 0.25f * v.view_zoom;
  v.view_pan_y += float(c.canvas_height) * 0.25f * v.view_zoom;
  view_update(v, c);
}

void keypad_zoom_out(view_state& v, const canvas_size& c) {
  v.view_zoom *= 0.5f;
  // view_zoom is already halved here, hence 0.5 instead of 0.25: going from zoom 2 to 1 gives back
  // the same 500.
  v.view_pan_x += float(c.canvas_width) * 0.5f * v.view_zoom;
  v.view_pan_y -= float(c.canvas_height) * 0.5f * v.view_zoom;
  view_update(v, c);
}

void wheel_zoom(view_state& v, crop_state& crop, const canvas_size& c, bool crop_mode,
                const vec2d& a, int wheel) {
  if (wheel == 0) return;
  // Offsets are taken at the old zoom, before it changes. With the pointer at 300, a corner at 100
  // and zoom 2 the offset is -100; at zoom 2.5 the corner lands at 300 - 250 = 50.
  v.view_tl_prev = relative_to(v.view_tl, a, v.view_zoom);
  v.view_br_prev = relative_to(v.view_br, a, v.view_zoom);
  if (crop_mode) {
    crop.crop_tl_prev = relative_to(crop.crop_tl, a, v.view_zoom);
    crop.crop_br_prev = relative_to(crop.crop_br, a, v.view_zoom);
  }
  v.view_zoom = v.zoom_base * (wheel > 0 ? 1.25f : 0.8f);
  // The limit comes before the placing, so the rectangle matches the zoom that is kept: 0.3 * 0.8
  // = 0.24 becomes 0.25.
  if (v.view_zoom < wheel_zoom_floor) v.view_zoom = wheel_zoom_floor;
  place_about_anchor(v, crop, c, crop_mode, a);
  v.zoom_base = v.view_zoom;
}

void zoom_drag(view_state& v, crop_state& crop, frame_state& f, const canvas_size& c,
               bool crop_mode, float mx, float my, const vec2d& a) {
  f.pointer_state = 1;
  // Done once per drag: the start corners turn from screen positions into offsets from the anchor,
  // and a second pass would divide them again. Setting drag_last here gives the first frame zero
  // motion.
  if (!v.zoom_gesture) {
    v.drag_last[0] = mx;
    v.drag_last[1] = my;
    v.drag_anchor[0] = a.x;
    v.drag_anchor[1] = a.y;
    v.view_tl_prev = relative_to(v.view_tl_prev, a, v.zoom_base);
    v.view_br_prev = relative_to(v.view_br_prev, a, v.zoom_base);
    if (crop_mode) {
      crop.crop_tl_prev = relative_to(crop.crop_tl_prev, a, v.zoom_base);
      crop.crop_br_prev = relative_to(crop.crop_br_prev, a, v.zoom_base);
    }
  }
  // Up plus right, in pixels. At exactly 200 pixels in one frame the divisor is
  // 0 and the zoom goes to the upper bound; beyond, it turns negative and the
  // zoom goes to the lower bound.
  float motion = (v.drag_last[1] - my) + (mx - v.drag_last[0]);
  // The change compounds frame by frame: 20 pixels right takes zoom 1 to 1 / 0.9, about 1.11, and
  // 20 back gives 1.11 / 1.1, about 1.01.
  v.view_zoom = v.view_zoom / (1.0f - motion * 0.005f);
  v.drag_last[0] = mx;
  v.drag_last[1] = my;
  v.view_zoom = std::min(drag_zoom_max, std::max(drag_zoom_min, v.view_zoom));
  place_about_anchor(v, crop, c, crop_mode, vec2d::Create(v.drag_anchor[0], v.drag_anchor[1]));
  v.zoom_gesture = true;
  // Needed as well as zoom_gesture, or gesture_bookkeeping would overwrite the offsets with screen
  // positions.
  v.view_gesture = true;
}

// --- rotation ----------------------------------------------------------------------

void spin_keys(view_state& v, bool minus_down, bool equals_down) {
  // The keys change the speed, not the angle: from rest, ten frames held give 1 degree per frame,
  // which goes on after release.
  if (minus_down) v.view_spin -= spin_step;
  if (equals_down) v.view_spin += spin_step;
}

void apply_spin(view_state& v) {
  if (v.view_spin != 0) v.view_angle += v.view_spin;
}

void spin_frame(view_state& v, bool crop_mode, bool minus_down, bool equals_down) {
  if (crop_mode) return;
  spin_keys(v, minus_down, equals_down);
  apply_spin(v);
}

void rotate_drag(view_state& v, float mx, float my) {
  // The start is taken on the first frame of the press and again on the second,
  // so that the drag measures from there (rotate_state 1, then 2).
  if (v.rotate_state < 2) {
    v.rotate_base = v.view_angle;
    v.view_center = half_client(v);
    v.rotate_start = vec2d::Create(mx - v.view_center.x, my - v.view_center.y);
    v.rotate_start.get_angle();
    ++v.rotate_state;
  }
  // The view turns by start heading minus current heading: 30 at the start and 50 now give
  // rotate_base - 20.
  v.view_angle =
      v.rotate_base + v.rotate_start.angle - heading_of(mx - v.view_center.x, my - v.view_center.y);
  v.view_gesture = true;
}

// --- Home ----------------------------------------------------------------------------

home_effect home_command(view_state& v, crop_state& crop, const canvas_size& c, bool crop_mode,
                         uint8_t modifiers, bool grid_edit_capturing) {
  // Set before the early return, so a grid reset updates it too.
  v.view_center = half_client(v);
  if (grid_edit_capturing) return home_effect::reset_grid_translation;
  bool shift_only = modifiers == modifier::shift;
  if (!shift_only) {
    v.view_angle = 0;
    v.view_spin = 0;
  }
  // Centring comes first because the crop rectangle then takes the new canvas corners.
  center_view_zoom1(v, c);
  if (crop_mode) set_crop_rect(crop, v.view_tl, v.view_br);
  return shift_only ? home_effect::fit_window : home_effect::none;
}

// --- the Alt gestures ------------------------------------------------------------------

void alt_view_gestures(view_state& v, crop_state& crop, frame_state& f, const canvas_size& c,
                       bool crop_mode) {
  const uint8_t m = f.modifier_keys;
  if (!(m & modifier::alt)) return;
  const uint8_t all = modifier::alt | modifier::ctrl | modifier::shift;
  const bool shift = m & modifier::shift, ctrl = m & modifier::ctrl;
  if (f.paint_button) {
    vec2d a = unrotated_pointer(f.mouse_x, f.mouse_y, v);
    if (shift && !ctrl)
      pan_drag(v, crop, f, c, crop_mode, a, v.drag_anchor[0] == 0);
    else if (ctrl && m != all)
      zoom_drag(v, crop, f, c, crop_mode, f.mouse_x, f.mouse_y, a);
    else if (m == all && !crop_mode)
      rotate_drag(v, f.mouse_x, f.mouse_y);
  }
  // Tested after the paint button, not instead of it: with both held under Alt+Ctrl+Shift, the
  // angle rotate_drag has just set goes back to 0.
  if (f.right_button) {
    if (m == all) {
      v.view_angle = 0;
      v.view_spin = 0;
    } else if (shift || ctrl) {
      center_view_zoom1(v, c);
    }
  }
}

bool view_marker_shown(const view_state& v, uint8_t modifiers) {
  return modifiers == (modifier::alt | modifier::ctrl | modifier::shift) || v.view_gesture;
}
