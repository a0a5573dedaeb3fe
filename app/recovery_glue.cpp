// Autosave and recovery, the application's share: this program's recovery
// file, what counts as a change of the painting, the autosave in the frame,
// the question at start-up about a painting a program that ended abnormally
// left behind, and the recovery file's removal once the painting is in a file
// or the session ended normally.

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/app.h"
#include "files/recovery.h"
#include "platform/platform.h"

namespace {

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string folder_of(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

bool file_exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// Paint at fluidity below 1 keeps moving after the stroke; the simulation's
// stir, the energy of recent strokes, says for how long it may.
constexpr float still_flowing_stir = 0.01f;

}  // namespace

void application::set_autosave_interval(double seconds) {
  autosave_.timer = autosave_timer(seconds);
}

// Start-up, once the window, OpenGL and the first canvas are there.
void application::recover_at_start() {
  const std::string dir = recovery_dir(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
  if (dir.empty()) {
    std::fprintf(stderr,
                 "tempa: neither XDG_STATE_HOME nor HOME names a folder: no autosave, no "
                 "recovery\n");
    return;
  }
  const recovery_id me = this_process_recovery_id();
  autosave_.path = dir + "/" + recovery_file_name(me);

  // Newest first: the first one accepted is opened and the rest wait for a
  // later start; each one declined is kept aside under another name.
  for (const abandoned_recovery& found : abandoned_recovery_files(dir, me.host)) {
    const std::string question = recovery_question(found.mtime);
    const bool ok =
        platform_.confirm("Recover a painting...", question, question_kind::destructive);
    if (!ok) {
      const std::string aside = declined_recovery_path(found.path, file_exists);
      if (std::rename(found.path.c_str(), aside.c_str()) == 0)
        std::fprintf(stderr, "tempa: the painting to recover was kept as %s\n", aside.c_str());
      else
        std::fprintf(stderr, "tempa: cannot rename %s to %s: %s\n", found.path.c_str(),
                     aside.c_str(), std::strerror(errno));
      continue;
    }
    project_state ps = project_ctx();
    const file_hooks hooks = file_hooks_for_frame();
    hooks.status("Recovering the painting...", -1, false);
    std::string error;
    const int old_w = canvas_.canvas_width, old_h = canvas_.canvas_height;
    const bool loaded = load_project_file(
        found.path, ps, [&hooks](float p) { hooks.status("Recovering the painting...", p, false); },
        error, [this](int sound) { return ask_open_sound_layers(sound); });
    show_opened_project(old_w, old_h);
    files_.message_frames = file_message_frames;
    if (!loaded) {
      // A damaged file stays where it is, under its name, for whoever can
      // still get something out of it.
      files_.message = "Cannot recover " + found.path + ": " + error + " (the file is kept)";
      files_.message_is_error = true;
      std::fprintf(stderr, "tempa: %s\n", files_.message.c_str());
      break;
    }
    // The painting is in no project file: the next save asks for a name.
    files_.project_path.clear();
    files_.message = "Recovered the painting from " + local_time_text(found.mtime);
    files_.message_is_error = false;
    std::fprintf(stderr, "tempa: %s\n", files_.message.c_str());
    // The file becomes this program's recovery file, so that the painting is
    // offered again if this session ends abnormally before the next autosave.
    if (std::rename(found.path.c_str(), autosave_.path.c_str()) == 0) {
      autosave_.timer.saved();
    } else {
      std::fprintf(stderr, "tempa: cannot rename %s to %s: %s\n", found.path.c_str(),
                   autosave_.path.c_str(), std::strerror(errno));
      autosave_.timer.changed(steady_seconds());
    }
    break;
  }
}

// After the frame's work, before it is presented: notes what changed, and
// starts an autosave when one is due and none is running.
void application::autosave_frame() {
  autosave_state& a = autosave_;
  const double now = steady_seconds();
  if (std::optional<std::string> failure = a.job.take_result()) {
    if (failure->empty()) {
      a.failure_reported = false;
    } else {
      // What was to be written is still in no file.
      a.timer.changed(now);
      if (!a.failure_reported) {
        files_.message = "Autosave failed: " + *failure;
        files_.message_is_error = true;
        files_.message_frames = file_message_frames;
        std::fprintf(stderr, "tempa: %s\n", files_.message.c_str());
        a.failure_reported = true;
      }
    }
  }

  // Settings and layer-stack commands show in the signature; the pixels change
  // through strokes, flowing paint, the canvas operations and the command keys
  // of the paint and layer groups (a few of those only switch a mode, which
  // costs at most one autosave too many).
  std::vector<uint8_t> signature;
  painting_signature(make_header(project_ctx()), layers_, signature);
  const bool flowing = settings_.fluidity < 1 && sim_.stir > still_flowing_stir;
  const bool pixels = stroke_.painting || frame_.canvas_changed || flowing || a.command_ran;
  const bool settings_changed = a.watching && signature != a.signature;
  if (settings_changed || (pixels && !a.in_file_this_frame)) {
    a.timer.changed(now);
    a.unsaved = !a.in_file_this_frame;
  }
  a.watching = true;
  a.signature = std::move(signature);
  a.command_ran = false;
  a.in_file_this_frame = false;

  // A layer being moved shows at an offset its images do not hold yet: the
  // autosave waits until layer-move mode ends, which puts the offset into them.
  if (layer_move_.layer_move_mode) {
    if (a.snapshot) {
      a.snapshot.reset();
      a.timer.changed(now - a.timer.interval());  // still due
    }
    return;
  }
  if (!a.snapshot) {
    if (a.path.empty() || !a.timer.due(now) || a.job.busy()) return;
    a.snapshot = std::make_shared<project_snapshot>();
    a.snapshot->header = make_header(project_ctx());
    a.snapshot->width = canvas_.canvas_width;
    a.snapshot->height = canvas_.canvas_height;
    a.snapshot->layers.resize(layers_.size());
    a.snapshot_layers.clear();
    for (const auto& l : layers_.layer_list) a.snapshot_layers.push_back(l.get());
    a.layers_read = 0;
    // Whatever changes from here on may not be in this autosave.
    a.timer.saved();
  }
  read_autosave_layer(now);
}

// The next layer of the autosave being read back; after the last one, the
// packing and writing start on the job's thread.
void application::read_autosave_layer(double now) {
  autosave_state& a = autosave_;
  project_snapshot& snap = *a.snapshot;
  // A layer-stack command or a canvas of another size since the autosave
  // began: its layers would not make one painting. The next one starts over.
  bool same = snap.width == canvas_.canvas_width && snap.height == canvas_.canvas_height &&
              layers_.size() == a.snapshot_layers.size();
  for (size_t i = 0; same && i < layers_.size(); ++i)
    same = layers_.layer_list[i].get() == a.snapshot_layers[i];
  if (!same) {
    a.snapshot.reset();
    a.timer.changed(now);
    return;
  }
  const size_t i = a.layers_read++;
  read_back_layer(*layers_.layer_list[i], canvas_, snap.layers[i]);
  if (a.layers_read < snap.layers.size()) return;
  std::shared_ptr<const project_snapshot> done = std::move(a.snapshot);
  a.snapshot.reset();
  a.job.start([done, path = a.path, stop = &a.job.stop_flag()]() -> std::string {
    // The painting goes first: the packing takes what time the frames leave.
    setpriority(PRIO_PROCESS, id_t(gettid()), 19);
    const std::string dir = folder_of(path);
    if (!make_private_dirs(dir)) return "cannot make the folder " + dir;
    std::string error;
    return write_project_snapshot(path, *done, error, stop) ? std::string() : error;
  });
}

// A whole-project save or open succeeded: the painting as it is now is in a
// file, and the recovery file has done its work.
void application::painting_in_file() {
  autosave_state& a = autosave_;
  a.snapshot.reset();  // one being read back is not needed any more
  // A running autosave must not bring the file back: it stops before its next
  // layer, leaving no file.
  a.job.request_stop();
  a.job.wait();
  a.job.take_result();
  a.failure_reported = false;
  if (!a.path.empty() && std::remove(a.path.c_str()) != 0 && errno != ENOENT)
    std::fprintf(stderr, "tempa: cannot remove %s: %s\n", a.path.c_str(), std::strerror(errno));
  a.timer.saved();
  a.unsaved = false;
  a.in_file_this_frame = true;
  painting_signature(make_header(project_ctx()), layers_, a.signature);
}

// The session ended normally (the exit question was answered OK, or a
// scripted session played its last frame): nothing is left to recover.
void application::end_session() {
  // An autosave still packing stops before its next layer, so that leaving
  // waits for one layer at most.
  autosave_.job.request_stop();
  autosave_.job.wait();
  if (!autosave_.path.empty() && std::remove(autosave_.path.c_str()) != 0 && errno != ENOENT)
    std::fprintf(stderr, "tempa: cannot remove %s: %s\n", autosave_.path.c_str(),
                 std::strerror(errno));
}
