#pragma once

#include <string>

// Text in a fixed 8 x 16 bitmap font (printable ASCII, codes 32 to 127; any other
// byte leaves an empty cell), drawn with OpenGL in the current colour and blending.
// The glyphs come from a console font at build time. Owns one texture; create it
// while the OpenGL context exists.
class bitmap_font {
 public:
  static constexpr int cell_w = 8, cell_h = 16;

  bitmap_font() = default;
  ~bitmap_font();
  bitmap_font(const bitmap_font&) = delete;
  bitmap_font& operator=(const bitmap_font&) = delete;

  // Draws `text` with its first cell's top-left corner at the whole pixel (x, y)
  // of the current drawing space (y down). Uses texture unit 0 and no program.
  void draw(int x, int y, const std::string& text);

  // Whether the glyph of `c` has pixel (col, row) set; for tests and layout.
  static bool pixel(unsigned char c, int col, int row);

 private:
  void make_texture();
  unsigned texture_ = 0;
};
