#include "paint/composite.h"

#include <cmath>
#include <utility>
#include <vector>

#include "gpu/catalogue.h"
#include "gpu/gl_state.h"
#include "gpu/primitives.h"

namespace {

constexpr float shade_factor[3] = {0.77f, 0.79f, 0.8f};

void bind_units(GLuint unit0, GLuint unit1) {
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, unit1);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, unit0);
}

void set_light_uniforms(const program_record& p, const light_state& l, const canvas_size& c) {
  shader_catalogue::set(p.loc("ratio"), 1.0f / c.canvas_aspect);
  shader_catalogue::set(p.loc("offset"), c.texel_w, c.texel_h);
  shader_catalogue::set(p.loc("lcol"), l.light_color[0], l.light_color[1], l.light_color[2]);
  shader_catalogue::set(p.loc("ambcol"), l.ambient_color[0], l.ambient_color[1],
                        l.ambient_color[2]);
}

// Fills a target with one colour. A clear rather than a quad, so that a colour
// with alpha 0 is written too (the alpha test would drop a quad of it).
void clear_target(const render_target& t, const float rgba[4]) {
  t.bind();
  glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 0);
}

}  // namespace

void derive_background_shade(light_state& l) {
  for (int i = 0; i < 3; ++i) l.background_shade[i] = l.background_color[i] * shade_factor[i];
  l.background_shade[3] = 0;
}

// ---- background --------------------------------------------------------------------

void fill_background(sim_buffers& b, const light_state& l, const canvas_size&) {
  clear_target(b.background_buffer(), l.background_color);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

static void take_paint_as_background(light_state& l, const float paint_color[4]) {
  for (int i = 0; i < 4; ++i) l.background_color[i] = paint_color[i];
  derive_background_shade(l);
}

void set_background_from_paint(light_state& l, sim_buffers& b, const float paint_color[4],
                               const canvas_size& c) {
  take_paint_as_background(l, paint_color);
  fill_background(b, l, c);
}

void set_background_from_paint_with_layer(light_state& l, sim_buffers& b,
                                          const float paint_color[4], const layer& active,
                                          const canvas_size& c, const shader_catalogue& shaders) {
  take_paint_as_background(l, paint_color);
  b.background_buffer().bind();
  shaders.use(prog::sh_layer_flat);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  bind_units(active.fbo_col.texture(), active.fbo_mat.texture());
  glColor4f(1, 1, 1, 1);
  canvas_quad(c);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(0);
  bind_units(0, 0);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

void set_light_color_from_paint(light_state& l, const float paint_rgb[3]) {
  for (int i = 0; i < 3; ++i) l.light_color[i] = paint_rgb[i];
}

void set_ambient_from_paint(light_state& l, const float paint_rgb[3]) {
  for (int i = 0; i < 3; ++i) l.ambient_color[i] = paint_rgb[i];
}

// ---- the composite -------------------------------------------------------------

void light_background(sim_buffers& b, const light_state& l, const canvas_size& c,
                      const shader_catalogue& shaders) {
  // Cleared first: where the ground has no height the program writes alpha 0,
  // which the alpha test drops, and last frame's picture must not show there.
  const float none[4] = {0, 0, 0, 0};
  clear_target(b.lit_background(), none);
  glDisable(GL_BLEND);
  const program_record& p = shaders.use(prog::sh_light_alpha);
  set_light_uniforms(p, l, c);
  shader_catalogue::set(p.loc("depth"), l.background_bump * l.background_bump);
  shader_catalogue::set(p.loc("glossiness"), l.background_glossiness);
  shader_catalogue::set(p.loc("lpos"), l.light_pos[0], l.light_pos[1], l.light_pos[2]);
  bind_units(b.background_buffer().texture(), 0);
  glColor4f(1, 1, 1, 1);
  canvas_quad(c);
}

void draw_lit_layer(const layer& ly, const light_state& l, const canvas_size& c,
                    const canvas_size& target, uint8_t mirror_mode,
                    const shader_catalogue& shaders) {
  const program_record& p = shaders[prog::sh_light_layer];
  glColor4f(ly.color[0], ly.color[1], ly.color[2], ly.opacity);
  shader_catalogue::set(p.loc("depth"), std::sqrt(ly.bump) * 0.9999f);
  shader_catalogue::set(p.loc("glossiness"), ly.glossiness);
  shader_catalogue::set(p.loc("diffusion"), 10.0f / (ly.diffusion * ly.diffusion));
  shader_catalogue::set(p.loc("metallic"), ly.metallic);
  if (ly.hidden) return;

  // The move offset is in canvas pixels; the double-size composite moves twice
  // as far, while the light follows in fractions of the real canvas width.
  const float scale = float(target.canvas_width) / float(c.canvas_width);
  const float W = float(c.canvas_width);
  glPushMatrix();
  glTranslatef(ly.posx * scale, ly.posy * scale, 0);
  shader_catalogue::set(p.loc("lpos"), l.light_pos[0] - ly.posx / W, l.light_pos[1] + ly.posy / W,
                        l.light_pos[2]);
  if (mirror_mode != 0)
    mirror_quad(target, mirror_mode, l.light_pos, p.loc("lpos"));
  else
    canvas_quad(target);
  glPopMatrix();
}

bool composite_record::layer_seen::operator==(const layer_seen& o) const {
  return which == o.which && col == o.col && mat == o.mat && undo_col == o.undo_col &&
         undo_mat == o.undo_mat && hidden == o.hidden && style == o.style && undone == o.undone &&
         bump == o.bump && glossiness == o.glossiness && diffusion == o.diffusion &&
         metallic == o.metallic && opacity == o.opacity && posx == o.posx && posy == o.posy;
}

void begin_layer_writes(sim_buffers& b, const layer& active) {
  composite_record& r = b.composite;
  if (r.accounted != &active || active.fbo_col.version() != r.col ||
      active.fbo_mat.version() != r.mat || b.warp_map.version() != r.warp_map)
    r.foreign = true;
}

void end_layer_writes(sim_buffers& b, const layer& active, const texel_rect& drawn) {
  composite_record& r = b.composite;
  r.damage = unite(r.damage, drawn);
  r.accounted = &active;
  r.col = active.fbo_col.version();
  r.mat = active.fbo_mat.version();
  r.warp_map = b.warp_map.version();
}

namespace {

composite_record::layer_seen seen(const layer& ly) {
  composite_record::layer_seen s;
  s.which = &ly;
  s.col = ly.fbo_col.version();
  s.mat = ly.fbo_mat.version();
  s.undo_col = ly.undo_col.version();
  s.undo_mat = ly.undo_mat.version();
  s.hidden = ly.hidden;
  s.style = ly.style;
  s.undone = ly.UNDO_GET & undo_bits::undone;
  s.bump = ly.bump;
  s.glossiness = ly.glossiness;
  s.diffusion = ly.diffusion;
  s.metallic = ly.metallic;
  s.opacity = ly.opacity;
  s.posx = ly.posx;
  s.posy = ly.posy;
  return s;
}

// Everything besides the layers that the composite and the presentation are
// drawn from, as numbers to compare.
std::vector<float> composite_inputs(const light_state& l, const canvas_size& c,
                                    const composite_modes& m, const sim_buffers& b) {
  std::vector<float> v;
  auto add = [&](const float* p, int n) { v.insert(v.end(), p, p + n); };
  add(l.light_pos, 3);
  add(l.light_color, 3);
  add(l.ambient_color, 3);
  add(l.background_color, 4);
  add(l.background_shade, 4);
  v.push_back(l.background_bump);
  v.push_back(l.background_glossiness);
  v.push_back(float(c.canvas_width));
  v.push_back(float(c.canvas_height));
  v.push_back(m.high_quality);
  v.push_back(m.warp_mode);
  v.push_back(m.mirror_mode);
  v.push_back(m.color_drp_gamma);
  v.push_back(m.dither);
  v.push_back(bool(b.hq_buffer));
  return v;
}

// The canvas texels of the picture that a change to the layer texels `r` can
// reach: the lighting reads a texel's right and upper neighbours (and the
// filtering one more), the mirror modes show every texel twice or flipped, and
// the presentation reads the composite through its mipmaps, whose first
// levels mix a few texels around each.
texel_rect picture_area(const texel_rect& r, uint8_t mirror_mode, const canvas_size& c) {
  if (r.empty()) return r;
  const int W = c.canvas_width, H = c.canvas_height;
  texel_rect a = grow(r, 2);
  auto flip_x = [&](const texel_rect& q) { return texel_rect{W - q.x1, q.y0, W - q.x0, q.y1}; };
  auto flip_y = [&](const texel_rect& q) { return texel_rect{q.x0, H - q.y1, q.x1, H - q.y0}; };
  if (mirror_mode >= 1 && mirror_mode <= 3) {
    a = unite(a, flip_x(a));
  } else if (mirror_mode != 0) {
    if (mirror_mode & 4) a = flip_x(a);
    if (mirror_mode & 8) a = flip_y(a);
  }
  return clip(grow(a, 4), W, H);
}

// The canvas texels to redraw this frame: the whole canvas, a part, or none.
texel_rect plan_composite(sim_buffers& b, const layer_stack& s, const light_state& l,
                          const canvas_size& c, const composite_modes& m, bool double_size,
                          std::vector<composite_record::layer_seen>& layers,
                          std::vector<float>& inputs) {
  composite_record& r = b.composite;
  const texel_rect whole = texel_rect::whole(c.canvas_width, c.canvas_height);
  inputs = composite_inputs(l, c, m, b);
  layers.clear();
  bool moved = false;
  for (const auto& owned : s.layer_list) {
    layers.push_back(seen(*owned));
    moved = moved || owned->posx != 0 || owned->posy != 0;
  }
  bool whole_needed = m.full_passes || m.overlay || r.overlay || !r.valid || r.foreign || moved ||
                      inputs != r.inputs || layers.size() != r.layers.size() ||
                      b.presentation_buffer().version() != r.presentation ||
                      b.lit_background().version() != r.lit_background ||
                      b.background_buffer().version() != r.background ||
                      (double_size && b.hq_buffer.version() != r.hq);
  for (size_t i = 0; !whole_needed && i < layers.size(); ++i) {
    composite_record::layer_seen now = layers[i];
    if (now.which == r.accounted && now.which == s.active_layer) {
      // The stroke and the simulation drew into these, where `damage` says.
      if (now.col != r.col || now.mat != r.mat) whole_needed = true;
      now.col = r.layers[i].col;
      now.mat = r.layers[i].mat;
    }
    if (!(now == r.layers[i])) whole_needed = true;
  }
  if (m.warp_mode && b.warp_map.version() != r.warp_map) whole_needed = true;
  if (whole_needed) return whole;
  // Where the images repeat across the edges (edge mode 1), the lighting and
  // the filtering read round the edge: a change near one edge shows at the
  // opposite one.
  if (s.active_layer && crosses_edge(grow(r.damage, 4), c.canvas_width, c.canvas_height)) {
    auto repeats = [](const render_target& t) {
      GLint wrap = GL_REPEAT;
      glBindTexture(GL_TEXTURE_2D, t.texture());
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
      glBindTexture(GL_TEXTURE_2D, 0);
      return wrap == GL_REPEAT;
    };
    if (repeats(s.active_layer->fbo_mat) || repeats(s.active_layer->fbo_col) ||
        (m.warp_mode && (repeats(b.warp_material) || repeats(b.warp_color))) ||
        (double_size && repeats(b.hq_buffer)))
      return whole;
  }
  const texel_rect part = picture_area(r.damage, m.mirror_mode, c);
  // Over most of the canvas one whole pass costs no more than a part.
  if (part.area() * 2 > whole.area()) return whole;
  return part;
}

// Blending on and sh_light_layer current with the uniforms every layer shares.
void begin_lit_layers(const light_state& l, const canvas_size& c,
                      const shader_catalogue& shaders, const composite_modes& m) {
  glEnable(GL_BLEND);
  const program_record& light = shaders.use(prog::sh_light_layer);
  shader_catalogue::set(light.loc("gamma"), display_gamma(m.color_drp_gamma));
  set_light_uniforms(light, l, c);
}

// The index of the first layer the composite lights itself: the active
// layer's when a visible layer lies below it (those come from
// composite_below), else 0.
size_t first_drawn_layer(const layer_stack& s, const composite_modes& m) {
  if (m.full_passes || !s.active_layer) return 0;
  const int a = s.index_of(s.active_layer);
  for (int i = 0; i < a; ++i)
    if (!s.layer_list[size_t(i)]->hidden) return size_t(a);
  return 0;
}

// The layers [from, to) of the stack lit and blended into the bound target
// `out` (whose canvas is `target`), drawing only inside `drawn` unless the
// whole is drawn. sh_light_layer is current with its frame-wide uniforms set.
void draw_lit_layers(sim_buffers& b, const layer_stack& s, size_t from, size_t to,
                     const light_state& l, const canvas_size& c, const canvas_size& target,
                     const shader_catalogue& shaders, const composite_modes& m,
                     const render_target& out, scissor_scope& only, const texel_rect* drawn) {
  const GLint mag = (m.high_quality || !m.warp_mode) ? GL_LINEAR : GL_NEAREST;
  for (size_t i = from; i < to; ++i) {
    const layer& ly = *s.layer_list[i];
    const uint8_t use_undo = ly.UNDO_GET & undo_bits::undone;
    const render_target& col = use_undo ? ly.undo_col : ly.fbo_col;
    const render_target& mat = use_undo ? ly.undo_mat : ly.fbo_mat;
    glBindTexture(GL_TEXTURE_2D, mat.texture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);

    ly.display(use_undo, shaders);
    if (m.warp_mode && &ly == s.active_layer) {
      // The active layer is shown carried through the warp field; its own
      // images stay as they are until the warp is applied. The remapped
      // copies are made whole, since the warp map reaches anywhere.
      glDisable(GL_SCISSOR_TEST);
      glDisable(GL_BLEND);
      shaders.use(prog::sh_remap);
      const float none[4] = {0, 0, 0, 0};
      clear_target(b.warp_color, none);  // the alpha test leaves empty texels unwritten
      bind_units(col.texture(), b.warp_map.texture());
      canvas_quad(c);
      b.warp_material.bind();
      bind_units(mat.texture(), b.warp_map.texture());
      canvas_quad(c);
      out.bind();
      if (drawn) only.set(*drawn, target.canvas_height);
      glEnable(GL_BLEND);
      shaders.use(prog::sh_light_layer);
      bind_units(b.warp_color.texture(), b.warp_material.texture());
    }
    draw_lit_layer(ly, l, c, target, m.mirror_mode, shaders);
  }
}

// The target cleared, the lit background drawn over it unlit, and
// sh_light_layer made current with its frame-wide uniforms, for the layers.
void begin_composite(sim_buffers& b, const light_state& l, const canvas_size& c,
                     const canvas_size& target, const shader_catalogue& shaders,
                     const composite_modes& m) {
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(0);
  glDisable(GL_BLEND);
  bind_units(b.lit_background().texture(), 0);
  glColor4f(1, 1, 1, 1);
  canvas_quad(target);
  begin_lit_layers(l, c, shaders, m);
}

// Makes composite_below hold what the composite draws under the layer
// `first`, unless it already does: the very drawing of the whole composite,
// stopped before that layer.
void follow_below(sim_buffers& b, const layer_stack& s, size_t first, const light_state& l,
                  const canvas_size& c, const canvas_size& target,
                  const shader_catalogue& shaders, const composite_modes& m,
                  const std::vector<composite_record::layer_seen>& layers,
                  const std::vector<float>& inputs) {
  composite_record::below_record& r = b.composite.below;
  render_target& below = b.composite_below;
  const std::vector<composite_record::layer_seen> under(layers.begin(),
                                                        layers.begin() + long(first));
  if (r.valid && below && below.width() == target.canvas_width &&
      below.height() == target.canvas_height && below.version() == r.version &&
      r.active == s.active_layer && r.inputs == inputs && r.layers == under &&
      r.lit_background == b.lit_background().version())
    return;
  if (!below || below.width() != target.canvas_width || below.height() != target.canvas_height)
    below.create(vec2d::Create(float(target.canvas_width), float(target.canvas_height)),
                 GL_RGBA16F_ARB, GL_RGBA, GL_MIRRORED_REPEAT);
  below.bind();
  glDisable(GL_SCISSOR_TEST);
  begin_composite(b, l, c, target, shaders, m);
  scissor_scope none;
  draw_lit_layers(b, s, 0, first, l, c, target, shaders, m, below, none, nullptr);
  r.valid = true;
  r.active = s.active_layer;
  r.layers = under;
  r.inputs = inputs;
  r.lit_background = b.lit_background().version();
  r.version = below.version();
  ++b.composite.below_count;
}

}  // namespace

void composite_frame(sim_buffers& b, const layer_stack& s, const light_state& l,
                     const canvas_size& c, const shader_catalogue& shaders,
                     const composite_modes& m) {
  composite_record& rec = b.composite;
  // HIGH QUALITY composites at double size (not in warp mode, whose remap
  // buffers are canvas-size) and filters down afterwards.
  // A canvas too large for a double-size texture composites at canvas size.
  const bool double_size = m.high_quality && !m.warp_mode && bool(b.hq_buffer);
  std::vector<composite_record::layer_seen> layers;
  std::vector<float> inputs;
  const texel_rect whole = texel_rect::whole(c.canvas_width, c.canvas_height);
  const texel_rect part = plan_composite(b, s, l, c, m, double_size, layers, inputs);
  const bool is_whole = part == whole;

  // The lit ground changes only with the ground and the light.
  if (is_whole && (m.full_passes || !rec.valid || inputs != rec.inputs ||
                   b.background_buffer().version() != rec.background ||
                   b.lit_background().version() != rec.lit_background))
    light_background(b, l, c, shaders);

  // In the double-size composite the sharpening reads a texel's neighbours
  // through the mipmaps: the picture changes a little farther out.
  const texel_rect shown =
      is_whole ? whole : clip(grow(part, double_size ? 3 : 0), c.canvas_width, c.canvas_height);
  if (!shown.empty()) {
    canvas_size target = c;
    if (double_size) {
      target.canvas_width *= 2;
      target.canvas_height *= 2;
    }
    render_target& out = double_size ? b.hq_buffer : b.display_buffer();
    const texel_rect drawn = double_size ? scaled(part, 2) : part;
    // The layers below the active one come from their kept composite.
    const size_t first = first_drawn_layer(s, m);
    if (first > 0) {
      follow_below(b, s, first, l, c, target, shaders, m, layers, inputs);
      copy_buffer_area(b.composite_below, out, drawn);
    } else {
      b.composite_below.reset();
      rec.below = composite_record::below_record{};
    }
    out.bind();
    scissor_scope only;
    if (!is_whole) only.set(drawn, target.canvas_height);
    if (first > 0)
      begin_lit_layers(l, c, shaders, m);
    else
      begin_composite(b, l, c, target, shaders, m);
    draw_lit_layers(b, s, first, s.layer_list.size(), l, c, target, shaders, m, out, only,
                    is_whole ? nullptr : &drawn);

    if (double_size) {
      // Only the texels drawn changed since the last composite left every
      // level complete (anything else drawing there makes the part whole).
      update_mipmaps(b.hq_buffer, drawn);
      b.display_buffer().bind();
      if (!is_whole) only.set(shown, c.canvas_height);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_BLEND);
      bind_units(b.hq_buffer.texture(), 0);
      const program_record& sharpen = shaders.use(prog::sh_sharpen);
      shader_catalogue::set(sharpen.loc("offset"), c.texel_w, c.texel_h);
      shader_catalogue::set(sharpen.loc("strength"), 0.05f);
      glColor4f(1, 1, 1, 1);
      canvas_quad(c);
    }
  }

  rec.valid = true;
  rec.layers = std::move(layers);
  rec.inputs = std::move(inputs);
  rec.background = b.background_buffer().version();
  rec.lit_background = b.lit_background().version();
  if (double_size) rec.hq = b.hq_buffer.version();
  rec.overlay = m.overlay;
  rec.damage = {};
  rec.foreign = false;
  rec.accounted = s.active_layer;
  if (s.active_layer) {
    rec.col = s.active_layer->fbo_col.version();
    rec.mat = s.active_layer->fbo_mat.version();
  }
  rec.warp_map = b.warp_map.version();
  rec.last_part = shown;
  if (is_whole)
    ++rec.whole_count;
  else
    ++rec.part_count;

  glUseProgram(0);
  bind_units(0, 0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  b.display_buffer().bind();
}

void present_frame(sim_buffers& b, const light_state& l, const canvas_size& c,
                   const shader_catalogue& shaders, bool dither) {
  composite_record& rec = b.composite;

  // A presentation buffer drawn into (or made) by anyone else is made whole.
  const texel_rect whole = texel_rect::whole(c.canvas_width, c.canvas_height);
  const texel_rect part =
      b.presentation_buffer().version() != rec.presentation ? whole : rec.last_part;
  rec.last_part = part;  // what the window sees change
  rec.mipmaps_behind = unite(rec.mipmaps_behind, part);
  if (!part.empty()) {
    const bool is_whole = part == whole;
    scissor_scope only;
    b.presentation_buffer().bind();
    if (!is_whole) only.set(part, c.canvas_height);
    clear_target(b.presentation_buffer(), l.background_shade);
    if (dither)
      shaders.use(prog::sh_dither);
    else
      glUseProgram(0);
    glDisable(GL_BLEND);
    bind_units(b.display_buffer().texture(), 0);
    glColor4f(1, 1, 1, 1);
    canvas_quad(c);
  }
  rec.presentation = b.presentation_buffer().version();
  glUseProgram(0);
  bind_units(0, 0);
  glEnable(GL_BLEND);
}

// ---- the window ------------------------------------------------------------------

void draw_canvas_in_window(sim_buffers& b, const light_state& l, const view_state& v,
                           const canvas_size&, const window_modes& m, GLuint window_framebuffer) {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, window_framebuffer);
  if (m.masked) {
    glUseProgram(0);
    glDisable(GL_BLEND);
    bind_units(0, 0);
    set_ortho_target(int(v.screen_width), int(v.screen_height));
    // The same transparent ground a clear leaves, past the alpha test.
    const GLboolean alpha_test = glIsEnabled(GL_ALPHA_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glColor4f(l.background_shade[0], l.background_shade[1], l.background_shade[2], 0);
    rect_quad(vec2d::Create(0, 0), vec2d::Create(v.screen_width, v.screen_height));
    glEnable(GL_TEXTURE_2D);
    if (alpha_test) glEnable(GL_ALPHA_TEST);
  } else {
    glClearColor(l.background_shade[0], l.background_shade[1], l.background_shade[2], 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
  }
  set_display_transform(v);

  glUseProgram(0);
  glDisable(GL_BLEND);
  bind_units(b.presentation_buffer().texture(), 0);
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, l.background_shade);
  if (m.presentation_changed) glGenerateMipmapEXT(GL_TEXTURE_2D);
  // Above zoom 2 single canvas pixels show as blocks, except right after the
  // canvas was made or resized.
  const bool smooth = v.view_zoom <= 2 || m.canvas_changed;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
  // At zoom 1 or more without rotation no window pixel spans more than one
  // texel (the canvas rectangle's corners are rounded down, which keeps its
  // size at or above the canvas's), so the level of detail is never above 0
  // and trilinear filtering reads level 0 alone: the picture is read without
  // working out a level, and its mipmaps are not needed.
  const bool magnified = v.view_zoom >= 1 && v.view_angle == 0;
  if (magnified) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glColor4f(1, 1, 1, 1);

  if (m.edge_mode == 0) {
    rect_quad(v.view_tl, v.view_br);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, 0);  // the shadow is plain colour
    canvas_shadow(v.view_tl, v.view_br, 0.133f);
  } else {
    // One quad over the client area carrying the canvas mapping beyond the
    // canvas; the wrap mode repeats or mirrors the picture.
    const float sw = v.view_br.x - v.view_tl.x, sh = v.view_br.y - v.view_tl.y;
    const float t0x = -v.view_tl.x / sw, t0y = -v.view_tl.y / sh;
    const float t1x = v.screen_width / sw + t0x, t1y = v.screen_height / sh + t0y;
    draw_quad({{{0, 0, t0x, 1 - t0y},
                {0, v.screen_height, t0x, 1 - t1y},
                {v.screen_width, v.screen_height, t1x, 1 - t1y},
                {v.screen_width, 0, t1x, 1 - t0y}}});
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (magnified) {
    // The glass reads the picture through its mipmaps.
    bind_units(b.presentation_buffer().texture(), 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glColor4f(1, 1, 1, 1);
}

namespace {

// A tinted frame just inside the canvas rectangle: blended once normally, then
// once more additively in a deeper tint.
void mode_frame(const view_state& v, const float normal[3], const float added[3]) {
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(normal[0], normal[1], normal[2], 0.5f);
  canvas_frame(v.view_tl, v.view_br);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glColor4f(added[0], added[1], added[2], 0.5f);
  canvas_frame(v.view_tl, v.view_br);
}

}  // namespace

void draw_mode_frames(sim_buffers& b, const view_state& v, const canvas_size& c,
                      const window_modes& m) {
  glUseProgram(0);
  glEnable(GL_BLEND);
  if (m.mask_mode) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1, 1, 1, 1);
    bind_units(b.mask_buffer().texture(), 0);
    if (m.mirror_mode != 0) {
      // The mirrored layout of the layers, placed over the canvas rectangle.
      const float unused_light[3] = {0, 0, 0};
      prim_batches mirrored = mirror_quad_batches(c, m.mirror_mode, unused_light);
      for (prim_batch& batch : mirrored) batch.set_lpos = false;
      glPushMatrix();
      glTranslatef(v.view_tl.x, v.view_tl.y, 0);
      glScalef((v.view_br.x - v.view_tl.x) / float(c.canvas_width),
               (v.view_br.y - v.view_tl.y) / float(c.canvas_height), 1);
      draw_batches(mirrored);
      glPopMatrix();
    } else {
      rect_quad(v.view_tl, v.view_br);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    const float reddish[3] = {1, 0.4f, 0.4f}, deeper[3] = {1, 0.3f, 0.3f};
    mode_frame(v, reddish, deeper);
  }
  if (m.warp_mode) {
    glBindTexture(GL_TEXTURE_2D, 0);
    const float bluish[3] = {0.4f, 0.4f, 1}, deeper[3] = {0.3f, 0.3f, 1};
    mode_frame(v, bluish, deeper);
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);
}

void update_presentation_mipmaps(sim_buffers& b) {
  composite_record& rec = b.composite;
  const render_target& p = b.presentation_buffer();
  // Drawn into by anyone else since it was presented: where is not known.
  if (p.version() != rec.presentation) rec.mipmaps_behind = texel_rect::whole(p.width(), p.height());
  update_mipmaps(p, rec.mipmaps_behind);
  rec.mipmaps_behind = {};
}

void clear_window_to_shade(const light_state& l) {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glClearColor(l.background_shade[0], l.background_shade[1], l.background_shade[2], 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 0);
}

// ---- drawings for the image export ------------------------------------------------

namespace {

// A full-canvas quad at the layer's move offset, or the mirrored drawing.
void draw_layer_quad(const layer& ly, const light_state& l, const canvas_size& c,
                     uint8_t mirror_mode) {
  glPushMatrix();
  glTranslatef(ly.posx, ly.posy, 0);
  if (mirror_mode != 0)
    mirror_quad(c, mirror_mode, l.light_pos, -1);
  else
    canvas_quad(c);
  glPopMatrix();
}

void end_export_drawing() {
  glUseProgram(0);
  bind_units(0, 0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

void draw_layer_alone(sim_buffers& b, const layer& ly, const light_state& l, const canvas_size& c,
                      const shader_catalogue& shaders, uint8_t mirror_mode,
                      float color_drp_gamma) {
  const float white_clear[4] = {1, 1, 1, 0};
  clear_target(b.display_buffer(), white_clear);
  const program_record& p = shaders.use(prog::sh_light_layer);
  shader_catalogue::set(p.loc("gamma"), display_gamma(color_drp_gamma));
  set_light_uniforms(p, l, c);
  const uint8_t use_undo = ly.UNDO_GET & undo_bits::undone;
  ly.display(use_undo, shaders);
  glDisable(GL_BLEND);
  draw_lit_layer(ly, l, c, c, mirror_mode, shaders);
  end_export_drawing();
}

void draw_flat_colors(sim_buffers& b, const layer_stack& s, const canvas_size& c,
                      const shader_catalogue& shaders, uint8_t mirror_mode) {
  const float none[4] = {0, 0, 0, 0};
  clear_target(b.display_buffer(), none);
  const light_state unlit;
  glEnable(GL_BLEND);
  shaders.use(prog::sh_layer_flat);
  for (const auto& owned : s.layer_list) {
    const layer& ly = *owned;
    if (ly.hidden) continue;
    glColor4f(ly.color[0], ly.color[1], ly.color[2], ly.opacity);
    ly.display(ly.UNDO_GET & undo_bits::undone, shaders);
    draw_layer_quad(ly, unlit, c, mirror_mode);
  }
  end_export_drawing();
}

void draw_layer_flat_alone(sim_buffers& b, const layer& ly, const canvas_size& c,
                           const shader_catalogue& shaders, uint8_t mirror_mode) {
  const float none[4] = {0, 0, 0, 0};
  clear_target(b.display_buffer(), none);
  const light_state unlit;
  shaders.use(prog::sh_layer_flat);
  glColor4f(1, 1, 1, 1);
  ly.display(ly.UNDO_GET & undo_bits::undone, shaders);
  glDisable(GL_BLEND);
  // Texel for texel: a linear filter would lend each pixel a trace of its
  // neighbours, and a file opened and exported again would drift.
  auto filter = [](GLint f) {
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
      glActiveTexture(unit);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    }
  };
  filter(GL_NEAREST);
  draw_layer_quad(ly, unlit, c, mirror_mode);
  filter(GL_LINEAR);
  end_export_drawing();
}

void draw_flat_materials(sim_buffers& b, const layer_stack& s, const canvas_size& c,
                         const shader_catalogue& shaders, uint8_t mirror_mode) {
  b.display_buffer().bind();
  const light_state unlit;
  glEnable(GL_BLEND);
  shaders.use(prog::sh_mat_view);
  for (const auto& owned : s.layer_list) {
    const layer& ly = *owned;
    if (ly.hidden) continue;
    glColor4f(1, 1, 1, ly.opacity);
    ly.display_mat(ly.UNDO_GET & undo_bits::undone);
    draw_layer_quad(ly, unlit, c, mirror_mode);
  }
  end_export_drawing();
}
