// Where the window goes for a canvas: centred on the desktop with the canvas's
// client size, never smaller than the panels need, and as large as the desktop
// in a direction the canvas does not fit.
#include <gtest/gtest.h>

#include "app/window.h"

TEST(window_fit, the_client_area_fits_the_canvas_within_the_desktop_and_the_panels) {
  struct row {
    const char* what;
    int dw, dh, cw, ch;
    window_placement want;
  };
  const row rows[] = {
      {"the start canvas", 1920, 1080, 1280, 720, {326, 214, 1280, 720}},
      // A canvas halved down to 2 x 1: room for the control panel and a layer row.
      {"a tiny canvas", 1920, 1080, 2, 1, {710, 365, min_client_width, min_client_height}},
      {"narrow and tall", 1920, 1080, 100, 600, {710, 274, min_client_width, 600}},
      {"wide and low", 1920, 1080, 900, 40, {516, 365, 900, min_client_height}},
      // Wider than the desktop: the desktop's width; taller: its height.
      {"wider than the desktop", 1920, 1080, 3000, 500, {4, 324, 1912, 500}},
      {"taller than the desktop", 1920, 1080, 600, 2000, {666, 31, 600, 1051}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const window_placement got = window_for_canvas(r.dw, r.dh, r.cw, r.ch);
    EXPECT_EQ(got.x, r.want.x);
    EXPECT_EQ(got.y, r.want.y);
    EXPECT_EQ(got.w, r.want.w);
    EXPECT_EQ(got.h, r.want.h);
  }
}
