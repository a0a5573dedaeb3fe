#include "app/paint_keys.h"

#include "paint/simulation.h"

#include "platform/keys.h"
#include "platform/platform.h"
#include "ui/interface.h"

void mirror_and_pen_keys(platform& p, const frame_state& f, settings& s, brush_state& brush,
                         stroke_state& st, layer_stack& layers, sim_buffers& b,
                         const canvas_size& c, retint_state& r, gadget_list& gadgets) {
  const uint8_t mods = f.modifier_keys;
  if (p.key_hit(key::f5)) {
    if ((mods & modifier::shift) && st.mirror_mode != 0)
      apply_mirror(st, *layers.active_layer, b, c);
    else
      cycle_mirror_mode(st);
  }
  if (p.key_hit(key::f6)) toggle_flip_x(st);
  if (p.key_hit(key::f7)) toggle_flip_y(st);

  brush.size_drag = size_drag_chord(p.key_down(key::space), f.right_button, mods);
  if (brush.size_drag) {
    gadgets.for_each([&](interface& g) {
      if (g.name == "BRUSH:SIZE") gadgets.hover_gadget = &g;
    });
  }

  if (p.key_hit(key::E)) s.pen_opacity ^= 1;
  if (p.key_hit(key::R)) s.pen_blur ^= 1;

  if (p.key_down(key::F) && mods == (modifier::ctrl | modifier::shift)) {
    fill_with_paint(st, *layers.active_layer, b, c, r);
    p.discard_keys();
  }
}

void preset_keys(platform& p, settings& s, brush_presets& presets, brush_state& brush) {
  for (int i = 0; i < preset_count; ++i)
    if (p.key_hit(key::num_1 + i)) select_preset(s, presets, i);
  brush_upkeep(s, presets, brush);
}

void brush_size_keys(platform& p, settings& s, brush_state& brush) {
  if (p.key_hit(key::left_bracket)) s.brush_size -= 0.5f * s.brush_size;
  if (p.key_hit(key::right_bracket)) s.brush_size += 0.5f * s.brush_size;
  if (s.brush_size < 1) s.brush_size = 1;
  if (brush.stroke_size < 1) brush.stroke_size = 1;
}

void mask_keys(platform& p, uint8_t modifier_keys, stroke_state& st, sim_buffers& b,
               const layer& active, const canvas_size& c, const shader_catalogue& shaders) {
  if (!p.key_hit(key::Q)) return;
  if (modifier_keys & modifier::shift)
    add_layer_to_mask(b, active, c, shaders);
  else
    toggle_mask_mode(st);
}

void brush_frame(settings& s, brush_state& brush, size_drag_state& d, frame_state& f,
                 view_state& v) {
  update_diameter(brush, s, f.pen_pressure);
  const float motion = v.view_zoom != 0 ? (f.mouse_x - d.last_mouse_x) / v.view_zoom : 0;
  d.last_mouse_x = f.mouse_x;
  if (apply_size_drag(s, brush, f.paint_button, f.right_button, f.modifier_keys, motion) &&
      v.drag_anchor[0] == 0) {
    v.drag_anchor[0] = f.mouse_x;
    v.drag_anchor[1] = f.mouse_y;
  }
  update_seed(brush, f.paint_button || f.right_button, s.brush_preset);
}

void stroke_to_simulation(const stroke_state& st, const brush_state& brush, const frame_state& f,
                          sim_stroke_input& in) {
  in = sim_stroke_input{};
  in.move_x = st.move_x;
  in.move_y = st.move_y;
  if (!st.painting) return;
  in.brush_x = st.paint_x;
  in.brush_y = st.paint_y;
  in.stroke_size = brush.stroke_size;
  in.pen_pressure = f.pen_pressure;
  in.moving = st.moving;
}
