#pragma once

#include <GL/glew.h>

#include <cstdint>

#include "base/vec.h"
#include "gpu/rect.h"

// A render target: a 2-D float texture with the framebuffer object whose only
// attachment it is.
//
// create_target generates and binds a texture with GL_LINEAR filtering and the
// given wrap mode on S and T, allocates level 0 at size (each component truncated
// to an integer) with the given internal format and format, type GL_FLOAT and no
// data, unbinds it, makes a framebuffer with the texture at colour attachment 0,
// and clears it with the current clear colour. It returns with the new
// framebuffer bound. delete_target deletes the texture, then the framebuffer.
void create_target(GLuint& texture, GLuint& framebuffer, vec2d size, GLint internal_format,
                   GLenum format, GLint wrap);
void delete_target(GLuint& texture, GLuint& framebuffer);

// Owning handle: exactly one owner per target; moving transfers it, destruction
// (or reset) frees it. Must be destroyed while the OpenGL context exists.
class render_target {
 public:
  render_target() = default;
  render_target(vec2d size, GLint internal_format, GLenum format, GLint wrap) {
    create(size, internal_format, format, wrap);
  }
  ~render_target() { reset(); }
  render_target(render_target&& o) noexcept { swap(o); }
  render_target& operator=(render_target&& o) noexcept {
    if (this != &o) {
      reset();
      swap(o);
    }
    return *this;
  }
  render_target(const render_target&) = delete;
  render_target& operator=(const render_target&) = delete;

  // Frees any target held, then creates one (returns with its framebuffer bound).
  void create(vec2d size, GLint internal_format, GLenum format, GLint wrap);
  void reset();

  // Binds the framebuffer and sets the viewport and canvas matrix of its size.
  void bind() const;

  // Changes whenever the target may have been drawn into: on creation, on every
  // bind and as the destination of copy_buffer. No two targets ever share a
  // value, so a record of versions notices a target that was re-made too.
  uint64_t version() const { return version_; }
  // Marks the target as drawn into (for writes that bypass bind).
  void touch() const;

  GLuint texture() const { return texture_; }
  GLuint framebuffer() const { return framebuffer_; }
  int width() const { return w_; }
  int height() const { return h_; }
  explicit operator bool() const { return framebuffer_ != 0; }

 private:
  void swap(render_target& o) noexcept;
  GLuint texture_ = 0, framebuffer_ = 0;
  int w_ = 0, h_ = 0;
  mutable uint64_t version_ = 0;
};

// Whole-buffer copy: blits the source framebuffer (sw x sh) onto the destination
// (dw x dh), colour buffer bit, linear filter.
void copy_buffer(GLuint src_framebuffer, int sw, int sh, GLuint dst_framebuffer, int dw, int dh);
inline void copy_buffer(const render_target& src, const render_target& dst) {
  dst.touch();
  copy_buffer(src.framebuffer(), src.width(), src.height(), dst.framebuffer(), dst.width(),
              dst.height());
}

// Copies the texels `r` (canvas order, y down; clipped to both targets) of one
// target into the same texels of another of the same format: the whole-buffer
// copy restricted to a rectangle.
void copy_buffer_area(const render_target& src, const render_target& dst, const texel_rect& r);

// Makes the mipmaps of `t` follow a change of its level-0 texels `changed`
// (canvas order, y down), giving the same texels as glGenerateMipmap: each
// level is the same linear blit of the whole level above that the library
// draws, limited by the scissor to the texels whose filter reads the change.
// A change of the whole level 0 is one glGenerateMipmap. Texture unit 0 is left
// with no texture bound, the scissor test off; the framebuffer bindings are kept.
void update_mipmaps(const render_target& t, const texel_rect& changed);
