#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

// A rectangle of whole texels of a target, x right and y down like the canvas:
// the texels x0 <= x < x1, y0 <= y < y1. Empty when either side has no length.
struct texel_rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  bool empty() const { return x1 <= x0 || y1 <= y0; }
  int width() const { return empty() ? 0 : x1 - x0; }
  int height() const { return empty() ? 0 : y1 - y0; }
  long long area() const { return (long long)width() * height(); }
  bool operator==(const texel_rect& o) const {
    return (empty() && o.empty()) || (x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1);
  }
  bool operator!=(const texel_rect& o) const { return !(*this == o); }

  // The whole of a w x h target.
  static texel_rect whole(int w, int h) { return {0, 0, w, h}; }
  // Every texel whose centre a shape bounded by (l, t)-(r, b) in pixel
  // coordinates can cover, one texel more on each side.
  static texel_rect around(float l, float t, float r, float b) {
    if (!(l <= r && t <= b)) return {};
    const float big = 1e8f;
    auto lo = [&](float v) { return int(std::floor(std::max(-big, std::min(big, v)))) - 1; };
    auto hi = [&](float v) { return int(std::ceil(std::max(-big, std::min(big, v)))) + 1; };
    return {lo(l), lo(t), hi(r), hi(b)};
  }
};

// The smallest rectangle holding both.
inline texel_rect unite(const texel_rect& a, const texel_rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The texels both hold.
inline texel_rect intersect(const texel_rect& a, const texel_rect& b) {
  texel_rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
               std::min(a.y1, b.y1)};
  return r.empty() ? texel_rect{} : r;
}

// Grown by n texels on every side (an empty rectangle stays empty).
inline texel_rect grow(const texel_rect& a, int n) {
  if (a.empty()) return a;
  return {a.x0 - n, a.y0 - n, a.x1 + n, a.y1 + n};
}

// Clipped to a w x h target.
inline texel_rect clip(const texel_rect& a, int w, int h) {
  return intersect(a, texel_rect::whole(w, h));
}

// Whether `a` reaches beyond a w x h target on any side.
inline bool crosses_edge(const texel_rect& a, int w, int h) {
  return !a.empty() && (a.x0 < 0 || a.y0 < 0 || a.x1 > w || a.y1 > h);
}

// The same texels in a target `k` times as large on each side.
inline texel_rect scaled(const texel_rect& a, int k) {
  if (a.empty()) return a;
  return {a.x0 * k, a.y0 * k, a.x1 * k, a.y1 * k};
}

// Restricts drawing into the bound target of height `target_h` to `r` with the
// scissor test while it lives (GL counts rows from the bottom, the canvas from
// the top). A null scope leaves the scissor test off.
class scissor_scope {
 public:
  scissor_scope() = default;
  scissor_scope(const texel_rect& r, int target_h) { set(r, target_h); }
  ~scissor_scope() {
    if (on_) glDisable(GL_SCISSOR_TEST);
  }
  scissor_scope(const scissor_scope&) = delete;
  scissor_scope& operator=(const scissor_scope&) = delete;

  void set(const texel_rect& r, int target_h) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.x0, target_h - r.y1, std::max(0, r.width()), std::max(0, r.height()));
    on_ = true;
  }

 private:
  bool on_ = false;
};
