/*
 * Answers pen queries from the mouse and holds the one driver the program polls. `tablet_start`
 * has to come first: it stores the platform and surface size that `tablet_open` passes to the pen
 * driver factory, and installs the mouse simulation so that the forwarders have a driver to call.
 * `tablet_open` swaps in a pen driver only once it has opened, so after a failure polling goes on
 * as before.
 */
#include "tablet/tablet.h"

#include <cstdio>

#include "platform/platform.h"

// --- the mouse simulation --------------------------------------------------------

TTabletDriver::TTabletDriver(platform& p, int surface_width, int surface_height)
    : platform_(p), surface_width_(surface_width), surface_height_(surface_height) {}

int TTabletDriver::Open(int) { return 0; }
int TTabletDriver::Close() { return 1; }

// A surface of zero width answers 0 instead of dividing by it; otherwise 480 on a 1920 wide
// surface gives 0.25.
float TTabletDriver::GetX() {
  return surface_width_ == 0 ? 0.0f : platform_.mouse_x() / float(surface_width_);
}

float TTabletDriver::GetY() {
  return surface_height_ == 0 ? 0.0f : platform_.mouse_y() / float(surface_height_);
}

float TTabletDriver::GetZ() { return 0.0f; }

// Left and middle held together give 1 + 4 = 5, so exactly 1 means the left button alone, which is
// what `sample_pointer` tests for.
int TTabletDriver::GetButtons() {
  return (platform_.button(input_state::left) ? 1 : 0) +
         (platform_.button(input_state::right) ? 2 : 0) +
         (platform_.button(input_state::middle) ? 4 : 0);
}

int TTabletDriver::GetCursor() { return 0; }

// Stays 1 when another button joins the left one. `sample_pointer` then takes its other branch,
// which paints only at pressure 0, and so nothing is painted.
float TTabletDriver::GetNormalPressure() {
  return platform_.button(input_state::left) ? 1.0f : 0.0f;
}

float TTabletDriver::GetTangentPressure() { return 0.0f; }
float TTabletDriver::GetTiltX() { return 0.0f; }
float TTabletDriver::GetTiltY() { return mouse_tilt_y; }
float TTabletDriver::GetTiltZ() { return 0.0f; }
float TTabletDriver::GetRotationX() { return 0.0f; }
float TTabletDriver::GetRotationY() { return 0.0f; }
float TTabletDriver::GetRotationZ() { return 0.0f; }

std::string TTabletDriver::GetInfo() { return "Tablet not connected, running in MouseSim Mode!"; }

// --- the module ------------------------------------------------------------------

void tablet_start(tablet_module& t, platform& p, int surface_width, int surface_height) {
  t.plat = &p;
  t.surface_width = surface_width;
  t.surface_height = surface_height;
  t.tablet_driver = std::make_unique<TTabletDriver>(p, surface_width, surface_height);
}

int tablet_open(tablet_module& t, int window) {
  if (!t.make_pen_driver) {
    std::printf("No tablets connected!\n");
    std::fflush(stdout);
    return 0;
  }
  std::unique_ptr<TTabletDriver> pen = t.make_pen_driver(*t.plat, t.surface_width, t.surface_height);
  int opened = pen ? pen->Open(window) : 0;
  // The move destroys the driver used until now. A pen that did not open is destroyed on return,
  // and the emptied factory sends later calls into the early return above.
  if (opened) t.tablet_driver = std::move(pen);
  else t.make_pen_driver = nullptr;  // never tried again
  return opened;
}

int tablet_close(tablet_module& t) { return t.tablet_driver->Close(); }
float tablet_x(tablet_module& t) { return t.tablet_driver->GetX(); }
float tablet_y(tablet_module& t) { return t.tablet_driver->GetY(); }
float tablet_z(tablet_module& t) { return t.tablet_driver->GetZ(); }
int tablet_buttons(tablet_module& t) { return t.tablet_driver->GetButtons(); }
int tablet_cursor(tablet_module& t) { return t.tablet_driver->GetCursor(); }
float tablet_pressure(tablet_module& t) { return t.tablet_driver->GetNormalPressure(); }
float tablet_tangent_pressure(tablet_module& t) { return t.tablet_driver->GetTangentPressure(); }
float tablet_tilt_x(tablet_module& t) { return t.tablet_driver->GetTiltX(); }
float tablet_tilt_y(tablet_module& t) { return t.tablet_driver->GetTiltY(); }
float tablet_tilt_z(tablet_module& t) { return t.tablet_driver->GetTiltZ(); }
float tablet_rotation_x(tablet_module& t) { return t.tablet_driver->GetRotationX(); }
float tablet_rotation_y(tablet_module& t) { return t.tablet_driver->GetRotationY(); }
float tablet_rotation_z(tablet_module& t) { return t.tablet_driver->GetRotationZ(); }
std::string tablet_info(tablet_module& t) { return t.tablet_driver->GetInfo(); }
