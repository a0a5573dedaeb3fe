/*
 * Reads pens through a `pen_link`, keeps their state in a `pen_tracker` and answers the getters
 * from it. The getters for position, buttons, cursor, pressure and tilt go through `poll`, which
 * drains the link at most once per frame index and returns null while there is no reading; they
 * then fall back to the base class, the mouse simulation. `Open` has to succeed before live pens
 * are read, since `poll` does nothing without a link. In a scripted session the reading is built
 * from the platform's pen sample instead.
 */
#include "tablet/xinput_tablet.h"

#include <cstdio>

#include "platform/platform.h"

namespace {

// Flushes every line, so a message appears at once even when standard output is a pipe or a file.
void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

TXInputTabletDriver::TXInputTabletDriver(platform& p, int surface_width, int surface_height)
    : TTabletDriver(p, surface_width, surface_height) {}

// `given_link_` tests the member, not the parameter, which is already moved from. This relies on
// `link_` being declared before `given_link_` in the class, because members are initialized in
// that order.
TXInputTabletDriver::TXInputTabletDriver(platform& p, int surface_width, int surface_height,
                                         std::unique_ptr<pen_link> link)
    : TTabletDriver(p, surface_width, surface_height), link_(std::move(link)),
      given_link_(link_ != nullptr) {}

// With a given link `s` stays `ok` and nothing is opened. Finding no pen is not a failure: the
// link is kept and listens, so a pen plugged in later can still be picked up. Failing to list the
// devices or to listen drops the link and gives 0.
int TXInputTabletDriver::Open(int) {
  pen_link::status s = pen_link::ok;
  if (!given_link_) link_ = pen_link::open(platform_, s);
  switch (s) {
    case pen_link::ok: break;
    case pen_link::no_window: say("Failed to initialize tablet, no windows open!"); break;
    case pen_link::select_failed: say("Tablet failed to initialize!"); break;
    case pen_link::no_display:
    case pen_link::no_xinput: say("No tablets connected!"); break;
  }
  if (link_) {
    std::vector<xi_device> devices;
    if (!link_->devices(devices)) {
      say("Failed to examine tablet!");
      link_.reset();
    } else {
      pen_tracker::change c = tracker_.set_devices(devices);
      if (c.added.empty()) say("No tablets connected!");
      for (const std::string& name : c.added) say("Tablet connected: " + name);
      if (!link_->listen(tracker_.pen_ids())) {
        say("Tablet failed to initialize!");
        link_.reset();
      }
    }
  }
  // A scripted session brings its own pen; live pens play no part in it.
  if (platform_.scripted()) {
    // Returns 1 even when no link could be opened, because `tablet_open` installs only a driver
    // that reports success, and the script's pen is read through this one.
    link_.reset();
    return 1;
  }
  return link_ ? 1 : 0;
}

// Returns 1 only if a link was still held, so a second call gives 0, as does a call after a
// scripted `Open`.
int TXInputTabletDriver::Close() {
  int was_open = link_ ? 1 : 0;
  link_.reset();
  return was_open;
}

// Called from `poll` only, where the link is known to exist. Listening is renewed after the update
// because the set of pen ids may have changed.
void TXInputTabletDriver::refresh_devices() {
  std::vector<xi_device> devices;
  if (!link_->devices(devices)) return;  // keep what we had; the next change asks again
  pen_tracker::change c = tracker_.set_devices(devices);
  for (const std::string& name : c.removed) say("Tablet disconnected: " + name);
  for (const std::string& name : c.added) say("Tablet connected: " + name);
  link_->listen(tracker_.pen_ids());
}

const pen_reading* TXInputTabletDriver::poll() {
  if (platform_.scripted()) {
    pen_sample s = platform_.pen();
    if (!s.valid) return nullptr;
    scripted_ = scripted_pen_reading(s.pressure, s.tilt_x, s.tilt_y, s.eraser);
    scripted_.x = platform_.mouse_x();
    scripted_.y = platform_.mouse_y();
    return &scripted_;
  }
  if (!link_) return nullptr;
  // Later getters of the same frame skip the draining and see the reading the first one produced.
  if (drained_frame_ != platform_.frame_index()) {
    drained_frame_ = platform_.frame_index();
    events_.clear();
    link_->drain(events_);
    // Events are handled strictly in order, so those after a device change are fed to a tracker
    // that already knows the new device list.
    for (const xi_event& e : events_) {
      if (e.kind == xi_event::devices_changed) refresh_devices();
      else tracker_.feed(e);
    }
    if (tracker_.reading().in_use) {
      const pen_sample s = sample_of_reading(tracker_.reading());
      // Only pressure, tilt and end are compared, so a pen that merely moves writes no new record.
      // The first reading is written whatever its values, as `recorded_` is not valid yet.
      if (!recorded_.valid || s.pressure != recorded_.pressure || s.tilt_x != recorded_.tilt_x ||
          s.tilt_y != recorded_.tilt_y || s.eraser != recorded_.eraser) {
        platform_.record_pen(s);
        recorded_ = s;
      }
    }
  }
  return tracker_.reading().in_use ? &tracker_.reading() : nullptr;
}

float TXInputTabletDriver::GetX() {
  const pen_reading* r = poll();
  if (!r || surface_width_ == 0) return TTabletDriver::GetX();
  return r->x / float(surface_width_);
}

float TXInputTabletDriver::GetY() {
  const pen_reading* r = poll();
  if (!r || surface_height_ == 0) return TTabletDriver::GetY();
  return r->y / float(surface_height_);
}

int TXInputTabletDriver::GetButtons() {
  const pen_reading* r = poll();
  return r ? r->buttons : TTabletDriver::GetButtons();
}

int TXInputTabletDriver::GetCursor() {
  const pen_reading* r = poll();
  return r ? r->cursor : TTabletDriver::GetCursor();
}

float TXInputTabletDriver::GetNormalPressure() {
  const pen_reading* r = poll();
  return r ? r->pressure : TTabletDriver::GetNormalPressure();
}

float TXInputTabletDriver::GetTiltX() {
  const pen_reading* r = poll();
  return r ? r->orientation.azimuth : TTabletDriver::GetTiltX();
}

float TXInputTabletDriver::GetTiltY() {
  const pen_reading* r = poll();
  return r ? r->orientation.altitude : TTabletDriver::GetTiltY();
}

float TXInputTabletDriver::GetTiltZ() {
  const pen_reading* r = poll();
  return r ? r->twist : TTabletDriver::GetTiltZ();
}

std::string TXInputTabletDriver::GetInfo() {
  // Polled for its side effect: pens plugged in or out since the last frame are taken into the
  // list before it is printed.
  poll();
  if (tracker_.pens().empty()) return TTabletDriver::GetInfo();
  std::string info;
  for (const pen_description& p : tracker_.pens()) {
    info += "Tablet: " + p.name + (p.eraser ? " (eraser)" : "") + "\n";
    info += "  Pressure: " + std::to_string(p.pressure.min) + " .. " +
            std::to_string(p.pressure.max) + "\n";
    info += std::string("  Tilt: ") + (p.tilt_x.present() || p.tilt_y.present() ? "yes" : "no") +
            "\n";
    info += std::string("  Twist: ") + (p.twist.present() ? "yes" : "no") + "\n";
  }
  return info;
}

// Pressure is clamped before the touch bit is derived from it: 1.5 becomes 1 with the tip down,
// -0.2 becomes 0 with the tip up. Position and twist stay 0; `poll` fills in the position from the
// mouse.
pen_reading scripted_pen_reading(float pressure, float tilt_x, float tilt_y, bool eraser) {
  pen_reading r;
  r.in_use = true;
  r.cursor = eraser ? pen_cursor::eraser : pen_cursor::tip;
  r.pressure = pressure < 0 ? 0.0f : pressure > 1 ? 1.0f : pressure;
  r.buttons = r.pressure > 0 ? 1 : 0;
  r.tilt_x = tilt_x;
  r.tilt_y = tilt_y;
  r.orientation = orientation_from_tilt(tilt_x, tilt_y);
  return r;
}

// A tip that touches at pressure 0 becomes 1e-6, which `scripted_pen_reading` turns back into
// button bit 1; a plain 0 would replay as a lifted pen.
pen_sample sample_of_reading(const pen_reading& r) {
  pen_sample s;
  s.valid = true;
  // In a script the end touches exactly while the pressure is above 0: a pen
  // held up is pressure 0, and a touch too light to measure the least above 0.
  s.pressure = !(r.buttons & 1) ? 0.0f : r.pressure > 0 ? r.pressure : 1e-6f;
  s.tilt_x = r.tilt_x;
  s.tilt_y = r.tilt_y;
  s.eraser = r.cursor == pen_cursor::eraser;
  return s;
}

std::unique_ptr<TTabletDriver> make_system_pen_driver(platform& p, int surface_width,
                                                      int surface_height) {
  return std::make_unique<TXInputTabletDriver>(p, surface_width, surface_height);
}
