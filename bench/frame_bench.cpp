// Frame benchmark: replays scripted sessions through the real frame loop (the
// application with its platform and window) and prints milliseconds per frame
// for a few typical states, each also as a multiple of one plain full-canvas copy
// pass measured in the same run, so that figures compare across machines, with
// the time of each frame phase beside it. One case instead runs the live
// loop with no input for a few seconds and prints the process's CPU time.
//
//   tempa_bench [--frames N] [--warmup N] [--case NAME] [--pen PATH | --no-pen]
//               [--pen-frames N] [--idle-seconds N] [--full-frames] [--screenshots DIR]
//
// PATH is a recorded pen session (.dat, converted on the fly with
// bench/pen_session_to_script.sh) or an already converted scripted session.
// Every case opens its own window and application in turn, so the scripted
// session ending after its last frame never cuts another case short.

#include <GL/glew.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/canvas_keys.h"
#include "canvas/layer_stack.h"
#include "files/png8.h"
#include "gpu/phase_timer.h"
#include "gpu/primitives.h"
#include "gpu/target.h"
#include "paint/canvas_ops.h"
#include "paint/random.h"
#include "platform/platform.h"
#include "platform/script.h"
#include "ui/interface.h"

namespace fs = std::filesystem;
using bench_clock = std::chrono::steady_clock;

namespace {

struct bench_options {
  int warmup = 10;
  int frames = 60;
  std::string only;      // run only the case of this name
  std::string pen_path;  // .dat or converted script; empty: none
  bool pen_given = false;
  int pen_frames = 0;    // measured frames of the pen session; 0: to its end
  std::string shots;     // directory for each case's last frame as PNG; empty: none
  double idle_seconds = 3;  // wall time of the live idle loop
  bool full_frames = false;  // every frame does all its work, as before frames skipped any
  int soak_frames = 10000;   // frames of the soak session
  int soak_history_mib = 16;  // the history's budget in the soak session
  // Set by the benchmark for its own child process: the canvas and layer
  // count whose resident memory it measures.
  int memory_w = 0, memory_h = 0, memory_layers = 0;
};

struct bench_case {
  std::string name;
  std::string description;
  std::string script;  // scripted session to replay; empty: the live idle loop
  int frames = 0;      // measured frames (after the warm-up)
  std::function<void(application&)> setup;  // state after start-up
  // The warm-up goes on until the loop draws nothing (the gadgets ease their
  // glass for some seventy frames after start-up).
  bool settle = false;
  // Warm-up frames besides the usual ones, for a case whose input never lets
  // the loop rest: enough for the gadgets' glass to come to rest.
  int extra_warmup = 0;
};

constexpr int max_settle_frames = 400;
constexpr int pointer_extra_warmup = 250;  // also for painting once the glass rests

// Milliseconds of one plain full-canvas pass into a GL_RGBA16F_ARB target.
struct copy_reference {
  double quad_ms = 0;  // textured quad, no program (fixed-function texture read)
  double blit_ms = 0;  // copy_buffer (framebuffer blit)
};

struct case_result {
  bool ok = false;
  double ms_per_frame = 0;
  int frames = 0;
  copy_reference copy;  // measured right after the case's frames, in its context
  // Milliseconds per frame of each phase; false for the live idle loop.
  std::array<double, gpu_phase_count> phase_ms{};
  bool phases_timed = false;
  // Frames that did all the work, redrew only the window, or drew nothing.
  int full = 0, window = 0, none = 0;
  // The live idle loop: per cent of one core the process used, over `seconds`.
  double cpu_percent = -1, seconds = 0;
  std::string renderer;
  std::string error;
};

double ms_since(bench_clock::time_point t0, int n) {
  std::chrono::duration<double, std::milli> d = bench_clock::now() - t0;
  return d.count() / n;
}

// A mouse stroke with the left button held, going back and forth across the
// canvas below the control panel while drifting up and down, for `frames`
// frames after a press at frame 1.
std::string back_and_forth_script(int frames) {
  std::ostringstream s;
  s << "# mouse stroke back and forth across the canvas, button held\n";
  s << "0 move 80 520\n1 down left\n";
  const int x0 = 80, x1 = 1200, step = 32;
  const int span = (x1 - x0) / step;  // frames per sweep
  for (int f = 2; f < frames; ++f) {
    const int k = (f - 2) % (2 * span);
    const int x = k < span ? x0 + k * step : x1 - (k - span) * step;
    const int y = 520 + int(120 * std::sin(f * 0.05));
    s << f << " move " << x << ' ' << y << '\n';
  }
  s << frames << " up left\n";
  return s.str();
}

std::string idle_script() { return "# no input\n0 move 640 360\n"; }

// The pointer going back and forth over the canvas with no button held, one
// move every frame, for `frames` frames.
std::string pointer_script(int frames) {
  std::ostringstream s;
  s << "# the pointer moving over the canvas, no button\n";
  const int x0 = 80, x1 = 1200, step = 16;
  const int span = (x1 - x0) / step;
  for (int f = 0; f < frames; ++f) {
    const int k = f % (2 * span);
    const int x = k < span ? x0 + k * step : x1 - (k - span) * step;
    s << f << " move " << x << ' ' << 520 + int(120 * std::sin(f * 0.05)) << '\n';
  }
  return s.str();
}

// One stroke of `stroke_frames` frames starting right after the warm-up, then
// the paint left to flow and dry until frame `frames`.
std::string one_stroke_script(int warmup, int stroke_frames, int frames) {
  std::ostringstream s;
  s << "# one stroke, then the paint flows and dries\n";
  s << "0 move 200 500\n" << warmup << " down left\n";
  for (int i = 1; i <= stroke_frames; ++i)
    s << warmup + i << " move " << 200 + 25 * i << ' ' << 500 + int(60 * std::sin(i * 0.2)) << '\n';
  s << warmup + stroke_frames + 1 << " up left\n";
  s << frames << " move " << 200 + 25 * stroke_frames << " 500\n";
  return s.str();
}

bool write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return bool(out);
}

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The last frame that carries an event in a scripted session; -1 when the
// session cannot be read.
int last_script_frame(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return -1;
  }
  std::vector<script_event> events;
  script_error e;
  if (!parse_script(in, events, e)) {
    error = path + ":" + std::to_string(e.line) + ": " + e.message;
    return -1;
  }
  return events.empty() ? 0 : events.back().frame;
}

// Draws `passes` full-canvas copies ping-ponging between two RGBA16F targets and
// returns the time of one. Uses the current context; leaves blending, the alpha
// test and texturing as the frame loop expects them.
copy_reference measure_copy_pass(const canvas_size& c, int passes) {
  const vec2d size = vec2d::Create(float(c.canvas_width), float(c.canvas_height));
  render_target a(size, GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_EDGE);
  render_target b(size, GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_EDGE);
  a.bind();
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 0);

  glUseProgram(0);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glColor4f(1, 1, 1, 1);

  copy_reference r;
  auto quad_pass = [&](int i) {
    const render_target& src = i % 2 ? b : a;
    const render_target& dst = i % 2 ? a : b;
    dst.bind();
    glBindTexture(GL_TEXTURE_2D, src.texture());
    canvas_quad(c);
  };
  for (int i = 0; i < 4; ++i) quad_pass(i);
  glFinish();
  auto t0 = bench_clock::now();
  for (int i = 0; i < passes; ++i) quad_pass(i);
  glFinish();
  r.quad_ms = ms_since(t0, passes);
  glBindTexture(GL_TEXTURE_2D, 0);

  for (int i = 0; i < 4; ++i) copy_buffer(i % 2 ? b : a, i % 2 ? a : b);
  glFinish();
  t0 = bench_clock::now();
  for (int i = 0; i < passes; ++i) copy_buffer(i % 2 ? b : a, i % 2 ? a : b);
  glFinish();
  r.blit_ms = ms_since(t0, passes);

  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_ALPHA_TEST);
  glEnable(GL_BLEND);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return r;
}

// The median of `runs` measurements of `passes` copies each: one measurement
// on a machine others share jumps by a factor of two now and then.
copy_reference median_copy_pass(const canvas_size& c, int runs, int passes) {
  std::vector<double> quad, blit;
  for (int i = 0; i < runs; ++i) {
    const copy_reference r = measure_copy_pass(c, passes);
    quad.push_back(r.quad_ms);
    blit.push_back(r.blit_ms);
  }
  std::sort(quad.begin(), quad.end());
  std::sort(blit.begin(), blit.end());
  return copy_reference{quad[quad.size() / 2], blit[blit.size() / 2]};
}

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void count_work(case_result& r, frame_work w) {
  if (w == frame_work::full) ++r.full;
  else if (w == frame_work::window) ++r.window;
  else ++r.none;
}

// The live loop with no input: a hidden window, start-up and `warmup` frames
// and as many more as it takes to come to rest, then the frame loop for
// `seconds` of wall time, and the CPU time the whole
// process used meanwhile (the renderer's threads included).
case_result run_idle_loop(const bench_case& c, int warmup, double seconds) {
  case_result r;
  platform_options o;
  o.hidden = true;
  platform plat;
  if (!plat.load_script(o, r.error)) return r;
  seed_random(1);
  application app(plat);
  if (!app.start("", r.error)) return r;
  r.renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (c.setup) c.setup(app);
  // The warm-up, then on until the loop has come to rest (start-up changes
  // settle over a few frames), for at most a few hundred frames.
  // A loop that does all the work every frame never rests.
  const bool settle = !app.full_frames_;
  for (int i = 0;
       i < warmup || (settle && i < warmup + max_settle_frames && app.last_work() != frame_work::none);
       ++i)
    if (!app.frame()) {
      r.error = "the loop ended during the warm-up";
      return r;
    }
  glFinish();
  const double cpu0 = process_cpu_seconds();
  const auto t0 = bench_clock::now();
  int n = 0;
  for (;;) {
    if (!app.frame()) {
      r.error = "the loop ended";
      return r;
    }
    count_work(r, app.last_work());
    ++n;
    if (std::chrono::duration<double>(bench_clock::now() - t0).count() >= seconds) break;
  }
  glFinish();
  r.seconds = std::chrono::duration<double>(bench_clock::now() - t0).count();
  r.cpu_percent = 100 * (process_cpu_seconds() - cpu0) / r.seconds;
  r.frames = n;
  r.ms_per_frame = r.seconds * 1000 / n;
  r.ok = true;
  r.copy = median_copy_pass(app.canvas_, 7, 15);
  return r;
}

// Opens the window, starts the application, applies the case's state, plays the
// warm-up frames and times the measured ones, then the copy pass in the same
// context, so that a machine whose load drifts during the run still gives a
// fair multiple. With `shot`, the session's spare last frame is played after
// the timing and written there as a PNG.
case_result run_case(const bench_case& c, int warmup, const std::string& shot) {
  case_result r;
  platform_options o;
  o.replay_path = c.script;
  // One frame to spare: the script's last frame ends the session.
  warmup += c.extra_warmup;
  o.frames = warmup + (c.settle ? max_settle_frames : 0) + c.frames + 1;
  o.screenshot_path = shot;
  platform plat;
  if (!plat.load_script(o, r.error)) return r;
  seed_random(1);
  application app(plat);
  if (!app.start("", r.error)) return r;
  r.renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (c.setup) c.setup(app);

  for (int i = 0;
       i < warmup || (c.settle && !app.full_frames_ && i < warmup + max_settle_frames &&
                      app.last_work() != frame_work::none);
       ++i)
    if (!app.frame()) {
      r.error = "the session ended during the warm-up";
      return r;
    }
  // Each phase of every measured frame timed with the renderer drained at
  // both ends.
  phase_timer timer;
  app.phase_timer_ = &timer;
  glFinish();
  const auto t0 = bench_clock::now();
  for (int i = 0; i < c.frames; ++i) {
    if (!app.frame()) {
      r.error = "the session ended after " + std::to_string(i) + " measured frames";
      return r;
    }
    count_work(r, app.last_work());
  }
  glFinish();
  r.ms_per_frame = ms_since(t0, c.frames);
  app.phase_timer_ = nullptr;
  r.phases_timed = true;
  for (int p = 0; p < gpu_phase_count; ++p)
    r.phase_ms[size_t(p)] = timer.totals_ms()[size_t(p)] / c.frames;
  r.frames = c.frames;
  r.ok = true;
  if (!shot.empty()) {
    app.frame();  // the spare frame: the session ends with it and keeps its picture
    int w = 0, h = 0;
    const std::vector<uint8_t>& rgb = plat.last_frame_rgb(w, h);
    if (!write_png_rgb8(shot, w, h, rgb)) std::fprintf(stderr, "tempa_bench: cannot write %s\n", shot.c_str());
  }
  r.copy = median_copy_pass(app.canvas_, 7, 15);
  return r;
}


// More layers above the first up to `n`, the top one active, all visible.
void stack_of(application& app, size_t n) {
  while (app.layers_.size() < n) new_layer_above(app.layers_, app.canvas_, app.retint_);
  for (auto& l : app.layers_.layer_list) l->hidden = 0;
  sync_layer_settings(app.gadgets_, *app.layers_.active_layer);
}

void five_layers(application& app) { stack_of(app, 5); }

// ---- memory ------------------------------------------------------------------------

// The process's resident memory from /proc/self/status, in bytes: VmRSS now
// and VmHWM, its peak so far. llvmpipe keeps textures in the process, so
// these count the layers and buffers too.
struct resident {
  uint64_t rss = 0, hwm = 0;
};

resident resident_memory() {
  resident r;
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    unsigned long long kb = 0;
    if (std::sscanf(line.c_str(), "VmRSS: %llu kB", &kb) == 1) r.rss = kb * 1024;
    if (std::sscanf(line.c_str(), "VmHWM: %llu kB", &kb) == 1) r.hwm = kb * 1024;
  }
  return r;
}

double mib(uint64_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

// Texture and framebuffer names alive in the current context. Names are
// handed out from low numbers up: a fresh one bounds those in use from above,
// with room for names freed below a later one.
struct live_names {
  int textures = 0, framebuffers = 0;
};

live_names count_live_names() {
  GLuint probe = 0, fprobe = 0;
  glGenTextures(1, &probe);
  glDeleteTextures(1, &probe);
  glGenFramebuffersEXT(1, &fprobe);
  glDeleteFramebuffersEXT(1, &fprobe);
  const GLuint top = std::max(probe, fprobe) + 4096;
  live_names n;
  for (GLuint i = 1; i < top; ++i) {
    if (glIsTexture(i)) ++n.textures;
    if (glIsFramebufferEXT(i)) ++n.framebuffers;
  }
  return n;
}

// One program on a w x h canvas with `layers` layers, in a hidden window: the
// start-up, a stroke across the window and a few frames after it, then its
// resident memory. Run in a process of its own (--memory-child) so that the
// figures are this program's alone. Prints "resident: RSS HWM ESTIMATE" in bytes.
int memory_child(int w, int h, int layers, const fs::path& dir) {
  const std::string script = (dir / "memory.txt").string();
  if (!write_file(script, back_and_forth_script(40))) return 1;
  platform_options o;
  o.replay_path = script;
  o.frames = 50;
  o.hidden = true;
  platform plat;
  std::string error;
  if (!plat.load_script(o, error)) {
    std::fprintf(stderr, "tempa_bench: %s\n", error.c_str());
    return 1;
  }
  seed_random(1);
  application app(plat);
  app.set_autosave_interval(0);
  if (!app.start("", error)) {
    std::fprintf(stderr, "tempa_bench: %s\n", error.c_str());
    return 1;
  }
  app.settings_.fluidity = 1;
  if (w != app.canvas_.canvas_width || h != app.canvas_.canvas_height) {
    canvas_parts parts = app.canvas_ctx();
    canvas_refusal refusal;
    if (!create_canvas(parts, float(w), float(h), 0, refusal)) {
      std::fprintf(stderr, "tempa_bench: %s\n", refusal.message.c_str());
      return 1;
    }
    show_new_canvas(plat, app.view_, app.canvas_);
  }
  stack_of(app, size_t(layers));
  for (int i = 0; i < o.frames - 1; ++i)
    if (!app.frame()) break;
  glFinish();
  const resident r = resident_memory();
  GLint max_texture_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);
  const uint64_t estimate = canvas_bytes(w, h, size_t(layers), app.buffers_.sim_downscale,
                                         max_texture_size);
  std::printf("resident: %llu %llu %llu\n", (unsigned long long)r.rss, (unsigned long long)r.hwm,
              (unsigned long long)estimate);
  return 0;
}

// ---- the soak session -----------------------------------------------------------

// A long session of ordinary work in cycles of 200 frames: a 30-frame stroke,
// the pointer wandering with no button, a layer or view command, and rest.
// The commands go round in five cycles (a new layer, undo and redo on it,
// zoom and the layer below, hiding and the layer above, deleting it again),
// so every 1000 frames the session is back at the same stack of layers.
std::string soak_script(int frames) {
  std::ostringstream s;
  s << "# soak: strokes, pointer motion, layer and view commands, rest\n0 move 640 360\n";
  auto key = [&](int f, const char* name) {
    s << f << " keydown " << name << '\n' << f + 1 << " keyup " << name << '\n';
  };
  auto chord = [&](int f, const char* held, const char* name) {
    s << f << " keydown " << held << '\n';
    key(f + 1, name);
    s << f + 3 << " keyup " << held << '\n';
  };
  for (int c = 0; (c + 1) * 200 <= frames; ++c) {
    const int f = c * 200;
    const int y = 140 + (c * 53) % 420, x = 120 + (c * 97) % 500;
    s << f + 1 << " move " << x << ' ' << y << '\n' << f + 2 << " down left\n";
    for (int k = 1; k <= 30; ++k)
      s << f + 2 + k << " move " << x + 18 * k << ' ' << y + int(40 * std::sin(k * 0.3)) << '\n';
    s << f + 33 << " up left\n";
    for (int k = 0; k < 20; ++k) s << f + 40 + k << " move " << 700 - 20 * k << ' ' << 300 + 5 * k << '\n';
    const int at = f + 70;
    switch (c % 5) {
      case 0:  // a new layer above, painted on in the next cycles
        key(at, "F9");
        break;
      case 1:  // undo the stroke and show it again
        chord(at, "Left Ctrl", "Z");
        chord(at + 10, "Left Ctrl", "Z");
        break;
      case 2:  // zoom in and out, the layer below
        s << at << " wheel 2\n" << at + 10 << " wheel -2\n";
        key(at + 20, "F10");
        break;
      case 3:  // hide and show, back to the layer above
        key(at, "F12");
        key(at + 10, "F12");
        key(at + 20, "F11");
        break;
      case 4:  // the new layer deleted
        chord(at, "Left Shift", "Delete");
        break;
    }
  }
  s << frames << " move 640 360\n";
  return s.str();
}

// Plays the soak session in a hidden window and prints the resident memory
// after `checkpoint` frames and at the end, with the history's bytes and the
// live texture and framebuffer names beside it.
int run_soak(const fs::path& dir, int frames, int checkpoint, uint64_t history_budget) {
  const std::string script = (dir / "soak.txt").string();
  if (!write_file(script, soak_script(frames))) return 1;
  platform_options o;
  o.replay_path = script;
  o.frames = frames + 1;
  o.hidden = true;
  platform plat;
  std::string error;
  if (!plat.load_script(o, error)) {
    std::fprintf(stderr, "tempa_bench: %s\n", error.c_str());
    return 1;
  }
  seed_random(1);
  application app(plat);
  app.set_autosave_interval(0);
  if (!app.start("", error)) {
    std::fprintf(stderr, "tempa_bench: %s\n", error.c_str());
    return 1;
  }
  app.settings_.fluidity = 1;
  app.history_.set_budget(history_budget);
  std::printf("tempa_bench soak: %d frames on the %d x %d canvas in a hidden window: cycles of\n"
              "200 frames (a stroke, pointer motion, a layer or view command, rest); history\n"
              "budget %.0f MiB\n\n",
              frames, app.canvas_.canvas_width, app.canvas_.canvas_height, mib(history_budget));
  std::printf("%8s %10s %10s %12s %7s %9s %9s %8s\n", "frame", "RSS MiB", "peak MiB",
              "history MiB", "layers", "textures", "fbos", "seconds");
  std::fflush(stdout);
  const auto t0 = bench_clock::now();
  resident at_checkpoint;
  uint64_t history_at_checkpoint = 0;
  for (int f = 1; f <= frames; ++f) {
    if (!app.frame()) {
      std::fprintf(stderr, "tempa_bench: the session ended after %d frames\n", f - 1);
      return 1;
    }
    if (f % checkpoint == 0 || f == frames) {
      glFinish();
      const resident r = resident_memory();
      const live_names n = count_live_names();
      if (f == checkpoint) {
        at_checkpoint = r;
        history_at_checkpoint = app.history_.bytes();
      }
      std::printf("%8d %10.1f %10.1f %12.1f %7zu %9d %9d %8.0f\n", f, mib(r.rss), mib(r.hwm),
                  mib(app.history_.bytes()), app.layers_.size(), n.textures, n.framebuffers,
                  std::chrono::duration<double>(bench_clock::now() - t0).count());
      std::fflush(stdout);
    }
  }
  const resident end = resident_memory();
  if (at_checkpoint.rss > 0) {
    const double change = 100.0 * (double(end.rss) - double(at_checkpoint.rss)) /
                          double(at_checkpoint.rss);
    std::printf("\nresident memory at the end against frame %d: %+.1f %% (%.1f MiB to %.1f "
                "MiB; the history %.1f MiB to %.1f MiB)\n",
                checkpoint, change, mib(at_checkpoint.rss), mib(end.rss),
                mib(history_at_checkpoint), mib(app.history_.bytes()));
  }
  return 0;
}

// The resident memory of the program in three states, each measured in a
// process of its own.
void memory_figures() {
  struct config {
    int w, h, layers;
  };
  const config configs[] = {{1280, 720, 1}, {1280, 720, 10}, {4096, 4096, 4}};
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  std::printf("\nresident memory (VmRSS and its peak VmHWM from /proc/self/status; llvmpipe\n"
              "keeps textures in the process), each state in a process of its own after a\n"
              "stroke; \"canvas\" is the program's own estimate of its layers and buffers\n\n");
  std::printf("%-24s %10s %10s %10s\n", "state", "RSS MiB", "peak MiB", "canvas MiB");
  for (const config& c : configs) {
    char label[64];
    std::snprintf(label, sizeof label, "%d x %d, %d layer%s", c.w, c.h, c.layers,
                  c.layers == 1 ? "" : "s");
    const std::string cmd = shell_quote(self.string()) + " --memory-child " + std::to_string(c.w) +
                            " " + std::to_string(c.h) + " " + std::to_string(c.layers);
    unsigned long long rss = 0, hwm = 0, estimate = 0;
    std::FILE* p = ec ? nullptr : popen(cmd.c_str(), "r");
    bool got = false;
    char line[256];
    // The tablet's diagnostics come first on the child's output.
    while (p && std::fgets(line, sizeof line, p))
      got = got || std::sscanf(line, "resident: %llu %llu %llu", &rss, &hwm, &estimate) == 3;
    const int status = p ? pclose(p) : -1;
    if (!got || status != 0) {
      std::printf("%-24s failed\n", label);
      continue;
    }
    std::printf("%-24s %10.0f %10.0f %10.0f\n", label, mib(rss), mib(hwm), mib(estimate));
    std::fflush(stdout);
  }
}

bool parse_int(const char* s, int& v) {
  char* end = nullptr;
  long n = std::strtol(s, &end, 10);
  if (!end || *end || n <= 0 || n > 1000000) return false;
  v = int(n);
  return true;
}

bool parse_options(int argc, char** argv, bench_options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--frames" && has_value) {
      if (!parse_int(argv[++i], o.frames)) return false;
    } else if (a == "--warmup" && has_value) {
      if (!parse_int(argv[++i], o.warmup)) return false;
    } else if (a == "--case" && has_value) {
      o.only = argv[++i];
    } else if (a == "--pen" && has_value) {
      o.pen_path = argv[++i];
      o.pen_given = true;
    } else if (a == "--pen-frames" && has_value) {
      if (!parse_int(argv[++i], o.pen_frames)) return false;
    } else if (a == "--idle-seconds" && has_value) {
      int v = 0;
      if (!parse_int(argv[++i], v)) return false;
      o.idle_seconds = v;
    } else if (a == "--screenshots" && has_value) {
      o.shots = argv[++i];
    } else if (a == "--soak-frames" && has_value) {
      if (!parse_int(argv[++i], o.soak_frames)) return false;
    } else if (a == "--soak-history" && has_value) {
      if (!parse_int(argv[++i], o.soak_history_mib)) return false;
    } else if (a == "--memory-child" && i + 3 < argc) {
      if (!parse_int(argv[++i], o.memory_w) || !parse_int(argv[++i], o.memory_h) ||
          !parse_int(argv[++i], o.memory_layers))
        return false;
    } else if (a == "--full-frames") {
      o.full_frames = true;
    } else if (a == "--no-pen") {
      o.pen_path.clear();
      o.pen_given = true;
    } else {
      return false;
    }
  }
  return true;
}

void usage() {
  std::fprintf(stderr,
               "usage: tempa_bench [--frames N] [--warmup N] [--case NAME] [--pen PATH | "
               "--no-pen] [--pen-frames N] [--idle-seconds N] [--full-frames] [--screenshots DIR]\n"
               "       [--soak-frames N] [--soak-history MIB]\n"
               "  PATH: a recorded pen session (.dat) or a converted scripted session\n"
               "  cases: idle, idle-cpu, pointer, paint, paint-rested, paint-hq, paint-bare, flow,\n"
               "         flow-stroke, history, flow-hq, layers, layers-rested, pen, memory, soak\n");
}

}  // namespace

// `n` ordinary strokes, one after the other: 300 pixels long, 20 frames each
// with the button down, at heights spread over the canvas.
std::string ordinary_strokes_script(int warmup, int n, std::vector<int>& release_frames) {
  std::ostringstream s;
  s << "# ordinary strokes\n0 move 200 200\n";
  int f = warmup;
  for (int i = 0; i < n; ++i) {
    const int y = 120 + (i * 37) % 480, x = 150 + (i * 53) % 600;
    s << f << " move " << x << ' ' << y << '\n' << f + 1 << " down left\n";
    for (int k = 1; k <= 20; ++k) s << f + 1 + k << " move " << x + 15 * k << ' ' << y + 2 * k << '\n';
    s << f + 22 << " up left\n";
    release_frames.push_back(f + 22);
    f += 30;
  }
  s << f + 5 << " move 200 200\n";
  return s.str();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The history's figures: the last frame of a stroke (where it is recorded)
// with and without recording, and how many steps of ordinary strokes the
// default memory budget holds.
int history_figures(const fs::path& dir, int warmup, int strokes) {
  std::vector<int> releases;
  const std::string script = (dir / "strokes.txt").string();
  if (!write_file(script, ordinary_strokes_script(warmup, strokes, releases))) return 1;
  std::printf("tempa_bench history: %d ordinary strokes (300 x 40 pixels, 20 frames each) on the "
              "1280 x 720 canvas\n", strokes);
  double step_bytes = 0, first_bytes = 0;
  for (int recording = 1; recording >= 0; --recording) {
    platform_options o;
    o.replay_path = script;
    o.frames = releases.back() + 10;
    platform plat;
    std::string error;
    if (!plat.load_script(o, error)) {
      std::fprintf(stderr, "tempa_bench: %s\n", error.c_str());
      return 1;
    }
    seed_random(1);
    application app(plat);
    if (!app.start("", error)) {
      std::fprintf(stderr, "tempa_bench: %s\n", error.c_str());
      return 1;
    }
    app.record_strokes_ = recording != 0;
    std::vector<double> last, others;
    size_t next = 0;
    uint64_t after_first = 0;
    for (int f = 0; f < o.frames - 1; ++f) {
      glFinish();
      const auto t0 = bench_clock::now();
      if (!app.frame()) break;
      glFinish();
      const double ms = ms_since(t0, 1);
      if (next < releases.size() && f == releases[next]) {
        last.push_back(ms);
        if (next == 0) after_first = app.history_.bytes();
        ++next;
      } else if (next < releases.size() && f > releases[next] - 21) {
        others.push_back(ms);
      }
    }
    std::printf("  recording %-3s: a stroke's last frame %.2f ms (median of %zu), its other frames "
                "%.2f ms\n", recording ? "on" : "off", median(last), last.size(), median(others));
    if (recording && app.history_.count() > 1) {
      first_bytes = double(after_first);
      step_bytes = double(app.history_.bytes() - after_first) / double(app.history_.count() - 1);
      // The recording alone, away from the rest of the frame: an ordinary
      // stroke's rectangle kept from the undo copy and recorded as a step.
      std::vector<double> alone;
      const texel_rect r{150, 120, 470, 180};
      for (int i = 0; i < 15; ++i) {
        glFinish();
        const auto t0 = bench_clock::now();
        app.history_.capture_undo_copy(*app.layers_.active_layer, r);
        app.history_.record("bench");
        glFinish();
        alone.push_back(ms_since(t0, 1));
      }
      std::printf("  recording one such step alone (renderer drained at both ends): %.2f ms\n",
                  median(alone));
    }
  }
  const double budget = double(painting_history::default_budget());
  std::printf("  default budget: %.0f MiB\n", budget / (1024.0 * 1024.0));
  std::printf("  bytes per ordinary stroke step: %.0f (%.1f tiles of 64 x 64)\n", step_bytes,
              step_bytes / (64.0 * 64.0 * double(history_texel_bytes)));
  std::printf("  the first stroke after a layer command re-tints the layer: %.0f bytes here\n",
              first_bytes);
  // A stroke's step keeps the tiles its rectangle touches, whatever the canvas
  // size: the same stroke at zoom 1 costs the same on a larger canvas.
  const double whole_4k = 4096.0 * 4096.0 * double(history_texel_bytes);
  std::printf("  steps of ordinary strokes in the budget: %.0f at 1280 x 720, %.0f at 4096 x 4096 "
              "(the same strokes at zoom 1)\n", step_bytes > 0 ? budget / step_bytes : 0.0,
              step_bytes > 0 ? budget / step_bytes : 0.0);
  std::printf("  whole-canvas steps (fill, clear, merge, a re-tinting stroke) in the budget: "
              "%.0f at 1280 x 720, %.0f at 4096 x 4096\n",
              budget / (1280.0 * 720.0 * double(history_texel_bytes)), budget / whole_4k);
  return 0;
}

int main(int argc, char** argv) {
  // As the program does, so that its memory figures are the program's.
  return_large_blocks_when_freed();
  bench_options opt;
  if (!parse_options(argc, argv, opt)) {
    usage();
    return 2;
  }
  if (!opt.pen_given) {
    const fs::path dat = fs::path(TEMPA_SOURCE_DIR) / ".." / "shared" / "data" / "painting30sec.dat";
    if (fs::exists(dat)) opt.pen_path = fs::weakly_canonical(dat).string();
  }

  std::string dir_template = (fs::temp_directory_path() / "tempa_bench.XXXXXX").string();
  if (!mkdtemp(dir_template.data())) {
    std::fprintf(stderr, "tempa_bench: cannot make a temporary directory\n");
    return 1;
  }
  const fs::path dir = dir_template;

  const int warmup = opt.warmup, frames = opt.frames;
  if (opt.only == "history" || opt.only == "soak" || opt.only == "memory" || opt.memory_w > 0) {
    int status = 0;
    if (opt.memory_w > 0)
      status = memory_child(opt.memory_w, opt.memory_h, opt.memory_layers, dir);
    else if (opt.only == "history")
      status = history_figures(dir, warmup, 16);
    else if (opt.only == "memory")
      memory_figures();
    else
      status = run_soak(dir, opt.soak_frames, std::max(1, opt.soak_frames / 10),
                        uint64_t(opt.soak_history_mib) << 20);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
  }
  const std::string idle = (dir / "idle.txt").string();
  const std::string stroke = (dir / "stroke.txt").string();
  const std::string stroke_rested = (dir / "stroke_rested.txt").string();
  const std::string pointer = (dir / "pointer.txt").string();
  const std::string one_stroke = (dir / "one_stroke.txt").string();
  if (!write_file(idle, idle_script()) ||
      !write_file(stroke, back_and_forth_script(warmup + frames + 2)) ||
      !write_file(stroke_rested,
                  back_and_forth_script(warmup + pointer_extra_warmup + frames + 2)) ||
      !write_file(pointer, pointer_script(warmup + pointer_extra_warmup + frames + 2)) ||
      !write_file(one_stroke, one_stroke_script(warmup, frames / 2, warmup + frames + 2))) {
    std::fprintf(stderr, "tempa_bench: cannot write to %s\n", dir.c_str());
    return 1;
  }

  std::vector<bench_case> cases = {
      {"idle", "idle, 1 layer, fluidity 1, at rest", idle, frames,
       [](application& a) { a.settings_.fluidity = 1; }, true},
      {"idle-cpu", "live loop, no input, fluidity 1", "", 0,
       [](application& a) { a.settings_.fluidity = 1; }},
      {"pointer", "pointer moving over a dry canvas", pointer, frames,
       [](application& a) { a.settings_.fluidity = 1; }, false, pointer_extra_warmup},
      {"paint", "painting, fluidity 1", stroke, frames,
       [](application& a) { a.settings_.fluidity = 1; }},
      {"paint-rested", "painting, fluidity 1, glass at rest", stroke_rested, frames,
       [](application& a) { a.settings_.fluidity = 1; }, false, pointer_extra_warmup},
      {"paint-hq", "painting, fluidity 1, HQ", stroke, frames,
       [](application& a) {
         a.settings_.fluidity = 1;
         a.settings_.high_quality = 1;
       }},
      {"paint-bare", "painting, fluidity 1, panels hidden", stroke, frames,
       [](application& a) {
         a.settings_.fluidity = 1;
         a.ui_shown_ = false;
         a.panel_.ui_fade = 0;
       }},
      {"flow", "painting, fluidity 0, drying", stroke, frames,
       [](application& a) {
         a.settings_.fluidity = 0;
         a.settings_.drying = 1;
       }},
      {"flow-hq", "painting, fluidity 0, drying, HQ", stroke, frames,
       [](application& a) {
         a.settings_.fluidity = 0;
         a.settings_.drying = 1;
         a.settings_.high_quality = 1;
       }},
      {"flow-stroke", "one stroke, fluidity 0, drying, after", one_stroke, frames,
       [](application& a) {
         a.settings_.fluidity = 0;
         a.settings_.drying = 1;
       }},
      {"layers", "painting, 5 visible layers", stroke, frames,
       [](application& a) {
         a.settings_.fluidity = 1;
         five_layers(a);
       }},
      {"layers-rested", "5 visible layers, glass at rest", stroke_rested, frames,
       [](application& a) {
         a.settings_.fluidity = 1;
         five_layers(a);
       },
       false, pointer_extra_warmup},
  };

  // The recorded pen session, played to its end at start-up settings.
  std::string pen_note;
  if (opt.pen_path.empty()) {
    pen_note = "pen session skipped: no recording given and none found at ../shared/data";
  } else {
    std::string script = opt.pen_path;
    if (fs::path(opt.pen_path).extension() == ".dat") {
      script = (dir / "pen.txt").string();
      const std::string cmd = "sh " +
                              shell_quote(std::string(TEMPA_SOURCE_DIR) +
                                          "/bench/pen_session_to_script.sh") +
                              " " + shell_quote(opt.pen_path) + " > " + shell_quote(script);
      if (std::system(cmd.c_str()) != 0) script.clear();
    }
    std::string error;
    const int last = script.empty() ? -1 : last_script_frame(script, error);
    if (last < 0) {
      pen_note = "pen session skipped: cannot convert or read " + opt.pen_path +
                 (error.empty() ? "" : " (" + error + ")");
    } else if (last - warmup < 1) {
      pen_note = "pen session skipped: shorter than the warm-up";
    } else {
      int n = last + 1 - warmup;
      if (opt.pen_frames > 0 && opt.pen_frames < n) n = opt.pen_frames;
      cases.push_back({"pen", "recorded pen session (start-up settings)", script, n, nullptr});
    }
  }

  if (opt.full_frames)
    for (bench_case& c : cases) {
      auto setup = c.setup;
      c.setup = [setup](application& a) {
        a.full_frames_ = true;
        if (setup) setup(a);
      };
    }

  if (!opt.only.empty()) {
    std::vector<bench_case> kept;
    for (auto& c : cases)
      if (c.name == opt.only) kept.push_back(c);
    if (kept.empty()) {
      if (opt.only == "pen" && !pen_note.empty()) {
        std::printf("%s\n", pen_note.c_str());
        return 0;
      }
      usage();
      return 2;
    }
    cases = kept;
  }

  std::printf("tempa_bench: %d x %d canvas, %d warm-up frames per case%s\n",
              canvas_size{}.canvas_width, canvas_size{}.canvas_height, warmup,
              opt.full_frames ? ", every frame doing all its work (--full-frames)" : "");
  std::fflush(stdout);

  bool failed = false;
  std::vector<std::pair<std::string, case_result>> results;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string shot =
        opt.shots.empty() ? std::string() : (fs::path(opt.shots) / (cases[i].name + ".png")).string();
    case_result r = cases[i].script.empty() ? run_idle_loop(cases[i], warmup, opt.idle_seconds)
                                            : run_case(cases[i], warmup, shot);
    if (i == 0) {
      if (!r.renderer.empty()) std::printf("renderer: %s\n", r.renderer.c_str());
      std::printf("copy pass: a full-canvas textured quad (fixed-function texture read, no\n"
                  "blending) from one 1280 x 720 GL_RGBA16F_ARB target into another, the median\n"
                  "of 7 runs measured after each case in its context; \"x copy\" divides by\n"
                  "that case's figure. full/window/none: frames that made everything again,\n"
                  "only the window picture, or nothing\n\n");
      std::printf("%-11s %-40s %6s %9s %7s %8s %8s %15s\n", "case", "state", "frames", "ms/frame",
                  "x copy", "copy ms", "blit ms", "full/window/none");
    }
    if (!r.ok) {
      std::printf("%-11s %-40s failed: %s\n", cases[i].name.c_str(), cases[i].description.c_str(),
                  r.error.c_str());
      failed = true;
    } else {
      char work[48];
      std::snprintf(work, sizeof work, "%d/%d/%d", r.full, r.window, r.none);
      std::printf("%-11s %-40s %6d %9.2f %7.1f %8.3f %8.3f %15s\n", cases[i].name.c_str(),
                  cases[i].description.c_str(), r.frames, r.ms_per_frame,
                  r.copy.quad_ms > 0 ? r.ms_per_frame / r.copy.quad_ms : 0.0, r.copy.quad_ms,
                  r.copy.blit_ms, work);
      if (r.cpu_percent >= 0)
        std::printf("%-11s CPU time: %.1f %% of one core over %.1f s\n", "", r.cpu_percent,
                    r.seconds);
      results.emplace_back(cases[i].name, r);
    }
    std::fflush(stdout);
  }

  // The time of each phase, per frame: where the frame goes.
  bool any_timed = false;
  for (const auto& [name, r] : results) any_timed = any_timed || r.phases_timed;
  if (any_timed) {
    std::printf("\nms per frame by phase (wall time, renderer drained at each end; \"other\"\n"
                "is the time the phases do not cover: input, CPU work, the swap)\n\n%-11s",
                "case");
    for (int p = 0; p < gpu_phase_count; ++p) std::printf(" %12s", gpu_phase_name(gpu_phase(p)));
    std::printf(" %12s\n", "other");
    for (const auto& [name, r] : results) {
      if (!r.phases_timed) continue;
      std::printf("%-11s", name.c_str());
      double sum = 0;
      for (int p = 0; p < gpu_phase_count; ++p) {
        std::printf(" %12.2f", r.phase_ms[size_t(p)]);
        sum += r.phase_ms[size_t(p)];
      }
      std::printf(" %12.2f\n", std::max(0.0, r.ms_per_frame - sum));
    }
  }
  if (!pen_note.empty()) std::printf("%s\n", pen_note.c_str());
  // Beside the frame table, when all the cases ran.
  if (opt.only.empty()) memory_figures();

  std::error_code ec;
  fs::remove_all(dir, ec);
  return failed ? 1 : 0;
}
