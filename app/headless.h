#pragma once

#include <string>

// tempa --render: loads a project and writes its picture without a window.

// Exit statuses of a render, also documented in the README.
namespace render_status {
constexpr int ok = 0;
constexpr int usage = 2;         // bad command line or an output name of no known kind
constexpr int unreadable = 3;    // the project file is missing or cannot be read
constexpr int damaged = 4;       // the file is not a sound project (or too large to show)
constexpr int no_opengl = 5;     // no OpenGL context could be made
constexpr int write_failed = 6;  // the output file could not be written
}  // namespace render_status

// What the output's name asks for, by its ending (any case): .png, .jpg or
// .jpeg, .ora; none for anything else.
enum class render_kind { png, jpeg, openraster, none };
render_kind render_kind_of(const std::string& path);

// Renders `project` into `output` (a 16-bit PNG, a JPEG or an OpenRaster file),
// the picture as the window shows it at the project's settings, scaled down to
// at most `max_side` pixels on its longer side when that is above 0 (PNG and
// JPEG only). Returns a render_status; on failure `error` says why.
int render_project(const std::string& project, const std::string& output, int max_side,
                   std::string& error);
