#include "app/app.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "app/layer_keys.h"
#include "app/ui_frame.h"
#include "app/ui_scale.h"
#include "app/navigation.h"
#include "app/panel_keys.h"
#include "app/window.h"
#include "gpu/gl_state.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "tablet/xinput_tablet.h"
#include "ui/status_panel.h"

// The first window: the canvas size times the interface scale, fitted into the
// usable desktop with room for the window's frame.
void application::size_first_window() {
  int uw = 0, uh = 0;
  platform_.usable_size(uw, uh);
  if (uw > 0 && uh > 0) {
    uw = std::max(1, uw - 8);
    uh = std::max(1, uh - 29);
  }
  int w = 0, h = 0;
  first_window_size(canvas_.canvas_width, canvas_.canvas_height, ui_scale_, uw, uh, w, h);
  if (w == canvas_.canvas_width && h == canvas_.canvas_height) return;
  platform_.set_client_size(w, h);
  int dw = 0, dh = 0, l = 0, t = 0, r = 0, b = 0;
  platform_.desktop_size(dw, dh);
  platform_.frame_borders(l, t, r, b);
  platform_.place_window(std::max(0, (dw - w - l - r) / 2), std::max(0, (dh - h - t - b) / 2),
                         w + l + r, h + t + b);
}

namespace {

// The panel lays its rows out in the interface's own pixels.
texel_rect in_window_pixels(const texel_rect& r, const view_state& v) {
  const float k = v.ui_scale;
  if (r.empty() || k == 1) return r;
  return clip(texel_rect::around(float(r.x0) * k - 1, float(r.y0) * k - 1, float(r.x1) * k + 1,
                                 float(r.y1) * k + 1),
              int(v.screen_width), int(v.screen_height));
}

}  // namespace

texel_rect application::thumbnails_window_bounds() const {
  const float k = view_.ui_scale;
  return in_window_pixels(
      thumbnails_bounds(layers_.size(), canvas_, view_.screen_width / k, view_.screen_height / k),
      view_);
}

texel_rect application::thumbnail_window_bounds(size_t row) const {
  const float k = view_.ui_scale;
  return in_window_pixels(thumbnail_bounds(layers_.size(), row, canvas_, view_.screen_width / k,
                                           view_.screen_height / k),
                          view_);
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
  view_.ui_scale = ui_scale_;
  glFlush();  // 5
  // 6. Initial OpenGL state.
  set_initial_gl_state(canvas_);
  // 7. Shader programs: built by the GPU toolkit.
  shaders_.build();
  // 8. Window icon, placement and size.
  set_program_icon(platform_);
  fit_window(platform_, canvas_);
  size_first_window();
  read_client_size(platform_, view_);
  // 9. The first layer.
  layers_.active_layer = create_layer(layers_, nullptr, canvas_, 0, 0, float(canvas_.canvas_width),
                                      float(canvas_.canvas_height), 0);
  // The history follows the layer operations from here on.
  history_.attach(layers_, canvas_);
  layer_move_.history = &history_;
  // 10. Work buffers, pixel buffers and start-up images, with colour clamping off.
  limits_ = query_canvas_limits();
  pixels_.make(canvas_);
  disable_color_clamping();
  create_sim_buffers(buffers_, canvas_);
  fill_background(buffers_, light_, canvas_);
  make_gadget_images(gadget_images_, shaders_);
  make_panel_images(panel_images_, shaders_, ui_scale_);
  window_stencil_ = window_has_stencil();
  set_ortho_target(canvas_.canvas_width, canvas_.canvas_height);
  // 11. Tablet.
  tablet_.make_pen_driver = make_system_pen_driver;
  tablet_open(tablet_, 0);
  read_start_tilts(pen_, tablet_);
  // 12. Brush presets and bristles. 13. Gadgets.
  init_brush(brush_);
  create_control_panel(gadgets_, settings_, gadget_images_, *layers_.active_layer,
                       view_.screen_width, ui_scale_);
  connect_panel_hooks(gadget_hooks_, color_ctx(), presets_, view_);
  gadget_hooks_.discard_mouse = [this] { platform_.discard_mouse(); };
  // The MENU:CROP button: pressing it starts or applies the crop, the right
  // button on it cancels.
  gadget_hooks_.crop_drag = [this] {
    canvas_command_context ctx = canvas_commands();
    follow_crop_setting(ctx);
  };
  gadget_hooks_.crop_off = [this] {
    canvas_command_context ctx = canvas_commands();
    cancel_crop(ctx);
  };
  // The layer panel: header images and the LAYER gadget's press, drag and draw.
  connect_layer_panel(*this);
  // 14. Pointer and the centred view.
  frame_.mouse_x = platform_.mouse_x();
  frame_.mouse_y = platform_.mouse_y();
  view_.is_fullwindow = false;
  center_view(view_, canvas_);
  // 15. The project named on the command line.
  if (!project_path.empty()) open_project_at_start(project_path);
  // A painting left by a program that ended abnormally, and this program's
  // recovery file.
  recover_at_start();
  // 16. The program draws its own cursor.
  platform_.hide_cursor();
  return true;
}

namespace {
// The longest rest of an idle loop between two looks at the world.
constexpr int idle_wait_ms = 250;
}  // namespace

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
  autosave_frame();
  if (end_frame()) return true;
  end_session();
  return false;
}

void application::track_window() {
  track_client_size(platform_, view_, crop_, canvas_, settings_.menu_crop != 0);
}

void application::toggle_fullwindow_key() { run_commands(command_group::window); }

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

void application::global_commands() { run_commands(command_group::global); }

void application::sample_pointer() {
  mouse_buttons b;
  b.right = platform_.button(input_state::right);
  b.middle = platform_.button(input_state::middle);
  b.left = platform_.button(input_state::left);
  ::sample_pointer(frame_, pen_, tablet_, b, view_.view_angle, settings_.mouse_speed,
                   settings_.pen_opacity != 0);
}

void application::view_commands() { run_commands(command_group::view); }

void application::rotation_keys() {
  if (settings_.fluid_sharpness < 0) settings_.fluid_sharpness = 0;
  if (settings_.fluid_sharpness > 1) settings_.fluid_sharpness = 1;
  const bool crop_mode = settings_.menu_crop != 0;
  if (!crop_mode)
    view_.view_center = vec2d::Create(view_.screen_width * 0.5f, view_.screen_height * 0.5f);
  // Minus and Equals, not tested in crop mode; the spin waits while crop mode is on.
  if (!crop_mode) {
    run_commands(command_group::spin);
    apply_spin(view_);
  }
}

void application::map_pointer() {
  frame_.mouse_x = platform_.mouse_x();
  frame_.mouse_y = platform_.mouse_y();
  ::map_pointer(frame_, view_, settings_.mouse_speed);
  gesture_bookkeeping(view_, crop_);
}

void application::paint_commands() {
  // A change of the stack the operations did not record (visibility, a blend
  // style, an imported layer) becomes a step before this frame's commands.
  history_.sync();
  // D, the layer stack, F4, mirror, the size-drag chord, W, E, R, B, F.
  run_commands(command_group::paint);
  // The flow terms follow this frame's stroke motion (filled in by the stroke).
  update_flow_terms(sim_, settings_, sim_input_.move_x, sim_input_.move_y);
  clear_window_to_shade(light_);
  // Ctrl+Z, Delete, 1 to 9; then the brush settings' upkeep.
  run_commands(command_group::layer);
  brush_upkeep(settings_, presets_, brush_);
}

void application::settings_and_gadgets() {
  // [ and ], the arrows and page keys, Tab (and the panel's fade), C (and the
  // floating colour wheel).
  run_commands(command_group::size);
  keep_brush_size_floor(settings_, brush_);
  // Crop mode: the rectangle's edits take the pointer before the gadgets.
  {
    canvas_command_context ctx = canvas_commands();
    crop_pointer(ctx, frame_);
  }
  // Gadget hit test and drags, with the panel colour wheel.
  dispatch_gadgets(gadgets_, frame_, view_.screen_width, view_.screen_height, ui_shown_,
                   gadget_hooks_, view_.ui_scale);
  // P, L, Q.
  run_commands(command_group::letters);
  // The middle button pans the canvas, with any modifiers.
  middle_button_pan(view_, crop_, frame_, canvas_, settings_.menu_crop != 0);
}

void application::offscreen_work() {
  // G, V, S held, O.
  grid_held_back_ = false;
  run_commands(command_group::grid);
  // Grid edit takes the pointer, and moves the grid with it.
  grid_edit_capture(grid_, frame_, brush_.size_drag, stroke_.move_x, stroke_.move_y, canvas_);
  // The layer-move drag.
  layer_move_commands(frame_, layer_move_, *layers_.active_layer, view_, canvas_);
  // The wheel zooms about the pointer (or, in grid edit, changes the grid), one
  // step per frame: pending mouse input is discarded after the step. Then the
  // view gestures with Alt, unless grid edit has the pointer.
  const bool grid_edit = grid_edit_capturing(grid_, frame_);
  if (int wheel = platform_.wheel(); wheel != 0) {
    if (grid_edit)
      grid_wheel(grid_, frame_.modifier_keys, wheel);
    else
      wheel_zoom(view_, crop_, canvas_, settings_.menu_crop != 0,
                 unrotated_pointer(frame_.mouse_x, frame_.mouse_y, view_), wheel);
    platform_.discard_mouse();
  }
  if (!grid_edit) alt_view_gestures(view_, crop_, frame_, canvas_, settings_.menu_crop != 0);
  // The stroke into the active layer and the wet buffers; a frame without
  // painting ends the stroke and releases the view gestures.
  brush_frame(settings_, brush_, size_drag_, frame_, view_);
  // A stroke about to start on a layer shown undone commits that state, as a
  // change the history knows of.
  if (!stroke_step_open_ && frame_.paint_button && (frame_.pointer_state & ~1) == 0 &&
      !(frame_.modifier_keys & modifier::alt) && settings_.menu_crop == 0 &&
      !brush_.size_drag && !layers_.active_layer->hidden &&
      (layers_.active_layer->UNDO_GET & undo_bits::undone))
    commit_toggles_for_history();
  {
    timed_phase t(phase_timer_, gpu_phase::stroke);
    paint_context ctx = paint_ctx();
    paint_frame(ctx);
  }
  stroke_to_simulation(stroke_, brush_, frame_, sim_input_);
  // From here on a frame in which nothing changed reuses the last picture.
  work_ = decide_work();
  if (work_ == frame_work::full) {
    // The wet paint of the active layer flows and dries.
    timed_phase t(phase_timer_, gpu_phase::simulation);
    sim_.full_passes = full_frames_;
    simulate_frame(sim_, sim_input_, settings_, *layers_.active_layer, buffers_, shaders_,
                   canvas_);
  }
  // The stroke, once it ends, becomes a step of the history.
  follow_stroke_for_history();
  if (work_ == frame_work::full) {
    // The lit composite of the layers, then the perspective grid over it.
    timed_phase t(phase_timer_, gpu_phase::composite);
    composite_modes modes;
    modes.high_quality = settings_.high_quality != 0;
    modes.warp_mode = sim_.warp_mode;
    modes.color_drp_gamma = settings_.color_drp_gamma;
    modes.mirror_mode = stroke_.mirror_mode;
    modes.dither = settings_.dither != 0;
    modes.overlay = grid_.grid_visible && !grid_held_back_;
    modes.full_passes = full_frames_;
    composite_frame(buffers_, layers_, light_, canvas_, shaders_, modes);
    buffers_.display_buffer().bind();
    draw_grid(grid_, grid_held_back_, canvas_, shaders_);
  }
  // O (or MENU:LOAD): open a project; then what was dropped on the window.
  open_command();
  drop_command();
  if (work_ == frame_work::full) {
    // The picture to be shown.
    timed_phase t(phase_timer_, gpu_phase::presentation);
    present_frame(buffers_, light_, canvas_, shaders_, settings_.dither != 0);
  }
}

frame_work application::decide_work() {
  const input_activity a = platform_.take_activity();
  frame_facts f;
  f.force_full = full_frames_;
  f.input_events = a.input;
  f.held = platform_.input_held() || frame_.paint_button || frame_.right_button ||
           frame_.middle_button;
  f.pointer_moved = a.pointer;
  f.window_events = a.window;
  // At fluidity 1 no velocity outlives the frame and paint moves only under a
  // moving stroke: once a frame has run the passes on still paint, running
  // them again changes nothing. Below fluidity 1 the simulation knows where
  // it can still change anything: nowhere once the paint has settled and dried.
  f.sim_settled = !sim_input_.moving && (settings_.fluidity >= 1 ||
                                          sim_active_area(sim_, canvas_).empty());
  f.canvas_changed = frame_.canvas_changed;
  picture_state(picture_bytes_);
  window_state(window_bytes_);
  return tracker_.decide(f, picture_bytes_, window_bytes_);
}

void application::picture_state(state_bytes& out) const {
  out.clear();
  out.add(settings_);
  out.add(light_);
  out.add(canvas_);
  out.add(sim_.edge_mode);
  out.add(sim_.warp_mode);
  out.add(stroke_.mirror_mode);
  out.add(grid_);
  out.add(grid_held_back_);
  out.add(retint_);
  out.add(layers_.active_layer);
  for (const auto& owned : layers_.layer_list) {
    const layer& l = *owned;
    out.add(&l);
    out.add(l.fbo_col.texture());
    out.add(l.fbo_mat.texture());
    out.add(l.UNDO_GET);
    out.add(l.hidden);
    out.add(l.style);
    out.add(l.bump);
    out.add(l.glossiness);
    out.add(l.diffusion);
    out.add(l.metallic);
    out.add(l.opacity);
    out.add(l.color);
    out.add(l.posx);
    out.add(l.posy);
  }
  out.add(buffers_.work[6].texture());  // display_buffer, re-made with the canvas
  out.add(buffers_.work[4].texture());  // presentation_buffer
}

namespace {

// A gadget's look (its tint and eased glass) shows only within its own place.
void add_gadget_state(state_bytes& out, const interface& g, bool with_look = true) {
  out.add(&g);
  out.add(g.active);
  out.add(g.show);
  out.add(g.hover);
  out.add(g.triggered);
  out.add(g.value_remapped);
  out.add(g.current_angle);
  if (with_look) out.add(g.color);
  out.add(g.pos);
  out.add(g.size);
  if (g.value) out.add(*g.value);
  if (g.bvalue) out.add(*g.bvalue);
}

}  // namespace

void application::window_state(state_bytes& out) const {
  out.clear();
  out.add(view_);
  out.add(frame_);
  out.add(crop_);
  out.add(pen_);
  out.add(brush_.stroke_size);
  out.add(size_drag_);
  out.add(layer_move_);
  out.add(stroke_.mask_mode);
  out.add(stroke_.paint_color);
  out.add(ui_shown_);
  out.add(panel_);
  out.add(wheel_);
  out.add(gadgets_.hover_gadget);
  out.add(gadgets_.drag_gadget);
  out.add(gadgets_.pop_up);
  // Gadgets ease their glass towards its resting look, and dials show the
  // settings they point into.
  for (size_t i = 0; i < gadgets_.size(); ++i) add_gadget_state(out, gadgets_[i]);
  out.add(canvas_message_frames_);
  out.add(files_.message_frames);
}

void application::window_layer_state(state_bytes& base, state_bytes& panels,
                                     panel_pieces& pieces) const {
  base = picture_bytes_;
  base.add(view_);
  base.add(crop_);
  base.add(stroke_.mask_mode);
  base.add(frame_.modifier_keys);  // the view marker
  base.add(frame_.canvas_changed);
  base.add(ui_shown_);
  base.add(panel_);
  // The panels: what window_state holds besides the pointer's place and what
  // only the marks and the overlays read. The brush preview's stroke and the
  // gadgets' looks are kept apart, each showing only in its own place.
  panels.clear();
  panels.add(frame_.modifier_keys);
  panels.add(frame_.paint_button);
  panels.add(frame_.right_button);
  panels.add(frame_.middle_button);
  panels.add(frame_.pointer_state);
  panels.add(stroke_.paint_color);
  panels.add(wheel_.saturation_base);
  panels.add(wheel_.wheel_center);
  panels.add(wheel_.wheel_alpha);
  panels.add(wheel_.wheel_shown);
  panels.add(brush_.bristle_density);
  panels.add(brush_.bristle_scale);
  panels.add(brush_.stroke_min_size);  // the hint's size rings
  panels.add(gadgets_.hover_gadget);
  panels.add(gadgets_.drag_gadget);
  panels.add(gadgets_.pop_up);
  for (size_t i = 0; i < gadgets_.size(); ++i) add_gadget_state(panels, gadgets_[i], false);
  pieces.stroke_dir = brush_.stroke_dir;
  pieces.looks.resize(gadgets_.size());
  for (size_t i = 0; i < gadgets_.size(); ++i) {
    const interface& g = gadgets_[i];
    std::copy(g.color, g.color + 4, pieces.looks[i].begin());
    // The layer rows show the eased glass only on the buttons of a hovered
    // row, and a hovered gadget draws the window directly.
    if (g.gadget == kind_layer_panel) pieces.looks[i][3] = 0;
  }
  pieces.thumbnails.clear();
  for (const auto& l : layers_.layer_list)
    pieces.thumbnails.push_back({l->fbo_col.version(), l->fbo_mat.version(),
                                 l->undo_col.version(), l->undo_mat.version()});
}

void application::glass_layout_state(state_bytes& out) const {
  out.clear();
  out.add(view_);
  out.add(canvas_.canvas_width);
  out.add(canvas_.canvas_height);
  out.add(ui_shown_);
  out.add(panel_);
  out.add(gadgets_.pop_up);
  for (size_t i = 0; i < gadgets_.size(); ++i) {
    const interface& g = gadgets_[i];
    out.add(&g);
    out.add(g.gadget);
    out.add(g.show);
    out.add(g.image);
    out.add(g.pos);
    out.add(g.size);
  }
  // The layer panel's rows and header.
  out.add(layers_.active_layer);
  for (const auto& l : layers_.layer_list) {
    out.add(l.get());
    out.add(l->hidden);
  }
}

void application::present_window() {
  window_plan_ = window_decision{};
  window_spoilt_ = false;
  if (work_ == frame_work::none) return;
  std::optional<timed_phase> phase(std::in_place, phase_timer_, gpu_phase::window);
  const window_decision plan = plan_window_frame();
  window_plan_ = plan;
  begin_glass_keep();
  const bool direct = plan.plan == window_plan::direct;
  const bool drawn = plan.plan != window_plan::reuse;
  const bool partial = plan.plan == window_plan::partial;
  const int screen_h = int(view_.screen_height);
  if (!drawn || partial) restore_window_copy();
  // The presentation image's mipmaps follow it whether or not this frame draws
  // the canvas in the window.
  if (work_ == frame_work::full) update_presentation_mipmaps(buffers_);
  // The canvas at the view's zoom, pan and rotation over the background shade,
  // then the mask and warp frames.
  window_modes modes;
  modes.edge_mode = uint8_t(sim_.edge_mode);
  modes.warp_mode = sim_.warp_mode;
  modes.canvas_changed = frame_.canvas_changed;
  modes.mask_mode = stroke_.mask_mode;
  modes.mirror_mode = stroke_.mirror_mode;
  modes.presentation_changed = false;
  modes.masked = plan.masked;
  std::optional<redraw_mask> mask;
  if (plan.masked) mask_window_redraw(plan, mask);
  if (drawn) {
    // A masked frame draws only its parts, not the rectangle around them all:
    // past the stencil the canvas's pixels would be read for nothing.
    const std::vector<texel_rect> parts =
        plan.masked ? masked_parts(plan) : std::vector<texel_rect>{plan.redraw};
    scissor_scope only;
    if (!partial) {
      draw_canvas_in_window(buffers_, light_, view_, canvas_, modes);
    } else {
      for (const texel_rect& p : parts) {
        only.set(p, screen_h);
        draw_canvas_in_window(buffers_, light_, view_, canvas_, modes);
      }
    }
  }
  // S (or MENU:SAVE): save a project or export an image. A status plate it
  // shows covers the window unmasked.
  if (mask) glDisable(GL_STENCIL_TEST);
  run_commands(command_group::save);
  save_command();
  if (mask) glEnable(GL_STENCIL_TEST);
  if (drawn) {
    scissor_scope only;
    if (partial) only.set(plan.redraw, screen_h);
    draw_canvas_frames(modes);
  }
  // The eyedropper's read-backs (a frame with the pick chord is drawn directly).
  {
    paint_context ctx = paint_ctx();
    sample_pick_color(ctx);
  }
  // The user interface is drawn upright in client coordinates.
  phase.reset();
  phase.emplace(phase_timer_, gpu_phase::gadgets);
  set_ortho_target(int(view_.screen_width), int(view_.screen_height));
  // The crop overlay and the brush marks; the floating colour wheel, the pick
  // preview, then the control panel over the picture, with the layer header and
  // the hint line. With a kept copy the marks come last, or, where they cover
  // part of a panel, that part is drawn again in this order over the copy.
  if (direct) draw_marks_under_panel(*this);
  if (drawn) {
    scissor_scope only;
    // Drawn again only over these; with the mask, only over the stencil's
    // parts and tiles.
    std::vector<texel_rect> parts;
    if (partial) {
      only.set(plan.redraw, screen_h);
      if (plan.masked) {
        parts = plan.full;
        parts.insert(parts.end(), plan.glass.begin(), plan.glass.end());
        parts.insert(parts.end(), plan.drop_squares.begin(), plan.drop_squares.end());
      } else {
        parts = {plan.redraw};
      }
    }
    draw_panels(partial ? &parts : nullptr);
  }
  mask.reset();
  if (direct) return;
  // A status plate shown while saving went over the picture being drawn.
  if (window_spoilt_)
    window_copy_valid_ = false;
  else if (plan.masked)
    for (const auto* parts : {&plan.full, &plan.glass, &plan.drop_squares})
      for (const texel_rect& r : *parts) keep_window_copy(r);
  else if (drawn)
    keep_window_copy(plan.redraw);
  if (plan.marks_under.empty()) {
    set_ortho_target(int(view_.screen_width), int(view_.screen_height));
    draw_marks_under_panel(*this);
    return;
  }
  scissor_scope only(plan.marks_under, screen_h);
  modes.masked = false;
  draw_canvas_in_window(buffers_, light_, view_, canvas_, modes);
  draw_canvas_frames(modes);
  set_ortho_target(int(view_.screen_width), int(view_.screen_height));
  draw_marks_under_panel(*this);
  // The panels were drawn once this frame already (or are resting).
  const gadget_looks looks = hold_gadget_looks();
  const std::vector<texel_rect> under = {plan.marks_under};
  draw_panels(&under);
  restore_gadget_looks(looks);
}

void application::draw_canvas_frames(const window_modes& modes) {
  draw_mode_frames(buffers_, view_, canvas_, modes);
  if (view_marker_shown(view_, frame_.modifier_keys)) draw_view_marker(view_, shaders_);
}

application::gadget_looks application::hold_gadget_looks() const {
  gadget_looks looks(gadgets_.size());
  for (size_t i = 0; i < gadgets_.size(); ++i) looks[i] = gadgets_[i].color[3];
  return looks;
}

void application::restore_gadget_looks(const gadget_looks& looks) {
  for (size_t i = 0; i < gadgets_.size() && i < looks.size(); ++i)
    gadgets_[i].color[3] = looks[i];
}

void application::draw_panels(const std::vector<texel_rect>* parts) {
  const float gamma = display_gamma(settings_.color_drp_gamma);
  draw_floating_wheel(shaders_, wheel_, stroke_, gamma, view_.ui_scale);
  draw_pick_preview_over_wheel(*this);
  gadget_draw_context gadget_ctx{shaders_, buffers_.presentation_buffer().texture(),
                                 view_.screen_width, view_.screen_height, &gadget_hooks_,
                                 parts};
  gadget_ctx.ui_scale = view_.ui_scale;
  gadget_ctx.glass_ends_early = glass_ends_early_;
  // The whole-frame reference casts every drop's rays as it draws it.
  if (!drawing_reach_ && !full_frames_) gadget_ctx.keep = &glass_keep_;
  glass_keep_layout layout;
  gadget_ctx.layout = &layout;
  panel_draw_context panel_ctx{shaders_, panel_images_, gadget_ctx, view_, canvas_, light_,
                               buffers_.mask_buffer().texture(), stroke_.mask_mode,
                               stroke_.mirror_mode, settings_, brush_, stroke_, gamma,
                               ui_shown_, panel_.ui_fade};
  panel_ctx.extras = [this, &gadget_ctx] { draw_panel_extras(*this, gadget_ctx); };
  draw_control_panel(gadgets_, vec2d::Create(frame_.mouse_x, frame_.mouse_y), panel_ctx);
}

void application::mask_window_redraw(const window_decision& plan,
                                     std::optional<redraw_mask>& mask) {
  const int w = int(view_.screen_width), h = int(view_.screen_height);
  set_ortho_target(w, h);
  mask.emplace(plan.redraw, plan.full, h);
  if (!plan.glass.empty()) glass_reach_.mark(plan.glass, buffers_.composite.last_part, shaders_);
  for (const auto& d : plan.drops)
    mark_gadget_glass(gadgets_[size_t(d.gadget)], shaders_, view_.screen_width);
  mask->limit();
}

void application::update_glass_reach() {
  glass_layout_state(glass_bytes_);
  if (!glass_reach_.made() || glass_bytes_ != glass_made_bytes_) {
    // Drawing a gadget eases its glass towards its resting look; the map's
    // drawing must not take a step of that.
    const gadget_looks looks = hold_gadget_looks();
    drawing_reach_ = true;
    glass_reach_.make(int(view_.screen_width), int(view_.screen_height), canvas_.canvas_width,
                      canvas_.canvas_height, shaders_, [this] { draw_panels(); });
    drawing_reach_ = false;
    restore_gadget_looks(looks);
    std::swap(glass_made_bytes_, glass_bytes_);
  }
}

void application::begin_glass_keep() {
  // Every change of the presentation image reaches the kept glass: in the edge
  // modes the glass reads the picture repeated, so any change may show anywhere.
  const texel_rect whole = texel_rect::whole(canvas_.canvas_width, canvas_.canvas_height);
  if (work_ == frame_work::full)
    glass_keep_.picture_changed(sim_.edge_mode != 0 ? whole : buffers_.composite.last_part);
  // The reach map limits the rays cast again while it is made for the glass as
  // it lies now.
  glass_layout_state(glass_bytes_);
  const bool map_current =
      glass_reach_.made() && glass_bytes_ == glass_made_bytes_ && sim_.edge_mode == 0;
  glass_keep_.begin_frame(int(view_.screen_width), int(view_.screen_height),
                          buffers_.presentation_buffer().texture(), canvas_.canvas_width,
                          canvas_.canvas_height, map_current ? &glass_reach_ : nullptr);
}

window_decision application::plan_window_frame() {
  const int w = int(view_.screen_width), h = int(view_.screen_height);
  if (!full_frames_ && (window_copy_.width() != w || window_copy_.height() != h)) {
    window_copy_valid_ = false;
    window_copy_.reset();
    if (w > 0 && h > 0) {
      window_copy_.create(vec2d::Create(float(w), float(h)), GL_RGBA8, GL_RGBA, GL_CLAMP_TO_EDGE);
      glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
  }
  window_layer_state(base_bytes_, panel_bytes_, pieces_);
  window_plan_facts f;
  f.enabled = !full_frames_ && bool(window_copy_);
  // The pick reads the window as drawn so far; a gadget, a wheel, the crop
  // edit or the pop-up dial may draw by the pointer's exact place.
  const int ui_bits = 0x02 | 0x04 | 0x08 | 0x10 | 0x40 | 0x80 | 0x100 | 0x200;
  f.pointer_on_ui = gadgets_.drag_gadget || gadgets_.pop_up ||
                    (frame_.pointer_state & ui_bits) || settings_.menu_crop != 0 ||
                    (frame_.modifier_keys & modifier::alt) || layer_move_.layer_move_mode;
  for (size_t i = 0; i < gadgets_.size(); ++i) f.pointer_on_ui |= gadgets_[i].hover != 0;
  f.copy_valid = window_copy_valid_;
  f.base_same = base_bytes_ == kept_base_bytes_;
  f.panels_same = panel_bytes_ == kept_panel_bytes_;
  // In the edge modes any change reaches the whole window anyway.
  f.glass_mapped = window_stencil_ && glass_reach::supported() && sim_.edge_mode == 0;
  f.picture_changed = work_ == frame_work::full;
  if (f.picture_changed) {
    const composite_record& rec = buffers_.composite;
    f.picture_damage = window_damage(rec.last_part, view_, canvas_, sim_.edge_mode != 0);
    if (f.enabled && !f.pointer_on_ui && f.glass_mapped && f.base_same && f.panels_same &&
        f.copy_valid && !f.picture_damage.empty()) {
      update_glass_reach();
      f.glass_reached = glass_reach_.reached(rec.last_part);
    }
  }
  if (f.panels_same) {
    // The same gadgets in the same places: only pieces may have changed.
    const float sw = view_.screen_width, sh = view_.screen_height;
    if (pieces_.stroke_dir.x != kept_pieces_.stroke_dir.x ||
        pieces_.stroke_dir.y != kept_pieces_.stroke_dir.y)
      f.changed_pieces.push_back(brush_preview_bounds(sw, sh, view_.ui_scale));
    // The layer rows' thumbnails show the layers, which the frame's work may
    // have changed, shown or not: the rows whose images were drawn into, or all
    // of them when none was (a layer's look may have changed).
    if (f.picture_changed && (ui_shown_ || panel_.ui_fade > 0.1f)) {
      const size_t before = f.changed_pieces.size();
      const auto& now = pieces_.thumbnails;
      const auto& kept = kept_pieces_.thumbnails;
      for (size_t row = 0; row < now.size() && now.size() == kept.size(); ++row)
        if (now[row] != kept[row]) f.changed_pieces.push_back(thumbnail_window_bounds(row));
      if (f.changed_pieces.size() == before)
        f.changed_pieces.push_back(thumbnails_window_bounds());
    }
    for (size_t i = 0; i < gadgets_.size() && i < kept_pieces_.looks.size(); ++i) {
      if (pieces_.looks[i] == kept_pieces_.looks[i]) continue;
      const interface& g = gadgets_[i];
      const texel_rect square = gadget_look_bounds(g, sw, sh);
      const bool eased = std::equal(g.color, g.color + 3, kept_pieces_.looks[i].begin());
      if (eased && g.gadget != kind_layer_panel && g.gadget != kind_group)
        f.changed_drops.push_back({square, int(i)});  // only its glass changed
      else
        f.changed_pieces.push_back(square);
    }
  }
  f.panels = panel_screen_bounds(gadgets_, wheel_, ui_shown_, panel_.ui_fade, view_.screen_width,
                                 view_.screen_height, view_.ui_scale);
  if (const texel_rect hint = hint_area(*this); !hint.empty()) f.panels.push_back(hint);
  f.marks = pointer_marks_area(*this);
  f.screen_width = w;
  f.screen_height = h;
  const window_decision d = plan_window(f);
  if (d.plan == window_plan::direct) {
    window_copy_valid_ = false;
  } else if (d.plan != window_plan::reuse) {
    std::swap(kept_base_bytes_, base_bytes_);
    std::swap(kept_panel_bytes_, panel_bytes_);
    std::swap(kept_pieces_, pieces_);
  }
  return d;
}

void application::restore_window_copy() {
  const int w = window_copy_.width(), h = window_copy_.height();
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, window_copy_.framebuffer());
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, 0);
  glBlitFramebufferEXT(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

void application::keep_window_copy(const texel_rect& part) {
  const int h = window_copy_.height();
  const texel_rect r = clip(part, window_copy_.width(), h);
  window_copy_valid_ = true;
  if (r.empty()) return;
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, 0);
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, window_copy_.framebuffer());
  glBlitFramebufferEXT(r.x0, h - r.y1, r.x1, h - r.y0, r.x0, h - r.y1, r.x1, h - r.y0,
                       GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  window_copy_valid_ = true;
}

void application::draw_overlays() {
  if (work_ == frame_work::none) return;
  timed_phase phase(phase_timer_, gpu_phase::gadgets);
  draw_file_message();
  // A refused canvas size stays on the status plate for a few seconds.
  if (canvas_message_frames_ > 0) {
    --canvas_message_frames_;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    set_ortho_target(int(view_.screen_width), int(view_.screen_height));
    status_panel_context ctx{shaders_,
                             gadget_images_.menu_image.texture(),
                             buffers_.presentation_buffer().texture(),
                             light_.light_pos,
                             font_,
                             nullptr};  // shown with this frame
    ctx.scale = view_.ui_scale;
    draw_status_panel(ctx, view_.screen_width, view_.screen_height, canvas_message_);
  }
  // The crop labels and the cursor glyph, last.
  draw_top_overlays(*this);
}

bool application::end_frame() {
  set_end_of_frame_gl_state(canvas_);
  // The exit request is read before the frame is presented, so that a frame the
  // session may end on is kept for the screenshot; it is answered after.
  exit_asked_ = false;
  run_commands(command_group::exit);  // Escape
  const bool close = platform_.take_close_request();
  if (exit_asked_ || close) platform_.keep_next_frame();
  const bool drawn = work_ != frame_work::none;
  if (!(drawn ? platform_.present() : platform_.skip_present())) return false;
  frame_.canvas_changed = false;
  if (exit_asked_ || close) {
    if (platform_.confirm("Exit Tempa...", "Are you sure you want to leave?", question_kind::exit))
      return false;
    tracker_.window_lost();  // the question box stood over the window
  }
  // Nothing changed: rest until input arrives. Whatever animates (a held key,
  // flowing or drying paint, a fade, a message on screen) keeps the frames
  // coming, so the wait is only for what the loop cannot see coming: the pen
  // driver's own connection, and timers that look at the clock.
  if (!drawn) platform_.wait_for_events(idle_wait_ms);
  return true;
}

void application::run_commands(command_group g) {
  command_inputs in;
  in.modifier_keys = frame_.modifier_keys;
  in.key_down = [this](int k) { return platform_.key_down(k); };
  in.state = [this](command_state s) { return command_state_holds(s); };
  for (const command_run& run : command_runs(command_table(), g)) {
    // A key no connected row reads keeps its presses pending.
    if (!run.connected()) continue;
    const command_row& first = *run.first;
    for (int k = first.key; k <= first.key_last; ++k) {
      bool fires = true;
      if (first.query == key_query::hit) fires = platform_.key_hit(k) > 0;
      if (first.query == key_query::down) fires = platform_.key_down(k);
      if (!fires) continue;
      in.modifier_keys = frame_.modifier_keys;
      const command_row* row = first_matching_row(run.first, run.last, in);
      if (row && row->handler) row->handler(*this, k - first.key);
      // A key of the paint or layer commands (not a row polled every frame).
      if (row && first.query != key_query::poll &&
          (g == command_group::paint || g == command_group::layer))
        autosave_.command_ran = true;
    }
  }
}

bool application::command_state_holds(command_state s) const {
  switch (s) {
    case command_state::none: return true;
    case command_state::grid_edit_captures: return grid_edit_capturing(grid_, frame_);
    case command_state::grid_key_edits: return grid_key_edits(grid_, frame_.modifier_keys);
    case command_state::mask_mode: return stroke_.mask_mode;
    case command_state::mirror_on: return stroke_.mirror_mode != 0;
    case command_state::crop_off: return settings_.menu_crop == 0;
    case command_state::layer_move_on: return layer_move_.layer_move_mode;
  }
  return false;
}

void application::show_status(const std::string& text, std::optional<float> progress) {
  window_spoilt_ = true;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  set_ortho_target(int(view_.screen_width), int(view_.screen_height));
  status_panel_context ctx{shaders_,
                           gadget_images_.menu_image.texture(),
                           buffers_.presentation_buffer().texture(),
                           light_.light_pos,
                           font_,
                           [this] { platform_.present_extra(); }};
  ctx.scale = view_.ui_scale;
  draw_status_panel(ctx, view_.screen_width, view_.screen_height, text, progress);
}

paint_context application::paint_ctx() {
  std::array<float, 4> ground;
  std::copy(light_.background_color, light_.background_color + 4, ground.begin());
  return paint_context{stroke_,  brush_,   ribbon_,  settings_,      frame_,
                       pen_,     pen_.cursor, view_,          canvas_,
                       layers_,  retint_,  buffers_, shaders_,
                       settings_.menu_crop != 0,    sim_.warp_mode, ground};
}

canvas_parts application::canvas_ctx() {
  return canvas_parts{canvas_, layers_, pixels_, buffers_, sim_,   light_,
                      view_,   frame_,  retint_, shaders_, limits_};
}

canvas_command_context application::canvas_commands() {
  return canvas_command_context{platform_, canvas_ctx(), settings_, crop_, gadgets_,
                                [this](const canvas_refusal& r) { report_canvas_error(r); }};
}

defaults_targets application::defaults_ctx() {
  return defaults_targets{settings_, presets_,  brush_,   view_,   retint_, stroke_, light_,
                          sim_,      ui_shown_, buffers_, canvas_, grid_,   frame_};
}

void application::report_canvas_error(const canvas_refusal& refusal) {
  std::fprintf(stderr, "tempa: %s\n", refusal.message.c_str());
  canvas_message_ = refusal.brief;
  canvas_message_frames_ = 240;
}
