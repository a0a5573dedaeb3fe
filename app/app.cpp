#include "app/app.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

#include "app/layer_keys.h"
#include "app/light_keys.h"
#include "app/sim_keys.h"
#include "app/ui_frame.h"
#include "app/navigation.h"
#include "app/window.h"
#include "gpu/gl_state.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "ui/status_panel.h"

// Whether the perspective grid's edit mode has the pointer (bit 0x40 with
// `grid_edit` on): then Home resets the grid's translation, and the wheel and the
// pointer belong to the grid instead of the view. The grid is not part of the
// program yet, so its `grid_edit` reads as off.
static bool grid_edit_capturing(const frame_state& f) {
  const bool grid_edit = false;
  return (f.pointer_state & 0x40) && grid_edit;
}

bool application::start(const std::string& project_path, std::string& error) {
  // 1-3. Platform and the tablet module (the mouse drives the pen until a pen
  // driver opens), title, window with its OpenGL context (which also loads the
  // extension entry points, step 5).
  tablet_start(tablet_, platform_, canvas_.canvas_width, canvas_.canvas_height);
  if (!platform_.open_window(title, canvas_.canvas_width, canvas_.canvas_height, error))
    return false;
  platform_.set_title(title);
  // 4. Canvas metrics and the view.
  canvas_.set(canvas_.canvas_width, canvas_.canvas_height);
  view_ = view_state{};
  glFlush();  // 5
  // 6. Initial OpenGL state.
  set_initial_gl_state(canvas_);
  // 7. Shader programs: built by the GPU toolkit.
  shaders_.build();
  // 8. Window icon, placement and size.
  set_program_icon(platform_);
  fit_window(platform_, canvas_);
  read_client_size(platform_, view_);
  // 9. The first layer.
  layers_.active_layer = create_layer(layers_, nullptr, canvas_, 0, 0, float(canvas_.canvas_width),
                                      float(canvas_.canvas_height), 0);
  // 10. Work buffers and start-up images, with colour clamping off.
  disable_color_clamping();
  create_sim_buffers(buffers_, canvas_);
  fill_background(buffers_, light_, canvas_);
  make_gadget_images(gadget_images_, shaders_);
  set_ortho_target(canvas_.canvas_width, canvas_.canvas_height);
  // 11. Tablet.
  tablet_open(tablet_, 0);
  read_start_tilts(pen_, tablet_);
  // 12. Brush presets and bristles. 13. Gadgets.
  init_brush(brush_);
  gadget_hooks_.discard_mouse = [this] { platform_.discard_mouse(); };
  connect_layer_panel(*this);
  // 14. Pointer and the centred view.
  frame_.mouse_x = platform_.mouse_x();
  frame_.mouse_y = platform_.mouse_y();
  view_.is_fullwindow = false;
  center_view(view_, canvas_);
  // 15. The project named on the command line.
  if (!project_path.empty())
    std::fprintf(stderr, "tempa: cannot open %s: this version does not read project files yet\n",
                 project_path.c_str());
  // 16. The program draws its own cursor.
  platform_.hide_cursor();
  return true;
}

bool application::frame() {
  track_window();
  toggle_fullwindow_key();
  idle_when_minimised();
  read_modifiers();
  global_commands();
  sample_pointer();
  view_commands();
  rotation_keys();
  map_pointer();
  paint_commands();
  settings_and_gadgets();
  offscreen_work();
  present_window();
  draw_overlays();
  return end_frame();
}

void application::track_window() {
  track_client_size(platform_, view_, crop_, canvas_, settings_.menu_crop != 0);
}

void application::toggle_fullwindow_key() {
  if (platform_.key_hit(key::f3))
    toggle_fullwindow(platform_, view_, crop_, canvas_, settings_.menu_crop != 0);
}

void application::idle_when_minimised() {
  if (view_.screen_width == 0 && view_.screen_height == 0) platform_.pump();
}

void application::read_modifiers() {
  frame_.dir_updated = false;
  uint8_t m = 0;
  if (platform_.key_down(key::left_shift) || platform_.key_down(key::right_shift))
    m |= modifier::shift;
  if (platform_.key_down(key::left_ctrl) || platform_.key_down(key::right_ctrl))
    m |= modifier::ctrl;
  if (platform_.key_down(key::left_alt) || platform_.key_down(key::right_alt)) m |= modifier::alt;
  frame_.modifier_keys = m;
}

void application::global_commands() {}

void application::sample_pointer() {
  mouse_buttons b;
  b.right = platform_.button(input_state::right);
  b.middle = platform_.button(input_state::middle);
  b.left = platform_.button(input_state::left);
  ::sample_pointer(frame_, pen_, tablet_, b, view_.view_angle, settings_.mouse_speed,
                   settings_.pen_opacity != 0);
}

void application::view_commands() {
  high_quality_key(platform_, settings_);
  if (platform_.key_hit(key::home)) {
    home_effect e = home_command(view_, crop_, canvas_, settings_.menu_crop != 0,
                                 frame_.modifier_keys, grid_edit_capturing(frame_));
    if (e == home_effect::fit_window) fit_window(platform_, canvas_);
    // home_effect::reset_grid_translation: the grid's `grid_translation` = (0, 0, 0).
  }
  if (platform_.key_hit(key::keypad_plus)) keypad_zoom_in(view_, canvas_);
  if (platform_.key_hit(key::keypad_minus)) keypad_zoom_out(view_, canvas_);
}

void application::rotation_keys() {
  if (settings_.fluid_sharpness < 0) settings_.fluid_sharpness = 0;
  if (settings_.fluid_sharpness > 1) settings_.fluid_sharpness = 1;
  if (settings_.menu_crop == 0) {
    view_.view_center = vec2d::Create(view_.screen_width * 0.5f, view_.screen_height * 0.5f);
    spin_keys(view_, platform_.key_down(key::minus), platform_.key_down(key::equals));
  }
  apply_spin(view_);
}

void application::map_pointer() {
  frame_.mouse_x = platform_.mouse_x();
  frame_.mouse_y = platform_.mouse_y();
  ::map_pointer(frame_, view_, settings_.mouse_speed);
  gesture_bookkeeping(view_, crop_);
}

void application::paint_commands() {
  bool layer_changed = layer_stack_keys(platform_, frame_.modifier_keys, layers_, canvas_,
                                        shaders_, retint_);
  // F5-F7 (mirror), the size-drag chord, E, R, and Ctrl+Shift+F (fill).
  mirror_and_pen_keys(platform_, frame_, settings_, brush_, stroke_, layers_, buffers_, canvas_,
                      retint_, gadgets_);
  // Ctrl+Z, and Delete (which clears to the paint colour).
  undo_delete_result del = undo_and_delete_keys(platform_, frame_.modifier_keys, stroke_.mask_mode,
                                                layers_, stroke_.paint_color.data(), retint_);
  layer_changed |= del.active_changed;
  // del.request: clear_mask clears the stroke mask; new_project asks the
  // new-project and defaults questions.
  // The LAYER dials follow the active layer.
  if (layer_changed) sync_layer_settings(gadgets_, *layers_.active_layer);
  if (del.request == delete_request::clear_mask) clear_mask(buffers_);
  // Keys 1 to 9 and the brush settings' upkeep.
  preset_keys(platform_, settings_, presets_, brush_);
  // D (drying, wetness, dither), F4 (edge mode), W (warp mode, pen size).
  simulation_keys(platform_, frame_.modifier_keys, settings_, sim_, buffers_, layers_, shaders_,
                  canvas_);
  // The flow terms follow this frame's stroke motion (filled in by the stroke).
  update_flow_terms(sim_, settings_, sim_input_.move_x, sim_input_.move_y);
  clear_window_to_shade(light_);
}

void application::settings_and_gadgets() {
  brush_size_keys(platform_, settings_, brush_);
  arrow_and_page_keys(platform_, frame_.modifier_keys, light_, settings_, layers_);
  // Gadget hit test and drags.
  reset_gadget_pointer(*this);
  dispatch_gadgets(gadgets_, frame_, view_.screen_width, view_.screen_height, ui_shown_,
                   gadget_hooks_);
  // The paint colour follows the colour dials; P and L take it.
  follow_color_dials(stroke_, settings_, retint_);
  light_letter_keys(platform_, frame_.modifier_keys, stroke_.paint_color.data(), light_, buffers_,
                    layers_, canvas_, shaders_);
  // Q and Shift+Q: the mask.
  mask_keys(platform_, frame_.modifier_keys, stroke_, buffers_, *layers_.active_layer, canvas_,
            shaders_);
  // The middle button pans the canvas, with any modifiers.
  middle_button_pan(view_, crop_, frame_, canvas_, settings_.menu_crop != 0);
}

void application::offscreen_work() {
  // V: layer-move mode and its drag.
  layer_move_commands(platform_, frame_, layer_move_, *layers_.active_layer, retint_, view_,
                      canvas_);
  // The wheel zooms about the pointer, one step per frame: pending mouse input is
  // discarded after the step. Then the view gestures with Alt.
  if (!grid_edit_capturing(frame_)) {
    int wheel = platform_.wheel();
    if (wheel != 0) {
      wheel_zoom(view_, crop_, canvas_, settings_.menu_crop != 0,
                 unrotated_pointer(frame_.mouse_x, frame_.mouse_y, view_), wheel);
      platform_.discard_mouse();
    }
    alt_view_gestures(view_, crop_, frame_, canvas_, settings_.menu_crop != 0);
  }
  // The stroke into the active layer and the wet buffers; a frame without
  // painting ends the stroke and releases the view gestures.
  brush_frame(settings_, brush_, size_drag_, frame_, view_);
  {
    paint_context ctx = paint_ctx();
    paint_frame(ctx);
  }
  stroke_to_simulation(stroke_, brush_, frame_, sim_input_);
  // The wet paint of the active layer flows and dries.
  simulate_frame(sim_, sim_input_, settings_, *layers_.active_layer, buffers_, shaders_, canvas_);
  // The lit composite of the layers, then the picture to be shown.
  composite_modes modes;
  modes.high_quality = settings_.high_quality != 0;
  modes.warp_mode = sim_.warp_mode;
  modes.color_drp_gamma = settings_.color_drp_gamma;
  modes.mirror_mode = stroke_.mirror_mode;
  composite_frame(buffers_, layers_, light_, canvas_, shaders_, modes);
  present_frame(buffers_, light_, canvas_, shaders_, settings_.dither != 0);
}

void application::present_window() {
  // The canvas at the view's zoom, pan and rotation over the background shade,
  // then the mask and warp frames.
  window_modes modes;
  modes.edge_mode = uint8_t(sim_.edge_mode);
  modes.warp_mode = sim_.warp_mode;
  modes.canvas_changed = frame_.canvas_changed;
  modes.mask_mode = stroke_.mask_mode;
  modes.mirror_mode = stroke_.mirror_mode;
  draw_canvas_in_window(buffers_, light_, view_, canvas_, modes);
  draw_mode_frames(buffers_, view_, canvas_, modes);
  if (view_marker_shown(view_, frame_.modifier_keys)) draw_view_marker(view_, shaders_);
  // The eyedropper's read-backs.
  {
    paint_context ctx = paint_ctx();
    sample_pick_color(ctx);
  }
  // The user interface is drawn upright in client coordinates.
  set_ortho_target(int(view_.screen_width), int(view_.screen_height));
  draw_marks_under_panel(*this);
  set_panel_glass_uniforms(*this);
  // The gadgets, in list order, over the picture.
  gadget_draw_context gadget_ctx{shaders_, buffers_.presentation_buffer().texture(),
                                 view_.screen_width, view_.screen_height, &gadget_hooks_};
  draw_gadgets(gadgets_, vec2d::Create(frame_.mouse_x, frame_.mouse_y), gadget_ctx);
  draw_panel_extras(*this);
}

void application::draw_overlays() { draw_top_overlays(*this); }

bool application::end_frame() {
  set_end_of_frame_gl_state(canvas_);
  if (!platform_.present()) return false;
  frame_.canvas_changed = false;
  bool escape = platform_.key_hit(key::escape) > 0;
  bool close = platform_.take_close_request();
  if (escape || close) {
    platform_.set_title("Exit Tempa...");
    if (platform_.confirm("Are you sure you want to leave?")) return false;
  }
  return true;
}

void application::show_status(const std::string& text, std::optional<float> progress) {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  set_ortho_target(int(view_.screen_width), int(view_.screen_height));
  status_panel_context ctx{shaders_,
                           gadget_images_.menu_image.texture(),
                           buffers_.presentation_buffer().texture(),
                           light_.light_pos,
                           font_,
                           [this] { platform_.present_extra(); }};
  draw_status_panel(ctx, view_.screen_width, view_.screen_height, text, progress);
}

paint_context application::paint_ctx() {
  std::array<float, 4> ground;
  std::copy(light_.background_color, light_.background_color + 4, ground.begin());
  return paint_context{stroke_,  brush_,   ribbon_,  settings_,      frame_,
                       pen_,     tablet_cursor(tablet_), view_,          canvas_,
                       layers_,  retint_,  buffers_, shaders_,
                       settings_.menu_crop != 0,    sim_.warp_mode, ground};
}
