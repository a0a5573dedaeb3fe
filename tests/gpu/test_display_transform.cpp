#include <cmath>

#include "base/view.h"
#include "gl_test.h"

using display_transform_test = gl_test;

namespace {

// Centre of the lit pixels of a w x h target, in window coordinates (y down).
vec2d lit_centre(int w, int h, int& count) {
  std::vector<float> px = read_rgba(w, h);
  double sx = 0, sy = 0;
  count = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px[size_t((h - 1 - y) * w + x) * 4] > 0.5f) {  // rows bottom first
        sx += x + 0.5;
        sy += y + 0.5;
        ++count;
      }
  return count ? vec2d::Create(float(sx / count), float(sy / count)) : vec2d{};
}

void square(float cx, float cy, float half) {
  glBegin(GL_QUADS);
  glVertex2f(cx - half, cy - half);
  glVertex2f(cx + half, cy - half);
  glVertex2f(cx + half, cy + half);
  glVertex2f(cx - half, cy + half);
  glEnd();
}

}  // namespace

// A point of the canvas space appears where displayed_point says, and the
// pointer mapping takes that screen position back to the point; undoing the
// rotation draws upright again.
TEST_F(display_transform_test, rotation_matches_the_pointer_mapping) {
  const int w = 64, h = 48;
  test_target target(w, h);
  glDisable(GL_TEXTURE_2D);
  glUseProgram(0);
  view_state v;
  v.screen_width = w;
  v.screen_height = h;
  v.view_center = vec2d::Create(32, 24);
  const vec2d p = vec2d::Create(45, 15);
  for (float angle : {0.0f, 90.0f, 30.0f, -135.0f}) {
    SCOPED_TRACE(angle);
    v.view_angle = angle;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    set_display_transform(v);
    glColor4f(1, 1, 1, 1);
    square(p.x, p.y, 1.5f);
    int n = 0;
    vec2d seen = lit_centre(w, h, n);
    ASSERT_GT(n, 4);
    vec2d expected = displayed_point(p, v);
    EXPECT_NEAR(seen.x, expected.x, 0.75f);
    EXPECT_NEAR(seen.y, expected.y, 0.75f);
    vec2d back = unrotated_pointer(seen.x, seen.y, v);
    EXPECT_NEAR(back.x, p.x, 0.75f);
    EXPECT_NEAR(back.y, p.y, 0.75f);

    glClear(GL_COLOR_BUFFER_BIT);
    undo_display_rotation(v);
    square(10, 40, 1.5f);
    seen = lit_centre(w, h, n);
    ASSERT_GT(n, 4);
    EXPECT_NEAR(seen.x, 10, 0.75f);
    EXPECT_NEAR(seen.y, 40, 0.75f);
  }
  glEnable(GL_TEXTURE_2D);
  glClearColor(0, 0, 0, 0);
}
