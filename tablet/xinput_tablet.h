#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/pen_link.h"
#include "platform/platform.h"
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
  // Reads the pens through `link` instead of the X server's (one that feeds
  // recorded events); Open then keeps it.
  TXInputTabletDriver(platform& p, int surface_width, int surface_height,
                      std::unique_ptr<pen_link> link);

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
  // Reads what arrived since the last frame, once a frame, so that every getter
  // of a frame sees the same reading; null while no pen has reported (the
  // mouse simulation answers then). A new reading goes to the recorded session.
  const pen_reading* poll();
  void refresh_devices();

  std::unique_ptr<pen_link> link_;
  pen_tracker tracker_;
  bool given_link_ = false;  // the link came with the driver
  pen_reading scripted_;
  std::vector<xi_event> events_;
  int drained_frame_ = -1;       // the frame whose events were last read
  pen_sample recorded_;          // the last values written to the recording
};

// The pen reading a scripted `pen` event stands for: pressure, and the tilt along
// x and y in degrees as the X tablet drivers report it (0 0 upright), of the
// tip end or the eraser end; the end touches while the pressure is above 0.
pen_reading scripted_pen_reading(float pressure, float tilt_x, float tilt_y, bool eraser = false);

// The script's `pen` event for a reading: what scripted_pen_reading turns back
// into the same pressure, tilt and end.
pen_sample sample_of_reading(const pen_reading& r);

// The system's pen driver, for tablet_module::make_pen_driver.
std::unique_ptr<TTabletDriver> make_system_pen_driver(platform& p, int surface_width,
                                                      int surface_height);
