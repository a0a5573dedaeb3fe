#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "canvas/canvas_ops.h"
#include "paint/buffers.h"

TEST(canvas_limits, smallest_known_driver_limit_bounds_each_side) {
  canvas_limits l;
  EXPECT_EQ(l.max_width(), 0);  // nothing known
  l.max_texture_size = 16384;
  l.max_renderbuffer_size = 8192;
  l.max_viewport_w = 16384;
  l.max_viewport_h = 4096;
  EXPECT_EQ(l.max_width(), 8192);
  EXPECT_EQ(l.max_height(), 4096);
}

TEST(canvas_limits, size_checks) {
  canvas_limits l;
  l.max_texture_size = 8192;
  l.max_renderbuffer_size = 8192;
  l.max_viewport_w = l.max_viewport_h = 8192;
  const uint64_t gib = uint64_t(1) << 30;
  struct row {
    double w, h;
    uint64_t needed, available;
    const char* refusal;  // a word the message must hold, or null when accepted
  };
  const row rows[] = {
      {1280, 720, gib, 8 * gib, nullptr},
      {1, 1, 0, 0, nullptr},
      {8192, 8192, gib, 0, nullptr},  // memory unknown: only the driver limit counts
      {1280.9, 720.9, 0, 0, nullptr},  // the fraction is dropped
      {0, 720, 0, 0, "at least 1"},
      {1280, 0.5, 0, 0, "at least 1"},
      {-2, 720, 0, 0, "at least 1"},
      {std::nan(""), 720, 0, 0, "at least 1"},
      {8193, 720, 0, 0, "8192 x 8192"},
      {1280, 1e12, 0, 0, "8192 x 8192"},
      {1280, 720, 9 * gib, 8 * gib, "MiB"},
  };
  for (const row& r : rows) {
    const canvas_refusal e = canvas_size_error(r.w, r.h, l, r.needed, r.available);
    if (r.refusal) {
      EXPECT_NE(e.message.find(r.refusal), std::string::npos) << r.w << " x " << r.h << ": " << e.message;
      EXPECT_FALSE(e.brief.empty());
      EXPECT_LE(e.brief.size(), 21u);  // fits the status plate
    } else {
      EXPECT_FALSE(e) << r.w << " x " << r.h << ": " << e.message;
    }
  }
  // Without any known driver limit a side must still fit an int.
  EXPECT_TRUE(canvas_size_error(3e9, 10, canvas_limits{}, 0, 0));
}

TEST(canvas_limits, memory_estimate_grows_with_the_canvas_and_layers) {
  const uint64_t one = layer_bytes(1000, 1000);
  EXPECT_EQ(one, 24u * 1000 * 1000);  // two half-float RGBA and two float images
  EXPECT_EQ(canvas_pixels::bytes(10, 10), 100u * 32);
  // The double-size buffer counts only when it fits the texture limit.
  EXPECT_GT(sim_buffers_bytes(1000, 1000, 2, 4096), sim_buffers_bytes(1000, 1000, 2, 1024));
  EXPECT_EQ(sim_buffers_bytes(2000, 1000, 2, 4000) - sim_buffers_bytes(2000, 1000, 2, 3999),
            uint64_t(4) * 2000 * 1000 * 8 * 4 / 3);
}

TEST(canvas_limits, pressure_grid_and_downscale) {
  struct row {
    int w, h, downscale, gw, gh;
  };
  const row rows[] = {
      {1280, 720, 2, 640, 360}, {1281, 721, 2, 640, 360}, {2560, 1440, 5, 512, 288},
      {5, 3, 4, 1, 1},          {100, 50, 0, 100, 50},    {100, 50, -3, 100, 50},
  };
  for (const row& r : rows) {
    canvas_size c;
    c.set(r.w, r.h);
    const canvas_size g = pressure_grid_size(c, r.downscale);
    EXPECT_EQ(g.canvas_width, r.gw) << r.w << " / " << r.downscale;
    EXPECT_EQ(g.canvas_height, r.gh) << r.h << " / " << r.downscale;
  }
  EXPECT_EQ(downscale_for_width(1), 1);
  EXPECT_EQ(downscale_for_width(1023), 1);
  EXPECT_EQ(downscale_for_width(1024), 2);
  EXPECT_EQ(downscale_for_width(2560), 5);
}
