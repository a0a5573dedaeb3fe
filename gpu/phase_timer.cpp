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

phase_timer::~phase_timer() {
  for (const pending& p : pending_) free_.push_back(p.query);
  if (!free_.empty()) glDeleteQueries(GLsizei(free_.size()), free_.data());
}

bool phase_timer::available() { return GLEW_ARB_timer_query || GLEW_VERSION_3_3; }

void phase_timer::begin(gpu_phase p) {
  if (open_ || !available()) return;
  GLuint q = 0;
  if (free_.empty()) {
    glGenQueries(1, &q);
  } else {
    q = free_.back();
    free_.pop_back();
  }
  glBeginQuery(GL_TIME_ELAPSED, q);
  pending_.push_back({q, p});
  open_ = true;
}

void phase_timer::end() {
  if (!open_) return;
  // A software renderer may hold the drawing back until the next flush (the
  // window's until the swap); flushing here puts it inside its own phase.
  glFlush();
  glEndQuery(GL_TIME_ELAPSED);
  open_ = false;
}

void phase_timer::collect() {
  for (const pending& p : pending_) {
    GLuint64 ns = 0;
    glGetQueryObjectui64v(p.query, GL_QUERY_RESULT, &ns);
    totals_ms_[size_t(p.phase)] += double(ns) * 1e-6;
    free_.push_back(p.query);
  }
  pending_.clear();
}

void phase_timer::reset() {
  collect();
  totals_ms_.fill(0);
}
