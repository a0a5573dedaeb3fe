#include "paint/buffers.h"

#include <algorithm>
#include <cassert>

namespace {

void mipmapped(const render_target& t, GLint mag_filter) {
  glBindTexture(GL_TEXTURE_2D, t.texture());
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Read only texel for texel (or through a scope that filters level 0 linearly),
// so it needs no filtering: a texel-centre read through linear filtering costs
// four fetches on a software renderer and is not always exact there.
void nearest(const render_target& t) {
  glBindTexture(GL_TEXTURE_2D, t.texture());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

texel_reads::texel_reads(std::initializer_list<const render_target*> targets) {
  GLint active = 0, bound = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  for (const render_target* t : targets) {
    if (!t || !*t) continue;
    assert(count_ < kept_.size());
    kept& k = kept_[count_++];
    k.texture = t->texture();
    glBindTexture(GL_TEXTURE_2D, k.texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &k.min_filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &k.mag_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  glActiveTexture(GLenum(active));
}

texel_reads::~texel_reads() {
  GLint active = 0, bound = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  // Last first, so that a texture named twice gets its own filters back.
  for (size_t i = count_; i-- > 0;) {
    const kept& k = kept_[i];
    glBindTexture(GL_TEXTURE_2D, k.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, k.min_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, k.mag_filter);
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  glActiveTexture(GLenum(active));
}

canvas_size pressure_grid_size(const canvas_size& c, int sim_downscale) {
  const int d = std::max(1, sim_downscale);
  canvas_size g;
  g.set(std::max(1, c.canvas_width / d), std::max(1, c.canvas_height / d));
  return g;
}

int downscale_for_width(int w) { return std::max(1, w / 512); }

bool hq_buffer_fits(int w, int h, int max_texture_size) {
  return max_texture_size <= 0 ||
         (int64_t(w) * 2 <= max_texture_size && int64_t(h) * 2 <= max_texture_size);
}

uint64_t sim_buffers_bytes(int w, int h, int sim_downscale, int max_texture_size) {
  const uint64_t px = uint64_t(w) * uint64_t(h);
  const canvas_size grid = pressure_grid_size(
      [&] {
        canvas_size c;
        c.canvas_width = w;
        c.canvas_height = h;
        return c;
      }(),
      sim_downscale);
  // The work array: ten half-float RGBA targets and one single-precision one;
  // the presentation buffer carries mipmaps (a third more).
  uint64_t b = px * (10 * 8 + 16) + px * 8 / 3;
  b += px * 4;                 // material_copy
  b += px * 16 + 2 * 16;       // wet_buffer, dry_ambient and its copy
  b += px * 4 + px * 8;        // warp_material, warp_color
  if (hq_buffer_fits(w, h, max_texture_size)) b += 4 * px * 8 * 4 / 3;  // hq_buffer, mipmapped
  // composite_below, at the composite's size: double with HIGH QUALITY.
  b += (hq_buffer_fits(w, h, max_texture_size) ? 4 : 1) * px * 8;
  b += px * 8;                 // warp_map
  b += 3 * px * 8;             // velocity
  b += 3 * uint64_t(grid.canvas_width) * uint64_t(grid.canvas_height) * 4;  // pressure
  b += 3 * uint64_t((grid.canvas_width + 1) / 2) * uint64_t((grid.canvas_height + 1) / 2) *
       16;  // pressure_packed
  b += uint64_t((w + 3) / 4) * uint64_t((h + 3) / 4) * 16;  // change_blocks
  return b;
}

void release_sim_buffers(sim_buffers& b) {
  for (render_target& t : b.work) t.reset();
  b.material_copy.reset();
  b.wet_buffer.reset();
  b.warp_material.reset();
  b.warp_color.reset();
  b.hq_buffer.reset();
  b.warp_map.reset();
  for (render_target& t : b.velocity) t.reset();
  for (render_target& t : b.pressure) t.reset();
  for (render_target& t : b.pressure_packed) t.reset();
  b.probe_material.reset();
  b.probe_color.reset();
  b.change_tiles.reset();
  b.change_blocks.reset();
  b.dry_ambient.reset();
  b.dry_ambient_copy.reset();
  b.composite_below.reset();
  b.composite = composite_record{};
}

void create_sim_buffers(sim_buffers& b, const canvas_size& c) {
  b.composite = composite_record{};  // the next composite is whole
  b.composite_below.reset();         // made by the composite at the new size when needed
  const vec2d size = vec2d::Create(float(c.canvas_width), float(c.canvas_height));
  glClearColor(0, 0, 0, 0);
  for (int i = 0; i < sim_buffers::work_count; ++i) {
    // The scratch buffer carries the advected wetness between the two drying
    // passes, so it needs the wet buffer's precision.
    const GLint format = i == 9 ? GL_RGBA32F_ARB : GL_RGBA16F_ARB;
    b.work[i].create(size, format, GL_RGBA, i == 4 ? GL_CLAMP_TO_BORDER : GL_MIRRORED_REPEAT);
  }
  mipmapped(b.presentation_buffer(), GL_NEAREST);
  nearest(b.display_buffer());
  b.mask_blank_version = b.mask_buffer().version();

  b.material_copy.create(size, GL_R32F, GL_RED, GL_MIRRORED_REPEAT);
  glClearColor(0, 0, 0, 1);
  // Single precision: at slow drying speeds a frame changes the wetness by less
  // than a half float can resolve near 1, which would make paint dry at the
  // wrong rate (or, rounding to nearest, never).
  b.wet_buffer.create(size, GL_RGBA32F_ARB, GL_RGBA, GL_CLAMP_TO_BORDER);
  b.dry_ambient.create(vec2d::Create(1, 1), GL_RGBA32F_ARB, GL_RGBA, GL_CLAMP_TO_EDGE);
  b.dry_ambient_copy.create(vec2d::Create(1, 1), GL_RGBA32F_ARB, GL_RGBA, GL_CLAMP_TO_EDGE);
  // The texel of untouched canvas is read only at its centre, like the
  // canvas's wetness in the drying's diffusion (texel_reads there), so that
  // both give the same.
  nearest(b.dry_ambient);
  nearest(b.dry_ambient_copy);
  glClearColor(0, 0, 0, 0);
  b.warp_material.create(size, GL_R32F, GL_RED, GL_MIRRORED_REPEAT);
  b.warp_color.create(size, GL_RGBA16F_ARB, GL_RGBA, GL_MIRRORED_REPEAT);
  GLint max_texture_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);
  if (hq_buffer_fits(c.canvas_width, c.canvas_height, max_texture_size)) {
    b.hq_buffer.create(vec2d::Create(size.x * 2, size.y * 2), GL_RGBA16F_ARB, GL_RGBA,
                       GL_MIRRORED_REPEAT);
    mipmapped(b.hq_buffer, GL_LINEAR);
  } else {
    b.hq_buffer.reset();
  }
  b.warp_map.create(size, GL_RG32F, GL_RG, GL_MIRRORED_REPEAT);
  for (render_target& v : b.velocity) v.create(size, GL_RG32F, GL_RG, GL_MIRRORED_REPEAT);
  // The field itself is read only at texel centres (the advections read it
  // where they write, the blur and damping texel for texel); its damped and
  // projected copies are also read between texels.
  nearest(b.velocity[0]);
  // The damped field is read through its mipmaps where the pressure grid is
  // not exactly half the canvas (or the canvas itself), which the simulation
  // may bring up to date over a part only: they exist from the start.
  glBindTexture(GL_TEXTURE_2D, b.velocity[1].texture());
  glGenerateMipmapEXT(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  const canvas_size grid = pressure_grid_size(c, b.sim_downscale);
  const vec2d reduced = vec2d::Create(float(grid.canvas_width), float(grid.canvas_height));
  for (render_target& p : b.pressure) p.create(reduced, GL_R32F, GL_RED, GL_MIRRORED_REPEAT);
  // The divergence and the second pressure buffer are read only by the
  // pressure iterations, texel for texel; the pressure itself also by the
  // projection, between texels.
  nearest(b.pressure[1]);
  nearest(b.pressure[2]);
  const vec2d packed = vec2d::Create(float((grid.canvas_width + 1) / 2),
                                     float((grid.canvas_height + 1) / 2));
  for (render_target& p : b.pressure_packed) {
    p.create(packed, GL_RGBA32F_ARB, GL_RGBA, GL_CLAMP_TO_EDGE);
    nearest(p);
  }
  b.probe_material.create(vec2d::Create(1, 1), GL_R32F, GL_RED, GL_CLAMP_TO_BORDER);
  b.probe_color.create(vec2d::Create(1, 1), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_BORDER);
  const int t = sim_buffers::change_tile;
  b.change_tiles.create(vec2d::Create(float((c.canvas_width + t - 1) / t),
                                      float((c.canvas_height + t - 1) / t)),
                        GL_RGBA32F_ARB, GL_RGBA, GL_CLAMP_TO_EDGE);
  const int k = sim_buffers::change_block;
  b.change_blocks.create(vec2d::Create(float((c.canvas_width + k - 1) / k),
                                       float((c.canvas_height + k - 1) / k)),
                         GL_RGBA32F_ARB, GL_RGBA, GL_CLAMP_TO_EDGE);
  nearest(b.change_blocks);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}
