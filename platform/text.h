#pragma once

#include <array>
#include <string>

// Text in a fixed-cell bitmap font (printable ASCII, codes 32 to 127; any other
// byte leaves an empty cell), drawn with OpenGL in the current colour and blending.
// The glyphs come from console fonts at build time: an 8 x 16 face, and larger
// faces for text drawn enlarged, so that enlarged text stays sharp instead of
// being magnified. Owns its textures; create it while the OpenGL context exists.
class bitmap_font {
 public:
  // The cell in the units of the drawing space: text is laid out in these.
  static constexpr int cell_w = 8, cell_h = 16;

  bitmap_font() = default;
  ~bitmap_font();
  bitmap_font(const bitmap_font&) = delete;
  bitmap_font& operator=(const bitmap_font&) = delete;

  // Draws `text` with its first cell's top-left corner at (x, y) of the current
  // drawing space (y down, upright). A space that the modelview matrix enlarges
  // (the interface scale) gets the nearest face at least as tall as the enlarged
  // cell, placed on whole window pixels; above the largest face, that face is
  // magnified. Uses texture unit 0 and no program.
  void draw(int x, int y, const std::string& text);

  // Whether the glyph of `c` has pixel (col, row) set in the 8 x 16 face; for
  // tests and layout.
  static bool pixel(unsigned char c, int col, int row);

  // The face text enlarged `scale` times is drawn with: its cell in pixels.
  struct face_size {
    int w = 0, h = 0;
  };
  static face_size face_for(float scale);
  // Whether the glyph of `c` has pixel (col, row) set in the face of face_for.
  static bool face_pixel(float scale, unsigned char c, int col, int row);
  static constexpr int face_count = 5;

 private:
  unsigned texture_of(int face);
  std::array<unsigned, face_count> textures_{};
};
