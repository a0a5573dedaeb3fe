/*
 * Checks the 2D and 3D vectors: length, normalising, arithmetic, and conversion between components
 * and headings. Headings are in degrees, with 0 along +y and 90 along +x. A vector stores its
 * heading beside its components, so the tests also check which calls refresh, copy or clear it.
 */
#include <gtest/gtest.h>

#include "base/vec.h"

// Dividing by a length of zero would give NaN, so normalising has to leave a zero vector alone.
TEST(vec2d, zero_vector_has_zero_length_and_stays_zero_when_normalised) {
  vec2d v;
  EXPECT_EQ(v.length(), 0.0f);
  v.normalize();
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  vec3d w;
  EXPECT_EQ(w.length(), 0.0f);
  w.normalize();
  EXPECT_EQ(w.z, 0.0f);
}

TEST(vec2d, length_and_normalize) {
  vec2d v = vec2d::Create(3, 4);
  EXPECT_FLOAT_EQ(v.length(), 5.0f);
  v.normalize();
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.y, 0.8f);
  // components too small to square in float still give a length
  vec2d tiny = vec2d::Create(1e-30f, 0);
  EXPECT_FLOAT_EQ(tiny.length(), 1e-30f);
  vec3d w = vec3d::Create(2, 3, 6);
  EXPECT_FLOAT_EQ(w.length(), 7.0f);
}

TEST(vec2d, get_angle_headings) {
  // The zero vector has no direction, yet its heading is defined as 90.
  struct row { float x, y, angle; } rows[] = {
      {0, 1, 0}, {1, 0, 90}, {0, -1, 180}, {-1, 0, 270}, {0, 0, 90}, {1, 1, 45}, {-2, 2, 315},
  };
  for (const row& r : rows) {
    vec2d v = vec2d::Create(r.x, r.y);
    v.get_angle();
    EXPECT_NEAR(v.angle, r.angle, 1e-4) << r.x << "," << r.y;
    EXPECT_EQ(v.x, r.x);  // the components are unchanged
    EXPECT_EQ(v.y, r.y);
    vec3d w = vec3d::Create(r.x, r.y, 5);
    w.get_angle();
    EXPECT_NEAR(w.angle, r.angle, 1e-4);
  }
}

// The running angle is the heading plus whole turns kept in angle_cnt, so it does not jump at 0.
// From 280 to 10 the count becomes 360 and the running angle 370. A first heading of 350 is taken
// as -10.
TEST(vec2d, get_rangle_follows_turns) {
  struct seq { std::vector<float> headings, rangles, counts; } seqs[] = {
      {{350, 10}, {-10, 10}, {-360, 0}},
      {{10, 350}, {10, -10}, {0, -360}},
      {{10, 100, 190, 280, 10}, {10, 100, 190, 280, 370}, {0, 0, 0, 0, 360}},
  };
  for (const seq& s : seqs) {
    // One vector serves a whole sequence, because each step depends on the turns counted before
    // it.
    vec2d v;
    for (size_t i = 0; i < s.headings.size(); ++i) {
      v.set_xy(sin_deg(s.headings[i]), cos_deg(s.headings[i]));
      v.get_rangle();
      EXPECT_NEAR(v.rangle, s.rangles[i], 1e-3) << "step " << i;
      EXPECT_EQ(v.angle_cnt, s.counts[i]) << "step " << i;
    }
  }
}

TEST(vec2d, setters_and_arithmetic) {
  vec2d v = vec2d::Create(1, 1);
  v.angle = 30;
  v.rangle = 40;
  v.angle_cnt = 360;
  vec2d t;
  t.angle_cnt = 720;
  t.set_v(v);
  EXPECT_EQ(t.x, 1);
  EXPECT_EQ(t.angle, 30);
  EXPECT_EQ(t.rangle, 40);
  EXPECT_EQ(t.angle_cnt, 720);  // not copied

  v.set(2);
  EXPECT_EQ(v.x, 2);
  EXPECT_EQ(v.y, 2);
  EXPECT_EQ(v.angle, 0);
  EXPECT_EQ(v.rangle, 0);
  EXPECT_EQ(v.angle_cnt, 360);  // untouched

  vec2d a = vec2d::Create(3, 5);
  a.angle = 12;
  // The result is a new vector with its angle cleared, and the operand keeps its components.
  vec2d b = a.sub(1);
  EXPECT_EQ(b.x, 2);
  EXPECT_EQ(b.y, 4);
  EXPECT_EQ(b.angle, 0);
  EXPECT_EQ(a.x, 3);
  EXPECT_EQ(a.y, 5);
  vec2d c = a.addv(vec2d::Create(1, -1));
  EXPECT_EQ(c.x, 4);
  EXPECT_EQ(c.y, 4);
  EXPECT_EQ(a.subv(c).y, 1);
  EXPECT_EQ(a.add(0.5f).x, 3.5f);
  EXPECT_FLOAT_EQ(a.dot(vec2d::Create(2, 1)), 11);

  vec2d d = vec2d::Create(0, 2);
  d.angle = 90;
  // The _len setters keep the current length, here 2, while set_angle and set_rangle give a unit
  // vector.
  d.set_angle_len();
  EXPECT_NEAR(d.x, 2, 1e-6);
  EXPECT_NEAR(d.y, 0, 1e-6);
  d.angle = 180;
  d.set_angle();
  EXPECT_NEAR(d.x, 0, 1e-6);
  EXPECT_NEAR(d.y, -1, 1e-6);
  d.rangle = 450;  // 90 degrees past a whole turn
  d.set_rangle();
  EXPECT_NEAR(d.x, 1, 1e-6);
  d.scale(3);
  d.set_rangle_len();
  EXPECT_NEAR(d.x, 3, 1e-5);

  // Unlike add and sub, scale changes the vector in place.
  vec3d e = vec3d::Create(1, 2, 3).addv(vec3d::Create(1, 1, 1)).sub(1);
  EXPECT_EQ(e.z, 3);
  e.scale(2);
  EXPECT_EQ(e.y, 4);
}
