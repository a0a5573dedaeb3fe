/*
 * Builds and parses the names of autosave files and uses them to find those whose program has
 * gone. recovery_file_name and parse_recovery_file_name are inverses for a cleaned host and a
 * positive pid, so the name alone carries the owner's identity. The folder scan parses each entry,
 * asks whether its owner still runs, and keeps regular files only. The remaining functions choose
 * the folder, create it and pick a name for a declined file.
 */
#include "files/recovery.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Arrays rather than pointers, because sizeof minus 1 is used as their length: 6 here and 4 for
// the suffix.
const char prefix[] = "tempa-";
const char suffix[] = ".tpj";

bool absolute(const char* p) { return p && p[0] == '/'; }

// Turning '-' into '_' keeps the separators of the file name unambiguous: "my-pc" becomes "my_pc".
std::string clean_host(const std::string& h) {
  std::string out = h.empty() ? "host" : h;
  for (char& c : out)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_')) c = '_';
  return out;
}

// Digits are checked first because strtoull also accepts blanks and signs. Twenty digits can still
// overflow, which errno reports.
bool parse_number(const std::string& s, unsigned long long& v) {
  if (s.empty() || s.size() > 20) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  errno = 0;
  char* end = nullptr;
  v = std::strtoull(s.c_str(), &end, 10);
  return errno == 0 && end && *end == 0;
}

}  // namespace

std::string recovery_dir(const char* xdg_state_home, const char* home) {
  if (absolute(xdg_state_home)) return std::string(xdg_state_home) + "/tempa";
  if (absolute(home)) return std::string(home) + "/.local/state/tempa";
  return {};
}

std::string recovery_file_name(const recovery_id& id) {
  return prefix + clean_host(id.host) + "-" + std::to_string(id.pid) + "-" +
         std::to_string(id.start_ticks) + suffix;
}

bool parse_recovery_file_name(const std::string& name, recovery_id& out) {
  const size_t np = sizeof prefix - 1, ns = sizeof suffix - 1;
  if (name.size() <= np + ns || name.compare(0, np, prefix) != 0 ||
      name.compare(name.size() - ns, ns, suffix) != 0)
    return false;
  // For "tempa-my_pc-4242-987654.tpj" the body is "my_pc-4242-987654", with b = 10 and a = 5.
  // Searching from the right finds the two numbers first.
  const std::string body = name.substr(np, name.size() - np - ns);
  // host-pid-ticks; the host may itself hold no '-' (clean_host removes them).
  const size_t b = body.rfind('-');
  // A dash at 0 leaves no room for host and pid, and b - 1 below would wrap when b is 0.
  if (b == std::string::npos || b == 0) return false;
  const size_t a = body.rfind('-', b - 1);
  if (a == std::string::npos || a == 0) return false;
  unsigned long long pid = 0, ticks = 0;
  if (!parse_number(body.substr(a + 1, b - a - 1), pid) || !parse_number(body.substr(b + 1), ticks))
    return false;
  if (pid == 0 || pid > LONG_MAX) return false;
  const std::string host = body.substr(0, a);
  // Only a host that cleaning leaves unchanged could have been written by recovery_file_name.
  if (clean_host(host) != host) return false;
  out.host = host;
  out.pid = long(pid);
  out.start_ticks = ticks;
  return true;
}

bool parse_proc_stat_start_ticks(const std::string& line, unsigned long long& ticks) {
  // "pid (comm) state ppid ..."; comm may hold spaces and parentheses, so the
  // fields are counted from the last ')'. The start time is field 22 overall,
  // the 20th after the command name.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  // The first word read here is the state, field 3, so the twentieth is field 22.
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  for (int i = 0; i < 20; ++i)
    if (!(rest >> field)) return false;
  return parse_number(field, ticks);
}

bool process_start_ticks(long pid, unsigned long long& ticks) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  return f && std::getline(f, line) && parse_proc_stat_start_ticks(line, ticks);
}

recovery_id this_process_recovery_id() {
  recovery_id id;
  // The zeroed last byte ends the string even if gethostname cuts a long name without terminating
  // it.
  char host[256] = {0};
  if (gethostname(host, sizeof host - 1) == 0) id.host = clean_host(host);
  else id.host = clean_host("");
  id.pid = long(getpid());
  process_start_ticks(id.pid, id.start_ticks);
  return id;
}

bool recovery_owner_running(const recovery_id& id, const std::string& this_host,
                            const start_time_query& start_time_of) {
  // The id holds a cleaned host, so this one must be cleaned before comparing.
  if (id.host != clean_host(this_host)) return true;
  unsigned long long ticks = 0;
  // A reused pid has another start time: a file with 987654 is abandoned if that pid now started
  // at 1200000.
  return start_time_of(id.pid, ticks) && ticks == id.start_ticks;
}

std::vector<abandoned_recovery> abandoned_recovery_files(const std::string& dir,
                                                         const std::string& this_host,
                                                         const start_time_query& start_time_of) {
  std::vector<abandoned_recovery> out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    recovery_id id;
    if (!parse_recovery_file_name(e->d_name, id)) continue;
    if (recovery_owner_running(id, this_host, start_time_of)) continue;
    const std::string path = dir + "/" + e->d_name;
    struct stat st;
    // lstat does not follow a symbolic link, so links are skipped along with folders.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    out.push_back({path, (long long)st.st_mtime});
  }
  closedir(d);
  // Equal times fall back to the path, so the order does not depend on readdir.
  std::sort(out.begin(), out.end(), [](const abandoned_recovery& a, const abandoned_recovery& b) {
    return a.mtime != b.mtime ? a.mtime > b.mtime : a.path < b.path;
  });
  return out;
}

std::string declined_recovery_path(const std::string& path,
                                   const std::function<bool(const std::string&)>& exists) {
  const size_t ns = sizeof suffix - 1;
  std::string stem = path;
  if (stem.size() >= ns && stem.compare(stem.size() - ns, ns, suffix) == 0)
    stem.resize(stem.size() - ns);
  // parse_recovery_file_name rejects these names because "declined" is not a number, so later
  // scans pass them over.
  std::string candidate = stem + "-declined" + suffix;
  for (int n = 2; exists(candidate); ++n)
    candidate = stem + "-declined-" + std::to_string(n) + suffix;
  return candidate;
}

bool make_private_dirs(const std::string& dir) {
  if (dir.empty()) return false;
  // Starting at 1 avoids an empty part for the leading slash: "/a/b" makes "/a", then "/a/b".
  for (size_t i = 1; i <= dir.size(); ++i)
    if (i == dir.size() || dir[i] == '/') {
      const std::string part = dir.substr(0, i);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  // EEXIST is also reported for a plain file, so the result is checked to be a folder.
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
