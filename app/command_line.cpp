#include "app/command_line.h"

#include <cstdlib>

bool parse_command_line(const std::vector<std::string>& args, command_line& out,
                        std::string& error) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    if (a == "--replay") {
      if (!value(out.options.replay_path)) return false;
    } else if (a == "--record") {
      if (!value(out.options.record_path)) return false;
    } else if (a == "--screenshot") {
      if (!value(out.options.screenshot_path)) return false;
    } else if (a == "--frames") {
      std::string n;
      if (!value(n)) return false;
      char* end = nullptr;
      long v = std::strtol(n.c_str(), &end, 10);
      if (n.empty() || *end || v < 1 || v > 100000000) {
        error = "--frames needs a positive whole number, not '" + n + "'";
        return false;
      }
      out.options.frames = int(v);
    } else if (a == "--autosave") {
      std::string n;
      if (!value(n)) return false;
      char* end = nullptr;
      const double v = std::strtod(n.c_str(), &end);
      if (n.empty() || *end || !(v >= 0 && v <= 1e7)) {
        error = "--autosave needs a number of seconds (0 for none), not '" + n + "'";
        return false;
      }
      out.autosave_seconds = v;
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      error = "unknown option " + a;
      return false;
    } else {
      out.project_path = a;  // the last plain argument wins
    }
  }
  return true;
}
