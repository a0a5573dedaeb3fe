// libFuzzer target: the project reader on arbitrary bytes. Every input must be
// either read as a whole project or refused with a reason, without a crash,
// undefined behaviour or a runaway allocation.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/project_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  project_data project;
  std::string error;
  const bool ok = parse_project(data, size, project, error);
  if (ok) {
    // A project that loads is whole: every layer has its two images.
    const size_t px = size_t(project.header.canvas_width) * size_t(project.header.canvas_height);
    if (project.layers.empty()) std::abort();
    for (const project_layer& l : project.layers)
      if (l.color.size() != px * 4 || l.material.size() != px) std::abort();
  } else if (error.empty()) {
    std::abort();  // a refusal always says why
  }
  return 0;
}
