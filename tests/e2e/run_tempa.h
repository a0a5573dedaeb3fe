#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Runs the real program on scripted sessions for whole-program tests.

struct tempa_run {
  int status = -1;      // exit status, or -1 when it did not exit normally
  std::string errors;   // what it wrote to standard error
  std::string output;   // what it wrote to standard output
};

// A fresh directory for one test's files.
std::string test_dir(const std::string& name);

// Writes `text` to `path`.
void write_text(const std::string& path, const std::string& text);
std::string read_text(const std::string& path);

// Runs tempa with `args` (each passed as one argument, no shell) and waits.
// Every run has a state folder (XDG_STATE_HOME, where recovery files go) of its
// own, made empty for it and removed after it when it is still empty, so that
// no run writes into the user's folder or finds another run's files; with
// `state_home` the run uses that folder instead and leaves it as it is.
tempa_run run_tempa(const std::vector<std::string>& args, const std::string& state_home = "");

// Starts tempa as run_tempa does, with `state_home` as its state folder and
// standard output and error into `log_path`, and returns at once with its
// process id.
int start_tempa(const std::vector<std::string>& args, const std::string& state_home,
                const std::string& log_path);

// An 8-bit RGB image read from a PNG file.
struct rgb_image {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  bool load(const std::string& path);
  const uint8_t* at(int x, int y) const { return &px[(size_t(y) * w + x) * 3]; }
};

// Replays `script` (written to dir/name.txt) for `frames` frames and loads the
// screenshot (dir/name.png); a failed run is reported as a test failure.
rgb_image replay_screenshot(const std::string& dir, const std::string& name,
                            const std::string& script, int frames);

// Replays `script` once for `frames` frames and loads the picture on screen at
// the end of each of `at` (script `screenshot` events, written as
// dir/name-F.png): one program start for several moments of one session. A
// failed run or a missing picture is reported as a test failure.
std::vector<rgb_image> replay_screenshots(const std::string& dir, const std::string& name,
                                          const std::string& script, int frames,
                                          const std::vector<int>& at);

// Largest channel difference of one pixel of two images of the same size.
int pixel_diff(const rgb_image& a, const rgb_image& b, int x, int y);

// Pixels of the rectangle [x0, x1) x [y0, y1) that differ by more than a few
// levels (dithering noise stays below that).
int changed_pixels(const rgb_image& a, const rgb_image& b, int x0, int y0, int x1, int y1);

// The lines of a script without comments and blank lines.
std::vector<std::string> script_lines(const std::string& text);

// Random input for the sessions that look for crashes and OpenGL errors:
// pointer moves every frame, mostly inside a region of the window, with
// button presses, keys held for a few frames and prompt answers among them.
struct random_input {
  int frames = 120;
  int x0 = 0, y0 = 0, x1 = 1280, y1 = 720;  // where three moves in four go
  int anywhere_w = 1280;                    // the others go anywhere left of this
  std::vector<std::string> keys;
  int key_one_in = 6;       // a key goes down in one frame in this many
  int longest_hold = 12;    // frames a key stays down, at the most
  int right_one_in = 0;     // a press is of the right button in this many (0: never)
  int answer_one_in = 0;    // a prompt answer is queued in this many frames (0: never)
};
std::string random_script(const random_input& in, std::mt19937& rng);

// Runs the script with Mesa's error reports on (MESA_DEBUG=1) for `frames`
// frames and checks that the program ended normally with no OpenGL error.
void expect_clean_run(const std::string& script_path, int frames);

// The stroke the file sessions paint: the pointer at (300, 450) from frame 0,
// the left button down at frame 5, fifteen moves up and to the right one a
// frame, released at frame 24 at (600, 330).
std::string file_session_stroke();
