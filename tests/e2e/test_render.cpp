// tempa --render: the headless renderer against the window's own screenshot of
// the same project, its outputs and its failures.

#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../files/image_readers.h"
#include "../files/project_fixtures.h"
#include "files/project_format.h"
#include "paint/composite.h"
#include "run_tempa.h"

namespace fs = std::filesystem;

namespace {

// A project opened from the command line fits the window to its canvas, never
// smaller than the panels need (512 x 418), and is shown centred at zoom 1, so
// that canvas pixel (x, y) is window pixel (left + x, top + y). The panels
// cover the canvas's top and right; the comparison keeps to the part they
// leave clear.
constexpr int W = 400, H = 300;
constexpr int win_w = 512, win_h = 418;
constexpr int left = (win_w - W) / 2, top = (win_h - H) / 2;
constexpr int clear_w = 240, clear_top = 150;

// Two visible layers of relief paint: a gradient of partly thin paint, and a
// multiplied glaze. Images bottom row first.
std::vector<project_layer> scene_layers() {
  std::vector<project_layer> layers(2);
  for (int i = 0; i < 2; ++i) {
    project_layer& ly = layers[size_t(i)];
    ly.settings.style = uint8_t(i == 0 ? 0 : 2);
    ly.settings.opacity = i == 0 ? 1.0f : 0.6f;
    ly.color.resize(size_t(W) * H * 4);
    ly.material.resize(size_t(W) * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const size_t k = size_t(y) * W + x;
        float* c = &ly.color[k * 4];
        if (i == 0) {
          c[0] = float(x) / W;
          c[1] = float(y) / H;
          c[2] = 0.5f + 0.5f * std::sin(float(x + y) * 0.05f);
          ly.material[k] = 0.5f + 1.5f * float((x / 20 + y / 15) % 3) / 2.0f;
        } else {
          c[0] = 0.9f;
          c[1] = 0.6f;
          c[2] = 0.3f;
          ly.material[k] =
              (x - W / 2) * (x - W / 2) + (y - H / 2) * (y - H / 2) < 90 * 90 ? 1.2f : 0;
        }
        c[3] = 1;
      }
  }
  return layers;
}

// The scene at the program's own light and ground.
std::string write_project(const std::string& dir) {
  project_header hd;
  hd.canvas_width = W;
  hd.canvas_height = H;
  const light_state l;
  std::copy(l.light_color, l.light_color + 3, hd.light_color);
  std::copy(l.light_pos, l.light_pos + 3, hd.light_pos);
  std::copy(l.ambient_color, l.ambient_color + 3, hd.ambient_color);
  std::copy(l.background_color, l.background_color + 4, hd.background_color);
  hd.background_bump = l.background_bump;
  hd.background_glossiness = l.background_glossiness;
  hd.layer_count = 2;
  const std::string path = dir + "/scene.tpj";
  project_fixtures::write_file(path, project_fixtures::segmented_bytes(hd, scene_layers()));
  return path;
}

// An RGB PNG as 8-bit samples: the 16-bit samples of the export rounded to
// the nearest 8-bit level, as the window's 8-bit framebuffer holds them.
rgb_image load(const std::string& path) {
  png16_image png;
  rgb_image img;
  EXPECT_TRUE(png.load(path)) << path;
  if (png.bit_depth != 16 || png.channels != 3) {
    EXPECT_TRUE(img.load(path)) << path;  // the 8-bit screenshot
    return img;
  }
  img.w = png.w;
  img.h = png.h;
  img.px.resize(png.samples.size());
  for (size_t i = 0; i < png.samples.size(); ++i)
    img.px[i] = uint8_t(std::lround(png.samples[i] / 257.0));
  return img;
}

}  // namespace

// The rendered picture is the window's canvas, pixel for pixel within a
// dither step; the renderer needs no display.
TEST(render, picture_matches_the_window_screenshot) {
  const std::string dir = test_dir("render_match");
  const std::string project = write_project(dir);

  // The pointer waits in the corner, away from the canvas.
  write_text(dir + "/look.txt", "0 move 505 412\n");
  tempa_run shown = run_tempa({"--replay", dir + "/look.txt", "--frames", "20", "--screenshot",
                               dir + "/window.png", project});
  ASSERT_EQ(shown.status, 0) << shown.errors;
  const rgb_image window = load(dir + "/window.png");
  ASSERT_EQ(window.w, win_w);
  ASSERT_EQ(window.h, win_h);

  // Without a display: the offscreen context needs none.
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  tempa_run run = run_tempa({"--render", project, dir + "/render.png"});
  if (display) setenv("DISPLAY", saved.c_str(), 1);
  ASSERT_EQ(run.status, 0) << run.errors;
  const rgb_image render = load(dir + "/render.png");
  ASSERT_EQ(render.w, W);
  ASSERT_EQ(render.h, H);

  int worst = 0, off = 0;
  for (int y = clear_top; y < H; ++y)
    for (int x = 0; x < clear_w; ++x) {
      int d = 0;
      for (int c = 0; c < 3; ++c)
        d = std::max(d, std::abs(int(render.at(x, y)[c]) - int(window.at(left + x, top + y)[c])));
      worst = std::max(worst, d);
      off += d > 1;
    }
  EXPECT_LE(worst, 1) << off << " pixels differ by more than a dither step";
  // The picture is not blank: the layers and their relief are there.
  int distinct = 0;
  for (int x = 1; x < W; ++x) distinct += render.at(x, H / 2)[0] != render.at(x - 1, H / 2)[0];
  EXPECT_GT(distinct, 50);
}

// JPEG, OpenRaster and a size bound from the same project.
TEST(render, writes_jpeg_openraster_and_scaled_pictures) {
  const std::string dir = test_dir("render_kinds");
  const std::string project = write_project(dir);
  ASSERT_EQ(run_tempa({"--render", project, dir + "/full.png"}).status, 0);
  const rgb_image full = load(dir + "/full.png");

  tempa_run jpg = run_tempa({"--render", project, dir + "/pic.JPG"});
  ASSERT_EQ(jpg.status, 0) << jpg.errors;
  jpeg_image j;
  ASSERT_TRUE(j.load(dir + "/pic.JPG"));
  ASSERT_EQ(j.w, W);
  ASSERT_EQ(j.h, H);
  double sum = 0;
  for (size_t i = 0; i < j.rgb.size(); ++i) sum += std::abs(int(j.rgb[i]) - int(full.px[i]));
  EXPECT_LE(sum / double(j.rgb.size()), 3.0);

  tempa_run ora = run_tempa({"--render", project, dir + "/pic.ora"});
  ASSERT_EQ(ora.status, 0) << ora.errors;
  int err = 0;
  zip_t* za = zip_open((dir + "/pic.ora").c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  ASSERT_NE(za, nullptr) << err;
  EXPECT_EQ(zip_get_num_entries(za, 0), 2 + 2 + 2);
  EXPECT_STREQ(zip_get_name(za, 0, 0), "mimetype");
  zip_close(za);

  // The thumbnailer's call: at most 64 pixels, the aspect kept, the colours
  // those of the full picture on average.
  tempa_run small = run_tempa({"--render", project, dir + "/thumb.png", "--size", "64"});
  ASSERT_EQ(small.status, 0) << small.errors;
  const rgb_image t = load(dir + "/thumb.png");
  EXPECT_EQ(t.w, 64);
  EXPECT_EQ(t.h, 48);
  for (int c = 0; c < 3; ++c) {
    double a = 0, b = 0;
    for (size_t i = size_t(c); i < full.px.size(); i += 3) a += full.px[i];
    for (size_t i = size_t(c); i < t.px.size(); i += 3) b += t.px[i];
    EXPECT_NEAR(a / (W * H), b / (64 * 48), 1.0) << c;
  }
}

// Each failure has its message and its status, and writes nothing.
TEST(render, failures_have_distinct_statuses_and_messages) {
  const std::string dir = test_dir("render_fail");
  const std::string project = write_project(dir);
  write_text(dir + "/notes.tpj", "not a painting at all");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
    std::string output;
  } cases[] = {
      {{"--render", dir + "/absent.tpj", dir + "/a.png"}, 3, "cannot read", dir + "/a.png"},
      {{"--render", dir + "/notes.tpj", dir + "/b.png"}, 4, "cannot open", dir + "/b.png"},
      {{"--render", project, dir + "/c.gif"}, 2, "none of .png", dir + "/c.gif"},
      {{"--render", project, dir + "/no/such/dir/d.png"},
       6,
       "cannot write",
       dir + "/no/such/dir/d.png"},
      {{"--render", project, dir + "/e.ora", "--size", "32"}, 2, "--size", dir + "/e.ora"},
      {{"--render", project}, 2, "--render needs", ""},
  };
  for (const auto& c : cases) {
    tempa_run r = run_tempa(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.errors;
    EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
    if (!c.output.empty()) {
      EXPECT_FALSE(fs::exists(c.output)) << c.output;
    }
  }
  // Nothing but the inputs is left in the folder (no temporary files).
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
}

// Without EGL (the EGL dispatch library finds no driver) the renderer draws in
// a hidden window, to the same picture; with no display either, it says so.
TEST(render, falls_back_to_a_hidden_window_and_then_fails_clearly) {
  const std::string dir = test_dir("render_fallback");
  const std::string project = write_project(dir);
  ASSERT_EQ(run_tempa({"--render", project, dir + "/egl.png"}).status, 0);
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr) << "needs a display";
  const std::string saved = display;
  setenv("__EGL_VENDOR_LIBRARY_FILENAMES", (dir + "/no-driver.json").c_str(), 1);
  tempa_run window = run_tempa({"--render", project, dir + "/window.png"});
  unsetenv("DISPLAY");
  tempa_run none = run_tempa({"--render", project, dir + "/none.png"});
  setenv("DISPLAY", saved.c_str(), 1);
  unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");

  ASSERT_EQ(window.status, 0) << window.errors;
  const rgb_image a = load(dir + "/egl.png"), b = load(dir + "/window.png");
  ASSERT_EQ(b.w, W);
  EXPECT_EQ(changed_pixels(a, b, 0, 0, W, H), 0);
  EXPECT_EQ(none.status, 5);
  EXPECT_NE(none.errors.find("no OpenGL context"), std::string::npos) << none.errors;
  EXPECT_FALSE(fs::exists(dir + "/none.png"));
}

namespace {

// One entry of an archive; empty when it is not there.
std::string zip_entry_bytes(const std::string& path, const std::string& name) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!za) return "";
  std::string out;
  zip_stat_t st;
  if (zip_stat(za, name.c_str(), 0, &st) == 0) {
    out.resize(st.size);
    zip_file_t* f = zip_fopen(za, name.c_str(), 0);
    if (!f || zip_fread(f, out.data(), st.size) != zip_int64_t(st.size)) out.clear();
    if (f) zip_fclose(f);
  }
  zip_close(za);
  return out;
}

}  // namespace

// Shift+S with a name ending in .ora in the running program writes the layers and
// the picture as shown: its merged image is the headless render's picture.
TEST(render, s_with_an_ora_name_saves_what_the_window_shows) {
  const std::string dir = test_dir("render_s_ora");
  const std::string project = write_project(dir);
  const std::string ora = dir + "/saved.ora";
  // Shift+S: the project opened from the command line would be overwritten
  // by a quick save; with Shift the dialog asks for the name.
  write_text(dir + "/save.txt", "0 move 1270 710\n5 file " + ora +
                                    "\n6 keydown Left Shift\n7 keydown S\n8 keyup S\n"
                                    "9 keyup Left Shift\n");
  tempa_run run = run_tempa({"--replay", dir + "/save.txt", "--frames", "14", project});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("Saved " + ora), std::string::npos) << run.errors;
  ASSERT_EQ(zip_entry_bytes(ora, "mimetype"), "image/openraster");
  const std::string stack = zip_entry_bytes(ora, "stack.xml");
  EXPECT_NE(stack.find("composite-op=\"svg:multiply\""), std::string::npos) << stack;
  // Each layer's PNG is the project's layer: its colour with the thickness, at
  // most 1, as alpha; rows top first. The colour is held in half floats on the
  // card and drawn through a filtered texture read, so that a steep gradient
  // (the blue waves) is off by a little more than the rounding: 1/512.
  const std::vector<project_layer> layers = scene_layers();
  for (size_t i = 0; i < layers.size(); ++i) {
    const std::string file = dir + "/layer" + std::to_string(i) + ".png";
    write_text(file, zip_entry_bytes(ora, "data/layer" + std::to_string(i) + ".png"));
    png16_image png;
    ASSERT_TRUE(png.load(file)) << file;
    ASSERT_EQ(png.w, W);
    ASSERT_EQ(png.h, H);
    ASSERT_EQ(png.channels, 4);
    int wrong = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const size_t k = size_t(H - 1 - y) * W + x;
        const float a = std::min(layers[i].material[k], 1.0f);
        wrong += std::abs(png.at(x, y, 3) - a * 65535.0f) > 128;
        for (int c = 0; c < 3 && a > 0; ++c)
          wrong += std::abs(png.at(x, y, c) - layers[i].color[k * 4 + c] * 65535.0f) > 128;
      }
    EXPECT_EQ(wrong, 0) << "layer " << i;
  }

  write_text(dir + "/merged.png", zip_entry_bytes(ora, "mergedimage.png"));
  ASSERT_EQ(run_tempa({"--render", project, dir + "/render.png"}).status, 0);
  const rgb_image merged = load(dir + "/merged.png"), render = load(dir + "/render.png");
  ASSERT_EQ(merged.w, W);
  ASSERT_EQ(merged.h, H);
  int worst = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) worst = std::max(worst, pixel_diff(merged, render, x, y));
  EXPECT_LE(worst, 1);
}
