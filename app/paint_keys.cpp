/*
 * Turns the frame's keys, buttons and pointer into brush size, hint gadget and seed, then hands
 * the stroke to the simulation. brush_frame derives pointer motion from the position
 * size_drag_state kept on its last call, so it has to run on idle frames too, or a drag would
 * begin with a jump.
 */
#include "app/paint_keys.h"

#include "paint/simulation.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "ui/interface.h"

void size_drag_chord_key(platform& p, const frame_state& f, brush_state& brush,
                         gadget_list& gadgets) {
  brush.size_drag = size_drag_chord(p.key_down(key::space), f.right_button, f.modifier_keys);
  if (brush.size_drag) {
    // With Shift a held button drags the minimum size instead (apply_size_drag).
    const bool min_size = (f.modifier_keys & modifier::shift) && (f.paint_button || f.right_button);
    const char* name = min_size ? "BRUSH:MIN SIZE" : "BRUSH:SIZE";
    gadgets.for_each([&](interface& g) {
      if (g.name == name) gadgets.hover_gadget = &g;
    });
  }
}

void keep_brush_size_floor(settings& s, brush_state& brush) {
  if (s.brush_size < 1) s.brush_size = 1;
  if (brush.stroke_size < 1) brush.stroke_size = 1;
}

void brush_frame(settings& s, brush_state& brush, size_drag_state& d, frame_state& f,
                 view_state& v) {
  update_diameter(brush, s, f.pen_pressure);
  // Window motion becomes canvas motion: 10 pixels at zoom 2 give 5. A zoom of 0 gives no motion
  // instead of a division by zero.
  const float motion = v.view_zoom != 0 ? (f.mouse_x - d.last_mouse_x) / v.view_zoom : 0;
  d.last_mouse_x = f.mouse_x;
  // The drag is applied first in the condition, so it runs whether or not an anchor exists. An
  // anchor x of 0 counts as unset; later frames keep the stored point.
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
  in.velocity_painted = st.velocity_painted;
  in.velocity_max = st.velocity_max;
  in.painted = st.painted;
  // Without painting, the position, diameter, pressure and moving flag keep their defaults, while
  // the motion above is still passed on.
  if (!st.painting) return;
  in.brush_x = st.paint_x;
  in.brush_y = st.paint_y;
  in.stroke_size = brush.stroke_size;
  in.pen_pressure = f.pen_pressure;
  in.moving = st.moving;
}
