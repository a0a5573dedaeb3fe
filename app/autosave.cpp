/*
 * Runs one job at a time on a second thread, and turns a painting's settings into bytes that can
 * be compared. A job is launched by start and its message polled for with take_result; the thread
 * is joined before that message is read. These calls belong on one owning thread, as has_result_
 * has no lock.
 */
#include "app/autosave.h"

#include <cstring>
#include <ctime>

#include "canvas/layer_stack.h"
#include "files/project_format.h"

bool background_job::start(std::function<std::string()> job) {
  if (running_.load()) return false;
  wait();  // joins the thread of a job that has ended
  // A result that was never taken is dropped here; wait may just have set this flag.
  has_result_ = false;
  stop_.store(false);
  // Set before the thread exists, so that a very short job cannot have its false overwritten by
  // this true.
  running_.store(true);
  thread_ = std::thread([this, job = std::move(job)] {
    result_ = job();
    running_.store(false);
  });
  return true;
}

std::optional<std::string> background_job::take_result() {
  if (running_.load()) return std::nullopt;
  if (thread_.joinable()) {
    thread_.join();
    has_result_ = true;
  }
  if (!has_result_) return std::nullopt;
  has_result_ = false;
  return result_;
}

void background_job::wait() {
  if (thread_.joinable()) {
    thread_.join();
    has_result_ = true;
  }
}

void painting_signature(const project_header& h, const layer_stack& layers,
                        std::vector<uint8_t>& out) {
  out = encode_header(h);
  auto put = [&out](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  for (const auto& l : layers.layer_list) {
    // The address tells layers with equal settings apart, so reordering them still changes the
    // bytes.
    const layer* id = l.get();
    const uint8_t flags[] = {l->hidden, l->style, uint8_t(l->UNDO_GET & undo_bits::undone)};
    const float values[] = {l->bump,     l->glossiness, l->diffusion, l->metallic, l->opacity,
                            l->color[0], l->color[1],   l->color[2],  l->posx,     l->posy};
    put(&id, sizeof id);
    put(flags, sizeof flags);
    put(values, sizeof values);
  }
}

std::string local_time_text(long long mtime) {
  const std::time_t t = std::time_t(mtime);
  std::tm local{};
  char when[64] = "an unknown time";
  // If the conversion fails, the fallback words stay in the buffer.
  if (localtime_r(&t, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  return when;
}

std::string recovery_question(long long mtime) {
  return "Recover the painting from " + local_time_text(mtime) + "?";
}
