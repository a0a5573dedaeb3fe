#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class platform;

// The X server's input devices and their events as plain data, so that the pen
// driver can decode them without X headers (and tests can feed recorded ones).

// One valuator (axis) of a device, as its valuator class describes it.
struct xi_valuator {
  int number = 0;         // index in the device's events
  std::string label;      // "Abs Pressure", "Abs Tilt X", ...; empty when unlabelled
  double min = 0, max = 0;
  int resolution = 0;     // as the driver states it (units/m for positions)
  bool absolute = true;
};

struct xi_device {
  int id = 0;
  std::string name;
  bool slave_pointer = false;  // attached or floating slave pointer
  bool enabled = true;
  std::vector<xi_valuator> valuators;
};

// One event of a device the pen driver listens to, or a change of the device set.
struct xi_event {
  enum kind_t { motion, button_press, button_release, devices_changed };
  kind_t kind = motion;
  int device = 0;
  int button = 0;         // press and release: the button number (1 = tip)
  uint32_t buttons = 0;   // bit n: button n held (before this event, as the server reports it)
  double x = 0, y = 0;    // pointer in window pixels
  std::vector<std::pair<int, double>> values;  // valuator number -> value, those the event carries
};

// The connection to the X server's input extension on the program's window. It
// uses a display connection of its own, and selects events only for the devices
// it is told to listen to (pen devices, never the master pointer), so the events
// the window toolkit receives on its own connection are left as they were.
class pen_link {
 public:
  enum status { ok, no_display, no_window, no_xinput, select_failed };

  // Opens the link on the platform's window: `no_display` when the window is not
  // an X11 window (a Wayland session without XWayland) or the X server cannot be
  // reached, `no_window` before the window exists, `no_xinput` without X Input 2.
  static std::unique_ptr<pen_link> open(platform& p, status& result);
  virtual ~pen_link() = default;

  // Every enabled or disabled slave pointer with its valuators; false when the
  // server could not be asked.
  virtual bool devices(std::vector<xi_device>& out) = 0;
  // Selects motion and button events of exactly these devices on the window;
  // false when the server refused.
  virtual bool listen(const std::vector<int>& device_ids) = 0;
  // Appends the events that arrived since the last call, oldest first; a device
  // plugged in or out, enabled, disabled or with changed axes gives one
  // `devices_changed`.
  virtual void drain(std::vector<xi_event>& out) = 0;
};
