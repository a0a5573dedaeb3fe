// Saving and opening projects on a real OpenGL: what is saved comes back bit
// for bit, and every failure leaves both the painting and the old file alone.

#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../files/file_size_limit.h"
#include "../files/image_readers.h"
#include "../files/project_fixtures.h"
#include "files/file_commands.h"
#include "files/project_io.h"
#include "gl_test.h"
#include "project_world.h"
#include "gpu/gl_state.h"
#include "paint/simulation.h"
#include "ui/interface.h"

namespace fs = std::filesystem;
using namespace project_fixtures;

namespace {

// The application's state that the file commands work on.
struct world : project_world {
  int resized = 0;

  explicit world(int w, int h) {
    canvas.set(w, h);
    create_sim_buffers(buffers, canvas);
    layers.active_layer = create_layer(layers, nullptr, canvas, 0, 0, float(w), float(h), 0);
  }
  project_state state() {
    return project_world::state([this] {
      ++resized;
      create_sim_buffers(buffers, canvas);
    });
  }
};

void upload_images(layer& l, const project_layer& pl, int w, int h, bool to_undo = false) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, (to_undo ? l.undo_col : l.fbo_col).texture());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, pl.color.data());
  glBindTexture(GL_TEXTURE_2D, (to_undo ? l.undo_mat : l.fbo_mat).texture());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RED, GL_FLOAT, pl.material.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

// A layer's live images, bottom row first.
project_layer read_layer(const layer& l, int w, int h) {
  project_layer out;
  out.color.resize(size_t(w) * h * 4);
  out.material.resize(size_t(w) * h);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, l.fbo_col.framebuffer());
  glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, out.color.data());
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, l.fbo_mat.framebuffer());
  glReadPixels(0, 0, w, h, GL_RED, GL_FLOAT, out.material.data());
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  return out;
}

void apply_settings(layer& l, const project_layer_settings& s) {
  l.hidden = s.hidden;
  l.bump = s.bump;
  l.glossiness = s.glossiness;
  l.diffusion = s.diffusion;
  l.metallic = s.metallic;
  l.opacity = s.opacity;
  std::copy(s.color, s.color + 3, l.color);
  l.style = s.style;
}

// A three-layer painting of w x h: sample images, the middle layer hidden,
// the top (active) layer undone with different undo copies.
void paint_sample(world& wd, int w, int h) {
  wd.layers.layer_list.clear();
  layer* prev = nullptr;
  for (int i = 0; i < 3; ++i) {
    layer* l = create_layer(wd.layers, prev, wd.canvas, 0, 0, float(w), float(h), 0);
    const project_layer pl = sample_layer(i, w, h);
    upload_images(*l, pl, w, h);
    l->store_undo();
    apply_settings(*l, pl.settings);
    prev = l;
  }
  wd.layers.layer_list[1]->hidden = 1;
  wd.layers.active_layer = prev;
  upload_images(*prev, sample_layer(7, w, h), w, h, true);
  prev->UNDO_GET = undo_bits::undone;
  wd.light.light_pos[0] = 0.3f;
  wd.light.background_color[1] = 0.25f;
  wd.set.fluid_smudge = 0.125f;
  wd.set.drying_speed = 0.875f;
  wd.presets.preset_bias[3] = -0.375f;
  wd.grid.grid_cells = 6;
  wd.grid.grid_rotation[1] = 33;
  wd.stroke.mirror_mode = 2;
  wd.stroke.paint_color = {0.25f, 0.5f, 0.75f, 0.625f};
  wd.stroke.color_value = 0.75f;
}

std::string fresh_dir(const std::string& name) {
  const fs::path d = fs::temp_directory_path() / ("tempa_project_io_" + name);
  fs::remove_all(d);
  fs::create_directories(d);
  return d.string();
}

// Everything a failed operation must leave as it was.
struct painting_snapshot {
  std::vector<const layer*> layers;
  std::vector<project_layer> images;
  std::vector<uint8_t> undo;
  int w = 0, h = 0;
  std::vector<uint8_t> header;
  explicit painting_snapshot(world& wd) {
    w = wd.canvas.canvas_width;
    h = wd.canvas.canvas_height;
    for (auto& l : wd.layers.layer_list) {
      layers.push_back(l.get());
      images.push_back(read_layer(*l, w, h));
      undo.push_back(l->UNDO_GET);
    }
    header = encode_header(make_header(wd.state()));
  }
  void expect_same(world& wd, const std::string& what) const {
    EXPECT_EQ(wd.canvas.canvas_width, w) << what;
    EXPECT_EQ(wd.canvas.canvas_height, h) << what;
    ASSERT_EQ(wd.layers.size(), layers.size()) << what;
    for (size_t i = 0; i < layers.size(); ++i) {
      EXPECT_EQ(wd.layers.layer_list[i].get(), layers[i]) << what;
      EXPECT_EQ(wd.layers.layer_list[i]->UNDO_GET, undo[i]) << what;
      const project_layer now = read_layer(*wd.layers.layer_list[i], w, h);
      EXPECT_EQ(now.color, images[i].color) << what;
      EXPECT_EQ(now.material, images[i].material) << what;
    }
    EXPECT_EQ(encode_header(make_header(wd.state())), header) << what;
  }
};

class project_io : public gl_test {};

}  // namespace

// Save, then open into a different painting: canvas, layers (images bit for
// bit, settings, hidden flags), the undone layer's shown state, and every
// header value come back; the top layer is active, nothing is undone, drying
// is on and the view is reset.
TEST_F(project_io, save_and_open_give_back_the_painting) {
  const int W = 12, H = 6;
  world wd(W, H);
  paint_sample(wd, W, H);
  const std::vector<uint8_t> saved_header = encode_header(make_header(wd.state()));
  const std::string path = fresh_dir("round") + "/p.tpj";
  std::string error;
  project_state ps = wd.state();
  ASSERT_TRUE(save_project_file(path, ps, nullptr, error)) << error;
  // The undone state became the layer's content.
  EXPECT_EQ(wd.layers.active_layer->UNDO_GET, 0);
  EXPECT_EQ(read_layer(*wd.layers.active_layer, W, H).color, sample_layer(7, W, H).color);

  world other(5, 4);
  other.set.drying = 0;
  other.view.view_zoom = 3;
  project_state os = other.state();
  ASSERT_TRUE(load_project_file(path, os, nullptr, error)) << error;
  EXPECT_EQ(other.resized, 1);
  EXPECT_EQ(other.canvas.canvas_width, W);
  EXPECT_EQ(other.buffers.display_buffer().width(), W);
  ASSERT_EQ(other.layers.size(), 3u);
  EXPECT_EQ(other.layers.active_layer, other.layers.layer_list[2].get());
  for (int i = 0; i < 3; ++i) {
    const layer& l = *other.layers.layer_list[size_t(i)];
    const project_layer expect = sample_layer(i == 2 ? 7 : i, W, H);
    const project_layer got = read_layer(l, W, H);
    EXPECT_EQ(got.color, expect.color) << i;
    EXPECT_EQ(got.material, expect.material) << i;
    const project_layer_settings s = sample_layer(i, W, H).settings;
    EXPECT_EQ(l.hidden, i == 1 ? 1 : s.hidden) << i;
    EXPECT_EQ(l.bump, s.bump);
    EXPECT_EQ(l.metallic, s.metallic);
    EXPECT_EQ(l.opacity, s.opacity);
    EXPECT_EQ(l.color[2], s.color[2]);
    EXPECT_EQ(l.style, s.style);
    EXPECT_EQ(l.UNDO_GET, 0);
  }
  EXPECT_EQ(encode_header(make_header(other.state())), saved_header);
  EXPECT_EQ(other.set.drying, 1);
  EXPECT_EQ(other.view.view_zoom, 1.0f);
  // The brush dials show the stored presets of the current style.
  EXPECT_EQ(other.set.brush_bias, other.presets.preset_bias[other.set.brush_preset]);
}

// A version 3 plain file: one layer whose bump is the stored ground bump.
TEST_F(project_io, opens_an_old_plain_file) {
  world wd(8, 8);
  const project_header h = sample_header(3, 4, 2, 1);
  const std::string path = fresh_dir("plain") + "/old.tpj";
  write_file(path, plain_bytes(h, {sample_layer(0, 4, 2)}));
  project_state ps = wd.state();
  std::string error;
  ASSERT_TRUE(load_project_file(path, ps, nullptr, error)) << error;
  ASSERT_EQ(wd.layers.size(), 1u);
  EXPECT_EQ(wd.layers.active_layer->bump, h.background_bump);
  EXPECT_EQ(read_layer(*wd.layers.active_layer, 4, 2).material, sample_layer(0, 4, 2).material);
}

// The grid's cell count from a file is held to 1..64: a hostile file must not
// make the next G draw a million lines a side.
TEST_F(project_io, grid_cells_from_a_file_are_clamped) {
  world wd(4, 2);
  const std::string dir = fresh_dir("grid");
  const struct {
    int32_t stored, loaded;
  } rows[] = {{1000000, 64}, {65, 64}, {64, 64}, {7, 7}, {1, 1}, {0, 1}, {-5, 1}};
  for (const auto& r : rows) {
    project_header h = sample_header(11, 4, 2, 1);
    h.grid_cells = r.stored;
    const std::string path = dir + "/g.tpj";
    write_file(path, segmented_bytes(h, {sample_layer(0, 4, 2)}));
    project_state ps = wd.state();
    std::string error;
    ASSERT_TRUE(load_project_file(path, ps, nullptr, error)) << error;
    EXPECT_EQ(wd.grid.grid_cells, r.loaded) << r.stored;
  }
}

// Damaged, hostile and foreign files: nothing is loaded, the painting (its
// layers, images, undo states, settings and canvas) is exactly as before,
// and the reason is given.
TEST_F(project_io, a_bad_file_leaves_the_painting_alone) {
  const int W = 6, H = 4;
  world wd(W, H);
  paint_sample(wd, W, H);
  const std::string dir = fresh_dir("bad");
  std::vector<uint8_t> good;
  ASSERT_TRUE(encode_project(sample_header(11, 8, 8, 2),
                             {sample_layer(0, 8, 8), sample_layer(1, 8, 8)}, 8, 8, good));
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (size_t cut : {size_t(0), size_t(30), good.size() / 3, good.size() - 20})
    files.push_back({"cut at " + std::to_string(cut),
                     std::vector<uint8_t>(good.begin(), good.begin() + long(cut))});
  {
    std::vector<uint8_t> b = good;
    b[b.size() - 40] ^= 0x01;
    files.push_back({"flipped byte", b});
  }
  {
    std::vector<uint8_t> b = good;
    const uint32_t four_gb = 0xFFFFFFFFu;
    std::memcpy(&b[b.size() - 12 - 4], &four_gb, 4);
    files.push_back({"declared 4 GB", b});
  }
  {
    project_header big = sample_header(11, 100000, 100000, 1);
    files.push_back({"canvas 100000 x 100000", segmented_bytes(big, {})});
  }
  files.push_back({"a PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 0}});
  const painting_snapshot before(wd);
  project_state ps = wd.state();
  for (const auto& [what, bytes] : files) {
    const std::string path = dir + "/bad.tpj";
    write_file(path, bytes);
    std::string error;
    EXPECT_FALSE(load_project_file(path, ps, nullptr, error)) << what;
    EXPECT_FALSE(error.empty()) << what;
    before.expect_same(wd, what);
  }
  std::string error;
  EXPECT_FALSE(load_project_file(dir + "/missing.tpj", ps, nullptr, error));
  before.expect_same(wd, "missing file");
  EXPECT_EQ(wd.resized, 0);
}

// Saves that cannot complete: a missing folder, a "folder" that is a file, a
// target that is a folder, and a disk that fills up (the file-size limit,
// which binds root too). The old file stays byte for byte and the painting,
// including the undone layer's redo state, is untouched.
TEST_F(project_io, a_failed_save_keeps_the_old_file_and_the_painting) {
  const int W = 64, H = 32;
  world wd(W, H);
  paint_sample(wd, W, H);
  const std::string dir = fresh_dir("save_fail");
  const std::string old_path = dir + "/old.tpj";
  const std::vector<uint8_t> old_bytes = {'o', 'l', 'd'};
  write_file(old_path, old_bytes);
  write_file(dir + "/file", old_bytes);
  fs::create_directories(dir + "/folder.tpj");
  const painting_snapshot before(wd);
  project_state ps = wd.state();
  for (const std::string& path :
       {dir + "/missing/p.tpj", dir + "/file/p.tpj", dir + "/folder.tpj"}) {
    std::string error;
    EXPECT_FALSE(save_project_file(path, ps, nullptr, error)) << path;
    EXPECT_FALSE(error.empty()) << path;
    before.expect_same(wd, path);
  }
  std::string error;
  bool ok = true;
  ASSERT_TRUE(with_file_size_limit(2000, [&] { ok = save_project_file(old_path, ps, nullptr, error); }));
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_EQ(read_file(old_path), old_bytes);
  before.expect_same(wd, "full disk");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

// A small file that asks for more layers of a large canvas than the machine
// has memory for is refused with the reason before any layer is made, and the
// painting stays as it was.
TEST_F(project_io, a_file_asking_for_more_memory_than_there_is_is_refused_first) {
  const int W = 6, H = 4;
  world wd(W, H);
  paint_sample(wd, W, H);
  // 1000 layers of 8192 x 4096: about 750 GiB of textures.
  std::vector<uint8_t> file = segmented_bytes(sample_header(11, 8192, 4096, 1000), {});
  const std::string one = segment_head(4) + "junk" + segment_tail;
  for (int i = 0; i < 1000; ++i) file.insert(file.end(), one.begin(), one.end());
  const std::string path = fresh_dir("budget") + "/huge.tpj";
  write_file(path, file);
  const painting_snapshot before(wd);
  project_state ps = wd.state();
  std::string error;
  EXPECT_FALSE(load_project_file(path, ps, nullptr, error));
  EXPECT_NE(error.find("not enough memory"), std::string::npos) << error;
  EXPECT_NE(error.find("1000 layers of 8192 x 4096"), std::string::npos) << error;
  before.expect_same(wd, "huge file");
  EXPECT_EQ(wd.resized, 0);
}

namespace {

GLint wrap_of(const render_target& t) {
  GLint s = 0, u = 0;
  glBindTexture(GL_TEXTURE_2D, t.texture());
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &u);
  glBindTexture(GL_TEXTURE_2D, 0);
  return s == u ? s : -1;
}

}  // namespace

// Opened layers, and layers made afterwards, read beyond the canvas edge as
// the edge mode says (mode 1 tiles: paint flowing out on one side comes back
// on the other, not mirrored), whatever wrap the layers they replaced had.
TEST_F(project_io, opened_and_new_layers_wrap_as_the_edge_mode_says) {
  const int W = 6, H = 4;
  const std::string path = fresh_dir("edges") + "/p.tpj";
  write_file(path, segmented_bytes(sample_header(11, W, H, 2),
                                   {sample_layer(0, W, H), sample_layer(1, W, H)}));
  for (int mode : {1, 2, 0}) {
    SCOPED_TRACE(mode);
    world wd(3, 3);
    sim_state sim;
    sim.edge_mode = mode;
    apply_edge_mode(sim, wd.buffers, wd.layers);
    // What the program's canvas_resized does: the work buffers at the new
    // size, with the edge mode on every texture.
    project_state ps = wd.project_world::state([&] {
      create_sim_buffers(wd.buffers, wd.canvas);
      apply_edge_mode(sim, wd.buffers, wd.layers);
    });
    std::string error;
    ASSERT_TRUE(load_project_file(path, ps, nullptr, error)) << error;
    const GLint want = edge_wrap(mode, false);
    ASSERT_EQ(wd.layers.size(), 2u);
    for (const auto& l : wd.layers.layer_list) {
      EXPECT_EQ(wrap_of(l->fbo_col), want);
      EXPECT_EQ(wrap_of(l->fbo_mat), want);
    }
    retint_state r;
    new_layer_above(wd.layers, wd.canvas, r);
    add_layer_below(wd.layers, wd.canvas, true, r);
    ASSERT_EQ(wd.layers.size(), 4u);
    for (const auto& l : wd.layers.layer_list) {
      EXPECT_EQ(wrap_of(l->fbo_col), want) << "layer " << wd.layers.index_of(l.get());
      EXPECT_EQ(wrap_of(l->fbo_mat), want) << "layer " << wd.layers.index_of(l.get());
    }
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A file damaged in its last layer segment: the user is asked whether to open
// the layers before the damage. OK opens them with no project path (so that a
// quick save cannot replace the file with them); Cancel, and damage before any
// sound layer, leave the painting and the path as they were.
TEST_F(project_io, the_sound_layers_of_a_damaged_file_open_when_the_user_agrees) {
  const int W = 6, H = 4;
  const std::string dir = fresh_dir("damaged");
  std::vector<uint8_t> whole;
  ASSERT_TRUE(encode_project(sample_header(11, W, H, 3),
                             {sample_layer(0, W, H), sample_layer(1, W, H), sample_layer(2, W, H)},
                             W, H, whole));
  // Cut off in the middle of the last segment; and in the first layer's (the
  // segment after the header's).
  write_file(dir + "/cut_last.tpj", std::vector<uint8_t>(whole.begin(), whole.end() - 30));
  const std::string text(whole.begin(), whole.end());
  const size_t first_layer = text.find("<SEGMENT>", 1);
  const size_t second_layer = text.find("<SEGMENT>", first_layer + 1);
  ASSERT_NE(second_layer, std::string::npos);
  write_file(dir + "/cut_first.tpj",
             std::vector<uint8_t>(whole.begin(), whole.begin() + long(second_layer) - 30));

  struct row {
    const char* what;
    const char* file;
    bool answer;
    std::string question;  // "" when none is asked
    size_t layers_opened;  // 0: the painting stays
  };
  const row rows[] = {
      {"OK", "cut_last.tpj", true,
       "Damaged Project|The file is damaged after layer 2. Open the 2 layers that could be read?", 2},
      {"Cancel", "cut_last.tpj", false,
       "Damaged Project|The file is damaged after layer 2. Open the 2 layers that could be read?", 0},
      {"nothing sound", "cut_first.tpj", true, "", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    world wd(5, 3);
    paint_sample(wd, 5, 3);
    const painting_snapshot before(wd);
    file_state files;
    files.project_path = "/before/painting.tpj";
    std::vector<std::string> asked;
    file_hooks hooks;
    hooks.file_dialog = [&](const std::string&, const std::string&, bool, const std::string&) {
      return dir + "/" + r.file;
    };
    hooks.confirm = [&](const std::string& caption, const std::string& q) {
      asked.push_back(caption + "|" + q);
      return r.answer;
    };
    project_state ps = wd.state();
    file_context ctx{ps, files, hooks, 0};
    ASSERT_TRUE(load_project(ctx, false));
    if (r.question.empty()) {
      EXPECT_TRUE(asked.empty());
    } else {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0], r.question);
    }
    if (r.layers_opened == 0) {
      before.expect_same(wd, r.what);
      EXPECT_EQ(files.project_path, "/before/painting.tpj");
      EXPECT_TRUE(files.message_is_error);
      continue;
    }
    EXPECT_EQ(files.project_path, "");
    EXPECT_EQ(wd.canvas.canvas_width, W);
    ASSERT_EQ(wd.layers.size(), r.layers_opened);
    EXPECT_EQ(wd.layers.active_layer, wd.layers.layer_list.back().get());
    for (size_t i = 0; i < r.layers_opened; ++i) {
      const project_layer got = read_layer(*wd.layers.layer_list[i], W, H);
      EXPECT_EQ(got.color, sample_layer(int(i), W, H).color) << i;
      EXPECT_EQ(got.material, sample_layer(int(i), W, H).material) << i;
    }
  }
}
