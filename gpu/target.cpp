/*
 * Makes and frees float textures paired with a framebuffer, and copies texels between them or down
 * through their mipmap levels. The handle's methods wrap the two free functions and keep a size
 * and a version beside the GL names; binding a target or copying an area into it takes a new
 * version from one shared counter. Rectangles arrive with y down and are flipped to GL's bottom-up
 * rows just before a blit or scissor. The GL calls need a current context, and creating, binding
 * and copying leave the framebuffer bindings changed.
 */
#include "gpu/target.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "gpu/gl_state.h"

void create_target(GLuint& texture, GLuint& framebuffer, vec2d size, GLint internal_format,
                   GLenum format, GLint wrap) {
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // The default minifying filter reads mipmaps, and a texture with only level 0 would then be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexImage2D(GL_TEXTURE_2D, 0, internal_format, int(size.x), int(size.y), 0, format, GL_FLOAT,
               nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);

  glGenFramebuffersEXT(1, &framebuffer);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture,
                            0);
  // The texture was allocated without data, so this clear gives its texels their first defined
  // values; an enabled scissor test would limit it to the scissor box.
  glClear(GL_COLOR_BUFFER_BIT);
}

void delete_target(GLuint& texture, GLuint& framebuffer) {
  glDeleteTextures(1, &texture);
  glDeleteFramebuffersEXT(1, &framebuffer);
  texture = 0;
  framebuffer = 0;
}

namespace {

// The source of target versions: one count for all targets, so that a version
// is never seen twice.
uint64_t next_version() {
  static std::atomic<uint64_t> count{0};
  return ++count;
}

}  // namespace

void render_target::touch() const { version_ = next_version(); }

void render_target::create(vec2d size, GLint internal_format, GLenum format, GLint wrap) {
  reset();
  create_target(texture_, framebuffer_, size, internal_format, format, wrap);
  w_ = int(size.x);
  h_ = int(size.y);
  touch();
}

void render_target::reset() {
  // delete_target zeroes both names, so a second reset, or the destructor after a move, deletes
  // nothing. The version is kept.
  if (texture_ != 0 || framebuffer_ != 0) delete_target(texture_, framebuffer_);
  w_ = h_ = 0;
}

void render_target::bind() const {
  touch();
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
  set_ortho_target(w_, h_);
}

void render_target::swap(render_target& o) noexcept {
  std::swap(texture_, o.texture_);
  std::swap(framebuffer_, o.framebuffer_);
  std::swap(w_, o.w_);
  std::swap(h_, o.h_);
  std::swap(version_, o.version_);
}

void copy_buffer(GLuint src_framebuffer, int sw, int sh, GLuint dst_framebuffer, int dw, int dh) {
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, src_framebuffer);
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, dst_framebuffer);
  glBlitFramebufferEXT(0, 0, sw, sh, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

void copy_buffer_area(const render_target& src, const render_target& dst, const texel_rect& r) {
  // Clipping to both sizes first keeps the two boxes equal, so the blit never scales.
  const texel_rect a = clip(clip(r, src.width(), src.height()), dst.width(), dst.height());
  if (a.empty()) return;
  dst.touch();
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, src.framebuffer());
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, dst.framebuffer());
  // Each target flips rows by its own height: rows 10 to 30 become 70 to 90 in a source 100 high,
  // and 50 to 70 in a destination 80 high.
  const int sy0 = src.height() - a.y1, sy1 = src.height() - a.y0;
  const int dy0 = dst.height() - a.y1, dy1 = dst.height() - a.y0;
  glBlitFramebufferEXT(a.x0, sy0, a.x1, sy1, a.x0, dy0, a.x1, dy1, GL_COLOR_BUFFER_BIT,
                       GL_LINEAR);
}

void update_mipmaps(const render_target& t, const texel_rect& changed) {
  texel_rect part = clip(changed, t.width(), t.height());
  if (part.empty()) return;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t.texture());
  if (part == texel_rect::whole(t.width(), t.height())) {
    glGenerateMipmapEXT(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    return;
  }
  GLint read_fb = 0, draw_fb = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &read_fb);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &draw_fb);
  GLuint fb[2] = {0, 0};
  glGenFramebuffersEXT(2, fb);
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, fb[0]);
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, fb[1]);
  glEnable(GL_SCISSOR_TEST);
  // The texels of a level of size n read by linear filtering from the texels
  // [a, b) of the level of size m above it, one more on each side.
  auto below = [](int a, int b, int m, int n) {
    // The lower end rounds down and the upper end up. With m = 8 and n = 4, a change of [3, 4)
    // gives 2 * 4 / 8 = 1 and (5 * 4 + 7) / 8 = 3, so [1, 3).
    return std::pair<int, int>{std::max(0, (a - 1) * n / m),
                               std::min(n, ((b + 1) * n + m - 1) / m)};
  };
  int w = t.width(), h = t.height();
  for (int level = 0; w > 1 || h > 1; ++level) {
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    const auto [x0, x1] = below(part.x0, part.x1, w, nw);
    const auto [y0, y1] = below(part.y0, part.y1, h, nh);
    // Carried into the next round, where it is the change of the level above.
    part = {x0, y0, x1, y1};
    glFramebufferTexture2DEXT(GL_READ_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                              t.texture(), level);
    glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                              t.texture(), level + 1);
    // The whole level drawn from the whole level above, as the library does,
    // but only under the scissor: a blit between smaller boxes would place the
    // filter's samples differently.
    glScissor(part.x0, nh - part.y1, part.width(), part.height());
    glBlitFramebufferEXT(0, 0, w, h, 0, 0, nw, nh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    w = nw;
    h = nh;
  }
  glDisable(GL_SCISSOR_TEST);
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(read_fb));
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, GLuint(draw_fb));
  glDeleteFramebuffersEXT(2, fb);
  glBindTexture(GL_TEXTURE_2D, 0);
}
