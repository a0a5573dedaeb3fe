#pragma once

#include <GL/glew.h>

#include <array>
#include <chrono>

// Time of the frame's phases for the frame benchmark: the wall time from the
// phase's start to the end of its drawing, with the renderer drained (glFinish)
// at both ends, so that each phase's drawing is counted in that phase. Timer
// queries (GL_TIME_ELAPSED) were no good for this on a software renderer: it
// runs a query's end with the next batch of drawing it rasterizes, so a phase
// was charged with the one after it. The frame loop marks its phases through a
// pointer that is null in normal runs, so that measuring costs nothing there.
// Phases do not nest: each is timed on its own, one after the other.
enum class gpu_phase { simulation, stroke, composite, presentation, window, gadgets, count };

constexpr int gpu_phase_count = int(gpu_phase::count);
const char* gpu_phase_name(gpu_phase p);

class phase_timer {
 public:
  phase_timer() = default;
  phase_timer(const phase_timer&) = delete;
  phase_timer& operator=(const phase_timer&) = delete;

  void begin(gpu_phase p);
  void end();
  // Milliseconds of each phase summed since the last reset.
  const std::array<double, gpu_phase_count>& totals_ms() const { return totals_ms_; }
  void reset();

 private:
  std::array<double, gpu_phase_count> totals_ms_{};
  gpu_phase phase_ = gpu_phase::count;  // the open phase; count when none is
  std::chrono::steady_clock::time_point start_;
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
