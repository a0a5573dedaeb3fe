#include "paint/stroke.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "base/view.h"
#include "gpu/catalogue.h"
#include "gpu/gl_state.h"
#include "gpu/primitives.h"
#include "paint/bristle.h"
#include "paint/composite.h"

namespace {

constexpr int ui_pointer_bits = 222;  // 2, 4, 8, 16, 64, 128: the interface holds the pointer
constexpr int grid_or_layer_bit = 0x40;  // grid edit or a layer-move drag

void unbind_units_0_1() {
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void bind_units(GLuint unit0, GLuint unit1) {
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, unit1);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, unit0);
}

void blend_separate(GLenum s, GLenum d, GLenum sa, GLenum da) {
  glEnable(GL_BLEND);
  glBlendFuncSeparate(s, d, sa, da);
}

void blend(GLenum s, GLenum d) {
  glEnable(GL_BLEND);
  glBlendFunc(s, d);
}

// Binds a texture on unit 0 for reading at its own size: while bound this way
// it is sampled from its base level only, so a mipmapped scratch target whose
// smaller levels are stale (or were never made) reads what was rendered into it.
class base_level_texture {
 public:
  explicit base_level_texture(GLuint texture) : texture_(texture) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  ~base_level_texture() {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter_);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  base_level_texture(const base_level_texture&) = delete;
  base_level_texture& operator=(const base_level_texture&) = delete;

 private:
  GLuint texture_;
  GLint min_filter_ = GL_LINEAR;
};

// An untextured full-canvas quad in the current colour, with the current
// program (none for the fills).
void untextured_canvas_quad(const canvas_size& c) {
  glBindTexture(GL_TEXTURE_2D, 0);
  canvas_quad(c);
}

// Draws the footprints as usual and notes where they went: the canvas texels
// their geometry can cover, and the largest red or green value the ribbons and
// the bristle lines colour their own vertices with (the motion they write in a
// velocity pass).
class bounds_sink : public footprint_sink {
 public:
  texel_rect area;
  float own_color_max = 0;

  void quad(const quad_vertices& q) override {
    for (const quad_vertex& v : q) add(v.x, v.y, 0);
    gl_footprint_sink().quad(q);
  }
  void ribbon(const ribbon_quad& q) override {
    for (const ribbon_vertex& v : q) {
      add(v.x, v.y, 0);
      own_color_max = std::max({own_color_max, std::fabs(v.rgba[0]), std::fabs(v.rgba[1])});
    }
    gl_footprint_sink().ribbon(q);
  }
  void use_bristle_noise(const shader_catalogue& shaders, float octaves, float size,
                         float brisize, float brisize_cmp) override {
    gl_footprint_sink().use_bristle_noise(shaders, octaves, size, brisize, brisize_cmp);
  }
  void bristle_lines(const std::vector<bristle>& list, float radius_prev, float radius_now,
                     bool velocity_pass, float canvas_width) override {
    if (!list.empty()) {
      // Wide lines reach half their width to the side; a whole width is kept.
      const float pad = std::fabs(list.front().size) + 1;
      for (const bristle& b : list) {
        const line_ends e = bristle_line(b, radius_prev, radius_now);
        add(e.from.x, e.from.y, pad);
        add(e.to.x, e.to.y, pad);
        if (velocity_pass) {
          const auto m = bristle_motion_color(b, canvas_width);
          own_color_max = std::max({own_color_max, std::fabs(m[0]), std::fabs(m[1])});
        } else {
          own_color_max = std::max({own_color_max, std::fabs(b.col[0]), std::fabs(b.col[1]),
                                    std::fabs(b.ocol[0]), std::fabs(b.ocol[1])});
        }
      }
    }
    gl_footprint_sink().bristle_lines(list, radius_prev, radius_now, velocity_pass, canvas_width);
  }

  void add(float x, float y, float pad) {
    area = unite(area, texel_rect::around(x - pad, y - pad, x + pad, y + pad));
  }
};

// The modifiers a stroke's passes go by: the keys held, with Ctrl added while
// the pen's eraser end paints, so that it erases as Ctrl does.
uint8_t stroke_modifiers(const paint_context& ctx) {
  return uint8_t(ctx.frame.modifier_keys | (ctx.pen.eraser ? modifier::ctrl : 0));
}

// The stroke of one frame: the state every pass shares.
class stroke_frame {
 public:
  explicit stroke_frame(paint_context& ctx)
      : c_(ctx), st_(ctx.stroke), mods_(stroke_modifiers(ctx)) {
    in_.stroke_prev = st_.stroke_prev;
    in_.paint_color = st_.paint_color;
    in_.pickup_color = st_.pickup_color;
    in_.opacity_pressure = ctx.frame.opacity_pressure;
    in_.build_up_factor = ctx.brush.build_up_factor;
    in_.brush_bias = ctx.set.brush_bias;
    in_.pen_tilt_x = ctx.pen.pen_tilt_x;
    in_.pen_tilt_y = ctx.pen.pen_tilt_y;
    in_.tablet_cursor = ctx.tablet_cursor;
    in_.pen_pressure_prev = ctx.frame.pen_pressure_prev;
    in_.pen_size = ctx.set.pen_size != 0;
    in_.canvas = ctx.canvas;
  }

  void set_tilt_x(float t) { in_.pen_tilt_x = t; }

  // The footprint of one pass at the brush, with the pass's mode values.
  void footprint(float vel_scale, float mat_value, float pick_value) {
    footprint_at(st_.paint_x, st_.paint_y, c_.set.brush_preset, vel_scale, mat_value, pick_value);
  }
  void footprint_at(float x, float y, int style, float vel_scale, float mat_value,
                    float pick_value) {
    in_.stroke_prev = st_.stroke_prev;
    in_.pickup_color = st_.pickup_color;
    in_.opacity_pressure = c_.frame.opacity_pressure;
    in_.build_up_factor = c_.brush.build_up_factor;
    render_stroke(x, y, c_.brush.stroke_size, c_.set.brush_size, st_.move_x, st_.move_y,
                  c_.frame.opacity_pressure, style, c_.brush.stroke_seed,
                  c_.brush.bristle_density, c_.brush.bristle_scale, vel_scale, mat_value,
                  pick_value, c_.brush, c_.ribbon, c_.frame.dir_updated, in_, c_.shaders,
                  &sink_);
  }

  // Where this frame's passes drew so far.
  texel_rect drawn() const { return sink_.area; }
  void add_drawn(const texel_rect& r) { sink_.area = unite(sink_.area, r); }

  // sh_dab with the falloff of the selected style; textures unbound.
  void use_dab_program() {
    int style = c_.set.brush_preset;
    float falloff = (style >= 1 && style <= 4) ? 0.5f : std::fabs(1 - c_.set.brush_bias);
    use_dab(falloff);
  }
  void use_dab(float falloff) {
    unbind_units_0_1();
    const program_record& p = c_.shaders.use(prog::sh_dab);
    shader_catalogue::set(p.loc("falloff"), falloff);
    shader_catalogue::set(p.loc("spread"), 0.0f);
  }

  void mask_pass();
  void paint_passes();
  void warp_passes();
  void wetness_pass();
  void velocity_pass();
  void pen_blur();
  void pick_up();

 private:
  bool held(uint8_t bit) const { return (mods_ & bit) != 0; }
  uint8_t mods() const { return mods_; }

  paint_context& c_;
  stroke_state& st_;
  uint8_t mods_;
  footprint_input in_;
  bounds_sink sink_;
};

void stroke_frame::mask_pass() {
  c_.buffers.mask_buffer().bind();
  use_dab(0.5f);
  const float pa = st_.paint_alpha;
  if (held(modifier::ctrl)) {
    blend(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, pa);
  } else {
    blend_separate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.5f, 0.2f, 0.2f, pa);
  }
  footprint_at(st_.paint_x, st_.paint_y, 0, 0, 0, 0);
}

void stroke_frame::paint_passes() {
  layer& l = *c_.layers.active_layer;
  const bool ctrl = held(modifier::ctrl);
  const float* rgb = st_.paint_color.data();
  float colour_alpha = st_.paint_alpha * st_.paint_alpha;
  // Colour.
  if (!ctrl) {
    l.fbo_col.bind();
    blend_separate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    use_dab_program();
    glColor4f(rgb[0], rgb[1], rgb[2], colour_alpha);
    footprint(0, 0, 0);
  }
  // Thickness: the build-up share taken away first, the full alpha added.
  l.fbo_mat.bind();
  use_dab_program();
  if (ctrl) {
    blend(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
    st_.paint_alpha *= 0.2f;
    colour_alpha = st_.paint_alpha;
  } else {
    blend_separate(GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(-1, 0, 0, st_.paint_alpha * c_.brush.build_up_factor);
    footprint(0, -1, 0);
    use_dab_program();
  }
  glColor4f(1, 0, 0, st_.paint_alpha);
  footprint(0, ctrl ? 2.0f : 1.0f, 0);

  st_.stroke_prev[0] = rgb[0];
  st_.stroke_prev[1] = rgb[1];
  st_.stroke_prev[2] = rgb[2];
  st_.stroke_prev[3] = colour_alpha;
  st_.stroke_prev[4] = st_.paint_alpha;
  st_.stroke_prev[5] = c_.brush.build_up_factor;

  if (!ctrl) wetness_pass();
}

void stroke_frame::wetness_pass() {
  c_.buffers.wet_buffer.bind();
  blend_separate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  use_dab_program();
  glColor4f(1, 1, 1, c_.frame.opacity_pressure);
  footprint(0, 0, 0);
}

void stroke_frame::warp_passes() {
  const canvas_size& cv = c_.canvas;
  if (!held(modifier::ctrl)) {
    // The stroke pushes the picture through the velocity pass only.
    const float* rgb = st_.paint_color.data();
    st_.stroke_prev[0] = rgb[0];
    st_.stroke_prev[1] = rgb[1];
    st_.stroke_prev[2] = rgb[2];
    st_.stroke_prev[3] = st_.paint_alpha * st_.paint_alpha;
    st_.stroke_prev[4] = st_.paint_alpha;
    st_.stroke_prev[5] = c_.brush.build_up_factor;
    wetness_pass();
    return;
  }
  // Ctrl undoes the warp under the brush: the identity mapping painted back in
  // a disc.
  const float h = std::floor(c_.brush.stroke_size / 2);
  const float x0 = st_.paint_x - h, y0 = st_.paint_y - h;
  const float x1 = st_.paint_x + h, y1 = st_.paint_y + h;
  const float W = float(cv.canvas_width), H = float(cv.canvas_height);
  const float u0 = x0 / W, v0 = 1 - y0 / H, u1 = x1 / W, v1 = 1 - y1 / H;
  c_.buffers.warp_map.bind();
  unbind_units_0_1();
  blend_separate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const program_record& p = c_.shaders.use(prog::sh_dab_uv);
  shader_catalogue::set(p.loc("falloff"), 0.5f);
  shader_catalogue::set(p.loc("uv_coords"), u0, v1, u1, v0);
  shader_catalogue::set(p.loc("spread"), 0.0f);
  const float a = st_.paint_alpha * st_.paint_alpha;
  glBegin(GL_QUADS);
  auto corner = [&](float x, float y) {
    float u = x / W, v = 1 - y / H;
    glColor4f(u, v, 0, a);
    glTexCoord2f(u, v);
    glVertex2f(x, y);
  };
  corner(x0, y0);
  corner(x0, y1);
  corner(x1, y1);
  corner(x1, y0);
  glEnd();
  add_drawn(texel_rect::around(x0, y0, x1, y1));
}

void stroke_frame::velocity_pass() {
  const float fluidity = c_.set.fluidity;
  const bool exactly_shift = mods() == modifier::shift;
  const bool exactly_ctrl_shift = mods() == (modifier::ctrl | modifier::shift);
  if (!(fluidity < 1 || exactly_shift)) return;
  if (exactly_ctrl_shift || (held(modifier::ctrl) && c_.warp_mode)) return;
  const float k = exactly_shift ? 1.0f : 1 - fluidity;
  c_.buffers.velocity[0].bind();
  blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  use_dab(1.0f);
  const float op = c_.frame.opacity_pressure;
  glColor4f(st_.move_x * k, -st_.move_yw * k, 0, op * op);
  const texel_rect before = sink_.area;
  sink_.area = {};
  sink_.own_color_max = 0;
  footprint_at(st_.paint_x + st_.move_x, st_.paint_y + st_.move_y, c_.set.brush_preset, k, 0, 0);
  // Blending over a zero field keeps each component within what was drawn.
  st_.velocity_painted = sink_.area;
  st_.velocity_max = std::max({std::fabs(st_.move_x * k), std::fabs(st_.move_yw * k),
                               sink_.own_color_max});
  sink_.area = unite(before, sink_.area);
  // No motion where the mask protects the paint: at fluidity below 1 over the
  // whole canvas. A blank mask would leave every value as it is.
  glUseProgram(0);
  glColor4f(0, 0, 0, 1);
  if (c_.buffers.mask_blank()) return;
  blend(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, c_.buffers.mask_buffer().texture());
  if (fluidity < 1)
    canvas_quad(c_.canvas);
  else
    segment_quad(c_.canvas, st_.paint_x, st_.paint_y,
                 c_.brush.stroke_size * c_.frame.pen_pressure, st_.move_x, st_.move_y);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void stroke_frame::pen_blur() {
  const canvas_size& cv = c_.canvas;
  layer& l = *c_.layers.active_layer;
  sim_buffers& b = c_.buffers;
  const bool warp = c_.warp_mode;
  const bool sharpen = mods() == modifier::ctrl;
  const float W = float(cv.canvas_width), H = float(cv.canvas_height);
  const float size = c_.brush.stroke_size;
  const float sw = size / W, sh = size / H;
  const float area[4] = {st_.paint_x / W - 0.5f * sw, (1 - st_.paint_y / H) + 0.5f * sh, sw, sh};
  const float x = st_.paint_x, y = st_.paint_y;
  glDisable(GL_BLEND);
  glColor4f(1, 1, 1, 1);
  unbind_units_0_1();

  auto filter = [&](const render_target& target, GLuint source, float spdiff) {
    target.bind();
    const program_record& p = c_.shaders.use(sharpen ? prog::sh_area_sharpen : prog::sh_area_blur);
    shader_catalogue::set(p.loc("area"), area[0], area[1], area[2], area[3]);
    shader_catalogue::set(p.loc("offset"), cv.texel_w, cv.texel_h);
    shader_catalogue::set(p.loc("spread"), sharpen ? 0.005f : 0.5f);
    shader_catalogue::set(p.loc("spdiff"), spdiff);
    glBindTexture(GL_TEXTURE_2D, source);
    dab_quad(x, y, size);
  };
  auto copy_back = [&](const render_target& target, GLuint source) {
    target.bind();
    const program_record& p = c_.shaders.use(prog::sh_area_copy);
    shader_catalogue::set(p.loc("area"), area[0], area[1], area[2], area[3]);
    base_level_texture src(source);
    dab_quad(x, y, size);
  };

  filter(b.display_buffer(), warp ? b.warp_map.texture() : l.fbo_col.texture(), 1.0f);
  if (!warp) filter(b.material_copy, l.fbo_mat.texture(), 999999.0f);
  copy_back(warp ? b.warp_map : l.fbo_col, b.display_buffer().texture());
  if (!warp) copy_back(l.fbo_mat, b.material_copy.texture());
  glBindTexture(GL_TEXTURE_2D, 0);
  glEnable(GL_BLEND);
  add_drawn(texel_rect::around(x - size / 2, y - size / 2, x + size / 2, y + size / 2));
}

// The side of the pick-up's averaging square for a brush of `size` pixels: the
// next power of two, at most pickup_max_size. However large the brush, the
// square samples its whole disc.
int pickup_square_size(float size) {
  int n = 1;
  while (float(n) < size && n < sim_buffers::pickup_max_size) n *= 2;
  return n;
}

// Draws `source` (its brush square, clamped to the brush's disc) over the whole
// of a small temporary target, then builds the temporary's mipmaps. The
// temporary is re-made only when its size changes; the clear colour must be 0.
void fill_temporary(render_target& t, int n, GLint internal_format, GLenum format, GLuint source,
                    float u0, float v0, float u1, float v1) {
  if (!t || t.width() != n)
    t.create(vec2d::Create(float(n), float(n)), internal_format, format, GL_CLAMP_TO_BORDER);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t.framebuffer());
  glClear(GL_COLOR_BUFFER_BIT);  // texels the alpha test drops read as 0
  set_ortho_target(n, n);
  glBindTexture(GL_TEXTURE_2D, source);
  glBegin(GL_QUADS);
  glTexCoord2f(u0, v0);
  glVertex2f(0, 0);
  glTexCoord2f(u0, v1);
  glVertex2f(0, float(n));
  glTexCoord2f(u1, v1);
  glVertex2f(float(n), float(n));
  glTexCoord2f(u1, v0);
  glVertex2f(float(n), 0);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, t.texture());
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glGenerateMipmapEXT(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The average of a mipmapped temporary, read through a 1 x 1 target: the one
// pixel samples the middle of the texture with a footprint of half of it.
void average_into(const render_target& probe, const render_target& temporary, float out[4]) {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, probe.framebuffer());
  set_ortho_target(1, 1);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(1, 1, 1, 1);
  glBindTexture(GL_TEXTURE_2D, temporary.texture());
  quad_at(vec2d::Create(-0.5f, -0.5f), 2, 2);
  glBindTexture(GL_TEXTURE_2D, 0);
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, out);
}

void stroke_frame::pick_up() {
  const canvas_size& cv = c_.canvas;
  layer& l = *c_.layers.active_layer;
  sim_buffers& b = c_.buffers;
  const bool warp = c_.warp_mode;
  const float bx = st_.paint_x, by = st_.paint_y;
  const float size = c_.brush.stroke_size;
  const float h = std::floor(size / 2);
  const float u0 = (bx - h) * cv.texel_w, v0 = 1 - (by - h) * cv.texel_h;
  const float u1 = (bx + h) * cv.texel_w, v1 = 1 - (by + h) * cv.texel_h;
  const int n = pickup_square_size(size);

  glDisable(GL_BLEND);
  unbind_units_0_1();
  const program_record& p = c_.shaders.use(prog::sh_circle_clamp);
  shader_catalogue::set(p.loc("center"), bx * cv.texel_w, 1 - by * cv.texel_h);
  shader_catalogue::set(p.loc("radius"), (size / 2) / float(cv.canvas_width));
  shader_catalogue::set(p.loc("ratio"), 1 / cv.canvas_aspect);
  glColor4f(1, 1, 1, 1);
  glClearColor(0, 0, 0, 0);
  render_target& mat_tmp = b.pickup_material;
  render_target& col_tmp = warp ? b.pickup_warp : b.pickup_color;
  if (!warp) {
    fill_temporary(mat_tmp, n, GL_R32F, GL_RED, l.fbo_mat.texture(), u0, v0, u1, v1);
    fill_temporary(col_tmp, n, GL_RGBA16F_ARB, GL_RGBA, l.fbo_col.texture(), u0, v0, u1, v1);
  } else {
    fill_temporary(col_tmp, n, GL_RG32F, GL_RG, b.warp_map.texture(), u0, v0, u1, v1);
  }
  glUseProgram(0);

  const float op = c_.frame.opacity_pressure;
  float w = op * op;
  if (c_.set.brush_preset >= 1) w *= 0.25f;
  const bool exactly_ctrl_shift = mods() == (modifier::ctrl | modifier::shift);
  if (c_.set.brush_blending != 0 && !exactly_ctrl_shift)
    w = c_.set.brush_blending * c_.set.brush_blending * 0.1f;
  float px[4] = {0, 0, 0, 0};
  if (!warp) {
    average_into(b.probe_material, mat_tmp, px);
    st_.pickup_material = px[0];
  } else {
    w *= st_.paint_alpha;
  }
  average_into(b.probe_color, col_tmp, px);
  std::copy(px, px + 4, st_.pickup_color.begin());

  set_ortho_target(cv.canvas_width, cv.canvas_height);
  glEnable(GL_BLEND);
  st_.pickup_color[3] = w;

  if (!warp) {
    l.fbo_mat.bind();
    blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    use_dab_program();
    glColor4f(st_.pickup_material, 0, 0, w);
    footprint(0, 0, st_.pickup_material);
  }
  (warp ? b.warp_map : l.fbo_col).bind();
  blend_separate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  use_dab_program();
  glColor4f(st_.pickup_color[0], st_.pickup_color[1], st_.pickup_color[2], w);
  footprint(0, 0, -1);

  st_.stroke_prev[6] = st_.pickup_color[0];
  st_.stroke_prev[7] = st_.pickup_color[1];
  st_.stroke_prev[8] = st_.pickup_color[2];
  st_.stroke_prev[9] = w;
  st_.stroke_prev[10] = st_.pickup_material;
}

// The first frames' copy of the colour image in display_buffer, drawn over a
// flood of the paint colour: unpainted texels take the paint colour.
void retint(paint_context& ctx) {
  layer& l = *ctx.layers.active_layer;
  const canvas_size& cv = ctx.canvas;
  l.fbo_col.bind();
  if (!ctx.retint.retint_pending) return;
  glDisable(GL_BLEND);
  glUseProgram(0);
  const auto& pc = ctx.stroke.paint_color;
  glColor4f(pc[0], pc[1], pc[2], 1);
  untextured_canvas_quad(cv);
  ctx.retint.retint_pending = false;
  blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  ctx.shaders.use(prog::sh_mat_alpha);
  {
    base_level_texture copy(ctx.buffers.display_buffer().texture());
    bind_units(ctx.buffers.display_buffer().texture(), l.fbo_mat.texture());
    glColor4f(1, 1, 1, 1);
    canvas_quad(cv);
  }
  unbind_units_0_1();
  glUseProgram(0);
}

bool exactly(uint8_t mods, uint8_t want) { return mods == want; }

// One texel of a target read back; single-channel targets read (r, 0, 0, 1).
void read_texel(const render_target& t, int x, int y, float out[4]) {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t.framebuffer());
  glReadPixels(x, t.height() - 1 - y, 1, 1, GL_RGBA, GL_FLOAT, out);
}

// Alt with the paint button: the paint colour from the canvas under the brush.
void eyedropper_from_canvas(paint_context& ctx) {
  stroke_state& st = ctx.stroke;
  const canvas_size& cv = ctx.canvas;
  ctx.frame.pointer_state = 1;
  ctx.retint.retint_pending = true;
  float rgb[3];
  const int x = int(std::floor(st.paint_x)), y = int(std::floor(st.paint_y));
  if (x >= 0 && y >= 0 && x < cv.canvas_width && y < cv.canvas_height) {
    layer& l = *ctx.layers.active_layer;
    float col[4], mat[4];
    read_texel(l.fbo_col, x, y, col);
    read_texel(l.fbo_mat, x, y, mat);
    const float* src = mat[0] >= 1 ? col : st.pick_color.data();
    std::copy(src, src + 3, rgb);
  } else {
    std::copy(ctx.background_color.begin(), ctx.background_color.begin() + 3, rgb);
  }
  set_paint_rgb(st, ctx.set, rgb);
}

void end_stroke(paint_context& ctx) {
  stroke_end_undo(*ctx.layers.active_layer);
  ctx.frame.pointer_state &= ~0x01;
  ctx.stroke.stroke_prev.fill(0);
  end_stroke_ribbon(ctx.ribbon);
  end_stroke_orientation(ctx.brush);
  // The next drag (pan, zoom, pop-up dial) anchors at the pointer again.
  ctx.view.drag_anchor[0] = 0;
  ctx.view.view_gesture = false;
}

}  // namespace

void set_paint_rgb(stroke_state& st, settings& s, const float rgb[3]) {
  std::copy(rgb, rgb + 3, st.paint_color.begin());
  const float mx = std::max({rgb[0], rgb[1], rgb[2]});
  const float mn = std::min({rgb[0], rgb[1], rgb[2]});
  if (mx > 0) {
    const float sat = (mx - mn) / mx;
    s.color_saturate = sat * sat;
    for (int i = 0; i < 3; ++i) st.color_hue[i] = rgb[i] / mx;
  } else {
    // Black has no hue: the wheel keeps white at brightness 0.
    s.color_saturate = 0;
    st.color_hue = {1, 1, 1};
  }
  st.color_value = mx;
  s.color_red = rgb[0];
  s.color_green = rgb[1];
  s.color_blue = rgb[2];
}

void paint_frame(paint_context& ctx) {
  stroke_state& st = ctx.stroke;
  frame_state& f = ctx.frame;
  const canvas_size& cv = ctx.canvas;
  const float W = float(cv.canvas_width), H = float(cv.canvas_height);
  const bool button = f.paint_button || f.right_button;

  // Brush position and motion.
  const vec2d c = canvas_point_under(f.pointer_x, f.pointer_y, ctx.view, cv);
  if (button) {
    st.move_x = (c.x - st.prev_x) / W;
    st.move_y = (c.y - st.prev_y) / H;
    st.move_yw = (c.y - st.prev_y) / W;
  } else {
    st.move_x = st.move_y = st.move_yw = 0;
    if (st.mirror_mode == mirror_bits::left_half && st.prev_x > W / 2)
      st.mirror_side = 1;
    else if (st.mirror_mode == mirror_bits::right_half && st.prev_x < W / 2)
      st.mirror_side = 2;
    else
      st.mirror_side = 0;
  }
  st.prev_x = st.brush_x = c.x;
  st.prev_y = st.brush_y = c.y;

  // Mirror sides and flips. The pen's tilt is mirrored for this frame's
  // footprints only.
  float tilt_x = ctx.pen.pen_tilt_x;
  float px = c.x, py = c.y;
  if (!ctx.brush.size_drag) {
    auto flip_x = [&] {
      px = W - px;
      st.move_x = -st.move_x;
      tilt_x = -tilt_x;
    };
    if (st.mirror_side == 1 || st.mirror_side == 2) flip_x();
    if (st.mirror_mode & mirror_bits::flip_x) flip_x();
    if (st.mirror_mode & mirror_bits::flip_y) {
      py = H - py;
      st.move_y = -st.move_y;
      st.move_yw = -st.move_yw;
    }
  }
  st.paint_x = px;
  st.paint_y = py;

  const uint8_t mods = f.modifier_keys;
  const bool alt = (mods & modifier::alt) != 0;
  const bool drag_elsewhere = (ctx.crop_mode || ctx.brush.size_drag) && button;
  layer& l = *ctx.layers.active_layer;
  st.painting = false;
  st.moving = false;
  st.painted = {};
  st.velocity_painted = {};
  st.velocity_max = 0;
  begin_layer_writes(ctx.buffers, l);

  if (alt) {
    if (exactly(mods, modifier::alt) && f.paint_button && !ctx.crop_mode &&
        !(f.pointer_state & grid_or_layer_bit))
      eyedropper_from_canvas(ctx);
  } else if (drag_elsewhere) {
    // The crop rectangle or the size drag has the pointer: no paint, no end.
  } else if (f.paint_button && !l.hidden && (f.pointer_state & ui_pointer_bits) == 0) {
    f.pointer_state = 1;
    // An undone state made the content again changes the whole layer.
    const uint8_t undo_before = l.UNDO_GET;
    stroke_start_undo(l);
    if (undo_before == undo_bits::undone) st.painted = texel_rect::whole(cv.canvas_width, cv.canvas_height);
    // The re-tint reads the colour image from a copy.
    if (ctx.retint.retint_pending) {
      copy_buffer(l.fbo_col, ctx.buffers.display_buffer());
      st.painted = texel_rect::whole(cv.canvas_width, cv.canvas_height);
    }
    retint(ctx);

    const float dp = f.pen_pressure_prev - f.pen_pressure;
    st.moving = !(st.move_x == 0 && st.move_y == 0 && dp * dp < 0.001f);
    apply_pressure_terms(ctx.brush, f.opacity_pressure, ctx.set.brush_build_up);
    st.paint_alpha = st.paint_color[3] * f.opacity_pressure;

    stroke_frame s(ctx);
    s.set_tilt_x(tilt_x);
    st.painting = true;
    const uint8_t stroke_mods = stroke_modifiers(ctx);
    if (st.mask_mode && st.moving) {
      s.mask_pass();
    } else {
      if (!(stroke_mods & modifier::shift) && st.moving) {
        if (ctx.warp_mode)
          s.warp_passes();
        else
          s.paint_passes();
      }
      if (ctx.set.pen_blur && st.moving) s.pen_blur();
      const bool pick = exactly(stroke_mods, modifier::ctrl | modifier::shift) ||
                        ctx.set.brush_blending > 0;
      if (pick && st.moving) s.pick_up();
      s.velocity_pass();
    }
    st.painted = unite(st.painted, s.drawn());
    glUseProgram(0);
    unbind_units_0_1();
    blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else if (!f.middle_button) {
    end_stroke(ctx);
  }
  // A zoom or rotation drag is over once no button is down, even with Alt
  // still held (a stale one would skip its start on the next press).
  if (!f.paint_button && !f.right_button && !f.middle_button) release_view_gestures(ctx.view, f);

  // The flips are undone: the brush is where the pointer is.
  st.brush_x = c.x;
  st.brush_y = c.y;
  end_layer_writes(ctx.buffers, l, clip(st.painted, cv.canvas_width, cv.canvas_height));
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

void sample_pick_color(paint_context& ctx) {
  const uint8_t mods = ctx.frame.modifier_keys;
  const frame_state& f = ctx.frame;
  // Grid edit or a layer-move drag has the pointer: Alt turns the grid.
  if (mods != modifier::alt || ctx.crop_mode || (f.pointer_state & grid_or_layer_bit)) return;
  stroke_state& st = ctx.stroke;
  const canvas_size& cv = ctx.canvas;
  if (f.paint_button) {
    GLint window_fb = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &window_fb);
    glPushAttrib(GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT);
    glPushMatrix();
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glClearColor(ctx.background_color[0], ctx.background_color[1], ctx.background_color[2], 0);
    render_target probe(vec2d::Create(1, 1), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_BORDER);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    set_ortho_target(1, 1);
    glEnable(GL_BLEND);
    const float s = st.paint_x * cv.texel_w, t = 1 - st.paint_y * cv.texel_h;
    for (const auto& lp : ctx.layers.layer_list) {
      const layer& l = *lp;
      if (l.hidden) continue;
      // An undone layer shows its undo copies, and so does the sample.
      l.display(l.UNDO_GET & undo_bits::undone, ctx.shaders);
      ctx.shaders.use(prog::sh_layer_flat);
      glColor4f(1, 1, 1, l.opacity);
      glBegin(GL_QUADS);
      glTexCoord2f(s, t);
      glVertex2f(0, 0);
      glVertex2f(0, 1);
      glVertex2f(1, 1);
      glVertex2f(1, 0);
      glEnd();
    }
    glUseProgram(0);
    unbind_units_0_1();
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, st.pick_color.data());
    probe.reset();
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(window_fb));
    glPopMatrix();
    glPopAttrib();
  } else if (f.right_button) {
    // The window pixel under the pointer, as drawn so far this frame. Outside
    // the client area there is no pixel to read: the pick is ignored there.
    const float mx = f.mouse_x, my = f.mouse_y;
    if (!(mx >= 0 && my >= 0 && mx < ctx.view.screen_width && my < ctx.view.screen_height))
      return;
    GLint window_fb = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &window_fb);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    float px[4] = {0, 0, 0, 0};
    const int x = int(f.mouse_x), y = int(ctx.view.screen_height) - 1 - int(f.mouse_y);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, px);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(window_fb));
    std::copy(px, px + 4, st.pick_color.begin());
    set_paint_rgb(st, ctx.set, px);
    ctx.retint.retint_pending = true;
  }
}

// ---- commands -------------------------------------------------------------------

void toggle_mask_mode(stroke_state& st) { st.mask_mode = !st.mask_mode; }

void add_layer_to_mask(sim_buffers& b, const layer& l, const canvas_size& c,
                       const shader_catalogue& shaders) {
  b.mask_buffer().bind();
  blend(GL_SRC_ALPHA, GL_ONE);
  shaders.use(prog::sh_layer_flat);
  bind_units(l.fbo_col.texture(), l.fbo_mat.texture());
  glColor4f(1, 1, 1, 1);
  canvas_quad(c);
  unbind_units_0_1();
  glUseProgram(0);
  blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

void clear_mask(sim_buffers& b) {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, b.mask_buffer().framebuffer());
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  b.mask_buffer().touch();
  b.mask_blank_version = b.mask_buffer().version();
}

void cycle_mirror_mode(stroke_state& st) {
  st.mirror_mode = uint8_t(st.mirror_mode + 1);
  if (st.mirror_mode > 2) st.mirror_mode = 0;
}

void toggle_flip_x(stroke_state& st) {
  st.mirror_mode = uint8_t((st.mirror_mode ^ mirror_bits::flip_x) & 12);
}

void toggle_flip_y(stroke_state& st) {
  st.mirror_mode = uint8_t((st.mirror_mode ^ mirror_bits::flip_y) & 12);
}

void apply_mirror(stroke_state& st, layer& l, sim_buffers& b, const canvas_size& c) {
  const uint8_t mode = st.mirror_mode;
  st.mirror_mode = 0;
  if (mode != mirror_bits::left_half && mode != mirror_bits::right_half) return;
  const float W = float(c.canvas_width), H = float(c.canvas_height), mid = W / 2;
  // The mirrored half exactly as the display shows it: column j of the painted
  // half lands on column W - 1 - j.
  const float x0 = mode == 1 ? mid : 0, x1 = mode == 1 ? W : mid;
  const float s0 = mode == 1 ? 0.5f : 1.0f, s1 = mode == 1 ? 0.0f : 0.5f;
  auto mirror_into = [&](const render_target& target, const render_target& copy) {
    copy_buffer(target, copy);
    target.bind();
    glBindTexture(GL_TEXTURE_2D, copy.texture());
    glBegin(GL_QUADS);
    glTexCoord2f(s0, 1);
    glVertex2f(x0, 0);
    glTexCoord2f(s0, 0);
    glVertex2f(x0, H);
    glTexCoord2f(s1, 0);
    glVertex2f(x1, H);
    glTexCoord2f(s1, 1);
    glVertex2f(x1, 0);
    glEnd();
  };
  glUseProgram(0);
  unbind_units_0_1();
  blend_separate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);
  mirror_into(l.fbo_col, b.scratch_buffer());
  mirror_into(l.fbo_mat, b.material_copy);
  glBindTexture(GL_TEXTURE_2D, 0);
  blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

void fill_with_paint(const stroke_state& st, layer& l, sim_buffers& b, const canvas_size& c,
                     retint_state& r) {
  glDisable(GL_BLEND);
  glUseProgram(0);
  unbind_units_0_1();
  if (l.UNDO_GET == undo_bits::undone) {
    r.retint_pending = true;
    l.get_undo();
    l.UNDO_GET = 0;
  }
  l.UNDO_GET = undo_bits::snapshot;
  l.store_undo();

  const auto& pc = st.paint_color;
  blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  l.fbo_col.bind();
  glColor4f(pc[0], pc[1], pc[2], pc[3]);
  canvas_quad(c);
  b.wet_buffer.bind();
  glColor4f(1, 1, 1, 1);
  canvas_quad(c);
  l.fbo_mat.bind();
  blend(GL_SRC_ALPHA, GL_ONE);
  glColor4f(pc[3], 0, 0, 1);
  canvas_quad(c);
  blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}
