#pragma once

#include "base/frame_state.h"
#include "tablet/tablet.h"

// The pen as the brush sees it: tilt in degrees, filled from the tablet driver.
struct pen_state {
  float pen_tilt_x = 0;  // azimuth, relative to the rotated view
  float pen_tilt_y = 0;  // altitude; 0 while the pen is not down on the tablet
  float pen_tilt_z = 0;  // twist
};

// The mouse buttons as the platform reports them this frame.
struct mouse_buttons {
  bool left = false, right = false, middle = false;
};

// Start-up reads the three tilts once.
void read_start_tilts(pen_state& pen, tablet_module& t);

// Pointer sampling, once per frame: the right and middle buttons, `paint_button`
// from the mouse or the pen tip, `pen_pressure` smoothed at the rate
// `mouse_speed`, the tilts, and `opacity_pressure` (the pressure when
// `pen_opacity` is on, else 1). The left button together with another one does
// not paint.
void sample_pointer(frame_state& f, pen_state& pen, tablet_module& t, const mouse_buttons& b,
                    float view_angle, float mouse_speed, bool pen_opacity);
