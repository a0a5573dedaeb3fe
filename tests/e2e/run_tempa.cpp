/*
 * Runs the tempa program as a child process for end-to-end tests and compares the images it
 * writes. The replay helpers write a script into a folder, pass it to `run_tempa`, which waits for
 * the child and collects its status and output, and then load the screenshots. `start_tempa`
 * shares the same fork helper but returns while the child still runs. The remaining functions
 * generate input scripts, strip comments from them or count differing pixels.
 */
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

// The process id keeps test processes running side by side apart. Within one process the same name
// gives the same folder again, with whatever it already holds.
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
  // `argv` points into `exe` and `copy`, so both have to stay unchanged until `execve` has run in
  // the child.
  std::string exe = TEMPA_EXE;
  std::vector<char*> argv;
  argv.push_back(exe.data());
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  // An inherited `XDG_STATE_HOME` is left out so that the child sees just the one added below. The
  // pointers are taken only when `env` is complete, since a growing vector may move its strings.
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
    // Reached only when `execve` fails. `_exit` skips the exit handlers and stdio buffers copied
    // from the test process, which `exit` would run and flush a second time. The parent sees
    // status 127.
    _exit(127);
  }
  return pid;
}

}  // namespace

// Does not wait: the caller gets the process id and has to reap the child. Both output streams go
// to the one log file.
int start_tempa(const std::vector<std::string>& args, const std::string& state_home,
                const std::string& log_path) {
  // The close-on-exec flag applies to this descriptor only; the copies `dup2` makes as 1 and 2 do
  // not inherit it and stay open in tempa.
  const int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = fork_tempa(args, state_home, fd, fd);
  close(fd);
  return int(pid);
}

// Output goes to temporary files rather than pipes, so a child that prints a lot cannot block on a
// full pipe while this function sits in `waitpid`. An empty `state_home` gives the run a fresh
// state folder of its own.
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
  // A child ended by a signal has no exit code, so `status` then keeps the initial value of
  // `tempa_run`.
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
    // Without a `#`, `find` gives `npos` and the whole line is kept. "5 move 1 2  # start" becomes
    // "5 move 1 2", and a line holding only a comment ends up empty and is dropped.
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

// Takes several screenshots in a single run by appending one event per frame in `at`. A script
// that is not empty has to end with a newline, or the first appended event would join its last
// line. The images come back in the order of `at`.
std::vector<rgb_image> replay_screenshots(const std::string& dir, const std::string& name,
                                          const std::string& script, int frames,
                                          const std::vector<int>& at) {
  std::string text = script;
  for (int f : at)
    text += std::to_string(f) + " screenshot " + dir + "/" + name + "-" + std::to_string(f) +
            ".png\n";
  write_text(dir + "/" + name + ".txt", text);
  tempa_run run =
      run_tempa({"--replay", dir + "/" + name + ".txt", "--frames", std::to_string(frames)});
  EXPECT_EQ(run.status, 0) << run.errors;
  std::vector<rgb_image> shots(at.size());
  for (size_t i = 0; i < at.size(); ++i)
    EXPECT_TRUE(shots[i].load(dir + "/" + name + "-" + std::to_string(at[i]) + ".png"))
        << name << " at frame " << at[i];
  return shots;
}

// The largest difference over the three channels, not their sum: (10, 20, 30) against (13, 18, 30)
// gives 3.
int pixel_diff(const rgb_image& a, const rgb_image& b, int x, int y) {
  int d = 0;
  for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c])));
  return d;
}

// Covers x0 to x1 - 1 and y0 to y1 - 1. A pixel differing by 6 still counts as equal, one
// differing by 7 as changed.
int changed_pixels(const rgb_image& a, const rgb_image& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (pixel_diff(a, b, x, y) > 6) ++n;
  return n;
}

// Equal input and an equally seeded `rng` give the same script. The ranges are used as divisors,
// so x1 has to exceed x0 and y1 exceed y0.
std::string random_script(const random_input& in, std::mt19937& rng) {
  const auto line = [](int f, const std::string& event) {
    return std::to_string(f) + " " + event + "\n";
  };
  std::string s;
  bool down = false;
  for (int f = 0; f < in.frames; ++f) {
    const bool inside = rng() % 4 != 0;
    const int x = inside ? in.x0 + int(rng() % unsigned(in.x1 - in.x0)) : int(rng() % unsigned(in.anywhere_w));
    const int y = inside ? in.y0 + int(rng() % unsigned(in.y1 - in.y0)) : int(rng() % 720);
    s += line(f, "move " + std::to_string(x) + " " + std::to_string(y));
    if (rng() % 5 == 0) {
      const bool right = in.right_one_in > 0 && rng() % unsigned(in.right_one_in) == 0;
      s += line(f, std::string(down ? "up" : "down") + (right ? " right" : " left"));
      // The press may have used the other button than the one drawn now, so both are released;
      // otherwise one could stay held while `down` says none is.
      if (down) s += line(f, "up left") + line(f, "up right");
      down = !down;
    }
    if (!in.keys.empty() && rng() % unsigned(in.key_one_in) == 0) {
      const std::string& k = in.keys[rng() % in.keys.size()];
      // The release is written right away but carries a later frame: at frame 20 with
      // `longest_hold` 10 it falls on 21 to 30. Lines are therefore not sorted by frame, and a
      // release may lie past the last frame.
      s += line(f, "keydown " + k) + line(f + 1 + int(rng() % unsigned(in.longest_hold)), "keyup " + k);
    }
    if (in.answer_one_in > 0 && rng() % unsigned(in.answer_one_in) == 0)
      s += line(f, rng() % 2 ? "answer ok" : "answer cancel");
  }
  return s;
}

void expect_clean_run(const std::string& script_path, int frames) {
  // Set in the test process because `fork_tempa` copies its environment for the child, and removed
  // afterwards so that later runs start without it.
  setenv("MESA_DEBUG", "1", 1);
  const tempa_run run = run_tempa({"--replay", script_path, "--frames", std::to_string(frames)});
  unsetenv("MESA_DEBUG");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors.find("Mesa"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("GL_INVALID"), std::string::npos) << run.errors;
}

// The moves go from frame 6 at (320, 442) to frame 20 at (600, 330), and the button is released at
// frame 24.
std::string file_session_stroke() {
  std::string s = "0 move 300 450\n5 down left\n";
  for (int i = 1; i <= 15; ++i)
    s += std::to_string(5 + i) + " move " + std::to_string(300 + 20 * i) + " " +
         std::to_string(450 - 8 * i) + "\n";
  return s + "24 up left\n";
}
