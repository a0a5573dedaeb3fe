#pragma once

// Small float vectors with a heading. Headings are degrees: heading a is the unit
// vector (sin a, cos a), so 0 points along +y and 90 along +x. `rangle` is a
// continuous heading that follows a direction through any number of full turns;
// `angle_cnt` is the whole number of turns (in degrees) it adds to `angle`.

struct vec2d {
  float x = 0, y = 0;
  float angle = 0, rangle = 0, angle_cnt = 0;

  static vec2d Create(float x, float y) {
    vec2d v;
    v.x = x;
    v.y = y;
    return v;
  }

  void normalize();           // unit length; the zero vector stays zero
  void scale(float f);
  float dot(const vec2d& v) const { return x * v.x + y * v.y; }
  float length() const;       // exactly 0 for the zero vector
  void get_angle();           // angle <- heading of (x, y), in [0, 360); zero vector gives 90
  void get_rangle();          // angle, and rangle kept continuous with its previous value
  void set_angle();           // (x, y) <- unit vector at `angle`
  void set_angle_len();       // turn to `angle`, keep the length
  void set_rangle();          // (x, y) <- unit vector at `rangle`
  void set_rangle_len();      // turn to `rangle`, keep the length
  void set_v(const vec2d& v); // copies x, y, angle, rangle (not angle_cnt)
  void set_xy(float nx, float ny) { x = nx; y = ny; }
  void set(float f);          // x = y = f, angle = rangle = 0
  vec2d addv(const vec2d& v) const { return Create(x + v.x, y + v.y); }
  vec2d subv(const vec2d& v) const { return Create(x - v.x, y - v.y); }
  vec2d add(float f) const { return Create(x + f, y + f); }
  vec2d sub(float f) const { return Create(x - f, y - f); }
};

struct vec3d {
  float x = 0, y = 0, z = 0;
  float angle = 0, rangle = 0, angle_cnt = 0;

  static vec3d Create(float x, float y, float z) {
    vec3d v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
  }

  void normalize();
  void scale(float f);
  float length() const;
  void get_angle();   // heading of the (x, y) projection
  void get_rangle();
  vec3d addv(const vec3d& v) const { return Create(x + v.x, y + v.y, z + v.z); }
  vec3d subv(const vec3d& v) const { return Create(x - v.x, y - v.y, z - v.z); }
  vec3d add(float f) const { return Create(x + f, y + f, z + f); }
  vec3d sub(float f) const { return Create(x - f, y - f, z - f); }
};

// Trigonometry in degrees.
float sin_deg(float degrees);
float cos_deg(float degrees);
