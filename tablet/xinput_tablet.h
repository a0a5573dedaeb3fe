#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/pen_link.h"
#include "tablet/pen_decode.h"
#include "tablet/tablet.h"

// The pen driver for X11 and XWayland desktops: pens are the input devices the
// X server exposes with a pressure axis (X Input 2). Devices plugged in or out
// while the program runs are picked up or dropped. While no pen has reported,
// it answers like the mouse simulation.
//
// In a scripted session the script's `pen` events are the pen and live pens
// are ignored, as live mouse input is.
class TXInputTabletDriver : public TTabletDriver {
 public:
  TXInputTabletDriver(platform& p, int surface_width, int surface_height);

  // 1 when pens can be read (even if none is connected yet: one may be plugged
  // in later), 0 when there is no X display with X Input 2 or the window is not
  // there; prints the reason or the pens found.
  int Open(int window) override;
  int Close() override;
  float GetX() override;
  float GetY() override;
  int GetButtons() override;
  int GetCursor() override;
  float GetNormalPressure() override;
  float GetTiltX() override;
  float GetTiltY() override;
  float GetTiltZ() override;
  std::string GetInfo() override;

 private:
  // Reads what arrived since the last call; null while no pen has reported (the
  // mouse simulation answers then).
  const pen_reading* poll();
  void refresh_devices();

  std::unique_ptr<pen_link> link_;
  pen_tracker tracker_;
  pen_reading scripted_;
  std::vector<xi_event> events_;
};

// The pen reading a scripted `pen` event stands for: pressure, and the tilt along
// x and y in degrees as the X tablet drivers report it (0 0 upright); the tip
// touches while the pressure is above 0.
pen_reading scripted_pen_reading(float pressure, float tilt_x, float tilt_y);

// The system's pen driver, for tablet_module::make_pen_driver.
std::unique_ptr<TTabletDriver> make_system_pen_driver(platform& p, int surface_width,
                                                      int surface_height);
