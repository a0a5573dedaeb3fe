#include <cmath>
#include <string>

#include "gl_test.h"
#include "platform/text.h"

using text_test = gl_test;

// The glyphs come from the console font: letters have pixels, a space and the
// codes outside printable ASCII have none.
TEST(font, glyphs_cover_printable_ascii_only) {
  auto lit = [](unsigned char c) {
    int n = 0;
    for (int r = 0; r < 16; ++r)
      for (int col = 0; col < 8; ++col) n += bitmap_font::pixel(c, col, r);
    return n;
  };
  EXPECT_GT(lit('A'), 10);
  EXPECT_GT(lit('#'), 10);
  EXPECT_EQ(lit(' '), 0);
  EXPECT_EQ(lit(31), 0);
  EXPECT_EQ(lit(200), 0);
  EXPECT_NE(lit('I'), lit('W'));
}

// Drawn text lands at the given whole-pixel position in the current colour.
TEST_F(text_test, draws_glyph_pixels_in_current_colour) {
  test_target target(64, 64);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(1, 0.5f, 0, 1);
  bitmap_font font;
  font.draw(8, 16, "H");
  std::vector<float> px = read_rgba(64, 64);
  int lit = 0, wrong = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const float* p = &px[size_t((63 - y) * 64 + x) * 4];  // rows bottom first
      bool on = p[0] > 0.5f;
      bool expect = x >= 8 && x < 16 && y >= 16 && y < 32 && bitmap_font::pixel('H', x - 8, y - 16);
      if (on) {
        ++lit;
        EXPECT_NEAR(p[1], 0.5f, 0.01f);
      }
      wrong += on != expect;
    }
  EXPECT_GT(lit, 10);
  EXPECT_EQ(wrong, 0);
}

// Text in a space enlarged by the interface scale comes out in the face chosen
// for the scale, every pixel of the face's glyph where it belongs: no row or
// column of it lost or doubled, at every scale with a face of its own.
TEST_F(text_test, enlarged_text_draws_the_face_for_the_scale_pixel_for_pixel) {
  constexpr int W = 200, H = 80;
  const std::string text = "FLUIDITY 0%";
  for (float s : {1.0f, 1.25f, 1.5f, 1.75f, 2.0f}) {
    SCOPED_TRACE(s);
    test_target target(W, H);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(3.2f, 5.2f, 0);  // off the half pixel at every scale
    glScalef(s, s, 1);
    bitmap_font font;
    font.draw(2, 3, text);
    glPopMatrix();
    const std::vector<float> px = read_rgba(W, H);
    const bitmap_font::face_size f = bitmap_font::face_for(s);
    ASSERT_EQ(f.h, int(16 * s));
    const int x0 = int(std::lround(3.2f + 2 * s)), y0 = int(std::lround(5.2f + 3 * s));
    const int advance = int(8 * s);
    int wrong = 0, set = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const bool on = px[size_t((H - 1 - y) * W + x) * 4] > 0.5f;
        bool want = false;
        const int k = (x - x0) / advance, col = (x - x0) % advance, row = y - y0;
        if (x >= x0 && k < int(text.size()) && col < f.w)
          want = bitmap_font::face_pixel(s, static_cast<unsigned char>(text[size_t(k)]), col, row);
        set += want;
        wrong += on != want;
      }
    EXPECT_GT(set, 60);
    EXPECT_EQ(wrong, 0);
  }
}
