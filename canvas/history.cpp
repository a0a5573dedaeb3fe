/*
 * Keeps an undo and redo history of the painting within a memory budget. Old pixels are copied
 * into pending_, and record() turns them, with the layer stack before and after, into a step.
 * Steps below position_ can be undone, those from it on redone. go() swaps a step's pixels with
 * those of the layers, so one copy serves both directions, then rebuilds the layer list and
 * refreshes the undo copies. Layers taken off the stack by a move live on in kept_ while a step
 * refers to them. Image versions tell whether a layer's own undo toggle still equals the last
 * step.
 */
#include "canvas/history.h"

#include <GL/glew.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "canvas/layer_stack.h"

namespace {

// Copies the texels `from` of one target into another at (to_x, to_y), both in
// canvas order (y down). Nearest filtering: an exact copy.
void blit_texels(const render_target& src, const texel_rect& from, const render_target& dst,
                 int to_x, int to_y) {
  const int w = from.width(), h = from.height();
  if (w <= 0 || h <= 0) return;
  dst.touch();
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, src.framebuffer());
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, dst.framebuffer());
  // GL counts rows from the bottom: in a target 100 high, rows 10 to 30 from the top begin at 100
  // - 30 = 70.
  const int sy0 = src.height() - from.y1;
  const int dy0 = dst.height() - to_y - h;
  glBlitFramebufferEXT(from.x0, sy0, from.x1, sy0 + h, to_x, dy0, to_x + w, dy0 + h,
                       GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// The blits must not be cut by a scissor some drawing left on.
class no_scissor {
 public:
  no_scissor() : was_(glIsEnabled(GL_SCISSOR_TEST)) { glDisable(GL_SCISSOR_TEST); }
  ~no_scissor() {
    if (was_) glEnable(GL_SCISSOR_TEST);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  }
  no_scissor(const no_scissor&) = delete;
  no_scissor& operator=(const no_scissor&) = delete;

 private:
  GLboolean was_;
};

render_target make_like(int w, int h, GLint internal_format, GLenum format) {
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glClearColor(0, 0, 0, 0);
  render_target t(vec2d::Create(float(w), float(h)), internal_format, format, GL_CLAMP_TO_EDGE);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  return t;
}

texel_rect tiles_around(const texel_rect& r, int w, int h) {
  if (r.empty()) return {};
  const int t = painting_history::tile;
  // Rounds down for negative values too, where plain division would round towards zero. If t were
  // 64, 70 gives 64 and -10 gives -64, while up turns 70 into 128 and leaves 64 alone.
  auto down = [t](int v) { return v >= 0 ? v / t * t : -((-v + t - 1) / t) * t; };
  auto up = [t, &down](int v) { return down(v + t - 1); };
  return clip(texel_rect{down(r.x0), down(r.y0), up(r.x1), up(r.y1)}, w, h);
}

uint64_t image_bytes(int w, int h) { return uint64_t(w) * uint64_t(h) * history_texel_bytes; }

}  // namespace

painting_history::~painting_history() = default;

uint64_t painting_history::default_budget() {
  const uint64_t gib = uint64_t(1) << 30;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return gib;
  // A quarter of the physical memory, at most 1 GiB: 2 GiB of memory gives 512 MiB, 8 GiB gives
  // the full 1 GiB.
  return std::min(gib, uint64_t(pages) * uint64_t(page) / 4);
}

void painting_history::set_budget(uint64_t bytes) {
  budget_ = bytes;
  drop_oldest_over_budget();
}

// Holds layer pointers and settings but no pixels, so comparing two records shows a change of
// order, visibility, style, active layer or canvas size.
painting_history::stack_record painting_history::record_of(const layer_stack& s,
                                                           const canvas_size& c) {
  stack_record r;
  r.layers.reserve(s.layer_list.size());
  for (const auto& l : s.layer_list) r.layers.push_back({l.get(), l->hidden, l->style});
  r.active = s.active_layer;
  r.width = c.canvas_width;
  r.height = c.canvas_height;
  return r;
}

// Has to run before the pixels change. The area grows to whole tiles, and an area inside one
// earlier patch is skipped, since that patch holds the older pixels. Partly overlapping patches
// are both kept, which is why go() undoes them in reverse.
void painting_history::capture(const layer& l, const texel_rect& r) {
  const int w = l.fbo_col.width(), h = l.fbo_col.height();
  const texel_rect t = tiles_around(r, w, h);
  if (t.empty()) return;
  if (!pending_) pending_ = std::make_unique<change_step>();
  for (const patch& p : pending_->patches)
    if (p.which == &l && intersect(p.rect, t) == t) return;  // already kept as it was
  no_scissor guard;
  patch p;
  p.which = const_cast<layer*>(&l);
  p.rect = t;
  p.col = make_like(t.width(), t.height(), GL_RGBA16F_ARB, GL_RGBA);
  p.mat = make_like(t.width(), t.height(), GL_R32F, GL_RED);
  blit_texels(l.fbo_col, t, p.col, 0, 0);
  blit_texels(l.fbo_mat, t, p.mat, 0, 0);
  pending_->patches.push_back(std::move(p));
}

// Takes the old pixels from the layer's undo copy, for a change already drawn into the live
// images; the undo copy must still hold the state before it.
void painting_history::capture_undo_copy(const layer& l, const texel_rect& r) {
  const int w = l.fbo_col.width(), h = l.fbo_col.height();
  const texel_rect t = tiles_around(r, w, h);
  if (t.empty() || l.undo_col.width() != w || l.undo_col.height() != h) return;
  if (!pending_) pending_ = std::make_unique<change_step>();
  const bool only = pending_->patches.empty() && pending_->sized.empty();
  no_scissor guard;
  patch p;
  p.which = const_cast<layer*>(&l);
  p.rect = t;
  p.col = make_like(t.width(), t.height(), GL_RGBA16F_ARB, GL_RGBA);
  p.mat = make_like(t.width(), t.height(), GL_R32F, GL_RED);
  blit_texels(l.undo_col, t, p.col, 0, 0);
  blit_texels(l.undo_mat, t, p.mat, 0, 0);
  pending_->patches.push_back(std::move(p));
  // Only a step begun with this one patch can equal the layer's undo toggle; if something was
  // captured before it, the link is dropped.
  pending_->from_undo = only ? &l : nullptr;
}

void painting_history::attach(layer_stack& s, canvas_size& c) {
  stack_ = &s;
  canvas_ = &c;
  s.history = this;
}

void painting_history::capture_canvas(int sim_downscale) {
  if (!stack_) return;
  const layer_stack& s = *stack_;
  if (!pending_) pending_ = std::make_unique<change_step>();
  // The first call in a step wins, as a later one could copy images already changed.
  if (!pending_->sized.empty()) return;
  no_scissor guard;
  for (const auto& owned : s.layer_list) {
    const layer& l = *owned;
    sized_images im;
    im.which = owned.get();
    const int w = l.fbo_col.width(), h = l.fbo_col.height();
    im.col = make_like(w, h, GL_RGBA16F_ARB, GL_RGBA);
    im.mat = make_like(w, h, GL_R32F, GL_RED);
    blit_texels(l.fbo_col, texel_rect::whole(w, h), im.col, 0, 0);
    blit_texels(l.fbo_mat, texel_rect::whole(w, h), im.mat, 0, 0);
    pending_->sized.push_back(std::move(im));
  }
  pending_->downscale_before = sim_downscale;
}

void painting_history::note_undo_copy_before(const layer& l) {
  if (position_ == 0 || position_ != steps_.size()) return;
  change_step& st = *steps_[position_ - 1];
  // The toggle concerns one layer's pixels alone, so a step that resized the canvas, changed the
  // stack or touched another layer cannot stand for it.
  if (!st.sized.empty() || st.before != st.after) return;
  for (const patch& p : st.patches)
    if (p.which != &l) return;
  st.from_undo = &l;
  st.undo_col_version = l.undo_col.version();
  st.undo_mat_version = l.undo_mat.version();
}

void painting_history::keep_removed(std::unique_ptr<layer> l) {
  if (!l) return;
  l->undo_col.reset();
  l->undo_mat.reset();
  l->posx = l->posy = 0;
  kept_.push_back(std::move(l));
}

// Closes the pending captures into a step and returns whether one was added. Without captures a
// step is made only if the stack differs from the last state seen; the first call after a start or
// clear() then just notes that state.
bool painting_history::record(const char* what, int sim_downscale) {
  if (!stack_ || !canvas_) return false;
  const stack_record now = record_of(*stack_, *canvas_);
  if (!seen_valid_) {
    // Nothing seen since the history began or was cleared: this is the start.
    seen_ = now;
    seen_valid_ = true;
    if (!pending_) return false;
  }
  if (!pending_ && now == seen_) return false;
  std::unique_ptr<change_step> st = pending_ ? std::move(pending_) : std::make_unique<change_step>();
  st->what = what ? what : "";
  st->before = seen_;
  st->after = now;
  st->downscale_after = sim_downscale;
  // 0 means no downscale was noted by capture_canvas(), so it is taken as the same on both sides.
  if (st->downscale_before == 0) st->downscale_before = sim_downscale;
  uint64_t b = 0;
  for (const patch& p : st->patches) b += image_bytes(p.rect.width(), p.rect.height());
  for (const sized_images& im : st->sized) b += image_bytes(im.col.width(), im.col.height());
  st->bytes = b;
  if (st->from_undo) {
    st->undo_col_version = st->from_undo->undo_col.version();
    st->undo_mat_version = st->from_undo->undo_mat.version();
  }
  // A new change: the steps ahead of the painting are gone.
  steps_.resize(position_);
  steps_.push_back(std::move(st));
  // With 5 steps and position_ at 3, the last two were dropped, the new step is the fourth and
  // position_ becomes 4.
  position_ = steps_.size();
  seen_ = now;
  settled_.clear();
  // Runs after the push, so that layers the new step refers to stay while those known only to
  // dropped steps go.
  free_unreferenced();
  drop_oldest_over_budget();
  return true;
}

// Trades pixels between patch and layer. The layer's are copied out first, as writing the patch
// back destroys them; the patch then holds what the opposite move needs.
void painting_history::swap_patch(patch& p) {
  layer& l = *p.which;
  const texel_rect local = texel_rect::whole(p.rect.width(), p.rect.height());
  render_target col = make_like(p.rect.width(), p.rect.height(), GL_RGBA16F_ARB, GL_RGBA);
  render_target mat = make_like(p.rect.width(), p.rect.height(), GL_R32F, GL_RED);
  blit_texels(l.fbo_col, p.rect, col, 0, 0);
  blit_texels(l.fbo_mat, p.rect, mat, 0, 0);
  blit_texels(p.col, local, l.fbo_col, p.rect.x0, p.rect.y0);
  blit_texels(p.mat, local, l.fbo_mat, p.rect.x0, p.rect.y0);
  p.col = std::move(col);
  p.mat = std::move(mat);
}

// Rebuilds the layer list in the order of r, taking layers from the current list or else from
// kept_. take() leaves a null where it moved one out, so whatever is not null in the old list
// afterwards belongs to no entry of r and goes to kept_.
void painting_history::arrange(layer_stack& s, const stack_record& r) {
  std::vector<std::unique_ptr<layer>> list;
  list.reserve(r.layers.size());
  auto take = [](std::vector<std::unique_ptr<layer>>& from, layer* which) {
    for (auto& p : from)
      if (p.get() == which) return std::move(p);
    return std::unique_ptr<layer>();
  };
  for (const stack_entry& e : r.layers) {
    std::unique_ptr<layer> l = take(s.layer_list, e.which);
    if (!l) l = take(kept_, e.which);
    if (!l) continue;  // cannot happen: a step keeps what it refers to
    l->hidden = e.hidden;
    l->style = e.style;
    list.push_back(std::move(l));
  }
  for (auto& l : s.layer_list)
    if (l) keep_removed(std::move(l));
  kept_.erase(std::remove(kept_.begin(), kept_.end(), nullptr), kept_.end());
  s.layer_list = std::move(list);
  s.active_layer = nullptr;
  for (const auto& l : s.layer_list)
    if (l.get() == r.active) s.active_layer = l.get();
  if (!s.active_layer && !s.layer_list.empty()) s.active_layer = s.layer_list.back().get();
}

// Makes the undo copies equal the live images and clears the toggles. A layer's versions are noted
// last, after the writes to its images, so undo_copy_is_live() can tell later whether one of them
// changed.
void painting_history::settle_layers(layer_stack& s) {
  no_scissor guard;
  settled_.clear();
  for (const auto& owned : s.layer_list) {
    layer& l = *owned;
    const int w = l.fbo_col.width(), h = l.fbo_col.height();
    const vec2d size = vec2d::Create(float(w), float(h));
    glClearColor(0, 0, 0, 0);
    if (l.undo_col.width() != w || l.undo_col.height() != h)
      l.undo_col.create(size, GL_RGBA16F_ARB, GL_RGBA, GL_MIRRORED_REPEAT);
    if (l.undo_mat.width() != w || l.undo_mat.height() != h)
      l.undo_mat.create(size, GL_R32F, GL_RED, GL_MIRRORED_REPEAT);
    l.store_undo();
    l.UNDO_GET = 0;
    l.width = float(w);
    l.height = float(h);
    l.posx = l.posy = 0;
    settled_.push_back({&l, l.fbo_col.version(), l.fbo_mat.version(), l.undo_col.version(),
                        l.undo_mat.version()});
  }
}

painting_history::move_result painting_history::go(bool back) {
  move_result res;
  if (!stack_ || !canvas_) return res;
  layer_stack& s = *stack_;
  canvas_size& c = *canvas_;
  if (back ? position_ == 0 : position_ >= steps_.size()) return res;
  change_step& st = *steps_[back ? position_ - 1 : position_];
  {
    no_scissor guard;
    if (back) {
      // Overlapping patches need this order: if a tile was captured, painted, and captured again
      // in a larger patch, the later patch restores the middle state and the earlier one then the
      // oldest.
      for (auto it = st.patches.rbegin(); it != st.patches.rend(); ++it) swap_patch(*it);
    } else {
      for (patch& p : st.patches) swap_patch(p);
    }
    for (sized_images& im : st.sized) {
      layer& l = *im.which;
      std::swap(l.fbo_col, im.col);
      std::swap(l.fbo_mat, im.mat);
      l.fbo_col.touch();
      l.fbo_mat.touch();
    }
  }
  const stack_record& to = back ? st.before : st.after;
  arrange(s, to);
  res.moved = true;
  res.canvas_resized = to.width != c.canvas_width || to.height != c.canvas_height;
  res.sim_downscale = back ? st.downscale_before : st.downscale_after;
  if (res.canvas_resized) c.set(to.width, to.height);
  position_ = back ? position_ - 1 : position_ + 1;
  settle_layers(s);
  // Noted as seen, so the next record() does not take this move for a new change.
  seen_ = record_of(s, c);
  seen_valid_ = true;
  recount();
  return res;
}

painting_history::move_result painting_history::step_back() {
  pending_.reset();
  return go(true);
}

painting_history::move_result painting_history::step_forward() {
  pending_.reset();
  return go(false);
}

// Turns undone toggles on layers into history, one layer a round until no undone bit is left.
// Where live image and undo copy are equal the bit is just cleared; a toggle that matches the last
// step becomes a move back, if nothing was moved or recorded before it in this call; others are
// recorded as a new step.
painting_history::move_result painting_history::commit_toggles() {
  move_result res;
  if (!stack_) return res;
  for (;;) {
    layer* undone = nullptr;
    for (const auto& l : stack_->layer_list)
      if (l->UNDO_GET & undo_bits::undone) {
        undone = l.get();
        break;
      }
    if (!undone) break;
    if (undo_copy_is_live(*undone)) {
      undone->UNDO_GET &= undo_bits::snapshot;
      continue;
    }
    if (!res.moved && !res.committed && toggle_is_last_step(*undone)) {
      res = go(true);  // settles every layer: no toggle is left
      continue;
    }
    // get_undo() replaces the live content, so that is captured first.
    capture(*undone, texel_rect::whole(undone->fbo_col.width(), undone->fbo_col.height()));
    undone->get_undo();
    undone->UNDO_GET &= undo_bits::snapshot;
    const bool canvas_resized = res.canvas_resized;
    const int downscale = res.sim_downscale;
    if (record("undo")) {
      res.committed = true;
      res.canvas_resized = canvas_resized;
      res.sim_downscale = downscale;
    }
  }
  return res;
}

painting_history::move_result painting_history::step(bool back) {
  if (stack_ && canvas_) sync();
  move_result res = commit_toggles();
  // Going back, the toggle itself already was the step. A recorded toggle has also removed the
  // steps ahead, so there is nothing to go forward to.
  if (res.committed || (back && res.moved)) return res;
  const move_result more = back ? step_back() : step_forward();
  res.canvas_resized = res.canvas_resized || more.canvas_resized;
  if (more.moved) {
    res.moved = true;
    res.sim_downscale = more.sim_downscale;
  }
  return res;
}

void painting_history::clear() {
  steps_.clear();
  kept_.clear();
  pending_.reset();
  position_ = 0;
  // Makes the next record() take the state it finds as the start.
  seen_valid_ = false;
  settled_.clear();
  bytes_ = 0;
}

bool painting_history::toggle_is_last_step(const layer& l) const {
  if (position_ == 0) return false;
  const change_step& st = *steps_[position_ - 1];
  // Differing versions mean the undo copy was written since the step noted it, so it can no longer
  // be relied on to hold the state before the step.
  return st.from_undo == &l && l.undo_col.version() == st.undo_col_version &&
         l.undo_mat.version() == st.undo_mat_version;
}

bool painting_history::undo_copy_is_live(const layer& l) const {
  for (const versions& v : settled_)
    if (v.which == &l)
      return l.fbo_col.version() == v.col && l.fbo_mat.version() == v.mat &&
             l.undo_col.version() == v.undo_col && l.undo_mat.version() == v.undo_mat;
  return false;
}

std::string painting_history::last_step_name() const {
  return position_ > 0 ? steps_[position_ - 1]->what : std::string();
}

void painting_history::drop_oldest_over_budget() {
  recount();
  // The last remaining step stays even when it alone is over budget. At position_ 0 the oldest
  // step lies ahead of the painting, and dropping it would leave the later ones without their
  // starting state.
  while (bytes_ > budget_ && steps_.size() > 1 && position_ > 0) {
    steps_.erase(steps_.begin());
    --position_;
    free_unreferenced();
    recount();
  }
}

void painting_history::free_unreferenced() {
  // Steps hold bare pointers, so a kept layer named in one of these four places has to stay alive.
  std::unordered_set<const layer*> used;
  for (const auto& st : steps_) {
    for (const stack_entry& e : st->before.layers) used.insert(e.which);
    for (const stack_entry& e : st->after.layers) used.insert(e.which);
    for (const patch& p : st->patches) used.insert(p.which);
    for (const sized_images& im : st->sized) used.insert(im.which);
  }
  kept_.erase(std::remove_if(kept_.begin(), kept_.end(),
                             [&](const std::unique_ptr<layer>& l) {
                               return used.count(l.get()) == 0;
                             }),
              kept_.end());
  recount();
}

void painting_history::recount() {
  uint64_t b = 0;
  // Only steps and kept layers count towards the budget; layers on the stack do not.
  for (const auto& st : steps_) b += st->bytes;
  for (const auto& l : kept_) b += image_bytes(l->fbo_col.width(), l->fbo_col.height());
  bytes_ = b;
}
