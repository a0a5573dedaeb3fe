#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The export's image encoders, on memory buffers (the files themselves are
// written safely by the caller).

// A 16-bit PNG (colour type 2 with 3 floats a pixel, or 6 with 4) of a w x h
// float image stored bottom row first: PNG rows run top to bottom, each sample
// is trunc(clamp(v, 0, 1) x 65535), big-endian; zlib level `level` (clamped to
// 0..9); no chunks besides IHDR, IDAT and IEND. False with a reason when
// libpng fails.
bool encode_png16(const float* samples, int w, int h, int color_type, int level,
                  std::vector<uint8_t>& out, std::string& error);

// An 8-bit PNG (colour type 2, RGB, or 6, RGBA) of rows stored top first;
// otherwise as encode_png16.
bool encode_png8(const uint8_t* pixels, int w, int h, int color_type, int level,
                 std::vector<uint8_t>& out, std::string& error);

// A baseline JPEG of an 8-bit RGBA image stored top row first (the alpha is
// dropped), libjpeg's defaults at the given quality.
bool encode_jpeg(const uint8_t* rgba, int w, int h, int quality, std::vector<uint8_t>& out,
                 std::string& error);
