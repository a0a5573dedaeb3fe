// The save dispatch and the image export on a real OpenGL: the files are read
// back with libpng and libjpeg and compared with what the program shows.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../files/image_readers.h"
#include "../files/project_fixtures.h"
#include "files/file_commands.h"
#include "gl_test.h"
#include "project_world.h"
#include "gpu/gl_state.h"
#include "ui/interface.h"

namespace fs = std::filesystem;

namespace {

constexpr int W = 16, H = 8;

struct world : project_world {
  file_state files;

  // Two layers: the bottom one opaque (thickness 1 to 3) with colours, some
  // above 1; the top one hidden.
  world() {
    canvas.set(W, H);
    create_sim_buffers(buffers, canvas);
    fill_background(buffers, light, canvas);
    layer* bottom = create_layer(layers, nullptr, canvas, 0, 0, W, H, 0);
    layer* top = create_layer(layers, bottom, canvas, 0, 0, W, H, 0);
    gpu_test::upload(bottom->fbo_col, [](int x, int y) {
      return gpu_test::rgba{float(x) / 8.0f, float(y) / 8.0f, 0.25f, 1};
    });
    gpu_test::upload(bottom->fbo_mat,
                     [](int x, int y) { return gpu_test::rgba{1 + float(x + y) / 11.0f, 0, 0, 0}; });
    gpu_test::fill(top->fbo_col, {1, 0, 0, 1});
    gpu_test::fill(top->fbo_mat, {2, 0, 0, 0});
    top->hidden = 1;
    layers.active_layer = bottom;
    show();
  }
  // The frame's composite and picture, as the loop makes them.
  void show() {
    composite_modes m;
    composite_frame(buffers, layers, light, canvas, gpu_test::shaders(), m);
    present_frame(buffers, light, canvas, gpu_test::shaders(), false);
  }
};

struct recorded_hooks {
  std::vector<std::string> dialogs, questions;
  std::string answer_path;
  bool answer_ok = true;
  file_hooks hooks() {
    file_hooks h;
    h.file_dialog = [this](const std::string& title, const std::string& filter, bool save,
                           const std::string&) {
      dialogs.push_back(title + "|" + filter + (save ? "|save" : "|open"));
      return answer_path;
    };
    h.confirm = [this](const std::string& caption, const std::string& q) {
      questions.push_back(caption + "|" + q);
      return answer_ok;
    };
    return h;
  }
};

std::string fresh_dir(const std::string& name) {
  const fs::path d = fs::temp_directory_path() / ("tempa_export_" + name);
  fs::remove_all(d);
  fs::create_directories(d);
  return d.string();
}

void save(world& wd, recorded_hooks& r, uint8_t mods, bool button = false) {
  project_state ps = wd.state();
  const file_hooks h = r.hooks();
  file_context ctx{ps, wd.files, h, mods};
  save_dispatch(ctx, button);
}

// A target read back as floats (clamped or not), rows top first.
std::vector<float> read_top_first(const render_target& t, GLenum format, bool clamp) {
  const int ch = format == GL_RGBA ? 4 : 3;
  std::vector<float> raw(size_t(W) * H * ch), out(raw.size());
  glClampColorARB(GL_CLAMP_READ_COLOR_ARB, clamp ? GL_TRUE : GL_FALSE);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t.framebuffer());
  glReadPixels(0, 0, W, H, format, GL_FLOAT, raw.data());
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glClampColorARB(GL_CLAMP_READ_COLOR_ARB, GL_FALSE);
  for (int y = 0; y < H; ++y)
    std::copy_n(&raw[size_t(H - 1 - y) * W * ch], size_t(W) * ch, &out[size_t(y) * W * ch]);
  return out;
}

uint16_t sample16(float v) { return uint16_t(std::fmin(std::fmax(v, 0.0f), 1.0f) * 65535.0f); }

class export_test : public gl_test {};

}  // namespace

// Picture mode: an RGB PNG equal to the picture on screen, sample for sample;
// JPEG: close to it.
TEST_F(export_test, picture_png_and_jpeg_match_the_screen_image) {
  world wd;
  const std::string dir = fresh_dir("picture");
  recorded_hooks r;
  r.answer_path = dir + "/pic.png";
  save(wd, r, 0);
  ASSERT_EQ(r.dialogs.size(), 1u);
  EXPECT_EQ(r.dialogs[0], "Save Image (*.png;*.jpg;*.tpj)|project(*.tpj):tpj;export 16bit "
                          "PNG(*.png):png;export JPEG(*.jpg):jpg;OpenRaster(*.ora):ora;"
                          "All Files:*|save");
  png16_image png;
  ASSERT_TRUE(png.load(dir + "/pic.png"));
  EXPECT_EQ(png.color_type, 2);
  EXPECT_EQ(png.bit_depth, 16);
  ASSERT_EQ(png.w, W);
  ASSERT_EQ(png.h, H);
  const std::vector<float> screen = read_top_first(wd.buffers.presentation_buffer(), GL_RGB, true);
  for (size_t i = 0; i < screen.size(); ++i) ASSERT_EQ(png.samples[i], sample16(screen[i])) << i;
  EXPECT_FALSE(wd.files.message_is_error);

  r.answer_path = dir + "/pic.jpg";
  save(wd, r, 1);  // Shift: the dialog again, picture mode
  jpeg_image jpg;
  ASSERT_TRUE(jpg.load(dir + "/pic.jpg"));
  ASSERT_EQ(jpg.w, W);
  // Quality 100 with libjpeg's default chroma subsampling: close on average,
  // a little off at the sharpest colour steps.
  int worst = 0;
  double sum = 0;
  for (size_t i = 0; i < screen.size(); ++i) {
    const int d = std::abs(int(jpg.rgb[i]) - int(std::lround(screen[i] * 255)));
    worst = std::max(worst, d);
    sum += d;
  }
  EXPECT_LE(worst, 24);
  EXPECT_LE(sum / double(screen.size()), 3.0);
}

// Layer mode (Ctrl): the active layer alone, lit, RGBA. The bottom layer is
// opaque, so its lit colour equals the composite's; a hidden active layer
// gives (1, 1, 1, 0) everywhere.
TEST_F(export_test, layer_png_is_the_lit_active_layer) {
  world wd;
  const std::string dir = fresh_dir("layer");
  recorded_hooks r;
  r.answer_path = dir + "/layer.png";
  save(wd, r, 2);
  EXPECT_EQ(r.dialogs.at(0), "Save Image (*.png;*.jpg;*.tpj)|export 16bit PNG(*.png):png;All Files:*|save");
  wd.show();
  const std::vector<float> composite = read_top_first(wd.buffers.display_buffer(), GL_RGBA, true);
  png16_image png;
  ASSERT_TRUE(png.load(dir + "/layer.png"));
  EXPECT_EQ(png.color_type, 6);
  for (int i = 0; i < W * H; ++i) {
    for (int c = 0; c < 3; ++c)
      ASSERT_NEAR(png.samples[size_t(i) * 4 + c], sample16(composite[size_t(i) * 4 + c]), 40) << i;
    ASSERT_EQ(png.samples[size_t(i) * 4 + 3], 65535) << i;
  }

  wd.layers.active_layer = wd.layers.layer_list[1].get();  // the hidden one
  r.answer_path = dir + "/hidden.png";
  save(wd, r, 2);
  ASSERT_TRUE(png.load(dir + "/hidden.png"));
  for (size_t i = 0; i < png.samples.size(); ++i)
    ASSERT_EQ(png.samples[i], i % 4 == 3 ? 0 : 65535) << i;
}

// Split mode (Ctrl+Shift): "_col.png" is the unlit colour composite with
// alpha (values above 1 written as 65535), "_mat.png" the thickness scaled so
// that the thickest paint is white. Hidden layers play no part.
TEST_F(export_test, split_pngs_are_the_unlit_colour_and_the_thickness) {
  world wd;
  const std::string dir = fresh_dir("split");
  recorded_hooks r;
  r.answer_path = dir + "/s.png";
  save(wd, r, 3);
  png16_image col, mat;
  ASSERT_TRUE(col.load(dir + "/s_col.png"));
  ASSERT_TRUE(mat.load(dir + "/s_mat.png"));
  EXPECT_EQ(col.color_type, 6);
  EXPECT_EQ(mat.color_type, 2);
  EXPECT_FALSE(fs::exists(dir + "/s.png"));
  const float max_m = 1 + float(W - 1 + H - 1) / 11.0f;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      EXPECT_EQ(col.at(x, y, 0), sample16(float(x) / 8.0f)) << x << "," << y;
      EXPECT_EQ(col.at(x, y, 1), sample16(float(y) / 8.0f)) << x << "," << y;
      EXPECT_EQ(col.at(x, y, 3), 65535);
      const float m = 1 + float(x + y) / 11.0f;
      // The composite target holds half floats: 11 significant bits.
      EXPECT_NEAR(mat.at(x, y, 0), m / max_m * 65535.0f, 65535.0f / 1024) << x << "," << y;
    }
}

// The quick save asks before overwriting and writes nothing on Cancel; the
// button always shows the dialog; a cancelled dialog forgets the path; a name
// of no known kind writes nothing; a failed write is reported.
TEST_F(export_test, dispatch_dialog_prompt_and_failures) {
  world wd;
  const std::string dir = fresh_dir("dispatch");
  recorded_hooks r;
  wd.files.project_path = dir + "/quick.tpj";
  r.answer_ok = false;
  save(wd, r, 0);
  EXPECT_TRUE(r.dialogs.empty());
  ASSERT_EQ(r.questions.size(), 1u);
  EXPECT_EQ(r.questions[0], "File Replacement|Overwrite " + dir + "/quick.tpj?");
  EXPECT_FALSE(fs::exists(dir + "/quick.tpj"));

  r.answer_ok = true;
  save(wd, r, 0);
  EXPECT_TRUE(fs::exists(dir + "/quick.tpj"));
  EXPECT_FALSE(wd.files.message_is_error);

  r.answer_path = "";
  save(wd, r, 0, true);  // MENU:SAVE: the dialog, cancelled
  EXPECT_EQ(r.dialogs.size(), 1u);
  EXPECT_TRUE(wd.files.project_path.empty());

  r.answer_path = dir + "/notes.txt";
  save(wd, r, 0);
  EXPECT_FALSE(fs::exists(dir + "/notes.txt"));
  EXPECT_TRUE(wd.files.message_is_error);

  r.answer_path = dir + "/missing/p.tpj";
  wd.files.message.clear();
  save(wd, r, 2);  // Ctrl: the dialog; a typed .tpj still saves a project
  EXPECT_TRUE(wd.files.message_is_error);
  EXPECT_NE(wd.files.message.find("Cannot save"), std::string::npos) << wd.files.message;
  EXPECT_GT(wd.files.message_frames, 0);
}

// A quick save chooses the writer by the file's own ending: a project in a
// folder named like an image stays a project. Over a read-only project it is
// refused with a message, before the question, and the file is kept.
TEST_F(export_test, quick_save_keeps_the_project_and_refuses_a_read_only_one) {
  world wd;
  const std::string dir = fresh_dir("quick_kind");
  for (const std::string folder : {"refs.png", "x.jpg.d", "y.ora"}) {
    fs::create_directories(dir + "/" + folder);
    const std::string path = dir + "/" + folder + "/scene.tpj";
    project_fixtures::write_file(path, {'o', 'l', 'd'});
    recorded_hooks r;
    wd.files.project_path = path;
    save(wd, r, 0);
    ASSERT_EQ(r.questions.size(), 1u) << path;
    const std::vector<uint8_t> b = project_fixtures::read_file(path);
    const std::string head(b.begin(), b.begin() + std::min<size_t>(b.size(), 9));
    EXPECT_EQ(head, "<SEGMENT>") << path;  // a project, not an image
    EXPECT_EQ(fs::directory_iterator(dir + "/" + folder)->path().filename(), "scene.tpj");
  }

  const std::string path = dir + "/kept.tpj";
  const std::vector<uint8_t> old = {'k', 'e', 'p', 't'};
  project_fixtures::write_file(path, old);
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  recorded_hooks r;
  wd.files.project_path = path;
  save(wd, r, 0);
  EXPECT_TRUE(r.questions.empty());  // nothing to ask about
  EXPECT_TRUE(wd.files.message_is_error);
  EXPECT_NE(wd.files.message.find("read-only"), std::string::npos) << wd.files.message;
  EXPECT_EQ(wd.files.project_path, path);
  EXPECT_EQ(project_fixtures::read_file(path), old);
  // Chosen in the dialog, it is refused by the write itself.
  r.answer_path = path;
  wd.files.message.clear();
  save(wd, r, 0, true);
  EXPECT_NE(wd.files.message.find("read-only"), std::string::npos) << wd.files.message;
  EXPECT_EQ(project_fixtures::read_file(path), old);
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}
