/*
 * Runs the layer commands and the drag that moves a layer. A command calls end_layer_move while
 * active_layer still points at the layer being moved, and only then changes the stack. Merge,
 * select and delete end the move only when their neighbour or layer-count test passes.
 */
#include "app/layer_keys.h"

bool layer_command_new_above(layer_stack& s, const canvas_size& c, retint_state& r,
                             layer_move_state& m) {
  end_layer_move(m, *s.active_layer, r);
  return new_layer_above(s, c, r);
}

bool layer_command_merge_down(layer_stack& s, const shader_catalogue& shaders, retint_state& r,
                              layer_move_state& m) {
  if (s.below(s.active_layer)) end_layer_move(m, *s.active_layer, r);
  return merge_down(s, shaders);
}

bool layer_command_select_below(layer_stack& s, retint_state& r, layer_move_state& m) {
  if (s.below(s.active_layer)) end_layer_move(m, *s.active_layer, r);
  return select_below(s);
}

bool layer_command_select_above(layer_stack& s, retint_state& r, layer_move_state& m) {
  if (s.above(s.active_layer)) end_layer_move(m, *s.active_layer, r);
  return select_above(s);
}

void layer_command_clear(layer_stack& s, const float paint_rgb[3], retint_state& r,
                         layer_move_state& m) {
  end_layer_move(m, *s.active_layer, r);
  clear_active(s, paint_rgb, r);
}

bool layer_command_delete(layer_stack& s, retint_state& r, layer_move_state& m) {
  if (s.size() > 1) end_layer_move(m, *s.active_layer, r);
  return delete_active(s);
}

void layer_move_commands(frame_state& f, layer_move_state& m, layer& active, const view_state& v,
                         const canvas_size& c) {
  constexpr int move_bit = 0x40;
  const bool was_dragging = m.dragging;
  // The drag's own bit is masked out, so 0x40 alone still counts as free and the drag goes on,
  // while 0x41 means another owner.
  const bool pointer_free = (f.pointer_state & ~move_bit) == 0;
  vec2d at = canvas_point_under(f.pointer_x, f.pointer_y, v, c);
  drag_layer_move(m, active, m.layer_move_mode && f.paint_button && pointer_free, at.x, at.y);
  // The bit is cleared only on the frame the drag ends, and other owners' bits are left alone.
  if (m.dragging)
    f.pointer_state |= move_bit;
  else if (was_dragging)
    f.pointer_state &= ~move_bit;
}
