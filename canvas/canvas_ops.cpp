/*
 * Decides whether a canvas of a requested size can be made, and brings the CPU pixel buffers and
 * the layers' images to a new size. The driver limits and the free memory are gathered by separate
 * queries and handed to the check as plain numbers, where 0 stands for unknown. Replacing,
 * resampling and scaling the layers each set the canvas size before a layer image is made at that
 * size. The GL parts need a current context.
 */
#include "canvas/canvas_ops.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/canvas_limit.h"
#include "gpu/primitives.h"

void canvas_pixels::make(const canvas_size& c) {
  // Frees the old buffers before the new ones are allocated, so the two sets do not add up in
  // memory.
  release();
  // Widened to size_t before multiplying: 65536 x 65536 would overflow a 32-bit int.
  const size_t n = size_t(c.canvas_width) * size_t(c.canvas_height);
  scratch_rgba.assign(n * 4, 0.0f);
  scratch_rgb.assign(n * 3, 0.0f);
  canvas_pixmap.assign(n * 4, 0);
}

void canvas_pixels::release() {
  // swap with empty vectors: clear() would keep the capacity.
  std::vector<float>().swap(scratch_rgba);
  std::vector<float>().swap(scratch_rgb);
  std::vector<uint8_t>().swap(canvas_pixmap);
}

uint64_t canvas_pixels::bytes(int w, int h) {
  // 16 + 12 + 4 = 32 bytes a pixel, one term for each buffer make() fills; 1000 x 1000 gives
  // 32,000,000. A change to the buffers has to be matched here.
  return uint64_t(w) * uint64_t(h) * (4 * 4 + 3 * 4 + 4);
}

namespace {

// Smallest limit above 0: {16384, 0, 8192} gives 8192, and 0 comes back when none is known.
int smallest_known(std::initializer_list<int> limits) {
  int m = 0;
  for (int l : limits)
    if (l > 0 && (m == 0 || l < m)) m = l;
  return m;
}

}  // namespace

int canvas_limits::max_width() const {
  return smallest_known({max_texture_size, max_renderbuffer_size, max_viewport_w});
}

int canvas_limits::max_height() const {
  return smallest_known({max_texture_size, max_renderbuffer_size, max_viewport_h});
}

canvas_limits query_canvas_limits() {
  canvas_limits l;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &l.max_texture_size);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_EXT, &l.max_renderbuffer_size);
  GLint vp[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, vp);
  l.max_viewport_w = vp[0];
  l.max_viewport_h = vp[1];
  return l;
}

uint64_t available_memory_bytes() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return 0;
  char line[256];
  uint64_t kib = 0;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long v = 0;
    // A line with another label fails at the literal text, so the loop reads on; if the label
    // never comes, kib stays 0.
    if (std::sscanf(line, "MemAvailable: %llu kB", &v) == 1) {
      kib = v;
      break;
    }
  }
  std::fclose(f);
  return kib * 1024;
}

uint64_t layer_bytes(int w, int h) {
  // Colour GL_RGBA16F (8 bytes) and material GL_R32F (4 bytes), each twice.
  return uint64_t(w) * uint64_t(h) * (8 + 4) * 2;
}

double canvas_side(double v) { return std::trunc(v); }

canvas_refusal canvas_size_error(double w, double h, const canvas_limits& limits,
                                 uint64_t bytes_needed, uint64_t bytes_available) {
  char msg[256];
  w = canvas_side(w);
  h = canvas_side(h);
  if (!(w >= 1 && h >= 1)) {  // also refuses NaN
    std::snprintf(msg, sizeof msg, "Cannot make a canvas of %.0f x %.0f pixels: both sides must be at least 1.", w, h);
    return {"CANVAS TOO SMALL", msg};
  }
  const std::string beyond = canvas_limit_error(w, h);
  if (!beyond.empty()) {
    std::snprintf(msg, sizeof msg, "Cannot make a canvas of %.0f x %.0f pixels: %s.", w, h,
                  beyond.c_str());
    return {"CANVAS TOO LARGE", msg};
  }
  const int mw = limits.max_width(), mh = limits.max_height();
  if ((mw > 0 && w > mw) || (mh > 0 && h > mh)) {
    std::snprintf(msg, sizeof msg,
                  "Cannot make a canvas of %.0f x %.0f pixels: the graphics driver allows at most %d x %d.",
                  w, h, mw, mh);
    return {"CANVAS TOO LARGE", msg};
  }
  // Reached by huge sides when the driver's limits are unknown; past this test both sides fit the
  // int parameters of the layer functions.
  if (w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max()) {
    std::snprintf(msg, sizeof msg, "Cannot make a canvas of %.0f x %.0f pixels: too large.", w, h);
    return {"CANVAS TOO LARGE", msg};
  }
  if (bytes_available > 0 && bytes_needed > bytes_available) {
    const double mib = 1024.0 * 1024.0;
    std::snprintf(msg, sizeof msg,
                  "Cannot make a canvas of %.0f x %.0f pixels: it needs about %.0f MiB, only %.0f MiB are free.",
                  w, h, double(bytes_needed) / mib, double(bytes_available) / mib);
    return {"NOT ENOUGH MEMORY", msg, bytes_needed, bytes_available};
  }
  return {};
}

void replace_layers(layer_stack& s, canvas_size& c, int w, int h) {
  // Cleared first so that it does not point at a freed layer while the loop empties the list.
  s.active_layer = nullptr;
  while (!s.layer_list.empty()) remove_layer(s, s.layer_list.back().get());
  c.set(w, h);
  s.active_layer = create_layer(s, nullptr, c, 0, 0, float(w), float(h), 0);
}

void resample_layers(layer_stack& s, canvas_size& c, int w, int h, float off_x, float off_y) {
  c.set(w, h);
  for (auto& l : s.layer_list) l->resample(w, h, off_x, off_y);
}

namespace {

// Re-makes one live image and its undo copy at new_w x new_h, the old content
// drawn scaled over the whole new target.
void scale_pair(render_target& live, render_target& undo, int new_w, int new_h,
                GLint internal_format, GLenum format) {
  const vec2d new_size = vec2d::Create(float(new_w), float(new_h));
  // The old image moves into `old`; only it and the new pair exist at once.
  render_target old(std::move(live));
  undo.reset();
  live.create(new_size, internal_format, format, GL_MIRRORED_REPEAT);
  undo.create(new_size, internal_format, format, GL_MIRRORED_REPEAT);

  live.bind();
  glClear(GL_COLOR_BUFFER_BIT);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, old.texture());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // At an exact halving each target centre falls where four old texels meet, so each weighs 1/4.
  // When doubling, target column 1 has its centre at 0.75 in old texels, giving 3/4 of column 0
  // and 1/4 of column 1.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  quad_at(vec2d::Create(0, 0), new_size.x, new_size.y);
  glBindTexture(GL_TEXTURE_2D, 0);
  copy_buffer(live, undo);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

}  // namespace

void scale_layers(layer_stack& s, canvas_size& c, int w, int h) {
  c.set(w, h);
  // scale_pair() draws with the fixed pipeline: white leaves the texture values unchanged, and
  // without blending alpha is written as it is instead of mixing with the cleared target.
  glUseProgram(0);
  glColor4f(1, 1, 1, 1);
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 0);
  for (auto& lp : s.layer_list) {
    layer& l = *lp;
    if (l.UNDO_GET & undo_bits::undone) {
      // Has to come before scale_pair(), which overwrites the undo copy that holds the wanted
      // content.
      l.get_undo();  // the undone state becomes the content
      l.UNDO_GET = 0;
    }
    scale_pair(l.fbo_col, l.undo_col, w, h, GL_RGBA16F_ARB, GL_RGBA);
    scale_pair(l.fbo_mat, l.undo_mat, w, h, GL_R32F, GL_RED);
    l.width = float(w);
    l.height = float(h);
  }
  glEnable(GL_BLEND);
}
