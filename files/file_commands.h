#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/project_io.h"

// The open and save commands: dialogs, the overwrite question, the choice of
// writer by the file name and the held modifiers, the image export, and what
// the user is told. The dialogs, prompts and the frame presentation belong to
// the application, which lends them as hooks.

struct file_hooks {
  // Native file dialog: title, filters ("Tempa Projects:tpj;All Files:*"), save
  // or open, initial path; the chosen path or "" when cancelled.
  std::function<std::string(const std::string&, const std::string&, bool, const std::string&)>
      file_dialog;
  // OK/Cancel question with a caption; true for OK.
  std::function<bool(const std::string& caption, const std::string& question)> confirm;
  // The status panel with a message and a progress in [0, 1] (negative: none),
  // over the current view image when `over_view`; the frame is presented.
  std::function<void(const std::string& text, float progress, bool over_view)> status;
  // The window caption shows the program's title and this path.
  std::function<void(const std::string&)> show_path;
  std::function<void()> discard_keys, discard_mouse;
  // After a whole project was saved or opened: the painting as it is now is in a file.
  std::function<void()> painting_in_file;
};

// What persists between file commands.
struct file_state {
  std::string project_path;  // the file last opened or saved; "" when none
  // The last outcome the user is shown for a while (a failure, or where a
  // file went), and how many more frames it stays.
  std::string message;
  bool message_is_error = false;
  int message_frames = 0;
};

struct file_context {
  project_state& project;
  file_state& files;
  const file_hooks& hooks;
  uint8_t modifier_keys = 0;
};

// How long an outcome stays on screen, in frames.
constexpr int file_message_frames = 240;

// O and MENU:LOAD: asks for a file unless `skip_dialog` (then `project_path`
// names it), opens it by its content (a project, an OpenRaster file, a PNG or
// a JPEG picture) and reports the outcome. False only when no file name was
// given.
bool load_project(file_context& ctx, bool skip_dialog);

// Opens a file already read into memory, by its content, as load_project
// does after reading it (also for files dropped on the window). After
// anything but a project the project path is empty, so that a save asks
// where, and the title shows the file's name. False with a reason; the
// painting is then untouched.
bool open_file_bytes(file_context& ctx, const std::string& path,
                     const std::vector<uint8_t>& bytes, std::string& error);

// Shows an outcome to the user for a while (and writes it to standard error).
void tell_user(file_state& f, const std::string& text, bool is_error);

// The open dialog's filter list, "All supported" first.
std::string open_filter();
// The last part of a path.
std::string file_name_of(const std::string& path);

// S and MENU:SAVE: the dialog (or the overwrite question for a quick save),
// then a project, a PNG, a JPEG or an OpenRaster file by the name. `from_button`: MENU:SAVE was
// used, which always shows the dialog.
void save_dispatch(file_context& ctx, bool from_button);

// "The file is damaged after layer N. Open the N layers that could be read?"
std::string damaged_project_question(int sound);

// ---- the pieces, for tests ---------------------------------------------------------

enum class export_mode { picture, layer, split };
// Exactly Ctrl: the active layer; exactly Ctrl+Shift: split; else the picture.
export_mode export_mode_of(uint8_t modifier_keys);
// The save dialog's filter list for a mode.
std::string save_filter(export_mode m);
enum class save_kind { png, jpeg, project, openraster, none };
// The ending of the path's last name, from its last dot, in lower case
// (".png"); "" when the name has none (a leading dot is no ending).
std::string file_ending(const std::string& path);
// The writer for a path, by its ending in any case: .tpj, .png, .jpg or .jpeg,
// .ora; a folder's name never counts.
save_kind save_kind_of(const std::string& path);
// The path with its ".png" ending replaced by `suffix` ("_col.png", "_mat.png");
// a path with another ending gets the suffix appended.
std::string split_path(const std::string& path, const std::string& suffix);

// The read-backs of the export, bottom row first: the picture as shown (RGB),
// the active layer lit alone (RGBA), the split pair (unlit colour RGBA and the
// normalised material RGB), and the picture as 8-bit RGBA rows top first.
void read_picture(project_state& s, std::vector<float>& rgb);
void read_active_layer(project_state& s, std::vector<float>& rgba);
void read_split(project_state& s, std::vector<float>& color_rgba, std::vector<float>& material_rgb);
void read_picture_rgba8(project_state& s, std::vector<uint8_t>& rgba);

// write_png16 of the export: encodes and writes safely; false with a reason.
bool write_png16(const float* samples, int w, int h, const std::string& path, int level,
                 int color_type, std::string& error);
