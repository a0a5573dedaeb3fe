// Window tracking against the real window: the view follows the client size
// the window system reports, in the ordinary window and in full-window mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/window.h"
#include "gl_test.h"
#include "platform/platform.h"

namespace {

// Resizes the test window and waits until the window system reports the size.
bool resize(platform& p, int w, int h) {
  p.set_client_size(w, h);
  for (int i = 0; i < 100; ++i) {
    int_rect r = p.client_rect();
    if (r.w == w && r.h == h) return true;
    usleep(10000);
  }
  return false;
}

}  // namespace

TEST(window_tracking, the_view_follows_the_reported_client_size_in_both_modes) {
  platform& p = gl_test_platform();
  canvas_size c;
  c.set(40, 30);
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "full window" : "window");
    ASSERT_TRUE(resize(p, 64, 64));
    view_state v;
    crop_state crop;
    v.is_fullwindow = full;
    read_client_size(p, v);
    ASSERT_TRUE(resize(p, 96, 80));
    track_client_size(p, v, crop, c, false);
    EXPECT_EQ(v.screen_width, 96);
    EXPECT_EQ(v.screen_height, 80);
    // Re-centred: the canvas centre at the client centre.
    EXPECT_FLOAT_EQ((v.view_tl.x + v.view_br.x) * 0.5f, 48);
    EXPECT_FLOAT_EQ((v.view_tl.y + v.view_br.y) * 0.5f, 40);
  }
  EXPECT_TRUE(resize(p, 64, 64));
}
