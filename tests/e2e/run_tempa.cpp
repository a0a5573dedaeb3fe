#include "run_tempa.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "files/png8.h"

std::string test_dir(const std::string& name) {
  const char* base = std::getenv("TMPDIR");
  std::string dir = std::string(base ? base : "/tmp") + "/tempa-e2e-" + name + "-" +
                    std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  return dir;
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

// Forks and runs tempa with its output on the two descriptors and its own state folder.
pid_t fork_tempa(const std::vector<std::string>& args, const std::string& state_home, int out_fd,
                 int err_fd) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> copy = args;
  std::string exe = TEMPA_EXE;
  std::vector<char*> argv;
  argv.push_back(exe.data());
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "XDG_STATE_HOME=", 15) != 0) env.push_back(*e);
  env.push_back("XDG_STATE_HOME=" + state_home);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execve(exe.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

int start_tempa(const std::vector<std::string>& args, const std::string& state_home,
                const std::string& log_path) {
  const int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = fork_tempa(args, state_home, fd, fd);
  close(fd);
  return int(pid);
}

tempa_run run_tempa(const std::vector<std::string>& args, const std::string& state_home) {
  tempa_run r;
  char err_path[] = "/tmp/tempa-stderr-XXXXXX";
  int err_fd = mkstemp(err_path);
  char out_path[] = "/tmp/tempa-stdout-XXXXXX";
  int out_fd = mkstemp(out_path);
  char own_state[] = "/tmp/tempa-state-XXXXXX";
  const bool own = state_home.empty();
  if (own && !mkdtemp(own_state)) ADD_FAILURE() << "cannot make a state folder";
  pid_t pid = fork_tempa(args, own ? std::string(own_state) : state_home, out_fd, err_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (own) {
    // Only an empty folder goes: a recovery file left behind stays to be looked at.
    rmdir((std::string(own_state) + "/tempa").c_str());
    rmdir(own_state);
  }
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  close(err_fd);
  close(out_fd);
  r.errors = read_text(err_path);
  r.output = read_text(out_path);
  unlink(err_path);
  unlink(out_path);
  return r;
}

bool rgb_image::load(const std::string& path) { return read_png_rgb8(path, w, h, px); }

std::vector<std::string> script_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

rgb_image replay_screenshot(const std::string& dir, const std::string& name,
                            const std::string& script, int frames) {
  write_text(dir + "/" + name + ".txt", script);
  tempa_run run = run_tempa({"--replay", dir + "/" + name + ".txt", "--frames",
                             std::to_string(frames), "--screenshot", dir + "/" + name + ".png"});
  EXPECT_EQ(run.status, 0) << run.errors;
  rgb_image img;
  EXPECT_TRUE(img.load(dir + "/" + name + ".png")) << name;
  return img;
}

int pixel_diff(const rgb_image& a, const rgb_image& b, int x, int y) {
  int d = 0;
  for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c])));
  return d;
}

int changed_pixels(const rgb_image& a, const rgb_image& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (pixel_diff(a, b, x, y) > 6) ++n;
  return n;
}
