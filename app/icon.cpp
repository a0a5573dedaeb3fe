/*
 * Shades a round dab into a square RGBA image, measuring each pixel's centre from the image's
 * middle in units of half its side.
 */
#include "app/icon.h"

#include <cmath>

std::vector<uint8_t> program_icon_rgba(int n) {
  std::vector<uint8_t> px(size_t(n) * n * 4);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float dx = (x + 0.5f - n * 0.5f) / (n * 0.5f), dy = (y + 0.5f - n * 0.5f) / (n * 0.5f);
      float r = std::sqrt(dx * dx + dy * dy);
      // Alpha falls from 1 to 0 over the outer tenth: radius 0.95 gives about 0.5.
      float a = r < 0.9f ? 1.0f : r < 1.0f ? (1.0f - r) * 10.0f : 0.0f;
      float light = 0.6f + 0.4f * std::fmax(0.0f, -(dx + dy) * 0.7f);
      auto c = [&](float v) { return uint8_t(std::fmin(255.0f, v * light * 255.0f)); };
      uint8_t* b = &px[(size_t(y) * n + x) * 4];
      b[0] = c(0.85f);
      b[1] = c(0.45f);
      b[2] = c(0.2f);
      b[3] = uint8_t(a * 255.0f);
    }
  return px;
}
