#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs the real program on scripted sessions for whole-program tests.

struct tempa_run {
  int status = -1;      // exit status, or -1 when it did not exit normally
  std::string errors;   // what it wrote to standard error
};

// A fresh directory for one test's files.
std::string test_dir(const std::string& name);

// Writes `text` to `path`.
void write_text(const std::string& path, const std::string& text);
std::string read_text(const std::string& path);

// Runs tempa with `args` (each passed as one argument, no shell) and waits.
tempa_run run_tempa(const std::vector<std::string>& args);

// An 8-bit RGB image read from a PNG file.
struct rgb_image {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  bool load(const std::string& path);
  const uint8_t* at(int x, int y) const { return &px[(size_t(y) * w + x) * 3]; }
};

// The lines of a script without comments and blank lines.
std::vector<std::string> script_lines(const std::string& text);
