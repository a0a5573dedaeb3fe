/*
 * Derives the interface scale from option, environment and X resource text, and sizes the first
 * window with it. The option parser refuses bad input, while choose_ui_scale passes over an
 * unusable desktop value and tries the next source.
 */
#include "app/ui_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

float clamp_scale(float s) { return std::clamp(s, min_ui_scale, max_ui_scale); }
float to_quarter(float s) { return std::round(s * 4) / 4; }

}  // namespace

bool parse_ui_scale(const std::string& text, float& scale) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Trailing text such as "2x" fails on the end pointer. The range test is negated so that NaN,
  // which fails every comparison, is refused too.
  if (*end || !(v >= min_ui_scale && v <= max_ui_scale)) return false;
  // 1.25 * 4 = 5 passes; 1.3 * 4 = 5.2 is 0.2 off a whole number and fails.
  if (std::fabs(v * 4 - std::round(v * 4)) > 1e-6) return false;
  scale = float(v);
  return true;
}

float xft_dpi(const std::string& x_resources) {
  std::istringstream in(x_resources);
  std::string line;
  float dpi = 0;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    key.erase(0, key.find_first_not_of(" \t"));
    key.erase(key.find_last_not_of(" \t") + 1);
    if (key != "Xft.dpi") continue;
    const std::string value = line.substr(colon + 1);
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    if (end != value.c_str() && v > 0 && v < 10000) dpi = float(v);  // the last entry wins
  }
  return dpi;
}

float choose_ui_scale(const ui_scale_sources& s) {
  if (s.option > 0) return clamp_scale(to_quarter(s.option));
  if (s.gdk_scale && *s.gdk_scale) {
    // GTK takes whole numbers only; anything else it ignores, and so do we.
    char* end = nullptr;
    const long v = std::strtol(s.gdk_scale, &end, 10);
    if (!*end && v >= 1) return clamp_scale(float(v));
  }
  const float dpi = xft_dpi(s.x_resources);
  // 120 dpi gives 1.25; 72 dpi gives 0.75, which the clamp raises to 1.
  if (dpi > 0) return clamp_scale(to_quarter(dpi / 96));
  return 1;
}

void first_window_size(int canvas_w, int canvas_h, float scale, int usable_w, int usable_h,
                       int& w, int& h) {
  float fw = float(canvas_w) * scale, fh = float(canvas_h) * scale;
  if (usable_w > 0 && usable_h > 0) {
    // The 1 in the minimum prevents enlarging. A 2000 x 1600 window in a 1600 x 1200 area takes
    // min(1, 0.8, 0.75) and becomes 1500 x 1200.
    const float fit = std::min({1.0f, float(usable_w) / fw, float(usable_h) / fh});
    fw *= fit;
    fh *= fit;
  }
  w = std::max(1, int(std::floor(fw)));
  h = std::max(1, int(std::floor(fh)));
}
