#include "paint/buffers.h"

namespace {

void mipmapped(const render_target& t, GLint mag_filter) {
  glBindTexture(GL_TEXTURE_2D, t.texture());
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

void create_sim_buffers(sim_buffers& b, const canvas_size& c) {
  const vec2d size = vec2d::Create(float(c.canvas_width), float(c.canvas_height));
  glClearColor(0, 0, 0, 0);
  for (int i = 0; i < sim_buffers::work_count; ++i) {
    // The scratch buffer carries the advected wetness between the two drying
    // passes, so it needs the wet buffer's precision.
    const GLint format = i == 9 ? GL_RGBA32F_ARB : GL_RGBA16F_ARB;
    b.work[i].create(size, format, GL_RGBA, i == 4 ? GL_CLAMP_TO_BORDER : GL_MIRRORED_REPEAT);
  }
  mipmapped(b.presentation_buffer(), GL_NEAREST);
  mipmapped(b.display_buffer(), GL_NEAREST);

  b.material_copy.create(size, GL_R32F, GL_RED, GL_MIRRORED_REPEAT);
  glClearColor(0, 0, 0, 1);
  // Single precision: at slow drying speeds a frame changes the wetness by less
  // than a half float can resolve near 1, which would make paint dry at the
  // wrong rate (or, rounding to nearest, never).
  b.wet_buffer.create(size, GL_RGBA32F_ARB, GL_RGBA, GL_CLAMP_TO_BORDER);
  glClearColor(0, 0, 0, 0);
  b.warp_material.create(size, GL_R32F, GL_RED, GL_MIRRORED_REPEAT);
  b.warp_color.create(size, GL_RGBA16F_ARB, GL_RGBA, GL_MIRRORED_REPEAT);
  b.hq_buffer.create(vec2d::Create(size.x * 2, size.y * 2), GL_RGBA16F_ARB, GL_RGBA,
                     GL_MIRRORED_REPEAT);
  mipmapped(b.hq_buffer, GL_LINEAR);
  b.warp_map.create(size, GL_RG32F, GL_RG, GL_MIRRORED_REPEAT);
  for (render_target& v : b.velocity) v.create(size, GL_RG32F, GL_RG, GL_MIRRORED_REPEAT);
  const int d = b.sim_downscale > 0 ? b.sim_downscale : 1;
  const vec2d reduced =
      vec2d::Create(float(c.canvas_width / d), float(c.canvas_height / d));
  for (render_target& p : b.pressure) p.create(reduced, GL_R32F, GL_RED, GL_MIRRORED_REPEAT);
  b.probe_material.create(vec2d::Create(1, 1), GL_R32F, GL_RED, GL_CLAMP_TO_BORDER);
  b.probe_color.create(vec2d::Create(1, 1), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_BORDER);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}
