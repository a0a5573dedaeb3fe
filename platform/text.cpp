#include "platform/text.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

extern const unsigned char font_glyphs_8x16[96][16];
struct font_face_rows {
  int width, height;
  const uint16_t* rows;
};
extern const int font_large_face_count;
extern const font_face_rows font_large_faces[];

namespace {

// Face 0 is the 8 x 16 face, then the larger ones in the order they were built.
int face_count_built() { return 1 + std::min(font_large_face_count, bitmap_font::face_count - 1); }

bitmap_font::face_size size_of(int face) {
  if (face == 0) return {bitmap_font::cell_w, bitmap_font::cell_h};
  return {font_large_faces[face - 1].width, font_large_faces[face - 1].height};
}

bool face_bit(int face, unsigned char c, int col, int row) {
  if (face == 0) return bitmap_font::pixel(c, col, row);
  const font_face_rows& f = font_large_faces[face - 1];
  if (c < 32 || c > 127 || col < 0 || col >= f.width || row < 0 || row >= f.height) return false;
  return (f.rows[size_t(c - 32) * size_t(f.height) + size_t(row)] >> (15 - col)) & 1;
}

int face_index_for(float scale) {
  const float wanted = bitmap_font::cell_h * scale - 0.01f;
  int best = -1;
  for (int i = 0; i < face_count_built(); ++i) {
    const int h = size_of(i).h;
    if (h >= wanted && (best < 0 || h < size_of(best).h)) best = i;
  }
  if (best >= 0) return best;
  int largest = 0;  // none tall enough: the tallest, magnified
  for (int i = 1; i < face_count_built(); ++i)
    if (size_of(i).h > size_of(largest).h) largest = i;
  return largest;
}

}  // namespace

bitmap_font::~bitmap_font() {
  for (unsigned& t : textures_)
    if (t) glDeleteTextures(1, &t);
}

bool bitmap_font::pixel(unsigned char c, int col, int row) {
  if (c < 32 || c > 127 || col < 0 || col >= cell_w || row < 0 || row >= cell_h) return false;
  return (font_glyphs_8x16[c - 32][row] >> (7 - col)) & 1;
}

bitmap_font::face_size bitmap_font::face_for(float scale) { return size_of(face_index_for(scale)); }

bool bitmap_font::face_pixel(float scale, unsigned char c, int col, int row) {
  return face_bit(face_index_for(scale), c, col, row);
}

unsigned bitmap_font::texture_of(int face) {
  unsigned& t = textures_[size_t(face)];
  if (t) return t;
  // All 96 cells side by side in one strip texture; row 0 is the glyphs' top row.
  const face_size f = size_of(face);
  const int strip_w = 96 * f.w;
  std::vector<unsigned char> alpha(size_t(strip_w) * size_t(f.h));
  for (int c = 32; c < 128; ++c)
    for (int row = 0; row < f.h; ++row)
      for (int col = 0; col < f.w; ++col)
        alpha[size_t(row) * size_t(strip_w) + size_t((c - 32) * f.w + col)] =
            face_bit(face, (unsigned char)c, col, row) ? 255 : 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, strip_w, f.h, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
               alpha.data());
  return t;
}

void bitmap_font::draw(int x, int y, const std::string& text) {
  // The drawing space is the window's pixels (an orthographic matrix over the
  // viewport), possibly enlarged and moved: find how much it is enlarged and
  // where (x, y) lands in the window.
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  const float vw = float(vp[2] > 0 ? vp[2] : 1), vh = float(vp[3] > 0 ? vp[3] : 1);
  const float measured = m[0] * vw / 2;
  const float scale = measured > 0.01f ? measured : 1;
  const float nx = float(x) * m[0] + float(y) * m[4] + m[12];
  const float ny = float(x) * m[1] + float(y) * m[5] + m[13];
  const float ox = std::round((nx + 1) / 2 * vw), oy = std::round((1 - ny) / 2 * vh);
  const int face = face_index_for(scale);
  const face_size f = size_of(face);
  // The cell in window pixels: the face's own size, unless even the largest
  // face is smaller than the enlarged cell.
  const float mag = std::max(1.0f, cell_h * scale / float(f.h));
  const float cw = float(f.w) * mag, ch = float(f.h) * mag;
  const float step = scale * cell_w;  // the layout's advance, in window pixels
  const unsigned tex = texture_of(face);

  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, vw, vh, 0, -100, 100);
  glBegin(GL_QUADS);
  int i = 0;
  for (unsigned char c : text) {
    if (c >= 32 && c <= 127) {
      const float s0 = float(c - 32) / 96, s1 = float(c - 31) / 96;
      const float cx = ox + std::round(float(i) * step);
      glTexCoord2f(s0, 0); glVertex2f(cx, oy);
      glTexCoord2f(s0, 1); glVertex2f(cx, oy + ch);
      glTexCoord2f(s1, 1); glVertex2f(cx + cw, oy + ch);
      glTexCoord2f(s1, 0); glVertex2f(cx + cw, oy);
    }
    ++i;
  }
  glEnd();
  glPopMatrix();
  glUseProgram(GLuint(program));
}
