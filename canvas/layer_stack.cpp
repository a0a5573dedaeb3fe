/*
 * Edits the ordered list of paint layers and the pixels of single layers, with an optional history
 * behind the commands. A command that overwrites a layer's texels captures them first, then
 * changes images or list, and records the step last, because the history finds list changes by
 * comparing with what it saw before. The list owns the layers through unique pointers, so raw
 * layer pointers stay good while the order changes. Each layer also has a one-level undo made of
 * its undo copies and two flag bits. Starting a stroke, merge_layers and the move mode turn an
 * undone state into the content before they go on.
 */
#include "canvas/layer_stack.h"

#include <utility>

#include "canvas/history.h"
#include "gpu/catalogue.h"
#include "gpu/primitives.h"

// Searches by address from the bottom up. A pointer that is not in the list gives -1, which the
// commands here treat as a refusal.
int layer_stack::index_of(const layer* l) const {
  for (size_t i = 0; i < layer_list.size(); ++i)
    if (layer_list[i].get() == l) return int(i);
  return -1;
}

layer* layer_stack::below(const layer* l) const {
  int i = index_of(l);
  // Index 0 (the bottom layer) and -1 (not in the list) both end in null, so callers need one test
  // for both.
  return i > 0 ? layer_list[size_t(i) - 1].get() : nullptr;
}

layer* layer_stack::above(const layer* l) const {
  int i = index_of(l);
  return i >= 0 && size_t(i) + 1 < layer_list.size() ? layer_list[size_t(i) + 1].get() : nullptr;
}

// Only builds and inserts the layer: making it active and recording the step are left to the
// caller, who may still have images and settings to fill in.
layer* create_layer(layer_stack& s, const layer* after, const canvas_size& c, float x, float y,
                    float w, float h, uint8_t style) {
  auto made = std::make_unique<layer>();
  layer* l = made.get();
  l->size = vec2d::Create(w, h);
  l->pos = vec2d::Create(x, y);
  l->style = style;
  l->make_targets(c);
  // make_targets gives all four targets the mirrored wrap. When the stack's live images use
  // another one, the two live images of the new layer are switched to it; its undo copies keep the
  // mirrored wrap.
  if (s.live_wrap != GL_MIRRORED_REPEAT) {
    for (const render_target* t : {&l->fbo_col, &l->fbo_mat}) {
      glBindTexture(GL_TEXTURE_2D, t->texture());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s.live_wrap);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, s.live_wrap);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // With `after` at index 1 the new layer lands at index 2. A null `after`, or one not in the
  // list, puts it on top.
  int at = after ? s.index_of(after) : -1;
  if (at >= 0)
    s.layer_list.insert(s.layer_list.begin() + at + 1, std::move(made));
  else
    s.layer_list.push_back(std::move(made));
  return l;
}

// Does not touch active_layer. A caller removing the active layer must choose another first:
// without a history the layer is destroyed when this returns.
void remove_layer(layer_stack& s, layer* l) {
  int i = s.index_of(l);
  if (i < 0) return;
  std::unique_ptr<layer> gone = std::move(s.layer_list[size_t(i)]);
  s.layer_list.erase(s.layer_list.begin() + i);
  if (s.history) s.history->keep_removed(std::move(gone));  // else it frees its targets
}

namespace {

// Call this once the whole change is done; anything altered later would differ from the recorded
// state and turn up in a later step.
void record_step(layer_stack& s, const char* what) {
  if (s.history) s.history->record(what);
}

// Keeps the whole of a layer's images for the step about to change them.
void capture_whole(layer_stack& s, const layer& l) {
  if (s.history)
    s.history->capture(l, texel_rect::whole(l.fbo_col.width(), l.fbo_col.height()));
}

}  // namespace

// ---- undo protocol ---------------------------------------------------------------------

bool commit_undone(layer& l) {
  // Tests for exactly `undone`: with the snapshot bit set as well (value 3) nothing is committed.
  // Committing overwrites the live images, so the redo state is lost.
  if (l.UNDO_GET != undo_bits::undone) return false;
  l.get_undo();
  l.UNDO_GET = 0;
  return true;
}

void stroke_start_undo(layer& l) {
  commit_undone(l);
  // The bit makes this once per stroke: repeated calls during the stroke leave the first snapshot
  // alone. After a commit the flags are 0, so a new snapshot is taken.
  if (!(l.UNDO_GET & undo_bits::snapshot)) {
    l.UNDO_GET = undo_bits::snapshot;
    l.store_undo();
  }
}

// Drops the snapshot bit and keeps the undone bit (1 becomes 0, 3 becomes 2). The undo copies stay
// as they are, so undo_toggle can still show the state before the stroke.
void stroke_end_undo(layer& l) { l.UNDO_GET &= undo_bits::undone; }

// Flips only which images are shown (0 to 2 and back) and copies no pixels, so a second toggle is
// a redo.
void undo_toggle(layer& l) { l.UNDO_GET ^= undo_bits::undone; }

// ---- layer-stack commands ----------------------------------------------------------------

bool new_layer_above(layer_stack& s, const canvas_size& c, retint_state& r) {
  // Also works with no active layer: the new one then goes on top, whereas add_layer_above
  // refuses.
  s.active_layer = create_layer(s, s.active_layer, c, 0, 0, float(c.canvas_width),
                                float(c.canvas_height), 0);
  r.retint_pending = true;
  record_step(s, "new layer");
  return true;
}

namespace {

// Composites `upper` into `lower`'s live images with sh_layer_flat: colour under
// the given separate blend factors and vertex colour, then the material grows by
// upper's material times min(upper's material, 1).
void composite_into(const layer& upper, layer& lower, const shader_catalogue& shaders,
                    GLenum src_rgb, GLenum dst_rgb, GLenum src_a, GLenum dst_a,
                    const float vertex_color[4]) {
  canvas_size c;
  c.set(lower.fbo_col.width(), lower.fbo_col.height());
  lower.fbo_col.bind();
  shaders.use(prog::sh_layer_flat);
  glColor4fv(vertex_color);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(src_rgb, dst_rgb, src_a, dst_a);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, upper.fbo_mat.texture());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, upper.fbo_col.texture());
  canvas_quad(c);

  // Second pass, with the material image on both texture units. The destination factor GL_ONE
  // keeps the thickness the lower layer already has, so thickness adds up. White vertex colour
  // keeps tint and opacity out of it.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  lower.fbo_mat.bind();
  glColor4f(1, 1, 1, 1);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, upper.fbo_mat.texture());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, upper.fbo_mat.texture());
  canvas_quad(c);

  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

}  // namespace

// Blends as a normal layer with white at full opacity, whatever the upper layer's style, tint and
// opacity; merge_layers is the one that applies them. With no active layer, or the bottom one
// active, it returns false before anything changes.
bool merge_down(layer_stack& s, const shader_catalogue& shaders) {
  layer* upper = s.active_layer;
  layer* lower = s.below(upper);
  if (!lower) return false;
  capture_whole(s, *lower);
  s.active_layer = lower;
  const float white[4] = {1, 1, 1, 1};
  composite_into(*upper, *lower, shaders, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                 GL_ONE_MINUS_SRC_ALPHA, white);
  remove_layer(s, upper);
  record_step(s, "merge");
  return true;
}

bool merge_layers(layer_stack& s, layer* upper, layer* lower, const shader_catalogue& shaders) {
  // The two layers need not be neighbours. The same layer twice is refused, since it would be
  // drawn into itself and then removed.
  if (!upper || !lower || upper == lower || s.index_of(upper) < 0 || s.index_of(lower) < 0)
    return false;
  // Compositing and capturing both work on the live images, while an undone layer shows its undo
  // copies, so both layers are settled first.
  commit_undone(*upper);
  commit_undone(*lower);
  // What the merge writes over: the lower layer as it shows.
  capture_whole(s, *lower);
  s.active_layer = lower;
  const float vc[4] = {upper->color[0], upper->color[1], upper->color[2], upper->opacity};
  switch (upper->style) {
    case 1:
      composite_into(*upper, *lower, shaders, GL_SRC_ALPHA, GL_ONE, GL_ONE,
                     GL_ONE_MINUS_SRC_ALPHA, vc);
      break;
    case 2:
      // Colour becomes source * lower + lower * (1 - source alpha). A fragment of 0.5 with alpha 1
      // over 0.8 gives 0.5 * 0.8 + 0.8 * 0 = 0.4; a black fragment with alpha 0 leaves the lower
      // colour as it was.
      composite_into(*upper, *lower, shaders, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA,
                     GL_ONE_MINUS_SRC_ALPHA, vc);
      break;
    default:
      composite_into(*upper, *lower, shaders, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                     GL_ONE_MINUS_SRC_ALPHA, vc);
      break;
  }
  remove_layer(s, upper);
  record_step(s, "merge");
  return true;
}

// Copies what the source shows, not necessarily its live images, and leaves the flags of both
// layers alone.
void copy_layer_images(const layer& src, layer& dst) {
  const bool undone = (src.UNDO_GET & undo_bits::undone) != 0;
  // Blits rather than textured quads: texels with zero alpha keep their colour
  // (the alpha test would drop them from a quad).
  copy_buffer(undone ? src.undo_col : src.fbo_col, dst.fbo_col);
  copy_buffer(undone ? src.undo_mat : src.fbo_mat, dst.fbo_mat);
  // Makes the copy's undo state equal to its content, so toggling undo on it shows no change.
  dst.store_undo();
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

namespace {

void take_surface_settings(const layer& from, layer& to) {
  to.bump = from.bump;
  to.glossiness = from.glossiness;
  to.diffusion = from.diffusion;
  to.metallic = from.metallic;
  to.opacity = from.opacity;
  to.style = from.style;
}

// The new layer `n` next to the old active layer `a` becomes active.
bool finish_added_layer(layer_stack& s, layer* a, layer* n, bool copy, retint_state& r) {
  // The style is part of what the history compares, so the settings are taken over before
  // recording; set afterwards, the style would count as a further change.
  s.active_layer = n;
  if (copy) copy_layer_images(*a, *n);
  take_surface_settings(*a, *n);
  r.retint_pending = true;
  record_step(s, copy ? "copy layer" : "new layer");
  return true;
}

}  // namespace

bool add_layer_above(layer_stack& s, const canvas_size& c, bool copy, retint_state& r) {
  layer* a = s.active_layer;
  if (!a) return false;
  layer* n = create_layer(s, a, c, 0, 0, float(c.canvas_width), float(c.canvas_height), 0);
  return finish_added_layer(s, a, n, copy, r);
}

bool add_layer_below(layer_stack& s, const canvas_size& c, bool copy, retint_state& r) {
  layer* a = s.active_layer;
  if (!a) return false;
  layer* b = s.below(a);
  // With a layer `b` below, inserting after `b` puts the new layer directly under `a`.
  layer* n = create_layer(s, b ? b : a, c, 0, 0, float(c.canvas_width), float(c.canvas_height), 0);
  // Example: `a` is at index 0 and the new layer was made at 1; after the swap the new layer is at
  // 0 and `a` at 1.
  if (!b) {
    // Below the bottom layer: the new layer (made above it) trades places.
    const int i = s.index_of(a);
    std::swap(s.layer_list[size_t(i)], s.layer_list[size_t(i) + 1]);
  }
  return finish_added_layer(s, a, n, copy, r);
}

// Records nothing: the history restores the active layer with a state but does not count choosing
// another as a change.
bool select_below(layer_stack& s) {
  layer* l = s.below(s.active_layer);
  if (!l) return false;
  s.active_layer = l;
  return true;
}

bool select_above(layer_stack& s) {
  layer* l = s.above(s.active_layer);
  if (!l) return false;
  s.active_layer = l;
  return true;
}

bool move_down(layer_stack& s) {
  int i = s.index_of(s.active_layer);
  if (i <= 0) return false;
  std::swap(s.layer_list[size_t(i)], s.layer_list[size_t(i) - 1]);
  record_step(s, "layer order");
  return true;
}

bool move_up(layer_stack& s) {
  int i = s.index_of(s.active_layer);
  if (i < 0 || size_t(i) + 1 >= s.layer_list.size()) return false;
  std::swap(s.layer_list[size_t(i)], s.layer_list[size_t(i) + 1]);
  record_step(s, "layer order");
  return true;
}

// Has no access to the stack and so records nothing itself; the history's `sync` can make the
// change a step.
void toggle_hidden(layer& l) { l.hidden ^= 1; }

// Leaves the layer with opaque paint colour and zero thickness. Undo copies, flags and history are
// not touched; clear_active adds the recording.
void clear_layer(layer& l, const float paint_rgb[3], retint_state& r) {
  canvas_size c;
  c.set(l.fbo_col.width(), l.fbo_col.height());
  l.fbo_col.bind();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // With blending off, no program and no texture bound, the quad writes the vertex colour as it
  // is.
  glDisable(GL_BLEND);
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glColor4f(paint_rgb[0], paint_rgb[1], paint_rgb[2], 1);
  canvas_quad(c);
  l.fbo_mat.bind();
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  r.retint_pending = true;
}

void clear_active(layer_stack& s, const float paint_rgb[3], retint_state& r) {
  if (!s.active_layer) return;
  capture_whole(s, *s.active_layer);
  clear_layer(*s.active_layer, paint_rgb, r);
  record_step(s, "clear");
}

bool delete_active(layer_stack& s) {
  // The last layer cannot be deleted. The layer above becomes active, or the one below when the
  // top layer goes.
  if (s.layer_list.size() < 2) return false;
  layer* old = s.active_layer;
  layer* next = s.above(old);
  if (!next) next = s.below(old);
  if (!next) return false;
  s.active_layer = next;
  remove_layer(s, old);
  record_step(s, "delete layer");
  return true;
}

// ---- layer-move mode -------------------------------------------------------------------

namespace {

// Redraws each live image from its undo copy translated by the layer's offset,
// then clears the offset. Uncovered texels become (0, 0, 0, 0).
void bake_offset(layer& l) {
  canvas_size c;
  c.set(l.fbo_col.width(), l.fbo_col.height());
  glUseProgram(0);
  glDisable(GL_BLEND);
  glColor4f(1, 1, 1, 1);
  glClearColor(0, 0, 0, 0);
  glActiveTexture(GL_TEXTURE0);
  // The undo copies are the source because an image cannot be read while it is drawn into; they
  // must hold the current content before this runs.
  const std::pair<render_target*, render_target*> pairs[2] = {{&l.fbo_col, &l.undo_col},
                                                              {&l.fbo_mat, &l.undo_mat}};
  for (const auto& [live, undo] : pairs) {
    live->bind();
    glClear(GL_COLOR_BUFFER_BIT);
    glTranslatef(l.posx, l.posy, 0);
    glBindTexture(GL_TEXTURE_2D, undo->texture());
    canvas_quad(c);
    // Taken back in each pass, or the material would be shifted twice as far as the colour.
    glTranslatef(-l.posx, -l.posy, 0);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glEnable(GL_BLEND);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  l.posx = l.posy = 0;
}

}  // namespace

void enter_layer_move(layer_move_state& m, layer& l, retint_state& r) {
  if (commit_undone(l)) r.retint_pending = true;
  l.UNDO_GET = undo_bits::snapshot;
  l.store_undo();
  m.layer_move_mode = true;
  m.dragging = false;
}

void leave_layer_move(layer_move_state& m, layer& l, retint_state& r) {
  if (commit_undone(l)) r.retint_pending = true;
  // Read before bake_offset, which zeroes the offset. Without an offset the images are still
  // redrawn from their copies, but no step is recorded.
  const bool moved = l.posx != 0 || l.posy != 0;
  if (moved && m.history)
    m.history->capture(l, texel_rect::whole(l.fbo_col.width(), l.fbo_col.height()));
  l.store_undo();  // the undo copies keep the state before the move
  bake_offset(l);
  m.layer_move_mode = false;
  m.dragging = false;
  // The note is made only when a step was recorded, since it describes the newest step: the undo
  // copies hold the state before it.
  if (moved && m.history && m.history->record("move layer")) m.history->note_undo_copy_before(l);
}

void end_layer_move(layer_move_state& m, layer& active, retint_state& r) {
  if (m.layer_move_mode) leave_layer_move(m, active, r);
}

// Gathers only the offset; the pixels stay put until leave_layer_move. Calls with the button up
// matter too, as they end the drag.
void drag_layer_move(layer_move_state& m, layer& l, bool paint_button, float cx, float cy) {
  if (!m.layer_move_mode || !paint_button) {
    m.dragging = false;
    return;
  }
  // The first call of a drag only notes the position, so a new press causes no jump. With cx at
  // 100, 103 and 107, posx grows by 0, 3 and 4, which makes 7.
  if (m.dragging) {
    l.posx += cx - m.last_x;
    l.posy += cy - m.last_y;
  }
  m.last_x = cx;
  m.last_y = cy;
  m.dragging = true;
}
