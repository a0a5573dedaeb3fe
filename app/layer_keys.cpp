#include "app/layer_keys.h"

#include "platform/keys.h"
#include "platform/platform.h"

bool layer_stack_keys(platform& p, uint8_t modifier_keys, layer_stack& s, const canvas_size& c,
                      const shader_catalogue& shaders, retint_state& r, layer_move_state& m) {
  const bool exactly_shift = modifier_keys == modifier::shift;
  bool changed = false;
  // Layer-move mode ends before the active layer changes (moving a layer in the
  // stack keeps it active and the mode on).
  auto leave_move_if = [&](bool change_follows) {
    if (change_follows) end_layer_move(m, *s.active_layer, r);
  };
  if (p.key_hit(key::f9)) {
    if (exactly_shift) {
      leave_move_if(s.below(s.active_layer) != nullptr);
      changed |= merge_down(s, shaders);
    } else {
      leave_move_if(true);
      changed |= new_layer_above(s, c, r);
    }
  }
  if (p.key_hit(key::f10)) {
    if (!exactly_shift) leave_move_if(s.below(s.active_layer) != nullptr);
    changed |= exactly_shift ? move_down(s) : select_below(s);
  }
  if (p.key_hit(key::f11)) {
    if (!exactly_shift) leave_move_if(s.above(s.active_layer) != nullptr);
    changed |= exactly_shift ? move_up(s) : select_above(s);
  }
  if (p.key_hit(key::f12)) toggle_hidden(*s.active_layer);
  return changed;
}

undo_delete_result undo_and_delete_keys(platform& p, uint8_t modifier_keys, bool mask_mode,
                                        layer_stack& s, const float paint_rgb[3],
                                        retint_state& r, layer_move_state& m) {
  undo_delete_result out;
  // Z is read every frame so that a press without Ctrl is used up and cannot
  // undo later, when Ctrl alone is pressed. Only the left Ctrl key counts.
  if (p.key_hit(key::Z) && p.key_down(key::left_ctrl)) {
    undo_toggle(*s.active_layer);
    r.retint_pending = true;
  }
  if (p.key_hit(key::delete_)) {
    if (mask_mode) {
      out.request = delete_request::clear_mask;
    } else if (modifier_keys == 0) {
      end_layer_move(m, *s.active_layer, r);
      clear_layer(*s.active_layer, paint_rgb, r);
    } else if (!(modifier_keys & modifier::ctrl)) {
      if (s.size() > 1) end_layer_move(m, *s.active_layer, r);
      out.active_changed = delete_active(s);
    } else {
      out.request = delete_request::new_project;
    }
  }
  return out;
}

void layer_move_commands(platform& p, frame_state& f, layer_move_state& m, layer& active,
                         retint_state& r, const view_state& v, const canvas_size& c) {
  constexpr int move_bit = 0x40;
  const bool was_dragging = m.dragging;
  if (p.key_hit(key::V)) {
    if (m.layer_move_mode)
      leave_layer_move(m, active, r);
    else if (f.modifier_keys & modifier::shift)
      enter_layer_move(m, active, r);
  }
  const bool pointer_free = (f.pointer_state & ~move_bit) == 0;
  vec2d at = canvas_point_under(f.pointer_x, f.pointer_y, v, c);
  drag_layer_move(m, active, m.layer_move_mode && f.paint_button && pointer_free, at.x, at.y);
  if (m.dragging)
    f.pointer_state |= move_bit;
  else if (was_dragging)
    f.pointer_state &= ~move_bit;
}
