/*
 * Checks how raw tablet data becomes pen values, in the order the decoder needs it. describe_pen
 * first decides from a device's flags, axis modes, labels and ranges whether it is a pen and which
 * valuator carries what. The axes it finds then drive the conversions of raw numbers to pressure,
 * tilt in degrees and twist, and the two tilts combine into azimuth and altitude. Device lists
 * come from pen_fixtures; further axes are built by hand for the edge cases.
 */
#include <gtest/gtest.h>

#include "pen_fixtures.h"
#include "tablet/pen_decode.h"

using namespace pen_fixtures;

namespace {

const xi_device& named(const std::vector<xi_device>& list, const std::string& name) {
  for (const xi_device& d : list)
    if (d.name == name) return d;
  // ADD_FAILURE does not end the test, so a reference must still be returned; the static object
  // outlives the call. Otherwise the result points into the caller's list, which has to stay alive
  // while it is used.
  static xi_device none;
  ADD_FAILURE() << "no fixture " << name;
  return none;
}

pen_description pen_of(const xi_device& d) {
  pen_description p;
  // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
  EXPECT_TRUE(describe_pen(d, p)) << d.name;
  return p;
}

pen_axis axis(double min, double max, int resolution) {
  pen_axis a;
  // Numbering the axis marks it as present, unlike the default pen_axis{} that the tables below
  // use for an absent one.
  a.number = 0;
  a.min = min;
  a.max = max;
  a.resolution = resolution;
  return a;
}

}  // namespace

TEST(pen_decode, pens_are_slave_pointers_with_an_absolute_labelled_pressure_axis) {
  struct row {
    xi_device dev;
    bool pen, eraser;
    int pressure, tilt_x, tilt_y, twist;  // valuator numbers, -1 absent
  };
  std::vector<xi_device> pro = professional(), cheap = budget(), xw = xwayland();
  std::vector<row> rows = {
      {named(pro, "Studio Pro M Pen stylus"), true, false, 2, 3, 4, 5},
      {named(pro, "Studio Pro M Pen eraser"), true, true, 2, 3, 4, 5},
      {named(pro, "Studio Pro M Pen cursor"), true, false, 2, 3, 4, 5},
      {named(pro, "Studio Pro M Pad pad"), false, false, -1, -1, -1, -1},
      {named(pro, "Studio Pro M Finger touch"), false, false, -1, -1, -1, -1},
      {named(cheap, "Budget Tablet H640 Pen"), true, false, 2, 3, 4, -1},
      {named(cheap, "Budget Tablet H640 Mouse"), false, false, -1, -1, -1, -1},
      {named(cheap, "Old Tablet 4x3"), true, false, 2, -1, -1, -1},
      {libinput_base()[0], false, false, -1, -1, -1, -1},
      {libinput_tool(21, "Studio Pro M Pen Pen (0x8b8e1583)"), true, false, 2, 3, 4, -1},
      {libinput_tool(22, "Studio Pro M Pen Eraser (0x8b8e1583)"), true, true, 2, 3, 4, -1},
      {named(xw, "xwayland-pointer:16"), false, false, -1, -1, -1, -1},
      {named(xw, "xwayland-tablet stylus:16"), true, false, 2, 3, 4, 5},
      {named(xw, "xwayland-tablet eraser:16"), true, true, 2, 3, 4, 5},
  };
  // Labels decide, not positions: pressure as the fourth axis, twist on "Abs Z",
  // and an unlabelled axis where pressure usually sits.
  rows.push_back({device(30, "Shuffled",
                         {abs(0, "Abs X", 0, 100, 0), abs(1, "Abs Y", 0, 100, 0),
                          abs(2, "", 0, 1023, 0), abs(3, "Abs Pressure", 0, 2047, 0),
                          abs(4, "Abs Z", -900, 899, 1)}),
                  true, false, 3, -1, -1, 4});
  // A zero range means the axis is not there: no pressure, no pen; no tilt range,
  // no tilt.
  rows.push_back({device(31, "Flat pressure", {abs(0, "Abs Pressure", 0, 0, 0)}), false, false,
                  -1, -1, -1, -1});
  rows.push_back({device(32, "Flat tilt",
                         {abs(0, "Abs Pressure", 0, 1023, 0), abs(1, "Abs Tilt X", 0, 0, 0),
                          abs(2, "Abs Tilt Y", 5, 5, 0)}),
                  true, false, 0, -1, -1, -1});
  // A touchpad whose driver runs its axes relative.
  rows.push_back({device(33, "Touchpad",
                         {rel(0, "Abs X", 1472, 5470, 0), rel(1, "Abs Y", 1408, 4498, 0),
                          rel(2, "Abs Pressure", 0, 255, 0)}),
                  false, false, -1, -1, -1, -1});
  // A copy of an accepted pen with one flag changed, so that flag alone must cause the refusal.
  // The same goes for the master device below.
  xi_device disabled = named(pro, "Studio Pro M Pen stylus");
  disabled.enabled = false;
  rows.push_back({disabled, false, false, -1, -1, -1, -1});
  xi_device master = named(pro, "Studio Pro M Pen stylus");
  master.slave_pointer = false;
  rows.push_back({master, false, false, -1, -1, -1, -1});

  for (const row& r : rows) {
    SCOPED_TRACE(r.dev.name);
    pen_description p;
    ASSERT_EQ(describe_pen(r.dev, p), r.pen);
    // A refused device has no description to compare, so the axis columns of such rows are not
    // checked.
    if (!r.pen) continue;
    EXPECT_EQ(p.device, r.dev.id);
    EXPECT_EQ(p.name, r.dev.name);
    EXPECT_EQ(p.eraser, r.eraser);
    EXPECT_EQ(p.pressure.number, r.pressure);
    EXPECT_EQ(p.tilt_x.number, r.tilt_x);
    EXPECT_EQ(p.tilt_y.number, r.tilt_y);
    EXPECT_EQ(p.twist.number, r.twist);
  }
}

TEST(pen_decode, pressure_is_normalised_over_the_axis_range_and_clamped) {
  const pen_description pro = pen_of(professional()[0]);
  const pen_description cheap = pen_of(budget()[0]);
  const pen_description old = pen_of(budget()[2]);
  // The result is (raw - min) / (max - min), held within 0 to 1. For the range 100 to 1123, raw
  // 611.5 gives 511.5 / 1023 = 0.5. A zero range has to give 0 instead of dividing by zero.
  struct row {
    pen_axis a;
    double raw;
    float expect;
  } rows[] = {
      {pro.pressure, 0, 0.0f},       {pro.pressure, 65536, 1.0f},   {pro.pressure, 16384, 0.25f},
      {cheap.pressure, 8191, 1.0f},  {cheap.pressure, 4095.5, 0.5f}, {old.pressure, 1023, 1.0f},
      {old.pressure, -12, 0.0f},     {old.pressure, 5000, 1.0f},     // out of range
      {axis(100, 1123, 0), 100, 0.0f}, {axis(100, 1123, 0), 611.5, 0.5f},  // offset range
      {axis(7, 7, 0), 7, 0.0f},      {pen_axis{}, 500, 0.0f},       // zero range, absent
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.a.min << ".." << r.a.max << " raw " << r.raw);
    EXPECT_FLOAT_EQ(normal_pressure(r.a, r.raw), r.expect);
  }
}

TEST(pen_decode, tilt_axes_give_degrees_from_upright_by_their_resolution) {
  // About 1.0052 degrees, so raw 63 is 63.33 degrees and not 63.
  const double per_unit = 180.0 / 3.14159265358979323846 / 57;  // a radian in 57 steps
  // Resolutions 57 and 57000 both mean 57 steps to a radian, while 0 means the raw values are
  // degrees already. A range starting at 0 is measured from its middle: 127 - 63.5 = 63.5. Raw
  // values are limited to the axis range first (300 becomes 64), and the angle to 90.
  struct row {
    const char* what;
    pen_axis a;
    double raw;
    double expect;
  } rows[] = {
      {"vendor upright", axis(-64, 63, 57), 0, 0},
      {"vendor right", axis(-64, 63, 57), 63, 63 * per_unit},
      {"vendor left", axis(-64, 63, 57), -64, -64 * per_unit},
      {"kernel x1000", axis(-60, 60, 57000), 60, 60 * per_unit},
      {"kernel x1000 half", axis(-60, 60, 57000), -30, -30 * per_unit},
      {"degrees", axis(-64, 64, 0), 64, 64},
      {"degrees", axis(-64, 64, 0), -17, -17},
      {"unsigned centre", axis(0, 127, 0), 63.5, 0},
      {"unsigned end", axis(0, 127, 0), 127, 63.5},
      {"beyond the range", axis(-64, 64, 0), 300, 64},
      {"beyond ninety", axis(-127, 127, 0), 127, 90},
      {"zero range", axis(3, 3, 57), 3, 0},
      {"absent", pen_axis{}, 40, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.what << " raw " << r.raw);
    EXPECT_NEAR(tilt_degrees(r.a, r.raw), r.expect, 1e-4);
  }
}

TEST(pen_decode, tilt_gives_azimuth_clockwise_from_the_top_and_altitude_above_the_surface) {
  // The leans combine through their tangents, not by adding angles: for 64 and 64, tan 64 is
  // 2.050, times the square root of 2 is 2.900, whose arctangent is 70.97, leaving an altitude of
  // 19.03.
  struct row {
    float tx, ty;
    float azimuth, altitude;
  } rows[] = {
      {0, 0, 0, 90},          // upright
      {30, 0, 90, 60},        // leaning right
      {-30, 0, 270, 60},      // leaning left
      {0, 30, 180, 60},       // leaning towards the painter
      {0, -30, 0, 60},        // leaning away
      {64, 64, 135, 19.0282f},   // the corners of a +-64 degree range
      {-64, 64, 225, 19.0282f},
      {-64, -64, 315, 19.0282f},
      {64, -64, 45, 19.0282f},
      {90, 0, 90, 0},         // flat
      {0, -90, 0, 0},
      {90, 90, 135, 0},       // flat along both at once
      {-120, 0, 270, 0},      // beyond flat is flat
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "tilt " << r.tx << ", " << r.ty);
    pen_orientation o = orientation_from_tilt(r.tx, r.ty);
    EXPECT_NEAR(o.azimuth, r.azimuth, 1e-3);
    EXPECT_NEAR(o.altitude, r.altitude, 1e-3);
    EXPECT_GE(o.azimuth, 0.0f);
    // 360 itself is excluded, so each direction has a single azimuth; leaning away is 0.
    EXPECT_LT(o.azimuth, 360.0f);
  }
  // A slight lean along one axis lowers the altitude by that angle.
  EXPECT_NEAR(orientation_from_tilt(5, 0).altitude, 85, 1e-3);
}

TEST(pen_decode, twist_is_one_turn_over_the_range_with_raw_zero_at_zero) {
  // The range -900 to 899 spans 1799 units for a turn, so 449.75 is 90 degrees. Negative angles
  // wrap: -5000 is limited to -900, which is -180.1 degrees and comes out as 179.9.
  struct row {
    pen_axis a;
    double raw;
    float expect;
  } rows[] = {
      {axis(-900, 899, 1), 0, 0},
      {axis(-900, 899, 1), 449.75, 90},
      {axis(-900, 899, 1), -449.75, 270},
      {axis(-900, 899, 1), -5000, 179.9f},  // clamped to the range
      {axis(0, 1024, 0), 512, 180},
      {axis(0, 1024, 0), 1024, 0},  // a whole turn is no turn
      {axis(5, 5, 0), 5, 0},
      {pen_axis{}, 77, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.a.min << ".." << r.a.max << " raw " << r.raw);
    // This is a plain difference, so 359.99 would not pass for 0: the full turn at raw 1024 must
    // really come back as 0.
    EXPECT_NEAR(twist_degrees(r.a, r.raw), r.expect, 0.05);
  }
}
