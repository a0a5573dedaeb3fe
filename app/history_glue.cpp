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
  bool stepped_back = false;
  for (;;) {
    layer* undone = nullptr;
    for (const auto& l : layers_.layer_list)
      if (l->UNDO_GET & undo_bits::undone) {
        undone = l.get();
        break;
      }
    if (!undone) break;
    retint_.retint_pending = true;
    if (history_.undo_copy_is_live(*undone)) {
      // A step left the undo copy equal to the live images: nothing to commit.
      undone->UNDO_GET &= undo_bits::snapshot;
      continue;
    }
    if (!stepped_back && history_.toggle_is_last_step(*undone)) {
      // Ctrl+Z took back the latest step: committing it is that step back.
      after_history_move(history_.step_back());
      stepped_back = true;
      continue;  // the step left no layer undone
    }
    // An older change toggled off: committing it is a change of its own.
    history_.capture(*undone, texel_rect::whole(undone->fbo_col.width(),
                                                undone->fbo_col.height()));
    undone->get_undo();
    undone->UNDO_GET &= undo_bits::snapshot;
    history_.record("undo");
  }
  return stepped_back;
}

void application::follow_stroke_for_history() {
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
  if (!r.moved) return;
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
  history_.sync();
  bool moved = false;
  if (back) {
    moved = commit_toggles_for_history();
    if (!moved) {
      const painting_history::move_result r = history_.step_back();
      after_history_move(r);
      moved = r.moved;
    }
  } else {
    commit_toggles_for_history();
    const painting_history::move_result r = history_.step_forward();
    after_history_move(r);
    moved = r.moved;
  }
  char text[96];
  const size_t n = history_.count(), at = history_.position();
  if (!moved)
    std::snprintf(text, sizeof text, back ? "No step back" : "No step forward");
  else if (back)
    std::snprintf(text, sizeof text, "Step back %zu of %zu", n - at, n);
  else
    std::snprintf(text, sizeof text, "Step forward %zu of %zu", at, n);
  canvas_message_ = text;
  canvas_message_frames_ = step_message_frames;
}
