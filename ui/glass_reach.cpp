#include "ui/glass_reach.h"

#include <algorithm>
#include <vector>

#include "gpu/primitives.h"

namespace {

constexpr GLint probe_format = GL_R16F;
// The offset of the map's encoding (see sh_glass).
constexpr float bias = 65536.0f;

int level_count(int w, int h) {
  int n = 1;
  while ((w | h) >> n) ++n;
  return n;
}

}  // namespace

void glass_reach::make_probe(int canvas_w, int canvas_h) {
  if (probe_ && probe_w_ == canvas_w && probe_h_ == canvas_h) return;
  if (probe_) glDeleteTextures(1, &probe_);
  probe_w_ = canvas_w;
  probe_h_ = canvas_h;
  glGenTextures(1, &probe_);
  glBindTexture(GL_TEXTURE_2D, probe_);
  // The picture's filtering; the probe's own edge so that a sample beyond the
  // picture still reads its level.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Each level is written from memory, a band of rows at a time: a clear
  // colour may be clamped to one.
  const int levels = level_count(canvas_w, canvas_h);
  constexpr int band = 64;
  std::vector<float> rows;
  for (int k = 0; k < levels; ++k) {
    const int w = std::max(1, canvas_w >> k), h = std::max(1, canvas_h >> k);
    glTexImage2D(GL_TEXTURE_2D, k, probe_format, w, h, 0, GL_RED, GL_FLOAT, nullptr);
    rows.assign(size_t(w) * std::min(h, band), float(k));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int y = 0; y < h; y += band)
      glTexSubImage2D(GL_TEXTURE_2D, k, 0, y, w, std::min(band, h - y), GL_RED, GL_FLOAT,
                      rows.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

void glass_reach::make(int screen_w, int screen_h, int canvas_w, int canvas_h,
                       const shader_catalogue& shaders, const std::function<void()>& draw_panels) {
  if (!supported()) {
    reset();
    return;
  }
  make_probe(canvas_w, canvas_h);
  if (map_.width() != screen_w || map_.height() != screen_h) {
    map_.create(vec2d::Create(float(screen_w), float(screen_h)), GL_RGBA32F_ARB, GL_RGBA,
                GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, map_.texture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // Cleared to no glass anywhere.
  map_.bind();
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);

  const program_record& glass = shaders.use(prog::sh_glass);
  shader_catalogue::set(glass.loc("reach"), 1.0f);
  shader_catalogue::set(glass.loc("texels"), float(canvas_w), float(canvas_h));
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, probe_);
  glActiveTexture(GL_TEXTURE0);
  glBlendEquation(GL_MAX);
  // Rows running down, as the window's: each pixel then shares its 2 x 2 block
  // with the same neighbours as in the window, so its rays' derivatives, and
  // the level of detail the picture is read at, are the window's own. Drawn
  // with its rows running up, a pixel at the edge of a drop, whose neighbours
  // bend their rays far away, could read coarser levels in the window than the
  // map measured.
  GLint clip_origin = GL_LOWER_LEFT, clip_depth = GL_NEGATIVE_ONE_TO_ONE;
  glGetIntegerv(GL_CLIP_ORIGIN, &clip_origin);
  glGetIntegerv(GL_CLIP_DEPTH_MODE, &clip_depth);
  glClipControl(GL_UPPER_LEFT, GLenum(clip_depth));
  draw_panels();
  glClipControl(GLenum(clip_origin), GLenum(clip_depth));
  glBlendEquation(GL_FUNC_ADD);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  shaders.use(prog::sh_glass);
  shader_catalogue::set(glass.loc("reach"), 0.0f);
  glUseProgram(0);
  read_tiles();
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

void glass_reach::read_tiles() {
  const int w = map_.width(), h = map_.height();
  tiles_x_ = (w + tile_size - 1) / tile_size;
  tiles_y_ = (h + tile_size - 1) / tile_size;
  tiles_.assign(size_t(tiles_x_) * size_t(tiles_y_), tile_box{});
  std::vector<float> px(size_t(w) * size_t(h) * 4);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, map_.framebuffer());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, px.data());
  for (int row = 0; row < h; ++row) {  // from the window's top
    tile_box* line = &tiles_[size_t(row / tile_size) * size_t(tiles_x_)];
    const float* p = &px[size_t(row) * size_t(w) * 4];
    for (int x = 0; x < w; ++x, p += 4) {
      if (p[0] < 0.5f * bias) continue;  // no glass
      tile_box& t = line[x / tile_size];
      const float lo_x = bias - p[0], lo_y = bias - p[1], hi_x = p[2] - bias,
                  hi_y = p[3] - bias;
      if (t.lo_x > t.hi_x) {
        t = {lo_x, lo_y, hi_x, hi_y};
      } else {
        t.lo_x = std::min(t.lo_x, lo_x);
        t.lo_y = std::min(t.lo_y, lo_y);
        t.hi_x = std::max(t.hi_x, hi_x);
        t.hi_y = std::max(t.hi_y, hi_y);
      }
    }
  }
}

std::vector<texel_rect> glass_reach::reached(const texel_rect& damage) const {
  std::vector<texel_rect> runs;
  if (!map_ || damage.empty()) return runs;
  // As the mask's test (sh_glass_mask) reads it.
  const float h = float(probe_h_);
  const float d_x0 = float(damage.x0), d_y0 = h - float(damage.y1), d_x1 = float(damage.x1),
              d_y1 = h - float(damage.y0);
  auto reads = [&](const tile_box& t) {
    return t.lo_x <= t.hi_x && !(t.hi_x < d_x0 || t.hi_y < d_y0 || t.lo_x > d_x1 || t.lo_y > d_y1);
  };
  const int w = map_.width(), screen_h = map_.height();
  for (int ty = 0; ty < tiles_y_; ++ty) {
    const tile_box* line = &tiles_[size_t(ty) * size_t(tiles_x_)];
    const int y0 = ty * tile_size, y1 = std::min(screen_h, y0 + tile_size);
    for (int tx = 0; tx < tiles_x_;) {
      if (!reads(line[tx])) {
        ++tx;
        continue;
      }
      const int start = tx;
      while (tx < tiles_x_ && reads(line[tx])) ++tx;
      const texel_rect run = {start * tile_size, y0, std::min(w, tx * tile_size), y1};
      // A run just like the one above it extends that one.
      auto above = std::find_if(runs.rbegin(), runs.rend(), [&](const texel_rect& r) {
        return r.y1 == y0 && r.x0 == run.x0 && r.x1 == run.x1;
      });
      if (above != runs.rend())
        above->y1 = y1;
      else
        runs.push_back(run);
    }
  }
  return runs;
}

void glass_reach::reset() {
  map_.reset();
  tiles_.clear();
  tiles_x_ = tiles_y_ = 0;
  if (probe_) glDeleteTextures(1, &probe_);
  probe_ = 0;
  probe_w_ = probe_h_ = 0;
}

void glass_reach::mark(const std::vector<texel_rect>& areas, const texel_rect& damage,
                       const shader_catalogue& shaders) const {
  if (!map_ || damage.empty()) return;
  const program_record& p = shaders.use(prog::sh_glass_mask);
  // Canvas rows run down, the picture's texture rows up.
  const float h = float(probe_h_);
  shader_catalogue::set(p.loc("damage"), float(damage.x0), h - float(damage.y1),
                        float(damage.x1), h - float(damage.y0));
  shader_catalogue::set(p.loc("inv_size"), 1.0f / float(map_.width()),
                        1.0f / float(map_.height()));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, map_.texture());
  glDisable(GL_BLEND);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glStencilMask(0xFF);
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  for (const texel_rect& a : areas) {
    if (a.empty()) continue;
    rect_quad(vec2d::Create(float(a.x0), float(a.y0)), vec2d::Create(float(a.x1), float(a.y1)));
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glEnable(GL_BLEND);
}

redraw_mask::redraw_mask(const texel_rect& bounds, const std::vector<texel_rect>& whole,
                         int screen_h) {
  glEnable(GL_STENCIL_TEST);
  glStencilMask(0xFF);
  glEnable(GL_SCISSOR_TEST);
  auto clear_to = [screen_h](const texel_rect& r, GLint value) {
    if (r.empty()) return;
    glScissor(r.x0, screen_h - r.y1, r.width(), r.height());
    glClearStencil(value);
    glClear(GL_STENCIL_BUFFER_BIT);
  };
  clear_to(bounds, 0);
  for (const texel_rect& r : whole) clear_to(intersect(r, bounds), 1);
  glClearStencil(0);
  glDisable(GL_SCISSOR_TEST);
  // Nothing chosen yet passes until `limit`.
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void redraw_mask::limit() const {
  // Without stencil writes the test can run before the fragment shader, so
  // what is not chosen costs next to nothing.
  glStencilMask(0);
  glStencilFunc(GL_EQUAL, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

redraw_mask::~redraw_mask() {
  glStencilMask(0xFF);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  glDisable(GL_STENCIL_TEST);
}

bool glass_reach::supported() { return GLEW_ARB_clip_control != 0; }

bool window_has_stencil() {
  GLint bits = 0;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  return bits >= 1;
}
