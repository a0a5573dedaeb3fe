/*
 * Samples keys once per frame and passes them, with the pointer and view sizes, to the panel code
 * that acts on them. The caller owns the state that carries over between frames, such as the fade
 * and the drag anchor.
 */
#include "app/panel_keys.h"

#include "platform/keys.h"
#include "platform/platform.h"

void pop_up_dial_keys(platform& p, const frame_state& f, gadget_list& gadgets, panel_state& panel,
                      settings& s, const gadget_images& images, view_state& v) {
  pop_up_keys keys;
  keys.b_down = p.key_down(key::B);
  keys.b_hit = p.key_hit(key::B) > 0;
  keys.f_down = p.key_down(key::F);
  update_pop_up_dials(gadgets, panel, s, images, keys, f.modifier_keys,
                      vec2d::Create(f.mouse_x, f.mouse_y), v.drag_anchor, v.screen_width,
                      v.ui_scale);
}

void panel_toggle_key(platform& p, bool& ui_shown, panel_state& panel, frame_state& f) {
  if (p.key_hit(key::tab)) ui_shown = !ui_shown;
  // The fade steps on each call, after the toggle, so a Tab press already steers it in the same
  // frame.
  step_panel_fade(panel.ui_fade, ui_shown);
  f.cursor_kind = 0;
}

void color_wheel_key(platform& p, color_context c, frame_state& f, const brush_state& brush,
                     const view_state& v) {
  floating_wheel_frame(c, f, p.key_down(key::C), brush.stroke_size, v.view_zoom, v.screen_width,
                       v.screen_height, v.ui_scale);
}
