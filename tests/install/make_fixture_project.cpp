// Writes a small sound project (two 64 x 48 layers, segmented layout) from the
// tests' own fixture writer, for checks of an installed program.
#include <cstdio>
#include <vector>

#include "../files/project_fixtures.h"

using namespace project_fixtures;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.tpj\n", argv[0]);
    return 2;
  }
  constexpr int w = 64, h = 48;
  write_file(argv[1], segmented_bytes(sample_header(project_version, w, h, 2),
                                      {sample_layer(0, w, h), sample_layer(1, w, h)}));
  return 0;
}
