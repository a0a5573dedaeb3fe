#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pen_link.h"

// Turns what the X server says about pen devices into the pen values the
// program uses: device classes into a pen description, raw valuator values into
// pressure in [0, 1] and orientation in degrees. No X headers: everything works
// on the plain records of platform/pen_link.h.

// One valuator of a pen; absent when the device has none or its range is empty.
struct pen_axis {
  int number = -1;
  double min = 0, max = 0;
  int resolution = 0;
  bool present() const { return number >= 0; }
};

struct pen_description {
  int device = 0;
  std::string name;
  bool eraser = false;  // the eraser end of a pen, a device of its own
  pen_axis pressure, tilt_x, tilt_y, twist;
};

// A device is a pen when it is an enabled slave pointer with an absolute valuator
// labelled "Abs Pressure" whose range is not empty. Tilt comes from "Abs Tilt X"
// and "Abs Tilt Y", twist from "Abs Wheel", "Abs Z" or "Abs Rotation Z",
// whichever the driver offers first in that order.
bool describe_pen(const xi_device& d, pen_description& out);

// Pressure in [0, 1] over the axis's range; 0 without the axis.
float normal_pressure(const pen_axis& a, double raw);

// The lean of the pen from upright along the axis, degrees in [-90, 90]; positive
// towards the right (x) or towards the painter (y). 0 without the axis.
float tilt_degrees(const pen_axis& a, double raw);

// Twist in [0, 360): one turn over the axis's range, raw 0 at 0 degrees.
float twist_degrees(const pen_axis& a, double raw);

// Azimuth: the direction the pen leans, degrees clockwise from the top of the
// tablet, [0, 360). Altitude: degrees above the tablet surface, 90 upright.
struct pen_orientation {
  float azimuth = 0, altitude = 90;
};
pen_orientation orientation_from_tilt(float tilt_x, float tilt_y);

// What the pen reports, the newest values of the device that reported last.
struct pen_reading {
  bool in_use = false;  // a pen reported since it was connected
  int cursor = 0;       // 1 the tip end, 2 the eraser end; 0 before any pen reported
  int buttons = 0;      // bit 0 tip touching, bit 1 upper side button, bit 2 lower side button
  float x = 0, y = 0;   // pointer in window pixels
  float pressure = 0;
  // The lean from upright along x and y in degrees, as tilt_degrees gives it,
  // and the orientation made from it.
  float tilt_x = 0, tilt_y = 0;
  pen_orientation orientation;
  float twist = 0;
};

// The set of pens and the values they reported: fed the device list and then
// the devices' events, in the order the server sent them.
class pen_tracker {
 public:
  struct change {
    std::vector<std::string> added, removed;  // pen names
  };
  // Takes the server's current device list; pens that are gone are dropped (the
  // reading goes back to none when the pen that reported last is among them).
  change set_devices(const std::vector<xi_device>& devices);
  void feed(const xi_event& e);

  const std::vector<pen_description>& pens() const { return pens_; }
  std::vector<int> pen_ids() const;
  const pen_reading& reading() const { return reading_; }

 private:
  struct raw_state {
    int device = 0;
    std::vector<double> values;  // by valuator number
    uint32_t buttons = 0;        // bit n: X button n
  };
  raw_state* raw_for(int device);
  void decode(const pen_description& pen, const raw_state& raw, double x, double y);

  std::vector<pen_description> pens_;
  std::vector<raw_state> raw_;
  int last_device_ = 0;
  pen_reading reading_;
};
