#pragma once

#include <cmath>
#include <cstdint>
#include <string>

// The largest canvas the program makes or opens, whatever the graphics card
// would allow: at most 16384 pixels a side and 32 Mi pixels in all (a layer
// record in a project file takes 24 bytes a pixel, so one stays under 800 MB).
// Creating, cropping, doubling and reading a file all keep to this one limit,
// so that every canvas the program can make can be saved and opened again.
constexpr int canvas_max_side = 16384;
constexpr uint64_t canvas_max_pixels = uint64_t(32) << 20;

// Why a canvas of w x h pixels is beyond the limit, as the end of a sentence
// ("a side may be at most ..."), or "" when it is within. Fractions are
// dropped first, as canvas sizes are whole pixels; sides below 1 are left to
// the caller's own check.
inline std::string canvas_limit_error(double w, double h) {
  w = std::trunc(w);
  h = std::trunc(h);
  if (w > canvas_max_side || h > canvas_max_side)
    return "a side may be at most " + std::to_string(canvas_max_side) + " pixels";
  if (w > 0 && h > 0 && w * h > double(canvas_max_pixels))
    return "a canvas may hold at most " + std::to_string(canvas_max_pixels >> 20) +
           " Mi pixels (" + std::to_string(canvas_max_pixels) + ")";
  return "";
}

inline bool canvas_within_limit(double w, double h) { return canvas_limit_error(w, h).empty(); }
