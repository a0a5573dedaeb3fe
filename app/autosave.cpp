#include "app/autosave.h"

bool background_job::start(std::function<std::string()> job) {
  if (running_.load()) return false;
  wait();  // joins the thread of a job that has ended
  has_result_ = false;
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
