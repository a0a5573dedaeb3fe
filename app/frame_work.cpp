/*
 * Compares a frame's facts and state bytes with those last seen and picks full, window-only or no
 * work, using two countdowns that outlast a change.
 */
#include "app/frame_work.h"

frame_work frame_change_tracker::decide(const frame_facts& f, const state_bytes& picture,
                                        const state_bytes& window) {
  const bool picture_changed = !started_ || picture != picture_;
  const bool window_changed = !started_ || window != window_;
  started_ = true;
  if (picture_changed) picture_ = picture;
  if (window_changed) window_ = window;

  if (f.force_full || f.input_events || f.held || f.canvas_changed || !f.sim_settled ||
      picture_changed)
    full_left_ = settle_frames;
  if (full_left_ > 0) {
    // One isolated change gives three full frames, then three window frames, then none.
    --full_left_;
    window_left_ = settle_frames;
    return frame_work::full;
  }
  if (f.pointer_moved || f.window_events || window_changed) window_left_ = settle_frames;
  if (window_left_ > 0) {
    --window_left_;
    return frame_work::window;
  }
  return frame_work::none;
}
