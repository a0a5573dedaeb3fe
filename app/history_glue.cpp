// The history of the painting in the frame loop: the stroke as a step, the
// undone toggle made the content before a step, and the keys that step back and
// forward.

#include <cstdio>

#include "app/app.h"
#include "canvas/crop_edit.h"
#include "platform/platform.h"

namespace {
// Frames the status plate shows where the history stands.
constexpr int step_message_frames = 90;
}  // namespace

bool application::commit_toggles_for_history() {
  const painting_history::move_result r = history_.commit_toggles();
  if (r.moved || r.committed) retint_.retint_pending = true;
  after_history_move(r);
  return r.moved;
}

void application::follow_stroke_for_history() {
  if (!record_strokes_) return;
  const layer* active = layers_.active_layer;
  // Strokes in mask mode paint the mask and in warp mode the warp map: the
  // layer changes only when the warp is applied, which is a step of its own.
  const bool painting = stroke_.painting && !stroke_.mask_mode && !sim_.warp_mode;
  if (painting && !stroke_step_open_) {
    stroke_step_open_ = true;
    stroke_step_layer_ = active;
    stroke_step_rect_ = {};
  }
  if (!stroke_step_open_) return;
  if (active == stroke_step_layer_) {
    stroke_step_rect_ = unite(stroke_step_rect_, stroke_.painted);
    // The flow the stroke starts while the button is held belongs to it.
    if (work_ == frame_work::full) stroke_step_rect_ = unite(stroke_step_rect_, sim_.changed);
  }
  if (stroke_.painting) return;
  stroke_step_open_ = false;
  if (layers_.index_of(stroke_step_layer_) < 0) return;
  // The stroke's start took the snapshot: the undo copy is the state before.
  history_.capture_undo_copy(*stroke_step_layer_, stroke_step_rect_);
  history_.record("stroke");
}

void application::after_history_move(const painting_history::move_result& r) {
  if (!r.moved && !r.committed) return;
  if (r.canvas_resized) {
    if (settings_.menu_crop != 0) end_crop(crop_, settings_.menu_crop);
    if (r.sim_downscale > 0) buffers_.sim_downscale = r.sim_downscale;
    canvas_parts p = canvas_ctx();
    remake_canvas_work(p);
    show_new_canvas(platform_, view_, canvas_);
  }
  retint_.retint_pending = true;
  sync_layer_settings(gadgets_, *layers_.active_layer);
}

void application::history_step(bool back) {
  // Not in the middle of a stroke: it becomes a step when it ends.
  if (stroke_step_open_) return;
  end_layer_move(layer_move_, *layers_.active_layer, retint_);
  const painting_history::move_result r = history_.step(back);
  after_history_move(r);
  char text[96];
  const size_t n = history_.count(), at = history_.position();
  if (r.committed)
    std::snprintf(text, sizeof text, "Undone change kept as step %zu", n);
  else if (!r.moved)
    std::snprintf(text, sizeof text, back ? "No step back" : "No step forward");
  else if (back)
    std::snprintf(text, sizeof text, "Step back %zu of %zu", n - at, n);
  else
    std::snprintf(text, sizeof text, "Step forward %zu of %zu", at, n);
  canvas_message_ = text;
  canvas_message_frames_ = step_message_frames;
}
