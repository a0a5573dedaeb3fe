/*
 * Caches what the rays of each glass drop gather, one texel per window pixel, and casts them again
 * when the drop, the view or the picture under it changes. begin_frame records the window, picture
 * and map; picture_changed adds damage to the kept entries; draw_glass_drop then has refresh bring
 * a drop up to date and draw read it back, or casts directly instead. An entry stands for valid
 * texels in its layer's target, so whatever overwrites or frees those texels must also remove the
 * entry.
 */
#include "ui/glass_keep.h"

#include <algorithm>
#include <cmath>

#include "gpu/primitives.h"
#include "ui/glass_reach.h"

namespace {

// The uniforms the frame set on sh_glass.
void frame_uniforms(const shader_catalogue& shaders, const char* name, float* out) {
  const program_record& glass = shaders[prog::sh_glass];
  const GLint loc = glass.loc(name);
  // glGetUniformfv writes as many floats as the uniform has, so out must hold four for zoompan,
  // two for eye and three for lpos. An absent uniform leaves the caller's zeros.
  if (loc >= 0) glGetUniformfv(glass.program, loc, out);
}

// The drop's place in a window of sw x sh in the drop's own units.
void set_place(const program_record& p, const glass_keep::drop& d, float sw, float sh) {
  shader_catalogue::set(p.loc("wh_relative"), d.w / sw, d.h / sh);
  // Turns y down into y up, measured to the drop's lower edge: y 100 and height 50 in a window of
  // 800 give 1 - 150 / 800 = 0.8125.
  shader_catalogue::set(p.loc("pos"), d.x / sw, 1.0f - (d.y + d.h) / sh, 0.0f);
}

void draw_quad_of(const glass_keep::drop& d) {
  if (d.floored)
    rect_quad(vec2d::Create(d.x, d.y), vec2d::Create(d.x + d.w, d.y + d.h));
  else
    quad_at(vec2d::Create(d.x, d.y), d.w, d.h);
}

bool same_drop(const glass_keep::drop& a, const glass_keep::drop& b) {
  return a.layer == b.layer && a.image == b.image && a.x == b.x && a.y == b.y && a.w == b.w &&
         a.h == b.h && a.ri == b.ri && a.ratio == b.ratio && a.scale == b.scale &&
         a.floored == b.floored;
}

}  // namespace

texel_rect glass_keep::covered(const drop& d) {
  const float k = d.scale;
  if (!d.floored) return covered(d.x * k, d.y * k, d.w * k, d.h * k);
  // Corners are floored in the drop's units before scaling: x 10.6, width 20.7 and scale 2 give 10
  // and 31, hence pixels 20 to 62.
  const float x0 = std::floor(d.x), y0 = std::floor(d.y);
  const float x1 = std::floor(d.x + d.w), y1 = std::floor(d.y + d.h);
  return covered(x0 * k, y0 * k, (x1 - x0) * k, (y1 - y0) * k);
}

texel_rect glass_keep::covered(float x, float y, float w, float h) {
  // First pixel whose centre lies at or beyond v: 2.3 gives 2, 2.6 gives 3. The far edge uses the
  // same rule and is exclusive, so quads that share an edge share no pixel.
  auto first = [](float v) { return int(std::ceil(v - 0.5f)); };
  return {first(x), first(y), first(x + w), first(y + h)};
}

bool glass_keep::supported() {
  return GLEW_ARB_clip_control != 0 && GLEW_ARB_texture_float != 0;
}

void glass_keep::reset() {
  for (render_target& t : targets_) t.reset();
  entries_.clear();
  // A zero window size makes refresh decline until the next begin_frame.
  screen_w_ = screen_h_ = 0;
  map_ = nullptr;
}

void glass_keep::picture_changed(const texel_rect& damage) {
  if (damage.empty()) return;
  // The damage is merged into one rectangle per drop and piles up there until the drop is next
  // refreshed.
  for (entry& e : entries_) e.stale = unite(e.stale, damage);
}

void glass_keep::begin_frame(int screen_w, int screen_h, GLuint picture, int canvas_w,
                             int canvas_h, const glass_reach* map) {
  // A new picture texture alone keeps the entries here; refresh notices it by comparing the
  // picture stored with each drop.
  if (screen_w != screen_w_ || screen_h != screen_h_ || canvas_w != canvas_w_ ||
      canvas_h != canvas_h_) {
    for (render_target& t : targets_) t.reset();
    entries_.clear();
  }
  screen_w_ = screen_w;
  screen_h_ = screen_h;
  canvas_w_ = canvas_w;
  canvas_h_ = canvas_h;
  picture_ = picture;
  map_ = map;
}

// If B overlaps A, and C overlaps B but not A, they go to layers 0, 1 and 0. Placed squares are
// not removed, so each frame needs a new layout.
int glass_keep_layout::place(const texel_rect& square) {
  for (int k = 0; k < glass_keep::layer_count; ++k) {
    bool free = true;
    for (const auto& [layer, other] : placed_)
      free = free && (layer != k || intersect(square, other).empty());
    if (free) {
      placed_.emplace_back(k, square);
      return k;
    }
  }
  return -1;
}

glass_keep::entry* glass_keep::find(const void* id) {
  for (entry& e : entries_)
    if (e.d.id == id) return &e;
  return nullptr;
}

void glass_keep::forget(const void* id) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [id](const entry& e) { return e.d.id == id; }),
                 entries_.end());
}

bool glass_keep::refresh(const drop& d, const shader_catalogue& shaders) {
  if (!supported() || screen_w_ <= 0 || screen_h_ <= 0 || !picture_) return false;
  if (d.layer < 0 || d.layer >= layer_count) return false;
  const texel_rect quad = covered(d);
  render_target& target = targets_[size_t(d.layer)];
  // Down to the drop's lowest row, in steps of 16 rows.
  const int rows = std::max(1, std::min(screen_h_, (quad.y1 + 15) / 16 * 16));
  // A quad ending at row 130 asks for 144 rows, capped at the window's height. Growing the target
  // discards its texels, so the layer's entries go too and their drops are cast again when next
  // refreshed.
  if (!target || target.height() < rows) {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    target.create(vec2d::Create(float(screen_w_), float(rows)), GL_RGBA32F_ARB, GL_RGBA,
                  GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, target.texture());
    // Each texel belongs to one window pixel, so neighbours must not be mixed in.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(bound));
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const entry& o) { return o.d.layer == d.layer; }),
                   entries_.end());
  }
  entry want;
  want.d = d;
  frame_uniforms(shaders, "zoompan", want.zoompan);
  frame_uniforms(shaders, "eye", want.eye);
  want.picture = picture_;

  // Looked up after the erase above, which may move or remove entries; the pointer isn't used past
  // the erase below.
  entry* e = find(d.id);
  const bool same = e && same_drop(e->d, want.d) &&
                    std::equal(e->zoompan, e->zoompan + 4, want.zoompan) &&
                    std::equal(e->eye, e->eye + 2, want.eye) && e->picture == want.picture;
  if (!same) {
    // Whatever else was kept under this drop's square is lost.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const entry& o) {
                                    // The drop's own entry goes even if it was in another layer,
                                    // so an id has at most one.
                                    return o.d.id == d.id ||
                                           (o.d.layer == d.layer &&
                                            !intersect(covered(o.d), quad).empty());
                                  }),
                   entries_.end());
    cast(want, shaders, {});
    entries_.push_back(want);
    return true;
  }
  if (e->stale.empty()) return true;
  const texel_rect stale = e->stale;
  e->stale = {};
  if (!map_) {
    cast(*e, shaders, {});
    return true;
  }
  std::vector<texel_rect> tiles;
  for (const texel_rect& t : map_->reached(stale)) {
    const texel_rect c = intersect(t, quad);
    if (!c.empty()) tiles.push_back(c);
  }
  // An empty list would tell cast to draw the whole quad, so the call is skipped when no tile
  // meets the drop.
  if (!tiles.empty()) cast(*e, shaders, tiles);
  return true;
}

void glass_keep::cast(const entry& e, const shader_catalogue& shaders,
                      const std::vector<texel_rect>& tiles) const {
  GLint bound = 0, clip_origin = GL_LOWER_LEFT, clip_depth = GL_NEGATIVE_ONE_TO_ONE;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  glGetIntegerv(GL_CLIP_ORIGIN, &clip_origin);
  glGetIntegerv(GL_CLIP_DEPTH_MODE, &clip_depth);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST), stencil = glIsEnabled(GL_STENCIL_TEST),
                  blend = glIsEnabled(GL_BLEND);
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);

  // Rows running down, as the window's: the drop's pixels land on the rows of
  // the window they cover, counted from the top.
  glClipControl(GL_UPPER_LEFT, clip_depth);
  // The viewport stays the window's, so rows match the window's even though the target may be
  // shorter; what lies below its height is cut off.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, targets_[size_t(e.d.layer)].framebuffer());
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_BLEND);

  const program_record& p = shaders.use(prog::sh_glass_rays);
  shader_catalogue::set(p.loc("ri"), e.d.ri);
  shader_catalogue::set(p.loc("ratio"), e.d.ratio);
  set_place(p, e.d, float(screen_w_) / e.d.scale, float(screen_h_) / e.d.scale);
  shader_catalogue::set(p.loc("zoompan"), e.zoompan[0], e.zoompan[1], e.zoompan[2],
                        e.zoompan[3]);
  shader_catalogue::set(p.loc("eye"), e.eye[0], e.eye[1]);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, picture_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, e.d.image);
  if (!tiles.empty()) {
    // Only the tiles of the map whose glass may read the change.
    glEnable(GL_SCISSOR_TEST);
    for (const texel_rect& t : tiles) {
      // Tiles count rows from the top, as the target does, so they need no flip. The full quad is
      // drawn for each one, which keeps the interpolated values those of an uncut draw.
      glScissor(t.x0, t.y0, t.width(), t.height());
      draw_quad_of(e.d);
    }
  } else {
    glDisable(GL_SCISSOR_TEST);
    draw_quad_of(e.d);
  }
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);

  glClipControl(GLenum(clip_origin), GLenum(clip_depth));
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(bound));
  glScissor(box[0], box[1], box[2], box[3]);
  // Scissoring may have been switched either way, so both cases are restored; stencil and blending
  // were just switched off.
  if (scissor) glEnable(GL_SCISSOR_TEST); else glDisable(GL_SCISSOR_TEST);
  if (stencil) glEnable(GL_STENCIL_TEST);
  if (blend) glEnable(GL_BLEND);
}

// Needs refresh to have returned true for this drop in the same frame, since the kept texels are
// read as they stand.
void glass_keep::draw(const drop& d, float transparency, float spec,
                      const shader_catalogue& shaders) const {
  const float sw = float(screen_w_), sh = float(screen_h_);
  float eye[2] = {0, 0}, lpos[3] = {0, 0, 0};
  frame_uniforms(shaders, "eye", eye);
  frame_uniforms(shaders, "lpos", lpos);
  const program_record& p = shaders.use(prog::sh_glass_kept);
  shader_catalogue::set(p.loc("spec"), spec);
  shader_catalogue::set(p.loc("transparency"), transparency);
  set_place(p, d, sw / d.scale, sh / d.scale);
  shader_catalogue::set(p.loc("eye"), eye[0], eye[1]);
  shader_catalogue::set(p.loc("lpos"), lpos[0], lpos[1], lpos[2]);
  const render_target& target = targets_[size_t(d.layer)];
  shader_catalogue::set(p.loc("window"), sw, sh);
  // The target can be shorter than the window, so its own height goes along with the window's
  // size.
  shader_catalogue::set(p.loc("rows"), float(target.height()));
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, target.texture());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, d.image);
  draw_quad_of(d);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

void draw_glass_drop(glass_keep* keep, const glass_keep::drop& d, float transparency, float spec,
                     GLuint picture, float units_w, float units_h,
                     const shader_catalogue& shaders) {
  if (keep && d.layer >= 0 && keep->refresh(d, shaders)) {
    keep->draw(d, transparency, spec, shaders);
    // draw ends with no program in use, while callers are promised sh_glass.
    shaders.use(prog::sh_glass);
    return;
  }
  const program_record& glass = shaders.use(prog::sh_glass);
  shader_catalogue::set(glass.loc("ri"), d.ri);
  shader_catalogue::set(glass.loc("ratio"), d.ratio);
  shader_catalogue::set(glass.loc("transparency"), transparency);
  shader_catalogue::set(glass.loc("spec"), spec);
  set_place(glass, d, units_w, units_h);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, picture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, d.image);
  draw_quad_of(d);
}
