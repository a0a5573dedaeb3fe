#include "app/layer_keys.h"

void layer_move_commands(frame_state& f, layer_move_state& m, layer& active, const view_state& v,
                         const canvas_size& c) {
  constexpr int move_bit = 0x40;
  const bool was_dragging = m.dragging;
  const bool pointer_free = (f.pointer_state & ~move_bit) == 0;
  vec2d at = canvas_point_under(f.pointer_x, f.pointer_y, v, c);
  drag_layer_move(m, active, m.layer_move_mode && f.paint_button && pointer_free, at.x, at.y);
  if (m.dragging)
    f.pointer_state |= move_bit;
  else if (was_dragging)
    f.pointer_state &= ~move_bit;
}
