#include "tablet/pen_decode.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double degrees_per_radian = 180.0 / pi;

pen_axis axis_of(const xi_valuator& v) {
  pen_axis a;
  if (!(v.max > v.min)) return a;  // an empty range: no axis
  a.number = v.number;
  a.min = v.min;
  a.max = v.max;
  a.resolution = v.resolution;
  return a;
}

const xi_valuator* labelled(const xi_device& d, const char* label) {
  for (const xi_valuator& v : d.valuators)
    if (v.label == label && v.max > v.min && v.number >= 0) return &v;
  return nullptr;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

bool describe_pen(const xi_device& d, pen_description& out) {
  if (!d.slave_pointer || !d.enabled) return false;
  const xi_valuator* pressure = labelled(d, "Abs Pressure");
  if (!pressure || !pressure->absolute) return false;
  pen_description p;
  p.device = d.id;
  p.name = d.name;
  // The X tablet drivers give the eraser end a device of its own and say so in
  // its name ("... Pen eraser", "... Eraser (0x...)", "xwayland-tablet eraser:N").
  p.eraser = lower(d.name).find("eraser") != std::string::npos;
  p.pressure = axis_of(*pressure);
  if (const xi_valuator* v = labelled(d, "Abs Tilt X")) p.tilt_x = axis_of(*v);
  if (const xi_valuator* v = labelled(d, "Abs Tilt Y")) p.tilt_y = axis_of(*v);
  for (const char* twist : {"Abs Wheel", "Abs Z", "Abs Rotation Z"}) {
    if (const xi_valuator* v = labelled(d, twist)) {
      p.twist = axis_of(*v);
      break;
    }
  }
  out = p;
  return true;
}

float normal_pressure(const pen_axis& a, double raw) {
  if (!a.present() || !(a.max > a.min)) return 0.0f;
  return float(clamp((raw - a.min) / (a.max - a.min), 0.0, 1.0));
}

float tilt_degrees(const pen_axis& a, double raw) {
  if (!a.present() || !(a.max > a.min)) return 0.0f;
  raw = clamp(raw, a.min, a.max);
  // Signed axes are upright at 0, unsigned ones in the middle of their range.
  double centre = a.min < 0 && a.max > 0 ? 0.0 : (a.min + a.max) / 2;
  // The drivers state a tilt axis's resolution in units per radian; one that
  // passes the kernel's figure on multiplies it by 1000 as it does for
  // positions (no pen resolves tilt to 17 steps a degree). Without a resolution
  // the values are degrees.
  double per_radian = a.resolution >= 1000 ? a.resolution / 1000.0 : double(a.resolution);
  double degrees = per_radian > 0 ? (raw - centre) / per_radian * degrees_per_radian : raw - centre;
  return float(clamp(degrees, -90.0, 90.0));
}

float twist_degrees(const pen_axis& a, double raw) {
  if (!a.present() || !(a.max > a.min)) return 0.0f;
  raw = clamp(raw, a.min, a.max);
  double turn = std::fmod(raw * 360.0 / (a.max - a.min), 360.0);
  if (turn < 0) turn += 360.0;
  return float(turn >= 360.0 ? 0.0 : turn);
}

pen_orientation orientation_from_tilt(float tilt_x, float tilt_y) {
  double tx = clamp(tilt_x, -90.0, 90.0) / degrees_per_radian;
  double ty = clamp(tilt_y, -90.0, 90.0) / degrees_per_radian;
  // The pen's axis from the tip to the top: x right, y towards the painter, z up.
  // Its slopes over the surface are tan(tx) and tan(ty); scaled by cos(tx) cos(ty)
  // the vector stays finite when the pen lies flat.
  double dx = std::sin(tx) * std::cos(ty);
  double dy = std::cos(tx) * std::sin(ty);
  double dz = std::cos(tx) * std::cos(ty);
  if (std::fabs(tilt_x) >= 90 && std::fabs(tilt_y) >= 90) {
    // Flat along both axes at once: leaning towards the corner between them.
    dx = tilt_x > 0 ? 1 : -1;
    dy = tilt_y > 0 ? 1 : -1;
    dz = 0;
  }
  pen_orientation o;
  double across = std::hypot(dx, dy);
  o.altitude = float(std::atan2(std::max(dz, 0.0), across) * degrees_per_radian);
  if (across > 1e-9) {
    double az = std::atan2(dx, -dy) * degrees_per_radian;  // clockwise from the top
    if (az < 0) az += 360.0;
    o.azimuth = float(az >= 360.0 ? 0.0 : az);
  }
  return o;
}

// --- the tracker ----------------------------------------------------------------

pen_tracker::change pen_tracker::set_devices(const std::vector<xi_device>& devices) {
  change c;
  std::vector<pen_description> now;
  for (const xi_device& d : devices) {
    pen_description p;
    if (describe_pen(d, p)) now.push_back(p);
  }
  auto has = [](const std::vector<pen_description>& list, const pen_description& p) {
    for (const pen_description& q : list)
      if (q.device == p.device && q.name == p.name) return true;
    return false;
  };
  for (const pen_description& p : pens_)
    if (!has(now, p)) c.removed.push_back(p.name);
  for (const pen_description& p : now)
    if (!has(pens_, p)) c.added.push_back(p.name);
  // Raw values of pens that stay are kept; a pen that is gone, or a device id
  // the server gave to another device, starts again.
  std::vector<raw_state> kept;
  for (const raw_state& r : raw_)
    for (const pen_description& p : pens_)
      if (p.device == r.device && has(now, p)) kept.push_back(r);
  raw_ = kept;
  bool last_kept = false;
  for (const pen_description& p : pens_) last_kept |= p.device == last_device_ && has(now, p);
  if (!last_kept) {
    last_device_ = 0;
    reading_ = pen_reading{};
  }
  pens_ = now;
  return c;
}

std::vector<int> pen_tracker::pen_ids() const {
  std::vector<int> ids;
  for (const pen_description& p : pens_) ids.push_back(p.device);
  return ids;
}

pen_tracker::raw_state* pen_tracker::raw_for(int device) {
  for (raw_state& r : raw_)
    if (r.device == device) return &r;
  raw_state r;
  r.device = device;
  raw_.push_back(r);
  return &raw_.back();
}

void pen_tracker::feed(const xi_event& e) {
  const pen_description* pen = nullptr;
  for (const pen_description& p : pens_)
    if (p.device == e.device) pen = &p;
  if (!pen) return;  // not a pen, or one that has just gone
  raw_state& raw = *raw_for(e.device);
  for (const auto& [number, value] : e.values) {
    if (number < 0 || number > 255 || !std::isfinite(value)) continue;
    if (size_t(number) >= raw.values.size()) raw.values.resize(size_t(number) + 1, std::nan(""));
    raw.values[size_t(number)] = value;
  }
  // The server reports the buttons as they were before a press or release.
  raw.buttons = e.buttons;
  if (e.button > 0 && e.button < 32) {
    uint32_t bit = uint32_t(1) << e.button;
    if (e.kind == xi_event::button_press) raw.buttons |= bit;
    if (e.kind == xi_event::button_release) raw.buttons &= ~bit;
  }
  last_device_ = e.device;
  decode(*pen, raw, e.x, e.y);
}

void pen_tracker::decode(const pen_description& pen, const raw_state& raw, double x, double y) {
  // An axis that has not reported yet reads as no pressure, upright, no twist.
  auto reported = [&](const pen_axis& a) {
    return a.present() && size_t(a.number) < raw.values.size() &&
           !std::isnan(raw.values[size_t(a.number)]);
  };
  auto value = [&](const pen_axis& a) { return raw.values[size_t(a.number)]; };
  pen_reading r;
  r.in_use = true;
  r.cursor = pen.eraser ? 2 : 1;
  // X buttons 1 tip, 2 lower side button (middle), 3 upper side button (right).
  r.buttons = ((raw.buttons >> 1) & 1 ? 1 : 0) | ((raw.buttons >> 3) & 1 ? 2 : 0) |
              ((raw.buttons >> 2) & 1 ? 4 : 0);
  r.x = float(x);
  r.y = float(y);
  r.pressure = reported(pen.pressure) ? normal_pressure(pen.pressure, value(pen.pressure)) : 0.0f;
  float tilt_x = reported(pen.tilt_x) ? tilt_degrees(pen.tilt_x, value(pen.tilt_x)) : 0.0f;
  float tilt_y = reported(pen.tilt_y) ? tilt_degrees(pen.tilt_y, value(pen.tilt_y)) : 0.0f;
  r.tilt_x = tilt_x;
  r.tilt_y = tilt_y;
  r.orientation = orientation_from_tilt(tilt_x, tilt_y);
  r.twist = reported(pen.twist) ? twist_degrees(pen.twist, value(pen.twist)) : 0.0f;
  reading_ = r;
}
