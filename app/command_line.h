#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

// tempa [--replay FILE] [--record FILE] [--frames N] [--screenshot FILE.png]
//       [--autosave SECONDS] [project.tpj]
struct command_line {
  platform_options options;
  double autosave_seconds = 120;  // 0: no autosave
  std::string project_path;  // the last plain argument, if any
};

// False with a message for an unknown option, a missing value or a bad number.
bool parse_command_line(const std::vector<std::string>& args, command_line& out,
                        std::string& error);
