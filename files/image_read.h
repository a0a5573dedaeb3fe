#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Readers of the images other programs write, on bytes in memory. Pure CPU
// code, safe on any input: every size is checked against the caller's limits
// before anything of that size is allocated, and a refusal comes with a reason.

// What a reader may make. The sides are the canvas limit; `max_bytes` bounds
// any one buffer a reader allocates (decoded pixels, an archive entry).
struct read_limits {
  int max_width = 16384;
  int max_height = 16384;
  uint64_t max_bytes = uint64_t(1) << 30;
};

// The kinds of file the open command takes, told apart by their content.
enum class file_kind { project, openraster, png, jpeg, unknown };
// A project (its signature, a "<SEGMENT>" start or a zlib stream), the PNG and
// JPEG signatures, or a ZIP archive whose "mimetype" entry says
// "image/openraster".
file_kind sniff_file_kind(const uint8_t* data, size_t size);

// A decoded picture: 16-bit straight RGBA, rows top first.
struct decoded_image {
  int w = 0, h = 0;
  std::vector<uint16_t> rgba;
  uint16_t at(int x, int y, int c) const { return rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)]; }
};

// Why w x h cannot be decoded within `limits` (4 samples of 16 bits a pixel),
// or "" when it can.
std::string image_size_error(uint64_t w, uint64_t h, const read_limits& limits);

// Any PNG: grey, grey+alpha, palette (with or without transparency), RGB and
// RGBA at every bit depth, interlaced or not. Samples are widened to 16 bits
// (an 8-bit v becomes v x 257); a picture without alpha is opaque.
bool decode_png(const uint8_t* data, size_t size, const read_limits& limits, decoded_image& out,
                std::string& error);

// A baseline or progressive JPEG (grey or colour), opaque, with the EXIF
// orientation it carries applied.
bool decode_jpeg(const uint8_t* data, size_t size, const read_limits& limits, decoded_image& out,
                 std::string& error);

// The EXIF orientation (1..8) of a JPEG's APP1 "Exif" segment payload, 1 when
// it has none or it cannot be read.
int exif_orientation(const uint8_t* app1, size_t size);

// The picture turned and mirrored as EXIF orientation `o` asks, so that it
// shows upright (2 mirrored, 3 half turn, 6 a quarter turn clockwise, ...).
void apply_orientation(decoded_image& img, int o);
