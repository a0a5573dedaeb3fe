#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads the export's files back with libpng and libjpeg for the tests.

struct png16_image {
  int w = 0, h = 0, channels = 0, bit_depth = 0, color_type = -1;
  std::vector<uint16_t> samples;  // rows top first
  bool load(const std::string& path);
  uint16_t at(int x, int y, int c) const { return samples[(size_t(y) * w + x) * channels + c]; }
};

struct jpeg_image {
  int w = 0, h = 0, components = 0;
  std::vector<uint8_t> rgb;  // rows top first
  bool load(const std::string& path);
};
