#pragma once

#include "base/frame_state.h"
#include "tablet/tablet.h"

// The pen as the brush sees it: tilt in degrees, filled from the tablet driver.
struct pen_state {
  float pen_tilt_x = 0;  // azimuth, relative to the rotated view
  float pen_tilt_y = 0;  // altitude; 0 while neither the pen nor the mouse paints
  float pen_tilt_z = 0;  // twist
  // What paints this frame: the tablet's cursor while the pen's tip is down
  // (1 the tip end, 2 the eraser end), 0 while the mouse paints in its place.
  int cursor = 0;
  // The pen's eraser end is down: the stroke erases, as with Ctrl.
  bool eraser = false;
};

// The mouse buttons as the platform reports them this frame.
struct mouse_buttons {
  bool left = false, right = false, middle = false;
};

// Start-up reads the three tilts once.
void read_start_tilts(pen_state& pen, tablet_module& t);

// Pointer sampling, once per frame: the right and middle buttons, `paint_button`
// from the mouse or the pen tip, `pen_pressure` smoothed at the rate
// `mouse_speed`, the tilts, the cursor that paints and whether it is the
// eraser, and `opacity_pressure` (the pressure when `pen_opacity` is on, else
// 1). The left button together with another one does not paint. A mouse that
// paints while a pen is away from the tablet paints as the mouse simulation
// does, as an upright pen (altitude 90, cursor 0), whatever the pen reported
// before.
void sample_pointer(frame_state& f, pen_state& pen, tablet_module& t, const mouse_buttons& b,
                    float view_angle, float mouse_speed, bool pen_opacity);
