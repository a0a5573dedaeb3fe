// Project file benchmark: saves and loads a ten-layer 1280 x 720 painted
// project through the program's own save and open (read-back, packing on
// worker threads, safe write; read, unpack, check, upload) and prints, in one
// run, the save time against single-thread zlib level 9 of the same layer
// records, and the load rate in MB/s of layer records. Then it paints in the
// real frame loop with the same ten layers and an autosave every second, and
// prints the longest frame while an autosave reads the layers back or writes
// them against the longest frame without one.
//
// First it saves a painted four-layer 4096 x 4096 project and prints the peak
// resident memory of the save above what the painting holds.
//
//   tempa_project_bench [--layers N] [--runs N] [--dir DIR] [--frames N] [--interval S]
//                       [--only autosave|save-memory]

#include <GL/glew.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "files/project_format.h"
#include "files/project_io.h"
#include "files/safe_file.h"
#include "gpu/catalogue.h"
#include "gpu/gl_state.h"
#include "paint/random.h"
#include "platform/platform.h"
#include "ui/interface.h"

namespace fs = std::filesystem;
using bench_clock = std::chrono::steady_clock;

namespace {

double seconds_since(bench_clock::time_point t0) {
  return std::chrono::duration<double>(bench_clock::now() - t0).count();
}

// A painted-looking layer: unpainted canvas in the paint colour with no
// thickness, and strokes of bristly, wet-looking paint whose colour and
// thickness vary smoothly along and across them, with fine noise.
void paint_layer(int index, int w, int h, std::vector<float>& color, std::vector<float>& material) {
  std::mt19937 rng(1234u + unsigned(index));
  std::uniform_real_distribution<float> u(0, 1);
  color.assign(size_t(w) * h * 4, 0);
  material.assign(size_t(w) * h, 0);
  const float base[3] = {u(rng), u(rng), u(rng)};
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    for (int c = 0; c < 3; ++c) color[i * 4 + c] = base[c];
    color[i * 4 + 3] = 1;
  }
  for (int s = 0; s < 24; ++s) {
    const float x0 = u(rng) * w, y0 = u(rng) * h;
    const float ang = u(rng) * 6.283f, len = 200 + 500 * u(rng), rad = 12 + 40 * u(rng);
    const float col[3] = {u(rng), u(rng), u(rng)};
    const float thick = 0.3f + 2.0f * u(rng);
    const float dx = std::cos(ang), dy = std::sin(ang);
    const int bx0 = std::max(0, int(std::min(x0, x0 + dx * len) - rad));
    const int bx1 = std::min(w - 1, int(std::max(x0, x0 + dx * len) + rad));
    const int by0 = std::max(0, int(std::min(y0, y0 + dy * len) - rad));
    const int by1 = std::min(h - 1, int(std::max(y0, y0 + dy * len) + rad));
    for (int y = by0; y <= by1; ++y)
      for (int x = bx0; x <= bx1; ++x) {
        const float px = float(x) - x0, py = float(y) - y0;
        const float along = px * dx + py * dy, across = -px * dy + py * dx;
        if (along < 0 || along > len || std::fabs(across) > rad) continue;
        const float edge = 1 - std::fabs(across) / rad;
        const float bristle = 0.5f + 0.5f * std::sin(across * 1.7f + std::sin(along * 0.01f) * 3);
        const float fade = 1 - along / len;
        const size_t i = size_t(y) * w + x;
        const float a = std::min(1.0f, edge * 3) * (0.6f + 0.4f * bristle);
        for (int c = 0; c < 3; ++c)
          color[i * 4 + c] = color[i * 4 + c] * (1 - a) +
                             a * (col[c] * (0.85f + 0.15f * bristle) + 0.02f * u(rng));
        material[i] += thick * edge * fade * (0.7f + 0.3f * bristle) + 0.01f * u(rng);
      }
  }
}

// Paints layer `index` of the bench into `l`'s live targets (and its undo copies).
void upload_painted_layer(int index, layer& l, int w, int h, std::vector<float>& color,
                          std::vector<float>& material) {
  paint_layer(index, w, h, color, material);
  glBindTexture(GL_TEXTURE_2D, l.fbo_col.texture());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, color.data());
  glBindTexture(GL_TEXTURE_2D, l.fbo_mat.texture());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RED, GL_FLOAT, material.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  l.store_undo();
}

// A mouse stroke with the left button held going back and forth across the
// canvas for `frames` frames.
std::string back_and_forth_script(int frames) {
  std::string s = "0 move 80 520\n1 down left\n";
  for (int f = 2; f < frames; ++f) {
    const int k = (f - 2) % 70;
    const int x = k < 35 ? 80 + 32 * k : 1200 - 32 * (k - 35);
    const int y = 520 + int(120 * std::sin(f * 0.05));
    s += std::to_string(f) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n";
  }
  return s;
}

// Frame times of the real frame loop painting on `layer_count` layers with an
// autosave every second; each frame ends with glFinish so that its GPU work
// counts in it. False with a message.
bool autosave_frames(int layer_count, int frames, double interval, const std::string& dir,
                     std::string& error) {
  const std::string script = dir + "/tempa_autosave_bench.txt";
  if (!write_file_safely(script,
                         [&] {
                           const std::string t = back_and_forth_script(frames + 2);
                           return std::vector<uint8_t>(t.begin(), t.end());
                         }(),
                         error))
    return false;
  platform_options o;
  o.replay_path = script;
  o.frames = frames + 1;
  platform plat;
  if (!plat.load_script(o, error)) return false;
  seed_random(1);
  // The recovery file goes into the bench's folder.
  setenv("XDG_STATE_HOME", dir.c_str(), 1);
  application app(plat);
  app.set_autosave_interval(interval);
  if (!app.start("", error)) return false;
  const int W = app.canvas_.canvas_width, H = app.canvas_.canvas_height;
  std::vector<float> color, material;
  while (int(app.layers_.size()) < layer_count)
    new_layer_above(app.layers_, app.canvas_, app.retint_);
  for (int i = 0; i < layer_count; ++i)
    upload_painted_layer(i, *app.layers_.layer_list[size_t(i)], W, H, color, material);
  sync_layer_settings(app.gadgets_, *app.layers_.active_layer);
  glFinish();

  std::vector<double> without, reading, writing;
  int autosaves = 0;
  for (int i = 0; i < frames; ++i) {
    const bool was_writing = app.autosave_.job.busy();
    const bool was_reading = app.autosave_.snapshot != nullptr;
    const auto t0 = bench_clock::now();
    if (!app.frame()) {
      error = "the session ended after " + std::to_string(i) + " frames";
      return false;
    }
    glFinish();
    const double ms = seconds_since(t0) * 1e3;
    const bool started = !was_writing && app.autosave_.job.busy();
    if (started) ++autosaves;
    const bool read = was_reading || started || app.autosave_.snapshot != nullptr;
    (read ? reading : was_writing ? writing : without).push_back(ms);
  }
  const std::string recovery = app.autosave_.path;
  app.frame();  // the last frame: the session ends normally
  std::remove(recovery.c_str());

  // The read-back alone, as the autosave takes it.
  project_snapshot snap;
  const auto t0 = bench_clock::now();
  take_project_snapshot(project_state{app.settings_, app.stroke_, app.light_, app.presets_,
                                      app.grid_, app.layers_, app.canvas_, app.buffers_,
                                      app.shaders_, app.view_, app.retint_, app.gadgets_,
                                      nullptr},
                        snap);
  const double read_back_ms = seconds_since(t0) * 1e3;

  auto longest = [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
  };
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  std::printf("autosave while painting, %d layers of %d x %d, every %g s, %d frames:\n",
              layer_count, W, H, interval, frames);
  std::printf("  autosaves written: %d   read-back of all layers at once: %.0f ms\n", autosaves,
              read_back_ms);
  std::printf("  frames without an autosave: %4zu   median %6.1f ms   longest %6.1f ms\n",
              without.size(), median(without), longest(without));
  std::printf("  frames reading back a layer: %3zu   median %6.1f ms   longest %6.1f ms\n",
              reading.size(), median(reading), longest(reading));
  std::printf("  frames while writing:       %4zu   median %6.1f ms   longest %6.1f ms\n",
              writing.size(), median(writing), longest(writing));
  return true;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); 0 when unknown.
uint64_t status_kib(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  const size_t n = std::strlen(field);
  uint64_t v = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
      v = std::strtoull(line + n + 1, nullptr, 10);
      break;
    }
  std::fclose(f);
  return v;
}

// Starts the peak resident memory (VmHWM) over from the memory resident now.
bool reset_peak_memory() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

struct world {
  settings set;
  stroke_state stroke;
  light_state light;
  brush_presets presets;
  grid_state grid;
  layer_stack layers;
  canvas_size canvas;
  sim_buffers buffers;
  shader_catalogue shaders;
  view_state view;
  retint_state retint;
  gadget_list gadgets;
  project_state state() {
    return project_state{set,    stroke,  light,   presets, grid,   layers,
                         canvas, buffers, shaders, view,    retint, gadgets,
                         [this] { create_sim_buffers(buffers, canvas); }};
  }
};

// The peak resident memory of saving a painted four-layer 4096 x 4096 project,
// above what the painting itself holds (on a driver whose textures live in
// the process, as Mesa's llvmpipe, the layers count in both). False with a
// message.
bool save_peak_memory(const std::string& dir, std::string& error) {
  constexpr int side = 4096, layer_count = 4;
  world wd;
  wd.canvas.set(side, side);
  set_initial_gl_state(wd.canvas);
  disable_color_clamping();
  {
    std::vector<float> color, material;
    for (int i = 0; i < layer_count; ++i) {
      layer* l = create_layer(wd.layers, wd.layers.layer_list.empty()
                                             ? nullptr
                                             : wd.layers.layer_list.back().get(),
                              wd.canvas, 0, 0, float(side), float(side), 0);
      upload_painted_layer(i, *l, side, side, color, material);
      wd.layers.active_layer = l;
    }
  }
  glFinish();
  const std::string path = dir + "/tempa_project_bench_memory.tpj";
  project_state ps = wd.state();
  const uint64_t before_kib = status_kib("VmRSS");
  if (!reset_peak_memory()) {
    error = "cannot reset the peak resident memory (/proc/self/clear_refs)";
    return false;
  }
  const auto t0 = bench_clock::now();
  if (!save_project_file(path, ps, nullptr, error)) return false;
  const double save_s = seconds_since(t0);
  const uint64_t peak_kib = status_kib("VmHWM");
  const uintmax_t file_size = fs::file_size(path);
  fs::remove(path);
  std::printf("save of %d layers of %d x %d (%zu bytes, %.0f ms):\n", layer_count, side, side,
              size_t(file_size), save_s * 1e3);
  std::printf("  resident before %.0f MiB, peak during the save %.0f MiB: the save's own %.0f MiB"
              " (%.1f bytes a layer pixel)\n",
              double(before_kib) / 1024, double(peak_kib) / 1024,
              double(peak_kib - std::min(peak_kib, before_kib)) / 1024,
              double(peak_kib - std::min(peak_kib, before_kib)) * 1024 /
                  (double(side) * side * layer_count));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does, so that its memory figures are the program's.
  return_large_blocks_when_freed();
  int layer_count = 10, runs = 3, frames = 300;
  double interval = 1;
  bool save_and_load = true, only_memory = false;
  std::string dir = fs::temp_directory_path().string();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--layers") layer_count = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--dir") dir = argv[i + 1];
    else if (a == "--frames") frames = std::max(10, std::atoi(argv[i + 1]));
    else if (a == "--interval") interval = std::max(0.1, std::atof(argv[i + 1]));
    else if (a == "--only" && std::string(argv[i + 1]) == "autosave") save_and_load = false;
    else if (a == "--only" && std::string(argv[i + 1]) == "save-memory") only_memory = true;
    else {
      std::fprintf(stderr,
                   "usage: %s [--layers N] [--runs N] [--dir DIR] [--frames N] [--interval S] "
                   "[--only autosave|save-memory]\n",
                   argv[0]);
      return 2;
    }
  }
  std::string error;
  if (only_memory) save_and_load = false;
  if (save_and_load || only_memory) {  // the save's memory, in a hidden window of its own
    platform plat;
    platform_options o;
    o.hidden = true;
    if (!plat.load_script(o, error) || !plat.open_window("tempa project bench", 64, 64, error)) {
      std::fprintf(stderr, "cannot open an OpenGL window: %s\n", error.c_str());
      return 1;
    }
    if (!save_peak_memory(dir, error)) {
      std::fprintf(stderr, "save memory bench failed: %s\n", error.c_str());
      return 1;
    }
    if (only_memory) return 0;
  }
  if (save_and_load) {  // the save and the load, in a hidden window of their own
    platform plat;
    platform_options o;
    o.hidden = true;
    if (!plat.load_script(o, error) || !plat.open_window("tempa project bench", 64, 64, error)) {
      std::fprintf(stderr, "cannot open an OpenGL window: %s\n", error.c_str());
      return 1;
    }
    world wd;
    wd.canvas.set(1280, 720);
    const int W = wd.canvas.canvas_width, H = wd.canvas.canvas_height;
    set_initial_gl_state(wd.canvas);
    disable_color_clamping();
    wd.shaders.build();
    create_sim_buffers(wd.buffers, wd.canvas);

    std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("painting %d layers of %d x %d...\n", layer_count, W, H);
    std::vector<float> color, material;
    for (int i = 0; i < layer_count; ++i) {
      layer* l = create_layer(wd.layers, wd.layers.layer_list.empty() ? nullptr
                                                                      : wd.layers.layer_list.back().get(),
                              wd.canvas, 0, 0, float(W), float(H), 0);
      paint_layer(i, W, H, color, material);
      glBindTexture(GL_TEXTURE_2D, l->fbo_col.texture());
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_FLOAT, color.data());
      glBindTexture(GL_TEXTURE_2D, l->fbo_mat.texture());
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RED, GL_FLOAT, material.data());
      glBindTexture(GL_TEXTURE_2D, 0);
      wd.layers.active_layer = l;
    }
    glFinish();

    const std::string path = dir + "/tempa_project_bench.tpj";
    project_state ps = wd.state();

    // Our save, best of `runs`.
    double save_s = 1e30;
    for (int r = 0; r < runs; ++r) {
      const auto t0 = bench_clock::now();
      if (!save_project_file(path, ps, nullptr, error)) {
        std::fprintf(stderr, "save failed: %s\n", error.c_str());
        return 1;
      }
      save_s = std::min(save_s, seconds_since(t0));
    }
    const uintmax_t file_size = fs::file_size(path);

    // The same layer records packed by zlib level 9 on one thread (best of runs;
    // read-back and writing not counted, only the packing).
    std::vector<std::vector<uint8_t>> records;
    for (const auto& l : wd.layers.layer_list) {
      color.resize(size_t(W) * H * 4);
      material.resize(size_t(W) * H);
      glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, l->fbo_col.framebuffer());
      glReadPixels(0, 0, W, H, GL_RGBA, GL_FLOAT, color.data());
      glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, l->fbo_mat.framebuffer());
      glReadPixels(0, 0, W, H, GL_RED, GL_FLOAT, material.data());
      records.emplace_back();
      project_layer_settings st;
      encode_layer_record(st, color.data(), material.data(), W, H, records.back());
    }
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    double zlib_s = 1e30;
    size_t zlib_bytes = 0, record_bytes = 0;
    for (int r = 0; r < runs; ++r) {
      zlib_bytes = record_bytes = 0;
      const auto t0 = bench_clock::now();
      for (const auto& rec : records) {
        uLongf n = compressBound(uLong(rec.size()));
        std::vector<uint8_t> out(n);
        compress2(out.data(), &n, rec.data(), uLong(rec.size()), 9);
        zlib_bytes += n;
        record_bytes += rec.size();
      }
      zlib_s = std::min(zlib_s, seconds_since(t0));
    }

    // Our load: the whole open (read, unpack, check, upload), and the reading
    // and unpacking alone.
    double load_s = 1e30, parse_s = 1e30;
    for (int r = 0; r < runs; ++r) {
      const auto t0 = bench_clock::now();
      if (!load_project_file(path, ps, nullptr, error)) {
        std::fprintf(stderr, "load failed: %s\n", error.c_str());
        return 1;
      }
      glFinish();
      load_s = std::min(load_s, seconds_since(t0));
      std::vector<uint8_t> bytes;
      read_whole_file(path, bytes, error);
      const auto t1 = bench_clock::now();
      project_data d;
      if (!parse_project(bytes.data(), bytes.size(), d, error)) {
        std::fprintf(stderr, "parse failed: %s\n", error.c_str());
        return 1;
      }
      parse_s = std::min(parse_s, seconds_since(t1));
    }
    fs::remove(path);

    const double mb = double(record_bytes) / 1e6;
    std::printf("layer records: %d x %.1f MB = %.1f MB\n", layer_count, mb / layer_count, mb);
    std::printf("save (read-back, pack, safe write): %7.0f ms   file %zu bytes (ratio %.3f)\n",
                save_s * 1e3, size_t(file_size), double(record_bytes) / double(file_size));
    std::printf("zlib level 9, one thread, packing only: %7.0f ms   %zu bytes (ratio %.3f)\n",
                zlib_s * 1e3, zlib_bytes, double(record_bytes) / double(zlib_bytes));
    std::printf("save speed-up over zlib 9: %.2f x\n", zlib_s / save_s);
    std::printf("load (read, unpack, check, upload): %7.0f ms = %.0f MB/s of layer records\n",
                load_s * 1e3, mb / load_s);
    std::printf("  of which reading the file in memory: %7.0f ms = %.0f MB/s\n", parse_s * 1e3,
                mb / parse_s);
  }

  if (!autosave_frames(layer_count, frames, interval, dir, error)) {
    std::fprintf(stderr, "autosave bench failed: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
