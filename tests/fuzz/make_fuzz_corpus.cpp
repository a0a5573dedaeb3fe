// Writes the fuzzer's seed corpus: small valid projects in the three layouts
// (segmented by the program's writer and by zlib, plain, packed) at several
// versions.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../files/project_fixtures.h"

using namespace project_fixtures;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::filesystem::create_directories(dir);
  auto layers = [](int n, int w, int h) {
    std::vector<project_layer> ls;
    for (int i = 0; i < n; ++i) ls.push_back(sample_layer(i, w, h));
    return ls;
  };
  std::vector<uint8_t> ours;
  if (!encode_project(sample_header(project_version, 3, 2, 2), layers(2, 3, 2), 3, 2, ours))
    return 1;
  write_file(dir + "/segmented_v11_ours.tpj", ours);
  write_file(dir + "/segmented_v8.tpj",
             segmented_bytes(sample_header(8, 2, 2, 1), layers(1, 2, 2)));
  write_file(dir + "/plain_v3.tpj", plain_bytes(sample_header(3, 2, 3, 1), layers(1, 2, 3)));
  write_file(dir + "/plain_v7.tpj", plain_bytes(sample_header(7, 2, 2, 2), layers(2, 2, 2)));
  write_file(dir + "/packed_v5.tpj", packed_bytes(sample_header(5, 4, 2, 1), layers(1, 4, 2)));
  write_file(dir + "/packed_v10.tpj", packed_bytes(sample_header(10, 2, 2, 2), layers(2, 2, 2)));
  return 0;
}
