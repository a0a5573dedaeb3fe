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
