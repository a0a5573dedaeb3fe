#pragma once

#include <functional>
#include <memory>
#include <string>

class platform;

// The pen interface. Every value is polled: the frame loop asks for buttons,
// pressure and tilt once per frame. The base class is at the same time the mouse
// simulation, which is what the program runs on when no pen driver is available:
// the left button is the pen tip at full pressure, held upright.
//
// A pen driver derives from this class and overrides what its device reports;
// it reads nothing the mouse simulation needs, so the two can be swapped at any
// time.
class TTabletDriver {
 public:
  // `surface_width` x `surface_height`: the graphics surface as created at
  // start-up, the unit of GetX and GetY.
  TTabletDriver(platform& p, int surface_width, int surface_height);
  virtual ~TTabletDriver() = default;
  TTabletDriver(const TTabletDriver&) = delete;
  TTabletDriver& operator=(const TTabletDriver&) = delete;

  virtual int Open(int window);  // 1 when a device was opened; the simulation opens nothing
  virtual int Close();
  virtual float GetX();  // [0, 1] across the surface
  virtual float GetY();  // [0, 1] down the surface
  virtual float GetZ();
  virtual int GetButtons();  // bit 0 tip (left), bit 1 right, bit 2 middle
  virtual int GetCursor();  // pen_cursor
  virtual float GetNormalPressure();   // [0, 1]
  virtual float GetTangentPressure();  // [0, 1]
  virtual float GetTiltX();            // azimuth, degrees
  virtual float GetTiltY();            // altitude, degrees; 90 is upright
  virtual float GetTiltZ();            // twist, degrees
  virtual float GetRotationX();
  virtual float GetRotationY();
  virtual float GetRotationZ();
  virtual std::string GetInfo();

 protected:
  platform& platform_;
  int surface_width_, surface_height_;
};

// GetCursor's values: 0 the mouse simulation, then the two ends of a pen.
namespace pen_cursor {
constexpr int none = 0, tip = 1, eraser = 2;
}

// The altitude the mouse simulation reports: an upright pen.
constexpr float mouse_tilt_y = 90.0f;

// The tablet module: the one driver the program polls.
struct tablet_module {
  std::unique_ptr<TTabletDriver> tablet_driver;
  // Makes the system's pen driver (make_system_pen_driver), or is empty where
  // the platform has none: then the mouse simulation stays.
  std::function<std::unique_ptr<TTabletDriver>(platform&, int, int)> make_pen_driver;
  platform* plat = nullptr;
  int surface_width = 0, surface_height = 0;
};

// Module start: the mouse simulation drives the pen until a pen driver opens.
void tablet_start(tablet_module& t, platform& p, int surface_width, int surface_height);

// Tries the system's pen driver. Without one, prints "No tablets connected!" to
// standard output and keeps the mouse simulation; a pen driver that fails to open
// is dropped for good (it reports its own reason). Returns the driver's Open result.
int tablet_open(tablet_module& t, int window);

// Forwarders to the current driver.
int tablet_close(tablet_module& t);
float tablet_x(tablet_module& t);
float tablet_y(tablet_module& t);
float tablet_z(tablet_module& t);
int tablet_buttons(tablet_module& t);
int tablet_cursor(tablet_module& t);
float tablet_pressure(tablet_module& t);
float tablet_tangent_pressure(tablet_module& t);
float tablet_tilt_x(tablet_module& t);
float tablet_tilt_y(tablet_module& t);
float tablet_tilt_z(tablet_module& t);
float tablet_rotation_x(tablet_module& t);
float tablet_rotation_y(tablet_module& t);
float tablet_rotation_z(tablet_module& t);
std::string tablet_info(tablet_module& t);
