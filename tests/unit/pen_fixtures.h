#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/pen_link.h"

// Device layouts as the X server describes them (the valuator classes that
// `xinput list --long` prints: label, range, resolution, mode), for the tablets
// painters use. Device names are made up; the layouts follow the drivers.
namespace pen_fixtures {

inline xi_valuator abs(int number, const char* label, double min, double max, int resolution) {
  return xi_valuator{number, label, min, max, resolution, true};
}
inline xi_valuator rel(int number, const char* label, double min, double max, int resolution) {
  return xi_valuator{number, label, min, max, resolution, false};
}
inline xi_device device(int id, const char* name, std::vector<xi_valuator> v) {
  xi_device d;
  d.id = id;
  d.name = name;
  d.slave_pointer = true;
  d.enabled = true;
  d.valuators = std::move(v);
  return d;
}

// A professional tablet with the vendor's X driver: stylus and eraser are devices
// of their own with six axes (tilt in units per radian, the wheel carries the
// barrel rotation of a rotation pen), plus the express-key pad and finger touch.
inline std::vector<xi_device> professional() {
  std::vector<xi_valuator> pen = {
      abs(0, "Abs X", 0, 44800, 200000),       abs(1, "Abs Y", 0, 29600, 200000),
      abs(2, "Abs Pressure", 0, 65536, 1),     abs(3, "Abs Tilt X", -64, 63, 57),
      abs(4, "Abs Tilt Y", -64, 63, 57),       abs(5, "Abs Wheel", -900, 899, 1)};
  return {
      device(9, "Studio Pro M Pen stylus", pen),
      device(10, "Studio Pro M Pen eraser", pen),
      device(11, "Studio Pro M Pen cursor",
             {abs(0, "Abs X", 0, 44800, 200000), abs(1, "Abs Y", 0, 29600, 200000),
              abs(2, "Abs Pressure", 0, 65536, 1), abs(3, "Abs Tilt X", -64, 63, 57),
              abs(4, "Abs Tilt Y", -64, 63, 57), abs(5, "Abs Wheel", -900, 899, 1)}),
      device(12, "Studio Pro M Pad pad",
             {abs(0, "", 0, 1, 1), abs(1, "", 0, 1, 1), abs(2, "", 0, 1, 1),
              abs(3, "", 0, 71, 1), abs(4, "", 0, 71, 1), abs(5, "Abs Wheel", 0, 71, 1)}),
      device(13, "Studio Pro M Finger touch",
             {abs(0, "Abs X", 0, 4095, 17000), abs(1, "Abs Y", 0, 4095, 27000)}),
  };
}

// A budget tablet under the generic event driver: one device, pressure without a
// stated resolution, tilt with the kernel's units per radian times 1000; its
// second interface is a relative mouse. And an older one without tilt.
inline std::vector<xi_device> budget() {
  return {
      device(14, "Budget Tablet H640 Pen",
             {abs(0, "Abs X", 0, 32767, 200000), abs(1, "Abs Y", 0, 32767, 320000),
              abs(2, "Abs Pressure", 0, 8191, 0), abs(3, "Abs Tilt X", -60, 60, 57000),
              abs(4, "Abs Tilt Y", -60, 60, 57000)}),
      device(15, "Budget Tablet H640 Mouse",
             {rel(0, "Rel X", -1, -1, 1), rel(1, "Rel Y", -1, -1, 1),
              rel(2, "Rel Horiz Wheel", -1, -1, 0), rel(3, "Rel Vert Wheel", -1, -1, 0)}),
      device(16, "Old Tablet 4x3",
             {abs(0, "Abs X", 0, 16383, 100000), abs(1, "Abs Y", 0, 12287, 100000),
              abs(2, "Abs Pressure", 0, 1023, 0)}),
  };
}

// The same professional tablet under the X driver built on the libinput library:
// the tablet device has only the two positions; each tool gets a device of its
// own when it first comes near, with pressure and tilt in degrees (no resolution).
inline std::vector<xi_device> libinput_base() {
  return {device(17, "Studio Pro M Pen",
                 {abs(0, "Abs X", 0, 16777215, 0), abs(1, "Abs Y", 0, 16777215, 0)})};
}
inline xi_device libinput_tool(int id, const char* name) {
  return device(id, name,
                {abs(0, "Abs X", 0, 16777215, 0), abs(1, "Abs Y", 0, 16777215, 0),
                 abs(2, "Abs Pressure", 0, 65535, 0), abs(3, "Abs Tilt X", -64, 64, 0),
                 abs(4, "Abs Tilt Y", -64, 64, 0)});
}

// A tablet under a Wayland desktop through XWayland: the vendor driver's layout.
inline std::vector<xi_device> xwayland() {
  std::vector<xi_valuator> tool = {
      abs(0, "Abs X", 0, 65535, 10000),    abs(1, "Abs Y", 0, 65535, 10000),
      abs(2, "Abs Pressure", 0, 65535, 1), abs(3, "Abs Tilt X", -64, 63, 57),
      abs(4, "Abs Tilt Y", -64, 63, 57),   abs(5, "Abs Wheel", -900, 899, 1)};
  return {device(18, "xwayland-pointer:16",
                 {rel(0, "Rel X", -1, -1, 0), rel(1, "Rel Y", -1, -1, 0)}),
          device(19, "xwayland-tablet stylus:16", tool),
          device(20, "xwayland-tablet eraser:16", tool)};
}

// A pen link that hands over the devices and events a test gives it, as the X
// server would: `events` waits until the next drain.
struct fed_link : pen_link {
  std::vector<xi_device> device_list;
  std::vector<xi_event> events;
  std::vector<int> listening;
  explicit fed_link(std::vector<xi_device> d) : device_list(std::move(d)) {}
  bool devices(std::vector<xi_device>& out) override {
    out = device_list;
    return true;
  }
  bool listen(const std::vector<int>& ids) override {
    listening = ids;
    return true;
  }
  void drain(std::vector<xi_event>& out) override {
    out.insert(out.end(), events.begin(), events.end());
    events.clear();
  }
};

// A motion event of a pen device (the buttons as held before it).
inline xi_event pen_motion(int device, double x, double y,
                           std::vector<std::pair<int, double>> values, uint32_t buttons = 0) {
  xi_event e;
  e.kind = xi_event::motion;
  e.device = device;
  e.x = x;
  e.y = y;
  e.values = std::move(values);
  e.buttons = buttons;
  return e;
}

// The tip (or eraser end) of a pen device touching or leaving the tablet.
inline xi_event pen_touch(int device, bool down) {
  xi_event e;
  e.kind = down ? xi_event::button_press : xi_event::button_release;
  e.device = device;
  e.button = 1;
  e.buttons = down ? 0 : 1u << 1;
  return e;
}

}  // namespace pen_fixtures
