/*
 * Reads the program's arguments from left to right into a command_line, then checks the
 * combinations that no single argument can decide. The lambdas value and whole_number move the
 * loop's own index past an option's value and set the error text when it is missing or malformed.
 * The first problem ends the parse with false, and out then keeps what earlier arguments stored.
 */
#include "app/command_line.h"

#include <cstdlib>

#include "app/ui_scale.h"

bool parse_command_line(const std::vector<std::string>& args, command_line& out,
                        std::string& error) {
  int render_args = 0, plain_args = 0;
  bool sized = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like: in "--replay --frames" the path becomes
    // "--frames".
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    auto whole_number = [&](int& into) {
      std::string n;
      if (!value(n)) return false;
      char* end = nullptr;
      long v = std::strtol(n.c_str(), &end, 10);
      // A nonzero *end means trailing characters, as in "12x". The upper bound also refuses the
      // limit that strtol returns on overflow, and keeps the cast to int in range.
      if (n.empty() || *end || v < 1 || v > 100000000) {
        error = a + " needs a positive whole number, not '" + n + "'";
        return false;
      }
      into = int(v);
      return true;
    };
    if (a == "--replay") {
      if (!value(out.options.replay_path)) return false;
    } else if (a == "--record") {
      if (!value(out.options.record_path)) return false;
    } else if (a == "--screenshot") {
      if (!value(out.options.screenshot_path)) return false;
    } else if (a == "--frames") {
      if (!whole_number(out.options.frames)) return false;
    } else if (a == "--render") {
      if (!value(out.project_path) || !value(out.render_output)) {
        error = "--render needs a project and an output file";
        return false;
      }
      out.render = true;
      ++render_args;
    } else if (a == "--size") {
      if (!whole_number(out.render_size)) return false;
      sized = true;
    } else if (a == "--autosave") {
      std::string n;
      if (!value(n)) return false;
      char* end = nullptr;
      const double v = std::strtod(n.c_str(), &end);
      // Written as a negated range so that "nan", which strtod accepts, is refused: both
      // comparisons with it are false.
      if (n.empty() || *end || !(v >= 0 && v <= 1e7)) {
        error = "--autosave needs a number of seconds (0 for none), not '" + n + "'";
        return false;
      }
      out.autosave_seconds = v;
    } else if (a == "--history-memory") {
      std::string n;
      if (!value(n)) return false;
      char* end = nullptr;
      const double v = std::strtod(n.c_str(), &end);
      if (n.empty() || *end || !(v >= 1 && v <= 1e9)) {
        error = "--history-memory needs a number of MiB (at least 1), not '" + n + "'";
        return false;
      }
      out.history_memory_mb = v;
    } else if (a == "--ui-scale") {
      std::string n;
      if (!value(n)) return false;
      if (!parse_ui_scale(n, out.ui_scale)) {
        error = "--ui-scale needs a number from 1 to 4 in quarter steps, not '" + n + "'";
        return false;
      }
    } else if (a == "--full-frames") {
      out.full_frames = true;
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      error = "unknown option " + a;
      return false;
    } else {
      // A lone "--" or a single-dash word such as "-x" also lands here and is taken as the path.
      out.project_path = a;  // the last plain argument wins
      ++plain_args;
    }
  }
  const platform_options& o = out.options;
  // The counts are needed because a plain argument writes the same project_path as --render: in
  // "--render a b c", c replaces a and plain_args is 1. A frames value above 0 means the option
  // was given, since whole_number accepts nothing below 1.
  if (out.render && (render_args > 1 || plain_args > 0 || !o.replay_path.empty() ||
                     !o.record_path.empty() || !o.screenshot_path.empty() || o.frames > 0 ||
                     out.ui_scale > 0)) {
    error = "--render takes one project and one output file, and no other option but --size";
    return false;
  }
  // Checked after the loop, so --size may stand before or after --render.
  if (sized && !out.render) {
    error = "--size goes with --render";
    return false;
  }
  return true;
}
