#include "tablet/pen_input.h"

void read_start_tilts(pen_state& pen, tablet_module& t) {
  pen.pen_tilt_x = tablet_tilt_x(t);
  pen.pen_tilt_y = tablet_tilt_y(t);
  pen.pen_tilt_z = tablet_tilt_z(t);
}

void sample_pointer(frame_state& f, pen_state& pen, tablet_module& t, const mouse_buttons& b,
                    float view_angle, float mouse_speed, bool pen_opacity) {
  f.right_button = b.right;
  f.middle_button = b.middle;
  f.pen_pressure_prev = f.pen_pressure;
  float raw = 1.0f;
  pen.pen_tilt_y = 0;
  const int cursor = tablet_cursor(t);
  if (tablet_buttons(t) == 1) {
    // The pen tip alone. A pen also drives the system pointer, so the left button
    // goes down with it; between its reports the button keeps its last state.
    if (b.left) f.paint_button = true;
    raw = tablet_pressure(t);
    pen.pen_tilt_y = tablet_tilt_y(t);
    pen.cursor = cursor;
    pen.eraser = cursor == pen_cursor::eraser;
  } else {
    // A mouse paints while the pen is away from the tablet, as the mouse
    // simulation does: an upright pen, not the tilt the pen last reported.
    f.paint_button = b.left && tablet_pressure(t) == 0;
    if (f.paint_button) pen.pen_tilt_y = mouse_tilt_y;
    pen.cursor = 0;
    pen.eraser = false;
  }
  f.pen_pressure += (raw - f.pen_pressure) * mouse_speed;
  if (cursor != 0) {
    pen.pen_tilt_x = tablet_tilt_x(t) - view_angle;
    pen.pen_tilt_z = tablet_tilt_z(t);
  }
  f.opacity_pressure = pen_opacity ? f.pen_pressure : 1.0f;
}
