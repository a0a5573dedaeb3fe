// Files dropped on the window: a project or an OpenRaster file opens as O
// would open it (asking first when the painting holds changes not in a file);
// a picture becomes a new layer of the open painting.

#include "app/app.h"
#include "files/file_commands.h"
#include "files/import.h"
#include "files/safe_file.h"
#include "platform/platform.h"

void application::drop_command() {
  std::string path;
  while (platform_.take_dropped_file(path)) {
    const std::string name = file_name_of(path);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_whole_file(path, bytes, error)) {
      tell_user(files_, "Cannot open " + name + ": " + error, true);
      continue;
    }
    project_state ps = project_ctx();
    const file_kind kind = sniff_file_kind(bytes.data(), bytes.size());
    // What is shown must be what the layers hold before anything is added or replaced.
    if (layers_.active_layer) end_layer_move(layer_move_, *layers_.active_layer, retint_);
    if (kind == file_kind::png || kind == file_kind::jpeg) {
      decoded_image img;
      if (decode_image(bytes, import_limits(), img, error) &&
          add_image_layer(img, name, ps, error)) {
        tell_user(files_, "Added " + name + " as a new layer", false);
      } else {
        tell_user(files_, "Cannot add " + name + ": " + error, true);
      }
      continue;
    }
    if (kind == file_kind::unknown) {
      tell_user(files_, "Cannot open " + name + ": not a project, OpenRaster, PNG or JPEG file",
                true);
      continue;
    }
    if (autosave_.unsaved) {
      const bool ok = platform_.confirm(title, "Open " + name + " and discard the changes?",
                                        question_kind::destructive);
      tracker_.window_lost();  // the question stood over the window
      if (!ok) {
        platform_.discard_keys();
        continue;
      }
    }
    const file_hooks hooks = file_hooks_for_frame();
    file_context ctx{ps, files_, hooks, 0};
    if (!open_file_bytes(ctx, path, bytes, error))
      tell_user(files_, "Cannot open " + name + ": " + error, true);
    platform_.discard_keys();
    platform_.discard_mouse();
  }
}
