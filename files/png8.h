#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 8-bit RGB PNG files (screenshots), rows top first.
bool write_png_rgb8(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb);
// Reads any 8-bit or 16-bit PNG into 8-bit RGB; false when the file is not a PNG.
bool read_png_rgb8(const std::string& path, int& w, int& h, std::vector<uint8_t>& rgb);
