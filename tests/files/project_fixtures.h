#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/project_format.h"

// Small project files for the reader's tests and the fuzzer's seed corpus,
// written field by field from the format's byte tables (independently of the
// program's own writer), in every layout and at any version.
namespace project_fixtures {

// A header with distinct values in every field, at version `v`.
project_header sample_header(uint8_t v, int w, int h, int layers);
// Layer i of a w x h sample: distinct settings and images (colour values that
// survive half precision, some outside 0..1).
project_layer sample_layer(int i, int w, int h);

// The plain bytes H', L'1..L'n at version v, as older programs wrote them (for
// v < 4 the single layer's colour and material blocks follow the header).
std::vector<uint8_t> plain_bytes(const project_header& h, const std::vector<project_layer>& ls);
// P(plain bytes), packed with zlib's compress2 at level 9.
std::vector<uint8_t> packed_bytes(const project_header& h, const std::vector<project_layer>& ls);
// The segmented layout with zlib's compress2 at level 9.
std::vector<uint8_t> segmented_bytes(const project_header& h,
                                     const std::vector<project_layer>& ls);

// P(x) made by zlib.
std::vector<uint8_t> zlib_pack(const std::vector<uint8_t>& x);

void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);

}  // namespace project_fixtures
