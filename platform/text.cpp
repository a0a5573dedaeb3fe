#include "platform/text.h"

#include <GL/glew.h>

#include <vector>

extern const unsigned char font_glyphs_8x16[96][16];

namespace {
// All 96 cells side by side in one strip texture.
constexpr int strip_w = 96 * bitmap_font::cell_w;
}  // namespace

bitmap_font::~bitmap_font() {
  if (texture_) glDeleteTextures(1, &texture_);
}

bool bitmap_font::pixel(unsigned char c, int col, int row) {
  if (c < 32 || c > 127 || col < 0 || col >= cell_w || row < 0 || row >= cell_h) return false;
  return (font_glyphs_8x16[c - 32][row] >> (7 - col)) & 1;
}

void bitmap_font::make_texture() {
  std::vector<unsigned char> alpha(size_t(strip_w) * cell_h);
  for (int c = 32; c < 128; ++c)
    for (int row = 0; row < cell_h; ++row)
      for (int col = 0; col < cell_w; ++col)
        alpha[size_t(row) * strip_w + (c - 32) * cell_w + col] = pixel(c, col, row) ? 255 : 0;
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Row 0 of the array is the glyphs' top row; it is stored as texture row 0.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, strip_w, cell_h, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
               alpha.data());
}

void bitmap_font::draw(int x, int y, const std::string& text) {
  if (!texture_) make_texture();
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBegin(GL_QUADS);
  int cx = x;
  for (unsigned char c : text) {
    if (c >= 32 && c <= 127) {
      float s0 = float((c - 32) * cell_w) / strip_w, s1 = float((c - 31) * cell_w) / strip_w;
      glTexCoord2f(s0, 0); glVertex2f(float(cx), float(y));
      glTexCoord2f(s0, 1); glVertex2f(float(cx), float(y + cell_h));
      glTexCoord2f(s1, 1); glVertex2f(float(cx + cell_w), float(y + cell_h));
      glTexCoord2f(s1, 0); glVertex2f(float(cx + cell_w), float(y));
    }
    cx += cell_w;
  }
  glEnd();
  glUseProgram(GLuint(program));
}
