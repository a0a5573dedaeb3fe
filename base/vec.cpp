#include "base/vec.h"

#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

// Sum of squares in double precision, each component squared as a double.
double square_sum(double a, double b, double c = 0) { return a * a + b * b + c * c; }

// Heading of (x, y) from a normalised copy: arccos of y, mirrored for negative x.
float heading(float x, float y) {
  double s = square_sum(x, y);
  float ny = y;
  if (s != 0) ny = float(y * float(1.0 / std::sqrt(s)));
  double a = std::acos(std::fmax(-1.0, std::fmin(1.0, double(ny)))) * 180.0 / pi;
  if (x < 0) a = 360.0 - a;
  return float(a);
}

// Keeps `rangle` continuous: `angle_cnt` gains or loses a turn when the heading
// jumps by more than half a turn since the previous call.
void continue_heading(float& angle, float& rangle, float& angle_cnt, float new_angle) {
  float previous = rangle;
  angle = new_angle;
  float d = (angle + angle_cnt) - previous;
  if (d > 180) angle_cnt -= 360;
  else if (d < -180) angle_cnt += 360;
  rangle = angle + angle_cnt;
}

}  // namespace

float sin_deg(float degrees) { return float(std::sin(double(degrees) * pi / 180.0)); }
float cos_deg(float degrees) { return float(std::cos(double(degrees) * pi / 180.0)); }

void vec2d::normalize() {
  double s = square_sum(x, y);
  if (s == 0) return;
  scale(float(1.0 / std::sqrt(s)));
}

void vec2d::scale(float f) {
  x *= f;
  y *= f;
}

float vec2d::length() const {
  double s = square_sum(x, y);
  return s == 0 ? 0.0f : float(std::sqrt(s));
}

void vec2d::get_angle() { angle = heading(x, y); }

void vec2d::get_rangle() { continue_heading(angle, rangle, angle_cnt, heading(x, y)); }

void vec2d::set_angle() {
  x = sin_deg(angle);
  y = cos_deg(angle);
}

void vec2d::set_angle_len() {
  float l = length();
  x = sin_deg(angle) * l;
  y = cos_deg(angle) * l;
}

void vec2d::set_rangle() {
  x = sin_deg(rangle);
  y = cos_deg(rangle);
}

void vec2d::set_rangle_len() {
  float l = length();
  x = sin_deg(rangle) * l;
  y = cos_deg(rangle) * l;
}

void vec2d::set_v(const vec2d& v) {
  x = v.x;
  y = v.y;
  angle = v.angle;
  rangle = v.rangle;
}

void vec2d::set(float f) {
  x = y = f;
  angle = rangle = 0;
}

void vec3d::normalize() {
  double s = square_sum(x, y, z);
  if (s == 0) return;
  scale(float(1.0 / std::sqrt(s)));
}

void vec3d::scale(float f) {
  x *= f;
  y *= f;
  z *= f;
}

float vec3d::length() const {
  double s = square_sum(x, y, z);
  return s == 0 ? 0.0f : float(std::sqrt(s));
}

void vec3d::get_angle() { angle = heading(x, y); }

void vec3d::get_rangle() { continue_heading(angle, rangle, angle_cnt, heading(x, y)); }
