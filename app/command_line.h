#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

// tempa [--replay FILE] [--record FILE] [--frames N] [--screenshot FILE.png] [--full-frames]
//       [--autosave SECONDS] [--history-memory MB] [--ui-scale S] [project.tpj]
// tempa --render project.tpj OUT.png|OUT.jpg|OUT.ora [--size N]
struct command_line {
  platform_options options;
  bool full_frames = false;  // every frame does all its work, changed or not
  double autosave_seconds = 120;  // 0: no autosave
  // Memory the history of the painting may hold, in MiB; 0: the default.
  double history_memory_mb = 0;
  float ui_scale = 0;             // --ui-scale; 0: chosen from the desktop
  std::string project_path;  // the last plain argument, if any
  // --render: the project and the picture file to write, without a window.
  bool render = false;
  std::string render_output;  // the project is project_path
  int render_size = 0;        // --size: the longer side at most this (0: as is)
};

// False with a message for an unknown option, a missing value, a bad number,
// or options that do not go together.
bool parse_command_line(const std::vector<std::string>& args, command_line& out,
                        std::string& error);
