#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class layer;
struct layer_stack;
struct project_header;
struct project_snapshot;

// When the painting goes to its recovery file: every `interval` seconds of wall
// time while it holds changes that are in no file. The first change after
// everything was in a file starts the countdown; later changes do not move it,
// so a painter who never stops still gets an autosave every interval.
class autosave_timer {
 public:
  explicit autosave_timer(double interval_seconds = 120) : interval_(interval_seconds) {}

  bool enabled() const { return interval_ > 0; }
  double interval() const { return interval_; }
  // The painting changed at `now` (seconds of a steady clock).
  void changed(double now) {
    if (!dirty_) due_at_ = now + interval_;
    dirty_ = true;
  }
  // Everything the painting holds now is in a file: a save, or the snapshot an
  // autosave is about to write.
  void saved() { dirty_ = false; }
  bool dirty() const { return dirty_; }
  bool due(double now) const { return enabled() && dirty_ && now >= due_at_; }

 private:
  double interval_;
  bool dirty_ = false;
  double due_at_ = 0;
};

// One job at a time on a thread of its own, so that compressing and writing a
// recovery file never stalls the frame loop. The job returns an error message,
// empty on success.
class background_job {
 public:
  background_job() = default;
  ~background_job() { wait(); }
  background_job(const background_job&) = delete;
  background_job& operator=(const background_job&) = delete;

  bool busy() const { return running_.load(); }
  // Starts `job` unless one is still running (then returns false and drops it).
  bool start(std::function<std::string()> job);
  // The result of a job that has ended, once; nothing while one runs or after
  // the result was taken.
  std::optional<std::string> take_result();
  // Waits for a running job to end.
  void wait();
  // Asks a running job to end early; the job reads `stop_flag` where it can
  // stop. The next start clears it.
  void request_stop() { stop_.store(true); }
  const std::atomic<bool>& stop_flag() const { return stop_; }

 private:
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::string result_;
  bool has_result_ = false;
};

// The autosave's share of the application: this program's recovery file, when
// the next autosave is due, the job writing it, and what this frame's changes
// are compared with.
struct autosave_state {
  autosave_timer timer;
  background_job job;
  std::string path;  // this program's recovery file; "" when there is no folder for it
  // The painting's settings and layer list as last seen (painting_signature).
  std::vector<uint8_t> signature;
  // The first frame settles a few settings (the brush style's stored values):
  // its state is where the comparisons start.
  bool watching = false;
  bool command_ran = false;        // a key of the paint or layer commands ran this frame
  bool in_file_this_frame = false; // a save or open put this frame's painting in a file
  bool failure_reported = false;   // the last autosave failed and that has been said
  // The painting changed since it was last saved or opened as a whole (the
  // recovery file does not count): replacing it asks first.
  bool unsaved = false;
  // The autosave being read back, one layer a frame, so that no frame waits
  // for all of them; the layers it was started with, bottom first.
  std::shared_ptr<project_snapshot> snapshot;
  std::vector<const layer*> snapshot_layers;
  size_t layers_read = 0;
};

// Everything a project file holds of the painting except the layers' pixels:
// the header record and, for each layer in order, its identity, settings,
// undo state and move offset. Two equal signatures mean that no setting and
// no layer-stack command changed the painting between them.
void painting_signature(const project_header& h, const layer_stack& layers,
                        std::vector<uint8_t>& out);

// "2026-12-13 19:56:02": `mtime` (seconds since the epoch) in local time.
std::string local_time_text(long long mtime);
// "Recover the painting from 2026-12-13 19:56:02?" for a file last written at `mtime`.
std::string recovery_question(long long mtime);
