#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <functional>

// Runs `write` with the process's file-size limit lowered to `bytes` and
// SIGXFSZ ignored, then puts both back: a disk that fills up part-way through
// a write, which binds root too. False (and `write` not run) when the limit
// cannot be set.
inline bool with_file_size_limit(rlim_t bytes, const std::function<void()>& write) {
  struct rlimit old_limit;
  if (getrlimit(RLIMIT_FSIZE, &old_limit) != 0) return false;
  struct sigaction ignore {}, old_action{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old_action);
  struct rlimit small = old_limit;
  small.rlim_cur = bytes;
  const bool limited = setrlimit(RLIMIT_FSIZE, &small) == 0;
  if (limited) write();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);
  return limited;
}
