#pragma once

#include <GL/glew.h>

#include <array>
#include <vector>

// GPU time of the frame's phases, measured with timer queries (GL_TIME_ELAPSED)
// for the frame benchmark. The frame loop marks its phases through a pointer
// that is null in normal runs, so that measuring costs nothing there. Queries
// cannot nest: each phase is timed on its own, one after the other.
enum class gpu_phase { simulation, stroke, composite, presentation, window, gadgets, count };

constexpr int gpu_phase_count = int(gpu_phase::count);
const char* gpu_phase_name(gpu_phase p);

class phase_timer {
 public:
  phase_timer() = default;
  ~phase_timer();
  phase_timer(const phase_timer&) = delete;
  phase_timer& operator=(const phase_timer&) = delete;

  // False when the driver has no timer queries; begin and end then do nothing.
  static bool available();

  void begin(gpu_phase p);
  void end();
  // Waits for every query issued since the last collect and adds its time to
  // the totals.
  void collect();
  // Milliseconds of each phase summed since the last reset.
  const std::array<double, gpu_phase_count>& totals_ms() const { return totals_ms_; }
  void reset();

 private:
  struct pending {
    GLuint query;
    gpu_phase phase;
  };
  std::vector<GLuint> free_;
  std::vector<pending> pending_;
  std::array<double, gpu_phase_count> totals_ms_{};
  bool open_ = false;
};

// Times one phase for the length of a scope; does nothing without a timer.
class timed_phase {
 public:
  timed_phase(phase_timer* t, gpu_phase p) : t_(t) {
    if (t_) t_->begin(p);
  }
  ~timed_phase() {
    if (t_) t_->end();
  }
  timed_phase(const timed_phase&) = delete;
  timed_phase& operator=(const timed_phase&) = delete;

 private:
  phase_timer* t_;
};
