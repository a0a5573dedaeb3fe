/*
 * Computes where each bristle sits in the unit disc and draws a list of bristles as GL lines. The
 * pattern functions depend only on index and seed, so the same pair gives the same place again.
 * The bias functions work together: one turns the setting into a shift, the other tests an offset
 * against the shifted disc. For the lines, bristle_line scales a bristle's offset by the old and
 * new radius, and both draw functions take their vertices from it.
 */
#include "paint/bristle.h"

#include <GL/glew.h>

#include <cmath>

// The pattern is computed in double precision. In single precision 7.7 rounds
// below 7.7, so fmod(77, 7.7) comes out near 0 instead of near 7.7: bristles 77,
// 154 and 231 then get a negative angle under a negative seed and no radius at
// all. The products also reach several million for the later bristles, where a
// float keeps only a few bits of the fraction that becomes the radius.

pattern_point bristle_pattern(int i, float seed) {
  double di = i;
  // For i = 1 and seed 0 the sum is 1437.2133, which wraps to 357.2133; the fraction 0.2133 gives
  // a radius of about 0.462, and the angle is then turned by that much to about 357.675.
  double a = std::fmod(std::fmod(di, 7.7) * di * 1433.9133 + 3.3 * di + double(seed), 360.0);
  double f = std::fmod(a, 1.0);
  pattern_point p;
  if (f < 0) {
    p.drawn = false;
    return p;
  }
  double r = std::sqrt(f);
  a += r;
  p.offset = vec2d::Create(float(r) * sin_deg(float(a)), float(r) * cos_deg(float(a)));
  return p;
}

flat_pattern_point flat_bristle_pattern(int i, float seed) {
  double di = i;
  double a = std::fmod(std::fmod(di, 7.7) * di * 1433.9133 + 3.3 * di + double(seed), 360.7);
  double q = std::fmod(std::fmod(di, 63.7) * di * 1433.9133 + 13.3 * di + double(seed), 1.0);
  double f = std::fmod(a, 1.0);
  flat_pattern_point p;
  p.a = float(a);
  // Set before the sign test, so a bristle that is not drawn still carries its angle and q, while
  // r stays 0.
  p.q = float(q);
  if (f < 0) {
    p.drawn = false;
    return p;
  }
  p.r = float(std::sqrt(f));
  p.offset = vec2d::Create(p.r * sin_deg(p.a), p.r * cos_deg(p.a));
  return p;
}

float bias_offset_for(float brush_bias) {
  // Bias 0.5 gives -1 and -0.5 gives 1, so the sign picks the side that is cut.
  return brush_bias >= 0 ? 2 * brush_bias - 2 : 2 * brush_bias + 2;
}

bool passes_bias(const vec2d& offset, float bias_offset) {
  vec2d shifted = vec2d::Create(offset.x, offset.y + bias_offset);
  // The cutting disc is centred at y = -bias_offset. With an offset of -1, a bristle at (0, 0.5)
  // lands 0.5 from the centre and is cut; one at (0, -0.5) lands 1.5 away and stays.
  return shifted.length() > 0.99f;
}

bristle& bristle::Create(std::vector<bristle>& list, const vec2d& offset, float length,
                         float size, float press) {
  bristle b;
  b.offset = vec2d::Create(offset.x, offset.y);
  b.pos = vec2d::Create(offset.x, offset.y);
  b.opos = vec2d::Create(offset.x, offset.y);
  b.vel = vec2d::Create(0, 0);
  b.length = length;
  b.size = size;
  b.press = press;
  b.elastic = 0.25f;
  list.push_back(b);
  return list.back();
}

void bristle::draw_setup() const {
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  // Line width cannot change between glBegin and glEnd, so it has to be set before the lines
  // start.
  glLineWidth(size);
}

void create_bristles(std::vector<bristle>& list) {
  list.clear();
  list.reserve(bristle_count);
  for (int i = 0; i < bristle_count; ++i)
    bristle::Create(list, bristle_pattern(i, 0).offset, 1, 1, 0);
}

line_ends bristle_line(const bristle& b, float radius_prev, float radius_now) {
  line_ends e;
  e.from = vec2d::Create(b.opos.x + b.offset.x * radius_prev, b.opos.y + b.offset.y * radius_prev);
  e.to = vec2d::Create(b.pos.x + b.offset.x * radius_now, b.pos.y + b.offset.y * radius_now);
  return e;
}

std::array<float, 4> bristle_motion_color(const bristle& b, float canvas_width) {
  // Both axes are divided by the width, so equal pixel motion gives equal values on a canvas of
  // any shape.
  return {(b.pos.x - b.opos.x) / canvas_width, -(b.pos.y - b.opos.y) / canvas_width, 0,
          b.opress};
}

void draw_col(const std::vector<bristle>& list, float radius_prev, float radius_now) {
  glBegin(GL_LINES);
  for (const bristle& b : list) {
    line_ends e = bristle_line(b, radius_prev, radius_now);
    glColor4fv(b.ocol.data());
    glVertex2f(e.from.x, e.from.y);
    glColor4fv(b.col.data());
    glVertex2f(e.to.x, e.to.y);
  }
  glEnd();
}

void draw_vec(const std::vector<bristle>& list, float radius_prev, float radius_now,
              float canvas_width) {
  glBegin(GL_LINES);
  for (const bristle& b : list) {
    line_ends e = bristle_line(b, radius_prev, radius_now);
    glColor4fv(bristle_motion_color(b, canvas_width).data());
    glVertex2f(e.from.x, e.from.y);
    glVertex2f(e.to.x, e.to.y);
  }
  glEnd();
}
