#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/canvas_size.h"
#include "canvas/layer.h"
#include "gpu/rect.h"
#include "gpu/target.h"

struct layer_stack;

// The history of the painting: the states it went through, newest last, and
// where in them the painting stands. A step keeps only what is needed to go
// from one state to its neighbour and back:
//
// - the layer stack before and after (which layers, in which order, each one's
//   visibility and blend style, the active layer and the canvas size);
// - patches: for each layer whose pixels changed, its colour and material in
//   the tiles of the change's bounding rectangle, copied on the graphics card.
//   A patch holds the side of the step that is not shown: the state before
//   while the step is applied, the state after while it is taken back. Going
//   over a step exchanges the patch with the live texels;
// - for a change of the canvas size, each layer's whole images at the other size;
// - layers taken out of the stack (deleted, merged, or added by a step that was
//   taken back) live on in the history as long as a step refers to them.
//
// Nothing here reads pixels back: every copy is a blit on the graphics card, so
// recording never waits for it. The history is not saved with the project.
class painting_history {
 public:
  // Side of the square tiles a change's rectangle is rounded out to.
  static constexpr int tile = 64;

  painting_history() = default;
  ~painting_history();
  painting_history(const painting_history&) = delete;
  painting_history& operator=(const painting_history&) = delete;

  // The memory the steps may hold, in bytes; the oldest steps are dropped to
  // stay within it, but the newest step is always kept.
  void set_budget(uint64_t bytes);
  uint64_t budget() const { return budget_; }
  // min(1 GiB, a quarter of the physical memory), or 1 GiB when that is unknown.
  static uint64_t default_budget();

  // The stack and canvas size the history follows; their operations record
  // through it (layer_stack::history points back here).
  void attach(layer_stack& s, canvas_size& c);

  // ---- recording ----------------------------------------------------------------
  // A change is recorded in three parts: before it, `capture` each layer's texels
  // it will change (as many times as needed); after it, `record` the step. The
  // stack part of a step is found by comparing the stack with what the history
  // saw last, so a change of the stack alone needs only `record`.

  // Keeps the layer's live texels in `r` (rounded out to whole tiles, clipped
  // to the layer) as they are before the change.
  void capture(const layer& l, const texel_rect& r);
  // Keeps the layer's undo copy in `r`: for a change whose state before is
  // that copy (a stroke: its start took the snapshot).
  void capture_undo_copy(const layer& l, const texel_rect& r);
  // Keeps every layer's whole images and the canvas size, before a change of
  // the canvas size. `sim_downscale` is handed back when the history returns
  // to that size.
  void capture_canvas(int sim_downscale);
  // Ends the change: a step is recorded when anything was captured or the stack
  // differs from the last one seen. The steps ahead of the painting (taken back
  // before) are dropped. `sim_downscale` is that of the canvas after the change.
  // True when a step was recorded.
  bool record(const char* what, int sim_downscale = 0);
  // A change of the stack made outside the recorded operations (visibility,
  // blend style, a layer added by an import) becomes a step of its own.
  bool sync() { return record("layers"); }
  // The step just recorded changed only `l`, and `l`'s undo copy now holds the
  // state before it (the change took the snapshot, as fill and the layer move
  // do): Ctrl+Z then takes back exactly that step.
  void note_undo_copy_before(const layer& l);
  // A layer leaves the stack: the history keeps it, since the step that took it
  // out can bring it back. Its undo copies are freed (made again on return).
  void keep_removed(std::unique_ptr<layer> l);

  // ---- moving through it -------------------------------------------------------------
  struct move_result {
    bool moved = false;            // the painting went to another state
    // An undone toggle of an older change was made the content, as a new step
    // (the history did not move besides).
    bool committed = false;
    bool canvas_resized = false;   // the canvas size changed with it
    int sim_downscale = 0;         // the downscale of the canvas it went to (0: keep)
  };
  // One step back or forward. The layer stack and the layers' images become
  // those of the state; every layer's undo copy is then made equal to its live
  // images and its undo state cleared. `c` follows the canvas size.
  move_result step_back();
  move_result step_forward();
  // What Ctrl+Alt+Z (back) and Ctrl+Shift+Z (forward) do: an undone toggle is
  // committed first (commit_toggles); unless that was already the step back,
  // or it recorded a step of its own, the painting then goes one step.
  move_result step(bool back);
  // Makes every layer shown undone (Ctrl+Z) show its content again as its
  // content: with nothing to commit (its undo copy is still its live images) the
  // toggle is just cleared; when the toggle took back the latest step, that step
  // is taken back (moved); otherwise the undo copy becomes the live images as a
  // new step (committed).
  move_result commit_toggles();
  bool can_step_back() const { return position_ > 0; }
  bool can_step_forward() const { return position_ < steps_.size(); }

  // Drops every step and every layer kept for them; the next `record` or `sync`
  // starts from the stack as it is then. For a new or opened project.
  void clear();

  // The latest step still applied took its state before from `l`'s undo copy
  // (a stroke, a fill ...), and neither that copy nor the live images changed
  // since it was recorded, apart from the wet paint flowing on: committing an
  // undone toggle of `l` is then exactly taking that step back.
  bool toggle_is_last_step(const layer& l) const;
  // The layer's undo copy still equals its live images, as a step left them.
  bool undo_copy_is_live(const layer& l) const;

  // Where the painting stands: `position` steps of `count` are applied.
  size_t position() const { return position_; }
  size_t count() const { return steps_.size(); }
  // Bytes the steps and the layers kept for them hold on the graphics card.
  uint64_t bytes() const { return bytes_; }
  // What the step that the next step back takes back did ("" when none).
  std::string last_step_name() const;

 private:
  struct stack_entry {
    layer* which = nullptr;
    uint8_t hidden = 0;
    uint8_t style = 0;
    bool operator==(const stack_entry& o) const {
      return which == o.which && hidden == o.hidden && style == o.style;
    }
  };
  struct stack_record {
    std::vector<stack_entry> layers;
    layer* active = nullptr;
    int width = 0, height = 0;
    // Which layer is active is restored with a state, but choosing another
    // one is no change of the painting.
    bool operator==(const stack_record& o) const {
      return layers == o.layers && width == o.width && height == o.height;
    }
    bool operator!=(const stack_record& o) const { return !(*this == o); }
  };
  struct patch {
    layer* which = nullptr;
    texel_rect rect;
    render_target col, mat;
  };
  struct sized_images {
    layer* which = nullptr;
    render_target col, mat;
  };
  struct change_step {
    std::string what;
    stack_record before, after;
    std::vector<patch> patches;       // in the order they were captured
    std::vector<sized_images> sized;  // whole images at the other canvas size
    int other_downscale = 0;          // sim_downscale of the state not shown
    int downscale_before = 0, downscale_after = 0;
    uint64_t bytes = 0;
    // For a step whose state before is one layer's undo copy: that layer and
    // the versions of its images when the step was recorded.
    const layer* from_undo = nullptr;
    uint64_t undo_col_version = 0, undo_mat_version = 0;
  };
  struct versions {
    const layer* which = nullptr;
    uint64_t col = 0, mat = 0, undo_col = 0, undo_mat = 0;
  };

  static stack_record record_of(const layer_stack& s, const canvas_size& c);
  // Exchanges a patch's texels with the layer's live ones.
  static void swap_patch(patch& p);
  // Brings the stack to `r`: layers come from the stack or the kept ones;
  // layers the record does not hold are kept.
  void arrange(layer_stack& s, const stack_record& r);
  // Every layer's undo copy made equal to its live images, its undo state 0.
  void settle_layers(layer_stack& s);
  void drop_ahead();
  void drop_oldest_over_budget();
  // Frees the kept layers no step refers to any more.
  void free_unreferenced();
  void recount();
  move_result go(bool back);

  layer_stack* stack_ = nullptr;
  canvas_size* canvas_ = nullptr;
  std::vector<std::unique_ptr<change_step>> steps_;
  size_t position_ = 0;
  std::vector<std::unique_ptr<layer>> kept_;  // layers out of the stack
  std::unique_ptr<change_step> pending_;              // the change being recorded
  stack_record seen_;                          // the stack as the history last saw it
  bool seen_valid_ = false;
  std::vector<versions> settled_;              // image versions after the last move
  uint64_t budget_ = default_budget();
  uint64_t bytes_ = 0;
};

// Bytes a layer's live colour and material hold per texel.
constexpr uint64_t history_texel_bytes = 8 + 4;
