/*
 * Sums wall time per phase: begin opens a phase and end adds the elapsed milliseconds to its
 * total, with count marking that none is open.
 */
#include "gpu/phase_timer.h"

const char* gpu_phase_name(gpu_phase p) {
  switch (p) {
    case gpu_phase::simulation: return "simulation";
    case gpu_phase::stroke: return "stroke";
    case gpu_phase::composite: return "composite";
    case gpu_phase::presentation: return "presentation";
    case gpu_phase::window: return "window";
    case gpu_phase::gadgets: return "gadgets";
    case gpu_phase::count: break;
  }
  return "?";
}

void phase_timer::begin(gpu_phase p) {
  // A begin while another phase is open is ignored, so the open phase keeps its start time.
  if (phase_ != gpu_phase::count) return;
  glFinish();
  phase_ = p;
  start_ = std::chrono::steady_clock::now();
}

void phase_timer::end() {
  if (phase_ == gpu_phase::count) return;
  glFinish();
  const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start_;
  totals_ms_[size_t(phase_)] += ms.count();
  phase_ = gpu_phase::count;
}

void phase_timer::reset() { totals_ms_.fill(0); }
