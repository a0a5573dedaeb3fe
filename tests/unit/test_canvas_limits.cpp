#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "../files/project_fixtures.h"
#include "base/canvas_limit.h"
#include "canvas/canvas_ops.h"
#include "files/project_format.h"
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
      {8192, 4096, gib, 0, nullptr},  // memory unknown: only the size limits count
      {1280.9, 720.9, 0, 0, nullptr},  // the fraction is dropped
      {0, 720, 0, 0, "at least 1"},
      {1280, 0.5, 0, 0, "at least 1"},
      {-2, 720, 0, 0, "at least 1"},
      {std::nan(""), 720, 0, 0, "at least 1"},
      {8193, 720, 0, 0, "8192 x 8192"},
      {720, 8193, 0, 0, "8192 x 8192"},
      {1280, 1e12, 0, 0, "16384"},  // beyond the program's own limit first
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

// One size limit for every way a canvas is made and for the reader: a canvas
// that creating, cropping or doubling accepts (on a driver that would allow far
// more) is one the project reader accepts, and the other way round.
TEST(canvas_limits, making_and_reading_keep_one_limit) {
  canvas_limits generous;
  generous.max_texture_size = generous.max_renderbuffer_size = 65536;
  generous.max_viewport_w = generous.max_viewport_h = 65536;
  const struct {
    int w, h;
    bool fits;
  } rows[] = {
      {16384, 2048, true},   // 32 Mi pixels exactly
      {16384, 1, true},      {1, 16384, true},   {4096, 8192, true}, {5792, 5792, true},
      {16385, 1, false},     {1, 16385, false},  {16384, 2049, false},
      {5793, 5793, false},   {8192, 8192, false}, {32768, 32768, false},
  };
  for (const auto& r : rows) {
    const canvas_refusal made = canvas_size_error(r.w, r.h, generous, 0, 0);
    EXPECT_EQ(!made, r.fits) << r.w << " x " << r.h << ": " << made.message;
    EXPECT_EQ(canvas_within_limit(r.w, r.h), r.fits) << r.w << " x " << r.h;
    if (!r.fits) {
      EXPECT_EQ(made.brief, "CANVAS TOO LARGE");
    }
    // The reader judges the header before it needs any layer.
    const std::vector<uint8_t> file =
        project_fixtures::segmented_bytes(project_fixtures::sample_header(11, r.w, r.h, 1), {});
    project_reader reader;
    std::string error;
    EXPECT_EQ(reader.open(file.data(), file.size(), error), r.fits)
        << r.w << " x " << r.h << ": " << error;
  }
  // A doubling or a crop past the limit is refused as such, with the limit named.
  const canvas_refusal e = canvas_size_error(2.0 * 10000, 2.0 * 100, generous, 0, 0);
  EXPECT_NE(e.message.find("16384"), std::string::npos) << e.message;
}

TEST(canvas_limits, memory_estimate_grows_with_the_canvas_and_layers) {
  const uint64_t one = layer_bytes(1000, 1000);
  EXPECT_EQ(one, 24u * 1000 * 1000);  // two half-float RGBA and two float images
  EXPECT_EQ(canvas_pixels::bytes(10, 10), 100u * 32);
  // The double-size buffer counts only when it fits the texture limit, and
  // then the kept composite of the layers below the active one is double size
  // too.
  EXPECT_GT(sim_buffers_bytes(1000, 1000, 2, 4096), sim_buffers_bytes(1000, 1000, 2, 1024));
  EXPECT_EQ(sim_buffers_bytes(2000, 1000, 2, 4000) - sim_buffers_bytes(2000, 1000, 2, 3999),
            uint64_t(4) * 2000 * 1000 * 8 * 4 / 3 + uint64_t(3) * 2000 * 1000 * 8);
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
