// The file commands' share of the application: the state they work on, the
// dialogs, prompts and frame presentation they are lent, and the status panel.

#include <GL/glew.h>

#include "app/app.h"
#include "app/window.h"
#include "canvas/crop_edit.h"
#include "files/file_commands.h"
#include "gpu/gl_state.h"
#include "gpu/primitives.h"
#include "platform/keys.h"
#include "platform/platform.h"

project_state application::project_ctx() {
  return project_state{settings_, stroke_,  light_,   presets_, grid_,   layers_,
                       canvas_,   buffers_, shaders_, view_,    retint_, gadgets_,
                       [this] { canvas_resized(); }};
}

file_hooks application::file_hooks_for_frame() {
  file_hooks h;
  h.file_dialog = [this](const std::string& title, const std::string& filters, bool save,
                         const std::string& initial) {
    return platform_.file_dialog(title, filters, save, initial);
  };
  h.confirm = [this](const std::string& caption, const std::string& question) {
    return platform_.confirm(caption, question);
  };
  h.status = [this](const std::string& text, float progress, bool over_view) {
    if (over_view) draw_view_image();
    show_status(text, progress < 0 ? std::nullopt : std::optional<float>(progress));
  };
  h.show_path = [this](const std::string& path) {
    platform_.set_title(std::string(title) + "  " + path);
  };
  h.discard_keys = [this] { platform_.discard_keys(); };
  h.discard_mouse = [this] { platform_.discard_mouse(); };
  h.painting_in_file = [this] { painting_in_file(); };
  return h;
}

// The canvas-size work and read-back buffers after a project was opened into
// new layers.
void application::canvas_resized() {
  canvas_parts parts = canvas_ctx();
  remake_canvas_work(parts);
  project_opened_ = true;
}

// After an open, from the command line or by recovery: a project that was
// opened is shown as a new canvas is, the window fitted to a canvas of another
// size and the canvas centred at zoom 1 in whatever client area the window
// system gives (it may keep the window larger, or not resize it at all; a late
// resize re-centres through the window tracking).
void application::show_opened_project(int old_w, int old_h) {
  if (!project_opened_) return;
  project_opened_ = false;
  if (settings_.menu_crop != 0) end_crop(crop_, settings_.menu_crop);
  const bool other_size = canvas_.canvas_width != old_w || canvas_.canvas_height != old_h;
  if (other_size && !view_.is_fullwindow) fit_window(platform_, canvas_);
  read_client_size(platform_, view_);
  center_view_zoom1(view_, canvas_);
}

void application::draw_view_image() {
  window_modes modes;
  modes.edge_mode = uint8_t(sim_.edge_mode);
  modes.canvas_changed = frame_.canvas_changed;
  modes.mirror_mode = stroke_.mirror_mode;
  draw_canvas_in_window(buffers_, light_, view_, canvas_, modes);
  set_ortho_target(int(view_.screen_width), int(view_.screen_height));
}

// Phase 12: O or MENU:LOAD.
void application::open_command() {
  const bool button = settings_.menu_load != 0;
  if (!open_asked_ && !button) return;
  open_asked_ = false;
  settings_.menu_load = 0;
  project_state ps = project_ctx();
  const file_hooks hooks = file_hooks_for_frame();
  file_context ctx{ps, files_, hooks, frame_.modifier_keys};
  const int old_w = canvas_.canvas_width, old_h = canvas_.canvas_height;
  load_project(ctx, false);
  show_opened_project(old_w, old_h);
  platform_.discard_keys();
}

// Phase 13, after the canvas is drawn: S or MENU:SAVE.
void application::save_command() {
  const bool button = settings_.menu_save != 0;
  if (!save_asked_ && !button) return;
  save_asked_ = false;
  settings_.menu_save = 0;
  // A layer being moved is saved where it is shown: its offset goes into its images.
  end_layer_move(layer_move_, *layers_.active_layer, retint_);
  project_state ps = project_ctx();
  const file_hooks hooks = file_hooks_for_frame();
  file_context ctx{ps, files_, hooks, frame_.modifier_keys};
  save_dispatch(ctx, button);
  // The status panel presented frames: the view is drawn again under the rest
  // of this frame.
  draw_view_image();
  set_display_transform(view_);
}

void application::open_project_at_start(const std::string& path) {
  files_.project_path = path;
  project_state ps = project_ctx();
  const file_hooks hooks = file_hooks_for_frame();
  file_context ctx{ps, files_, hooks, 0};
  const int old_w = canvas_.canvas_width, old_h = canvas_.canvas_height;
  load_project(ctx, true);
  show_opened_project(old_w, old_h);
}

bool application::ask_open_sound_layers(int sound) {
  return file_hooks_for_frame().confirm("Damaged Project", damaged_project_question(sound));
}

// A file command's outcome, shown for a while after it.
void application::draw_file_message() {
  if (files_.message_frames <= 0) return;
  --files_.message_frames;
  const float W = view_.screen_width, H = view_.screen_height;
  const int w = int(files_.message.size()) * bitmap_font::cell_w + 16;
  const vec2d p = vec2d::Create(0.5f * (W - float(w)), H - 40);
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (files_.message_is_error)
    glColor4f(0.55f, 0.12f, 0.1f, 0.85f);
  else
    glColor4f(0.28f, 0.32f, 0.36f, 0.85f);
  quad_at(p, float(w), 20);
  glColor4f(1, 1, 1, 0.9f);
  font_.draw(int(p.x) + 8, int(p.y) + 2, files_.message);
}
