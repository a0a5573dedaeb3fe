#include "files/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A symbolic link is followed so that the file it points at is replaced, not
// the link.
std::string resolve_target(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf)) return buf;
  }
  return path;
}

// Temporary files are named ".NAME.tempa-save-PID-XXXXXX": hidden, plainly
// this program's, and saying which process writes them.
constexpr char temp_mark[] = ".tempa-save-";

// The longest file name most file systems take.
constexpr size_t name_max = 255;

std::string temp_template(const std::string& folder, const std::string& name) {
  const std::string tail = temp_mark + std::to_string(getpid()) + "-XXXXXX";
  // A long name is cut so that the temporary's name still fits.
  const size_t room = name_max - 1 - tail.size();
  return folder + "/." + name.substr(0, std::min(name.size(), room)) + tail;
}

// The process id in a temporary's name when the name is one of ours; 0 when not.
long temp_owner(const char* entry) {
  const std::string n = entry;
  if (n.size() < 2 || n[0] != '.') return 0;
  const size_t at = n.rfind(temp_mark);
  if (at == std::string::npos || at == 0) return 0;
  size_t i = at + std::strlen(temp_mark);
  long pid = 0;
  const size_t digits = i;
  while (i < n.size() && n[i] >= '0' && n[i] <= '9' && i - digits < 10) pid = pid * 10 + (n[i++] - '0');
  if (i == digits || i >= n.size() || n[i] != '-') return 0;
  ++i;
  if (n.size() - i != 6) return 0;
  for (; i < n.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(n[i]))) return 0;
  return pid;
}

bool process_alive(long pid) { return kill(pid_t(pid), 0) == 0 || errno == EPERM; }

mode_t current_umask() {
  const mode_t m = umask(0);
  umask(m);
  return m;
}

}  // namespace

safe_file::~safe_file() { abandon(); }

bool safe_file::fail(const std::string& what, int err) {
  if (!failed_) error_ = what + ": " + std::strerror(err);
  failed_ = true;
  return false;
}

bool safe_file::open(const std::string& path) {
  abandon();
  failed_ = false;
  error_.clear();
  if (path.empty() || path.back() == '/') return fail("no file name", EINVAL);
  target_ = resolve_target(path);
  struct stat st;
  if (stat(target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(target_, EISDIR);
  std::string why;
  if (!target_writable(target_, why)) {
    error_ = why;
    failed_ = true;
    return false;
  }
  remove_stale_temporaries(folder_of(target_));
  const std::string tmpl = temp_template(folder_of(target_), name_of(target_));
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  fd_ = mkostemp(buf.data(), O_CLOEXEC);
  if (fd_ < 0) return fail("cannot create a file in " + folder_of(target_), errno);
  temp_ = buf.data();
  // Held until the file is closed: a save elsewhere that finds this temporary
  // knows that it is being written.
  flock(fd_, LOCK_EX | LOCK_NB);
  // The new file gets the old one's permissions, or the usual ones for a new file.
  const mode_t mode = stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777)
                                                      : (0666 & ~current_umask());
  if (fchmod(fd_, mode) != 0) return fail(temp_, errno);
  return true;
}

bool safe_file::write(const void* data, size_t size) {
  if (failed_ || fd_ < 0) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write " + target_, errno);
    }
    if (n == 0) return fail("cannot write " + target_, ENOSPC);
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool safe_file::commit() {
  if (fd_ < 0) return failed_ ? false : fail("no file open", EBADF);
  if (failed_) {
    abandon();
    return false;
  }
  if (fsync(fd_) != 0) {
    fail("cannot write " + target_, errno);
    abandon();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    fail("cannot write " + target_, errno);
    abandon();
    return false;
  }
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    fail("cannot replace " + target_, errno);
    abandon();
    return false;
  }
  temp_.clear();
  // The rename itself reaches the disk with the folder.
  const int dir = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  return true;
}

void safe_file::abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
}

bool target_writable(const std::string& path, std::string& error) {
  const std::string target = resolve_target(path);
  struct stat st;
  if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;  // nothing to keep
  // A file without any write permission is kept even from a user who could
  // override it: whoever made it read-only meant it.
  if ((st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) {
    error = target + " is read-only";
    return false;
  }
  return true;
}

int remove_stale_temporaries(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return 0;
  int removed = 0;
  const long self = long(getpid());
  while (const dirent* e = readdir(d)) {
    const long pid = temp_owner(e->d_name);
    // Another save of this process (an autosave thread, say) may be writing
    // its own right now, and a living process is still writing its.
    if (pid <= 0 || pid == self || process_alive(pid)) continue;
    const std::string path = folder + "/" + e->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    // The lock is held by a writer on another machine or in another process
    // space, where the process id means nothing here.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        unlink(path.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  closedir(d);
  return removed;
}

bool write_file_safely(const std::string& path, const std::vector<uint8_t>& bytes,
                       std::string& error) {
  safe_file f;
  const bool ok = f.open(path) && f.write(bytes) && f.commit();
  if (!ok) error = f.error();
  return ok;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error,
                     uint64_t max_size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "it is not a file";
    ::close(fd);
    return false;
  }
  if (uint64_t(st.st_size) > max_size) {
    error = "it is too large";
    ::close(fd);
    return false;
  }
  out.resize(size_t(st.st_size));
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "it got shorter while being read";
      ::close(fd);
      out.clear();
      return false;
    }
    got += size_t(n);
  }
  ::close(fd);
  return true;
}
