/*
 * Turns script text into a list of events ordered by frame, and turns single events back into
 * script lines. The parser cuts each line into frame, event word and arguments, then lets the word
 * decide how the arguments are checked and which event fields they fill. Small helpers convert
 * numbers and button names strictly, reporting failure by return value, and the first failure ends
 * the whole parse. The formatter mirrors the parser's wording, so a change to one form has to be
 * made in both.
 */
#include "platform/script.h"

#include <algorithm>
#include <iomanip>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <sstream>

#include "platform/input.h"

namespace {

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  // A blank string has to leave here, since substr would throw if given npos as its start.
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool parse_int(const std::string& s, int& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
  // good number.
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  // The whole string must be consumed, so "12x" fails at the x. The bounds are symmetric, which
  // also refuses -2147483648.
  if (errno || *end || v < -2147483647L || v > 2147483647L) return false;
  out = int(v);
  return true;
}

bool parse_float(const std::string& s, float& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  float v = std::strtof(s.c_str(), &end);
  // strtof accepts "inf" and "nan" without an error, so they are refused here.
  if (errno || *end || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool parse_button(const std::string& s, int& out) {
  if (s == "left") out = input_state::left;
  else if (s == "right") out = input_state::right;
  else if (s == "middle") out = input_state::middle;
  else return false;
  return true;
}

// Any value other than right or middle comes out as left.
const char* button_name(int b) {
  return b == input_state::right ? "right" : b == input_state::middle ? "middle" : "left";
}

// Splits the rest of a line after the event word into whitespace-separated words.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> w;
  std::istringstream in(s);
  std::string t;
  while (in >> t) w.push_back(t);
  return w;
}

}  // namespace

bool parse_script(std::istream& in, std::vector<script_event>& events, script_error& error) {
  std::vector<script_event> out;
  std::string raw;
  int line_no = 0;
  auto fail = [&](const std::string& msg) {
    error.line = line_no;
    error.message = msg;
    return false;
  };
  while (std::getline(in, raw)) {
    // Blank and comment lines count too, so the reported number matches the file.
    ++line_no;
    std::string line = trim(raw.substr(0, raw.find('#')));
    if (line.empty()) continue;

    // frame number and event word
    size_t sp = line.find_first_of(" \t");
    if (sp == std::string::npos) return fail("missing event after the frame number");
    script_event e;
    if (!parse_int(line.substr(0, sp), e.frame) || e.frame < 0)
      return fail("bad frame number '" + line.substr(0, sp) + "'");
    std::string rest = trim(line.substr(sp));
    size_t sp2 = rest.find_first_of(" \t");
    // With no arguments sp2 is npos, and substr then takes all of the rest as the word.
    std::string word = rest.substr(0, sp2);
    std::string args = sp2 == std::string::npos ? "" : trim(rest.substr(sp2));
    // Events with a fixed number of arguments use the split words; key names and paths use args
    // whole, because they may contain spaces.
    std::vector<std::string> a = words(args);

    if (word == "move") {
      e.kind = script_event::move;
      if (a.size() != 2 || !parse_float(a[0], e.x) || !parse_float(a[1], e.y))
        return fail("move needs two numbers X Y");
    } else if (word == "down" || word == "up") {
      e.kind = word == "down" ? script_event::down : script_event::up;
      if (a.size() != 1 || !parse_button(a[0], e.value))
        return fail(word + " needs left, right or middle");
    } else if (word == "wheel") {
      e.kind = script_event::wheel;
      if (a.size() != 1 || !parse_int(a[0], e.value)) return fail("wheel needs a whole number");
    } else if (word == "keydown" || word == "keyup") {
      e.kind = word == "keydown" ? script_event::keydown : script_event::keyup;
      // key names may contain spaces ("Left Shift")
      e.value = key_from_name(args);
      if (!e.value) return fail("unknown key name '" + args + "'");
    } else if (word == "answer") {
      e.kind = script_event::answer;
      if (args == "ok") e.value = 1;
      else if (args == "cancel") e.value = 0;
      else return fail("answer needs ok or cancel");
    } else if (word == "file") {
      e.kind = script_event::file;
      if (args.empty()) return fail("file needs a path, or - for a cancelled dialog");
      e.path = args == "-" ? "" : args;
    } else if (word == "pen") {
      e.kind = script_event::pen;
      if (a.size() < 3 || a.size() > 4 || !parse_float(a[0], e.pressure) ||
          !parse_float(a[1], e.x) || !parse_float(a[2], e.y))
        return fail("pen needs three numbers P TX TY, then eraser for the eraser end");
      if (a.size() == 4) {
        if (a[3] != "eraser") return fail("pen's fourth word can only be eraser");
        e.value = 1;
      }
      // The test can rely on ordinary comparisons because parse_float has already refused NaN.
      if (e.pressure < 0 || e.pressure > 1) return fail("pen pressure must lie in 0..1");
    } else {
      return fail("unknown event '" + word + "'");
    }
    out.push_back(e);
  }
  // The sort must be stable: a down and an up both on frame 5 would otherwise be free to swap.
  std::stable_sort(out.begin(), out.end(),
                   [](const script_event& a, const script_event& b) { return a.frame < b.frame; });
  // The caller's list is replaced only here, so a failed parse leaves it as it was.
  events = std::move(out);
  return true;
}

std::string format_event(const script_event& e) {
  std::ostringstream s;
  s << e.frame << ' ';
  switch (e.kind) {
    case script_event::move: s << "move " << e.x << ' ' << e.y; break;
    case script_event::down: s << "down " << button_name(e.value); break;
    case script_event::up: s << "up " << button_name(e.value); break;
    case script_event::wheel: s << "wheel " << e.value; break;
    case script_event::keydown: s << "keydown " << key_name(e.value); break;
    case script_event::keyup: s << "keyup " << key_name(e.value); break;
    case script_event::answer: s << "answer " << (e.value ? "ok" : "cancel"); break;
    // An empty path stands for a cancelled dialog and is written as the "-" that the parser turns
    // back into an empty path.
    case script_event::file: s << "file " << (e.path.empty() ? "-" : e.path); break;
    case script_event::pen:
      // As many digits as a float holds, so that a replay paints what was recorded.
      s << std::setprecision(9) << "pen " << e.pressure << ' ' << e.x << ' ' << e.y
        << (e.value ? " eraser" : "");
      break;
  }
  return s.str();
}
