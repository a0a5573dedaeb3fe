// Opening other programs' files on a real OpenGL: OpenRaster files made by
// the tests' independent writer (ZIP laid out by hand, PNGs by libpng) become
// layers with the pixels, offsets, visibility, opacity and styles they give;
// an exported painting opens and exports again to the same layer PNGs with
// its surface settings; pictures open as one-layer paintings or are added as
// a centred layer scaled to fit.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "../files/ora_fixture.h"
#include "canvas/history.h"
#include "files/file_commands.h"
#include "files/import.h"
#include "files/openraster.h"
#include "files/openraster_export.h"
#include "files/ora_read.h"
#include "files/safe_file.h"
#include "gl_test.h"
#include "paint/composite.h"
#include "paint/simulation.h"
#include "project_world.h"

namespace fs = std::filesystem;

namespace {

// A small painting for one test: a canvas, its simulation buffers and one layer covering it, set
// as the active one. The size is set first because both the buffers and the layer are made from
// the canvas. The destructor gives the buffers back, so a test that opens several files can make a
// new world for each.
struct import_world : project_world {
  file_state files;
  // Counts the runs of the resize callback, so a test can tell that an open resized the canvas
  // once, or that a refused file never got that far.
  int resized = 0;

  explicit import_world(int w = 16, int h = 16) {
    canvas.set(w, h);
    create_sim_buffers(buffers, canvas);
    create_layer(layers, nullptr, canvas, 0, 0, float(w), float(h), 0);
    layers.active_layer = layers.layer_list[0].get();
  }
  ~import_world() { release_sim_buffers(buffers); }
  // The callback remakes the simulation buffers from the canvas as it stands at the time of the
  // call. It captures this world by pointer, so the world must outlive the project_state and must
  // not move.
  project_state ps() {
    return state([this] {
      ++resized;
      release_sim_buffers(buffers);
      create_sim_buffers(buffers, canvas);
    });
  }
};

// A layer's live colour and thickness in canvas order (y down).
struct layer_pixels {
  // The first three channels of color are the paint colour; the first channel of material is the
  // thickness. The tests read a file's alpha from the thickness.
  gpu_test::image color, material;
};
// Reads the live images, not the undo copies; a test that wants the undo state reads undo_mat
// itself.
layer_pixels read_layer(const layer& l) {
  return {gpu_test::read_target(l.fbo_col), gpu_test::read_target(l.fbo_mat)};
}

// 16-bit sample to the level the importer gives it.
float level(uint16_t s) { return s / 65535.0f; }

// The fixture's layers: a 6 x 4 canvas; "ground" covers it, "patch" is a 2 x 2
// PNG at (3, 1) inside a stack offset by (1, 0) with opacity 0.5 (so at
// (4, 1) on the canvas, opacity 0.4), "ghost" is hidden by its stack and uses
// an op we do not have.
uint16_t ground(int x, int y, int c) {
  // The factors keep every sample within 16 bits on the 6 x 4 canvas: x reaches 5, giving 50000,
  // and y reaches 3, giving 45000. A larger fixture would wrap around here. Differing x and y
  // steps make a swapped or flipped axis show.
  const uint16_t v[4] = {uint16_t(x * 10000), uint16_t(y * 15000), 40000, 65535};
  return v[c];
}
uint16_t patch(int x, int y, int c) {
  // Alpha is 20000 in the left column and 60000 in the right, so the thickness check sees two
  // partial values, about 0.305 and 0.916, rather than just clear or opaque.
  const uint16_t v[4] = {65535, uint16_t(x * 30000), uint16_t(y * 30000), uint16_t(20000 + x * 40000)};
  return v[c];
}

std::vector<uint8_t> fixture_ora() {
  // The layers are listed from the top down, the reverse of layer_list. The hidden flag and the
  // 0.5 opacity sit on the stacks and not on the layers, so the expected values come out right
  // only if the reader carries stack attributes down to the layers inside.
  const std::string xml =
      "<?xml version='1.0' encoding='UTF-8'?>\n"
      "<image version=\"0.0.3\" w=\"6\" h=\"4\">\n"
      " <stack>\n"
      "  <stack name=\"group\" visibility=\"hidden\">\n"
      "   <layer name=\"ghost\" src=\"data/ghost.png\" composite-op=\"svg:color-dodge\"/>\n"
      "  </stack>\n"
      "  <stack x=\"1\" opacity=\"0.5\">\n"
      "   <layer name=\"patch\" src=\"data/patch.png\" x=\"3\" y=\"1\" opacity=\"0.8\" composite-op=\"svg:multiply\"/>\n"
      "  </stack>\n"
      "  <layer name=\"ground\" src=\"data/ground.png\" composite-op=\"svg:src-over\"/>\n"
      " </stack>\n"
      "</image>\n";
  return fixture::zip(
      {{"mimetype", fixture::bytes("image/openraster")},
       {"stack.xml", fixture::bytes(xml), true},
       {"data/ground.png", fixture::png_rgba16(6, 4, [](int x, int y, uint16_t* p) {
          for (int c = 0; c < 4; ++c) p[c] = ground(x, y, c);
        })},
       {"data/patch.png", fixture::png_rgba16(2, 2, [](int x, int y, uint16_t* p) {
          for (int c = 0; c < 4; ++c) p[c] = patch(x, y, c);
        })},
       {"data/ghost.png", fixture::png_rgba8(1, 1, [](int, int, uint8_t* p) {
          p[0] = p[1] = p[2] = p[3] = 255;
        })},
       {"mergedimage.png", fixture::png_rgba8(6, 4, [](int, int, uint8_t* p) { p[3] = 255; })}});
}

// Adds nothing to gl_test, but each test builds its import_world inside the test body, after SetUp
// has run, because the world's constructor already makes buffers and a layer.
class import_test : public gl_test {};

}  // namespace

TEST_F(import_test, an_openraster_file_from_another_writer_opens_layer_by_layer) {
  import_world w;
  project_state s = w.ps();
  std::string notes, error;
  ASSERT_TRUE(open_openraster_bytes(fixture_ora(), s, nullptr, notes, error)) << error;
  // An unknown blend does not fail the open: the call returns true, the notes name the op, and the
  // layer gets style 0 below.
  EXPECT_EQ(notes, "Drawn as normal layers (no such blend here): svg:color-dodge");
  EXPECT_EQ(w.canvas.canvas_width, 6);
  EXPECT_EQ(w.canvas.canvas_height, 4);
  EXPECT_EQ(w.resized, 1);
  ASSERT_EQ(w.layers.size(), 3u);
  // Index 0 is the bottom layer, so the last element of stack.xml comes first here. The topmost
  // layer, ghost, becomes the active one even though it is hidden.
  const layer &g = *w.layers.layer_list[0], &p = *w.layers.layer_list[1],
              &ghost = *w.layers.layer_list[2];
  EXPECT_EQ(w.layers.active_layer, &ghost);
  EXPECT_EQ(g.name, "ground");
  EXPECT_EQ(p.name, "patch");
  EXPECT_EQ(ghost.name, "ghost");
  EXPECT_EQ(g.hidden, 0);
  EXPECT_EQ(p.hidden, 0);
  EXPECT_EQ(ghost.hidden, 1);
  EXPECT_FLOAT_EQ(g.opacity, 1);
  // 0.5 from the stack times 0.8 from the layer.
  EXPECT_FLOAT_EQ(p.opacity, 0.4f);
  EXPECT_EQ(p.style, 2);
  EXPECT_EQ(ghost.style, 0);

  // Pixels: colour = RGB, thickness = alpha, the patch at (4, 1) and clipped
  // by the canvas's right edge.
  const layer_pixels gp = read_layer(g), pp = read_layer(p);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(gp.color.at(x, y)[size_t(c)], level(ground(x, y, c)), 1e-3) << x << "," << y;
      EXPECT_FLOAT_EQ(gp.material.at(x, y)[0], 1.0f);
      const bool in_patch = x >= 4 && y >= 1 && y <= 2;
      if (in_patch) {
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(pp.color.at(x, y)[size_t(c)], level(patch(x - 4, y - 1, c)), 1e-3);
        // The thickness is the PNG's alpha alone. The layer's opacity of 0.4 stays in its own
        // field and must not be multiplied in here, or it would count twice when the layers are
        // drawn.
        EXPECT_NEAR(pp.material.at(x, y)[0], level(patch(x - 4, y - 1, 3)), 1e-4);
        EXPECT_EQ(pp.color.at(x, y)[3], 1.0f);
      } else {
        EXPECT_EQ(pp.material.at(x, y)[0], 0.0f) << x << "," << y;
      }
    }
}

TEST_F(import_test, the_merged_flat_colours_match_a_plain_composite_of_the_fixture) {
  // Two normal layers, the upper one partly covering at half opacity; the
  // layers' flat colours drawn together must be the src-over composite.
  const std::string xml =
      "<image w=\"5\" h=\"3\"><stack>"
      "<layer src=\"top.png\" x=\"1\" y=\"1\" opacity=\"0.5\"/>"
      "<layer src=\"bottom.png\"/></stack></image>";
  auto bottom = [](int x, int y, uint16_t* p) {
    p[0] = uint16_t(x * 16000);
    p[1] = 30000;
    p[2] = uint16_t(y * 30000);
    p[3] = 65535;
  };
  // Has one opaque and two partly clear columns. With the layer's 0.5 opacity the covering is 0.5
  // in the first and 30000 / 65535 * 0.5, about 0.229, in the others.
  auto top = [](int x, int y, uint16_t* p) {
    p[0] = 65535;
    p[1] = uint16_t(y * 60000);
    p[2] = 0;
    p[3] = uint16_t(x == 0 ? 65535 : 30000);
  };
  const auto ora = fixture::zip({{"mimetype", fixture::bytes("image/openraster")},
                                 {"stack.xml", fixture::bytes(xml)},
                                 {"bottom.png", fixture::png_rgba16(5, 3, bottom)},
                                 {"top.png", fixture::png_rgba16(3, 2, top)}});
  import_world w;
  project_state s = w.ps();
  std::string notes, error;
  ASSERT_TRUE(open_openraster_bytes(ora, s, nullptr, notes, error)) << error;
  std::vector<float> flat, mat;
  read_split(s, flat, mat);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // Outside the upper picture t stays zero, so a is 0 and the expected colour is the bottom
      // layer alone. At (1, 1) the red is 1 * 0.5 + 16000 / 65535 * 0.5, about 0.622.
      uint16_t b[4], t[4] = {0, 0, 0, 0};
      bottom(x, y, b);
      if (x >= 1 && x < 4 && y >= 1) top(x - 1, y - 1, t);
      const float a = level(t[3]) * 0.5f;
      // read_split gives rows from the bottom up while x and y here count from the top: y = 0
      // reads row 2 of the 3 rows.
      const float* got = &flat[(size_t(2 - y) * 5 + size_t(x)) * 4];  // bottom row first
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], level(t[c]) * a + level(b[c]) * (1 - a), 2e-3)
            << x << "," << y << " channel " << c;
    }
}

TEST_F(import_test, hostile_files_leave_the_painting_untouched) {
  const std::string ok_xml = "<image w=\"4\" h=\"4\"><stack><layer src=\"a.png\"/></stack></image>";
  const auto a = fixture::png_rgba8(4, 4, [](int, int, uint8_t* p) { p[3] = 255; });
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"no mimetype", fixture::zip({{"stack.xml", fixture::bytes(ok_xml)}, {"a.png", a}})},
      {"missing layer", fixture::zip({{"mimetype", fixture::bytes("image/openraster")},
                                      {"stack.xml", fixture::bytes(ok_xml)}})},
      {"layer not a PNG", fixture::zip({{"mimetype", fixture::bytes("image/openraster")},
                                        {"stack.xml", fixture::bytes(ok_xml)},
                                        {"a.png", fixture::bytes("GIF89a")}})},
      {"huge canvas", fixture::zip({{"mimetype", fixture::bytes("image/openraster")},
                                    {"stack.xml", fixture::bytes("<image w=\"2000000\" h=\"2000000\"><stack><layer src=\"a.png\"/></stack></image>")},
                                    {"a.png", a}})},
      {"stack.xml bomb", fixture::zip({{"mimetype", fixture::bytes("image/openraster")},
                                       {"stack.xml", std::vector<uint8_t>(ora_stack_xml_cap + 1, ' '), true, 10},
                                       {"a.png", a}})},
      {"path outside", fixture::zip({{"mimetype", fixture::bytes("image/openraster")},
                                     {"stack.xml", fixture::bytes("<image w=\"4\" h=\"4\"><stack><layer src=\"/etc/passwd\"/></stack></image>")},
                                     {"a.png", a}})},
  };
  for (const auto& c : cases) {
    // A new 7 x 5 world for each case keeps one case from affecting the next. No file in the table
    // has that size, so a canvas changed before the refusal would show in the width.
    import_world w(7, 5);
    layer* before = w.layers.layer_list[0].get();
    project_state s = w.ps();
    std::string notes, error;
    EXPECT_FALSE(open_openraster_bytes(c.bytes, s, nullptr, notes, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(w.canvas.canvas_width, 7) << c.what;
    ASSERT_EQ(w.layers.size(), 1u) << c.what;
    EXPECT_EQ(w.layers.layer_list[0].get(), before) << c.what;
    // The callback must not run either: a refusal has to come before the canvas is resized, not be
    // undone after it.
    EXPECT_EQ(w.resized, 0) << c.what;
  }
}

TEST_F(import_test, an_exported_painting_opens_and_exports_again_to_the_same_layer_pngs) {
  // The process id keeps test processes running at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("tempa_import_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  import_world w(40, 24);
  // Paint: three layers of smooth gradients, partly covering, thickness past 1
  // in places; distinct surface settings, styles, opacity and visibility.
  for (int i = 1; i < 3; ++i)
    create_layer(w.layers, w.layers.layer_list.back().get(), w.canvas, 0, 0, 40, 24, 0);
  for (size_t i = 0; i < 3; ++i) {
    layer& l = *w.layers.layer_list[i];
    const float k = float(i + 1);
    gpu_test::upload(l.fbo_col, [k](int x, int y) {
      return gpu_test::rgba{x / 40.0f, std::fmod(y * k / 24.0f, 1.0f), 0.3f * k / 3, 1};
    });
    // Thickness is 0 in the five left columns and then grows past 1: the top layer reaches (39 +
    // 23) * 3 / 50 = 3.72. The export has to carry such values through PNG samples that end at
    // 65535, so the second export is compared with the first, not with the painted values.
    gpu_test::upload(l.fbo_mat, [k](int x, int y) {
      return gpu_test::rgba{x < 5 ? 0.0f : (x + y) * k / 50.0f, 0, 0, 0};
    });
    l.bump = 0.1f * k;
    l.glossiness = 0.9f - 0.2f * k;
    l.diffusion = 0.05f * k;
    l.metallic = 0.3f * k - 0.2f;
    l.color[0] = 0.1f * k;
    l.color[1] = 0.5f;
    l.color[2] = 1 - 0.1f * k;
    l.style = uint8_t(i);
    l.opacity = 1 - 0.2f * float(i);
    l.hidden = i == 1;
  }
  // Quotes, an ampersand and angle brackets have to be escaped in stack.xml; the name check after
  // opening fails if either direction misses one.
  w.layers.layer_list[2]->name = "Top \"glaze\" & <more>";
  project_state s = w.ps();
  std::string error;
  const std::string first = (dir / "first.ora").string(), second = (dir / "second.ora").string();
  ASSERT_TRUE(save_openraster_file(first, s, error)) << error;

  std::vector<uint8_t> bytes;
  ASSERT_TRUE(read_whole_file(first, bytes, error)) << error;
  // Starts at another size, so the open has to take the 40 x 24 canvas from the file.
  import_world back(8, 8);
  project_state bs = back.ps();
  std::string notes;
  ASSERT_TRUE(open_openraster_bytes(bytes, bs, nullptr, notes, error)) << error;
  EXPECT_EQ(notes, "");
  ASSERT_EQ(back.layers.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const layer &a = *w.layers.layer_list[i], &b = *back.layers.layer_list[i];
    EXPECT_FLOAT_EQ(b.bump, a.bump) << i;
    EXPECT_FLOAT_EQ(b.glossiness, a.glossiness) << i;
    EXPECT_FLOAT_EQ(b.diffusion, a.diffusion) << i;
    EXPECT_FLOAT_EQ(b.metallic, a.metallic) << i;
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(b.color[c], a.color[c]) << i;
    EXPECT_EQ(b.style, a.style) << i;
    EXPECT_FLOAT_EQ(b.opacity, a.opacity) << i;
    EXPECT_EQ(b.hidden, a.hidden) << i;
  }
  // The test sets no name on this layer, yet after the round trip it has one made from its place
  // in the stack, counted from 1.
  EXPECT_EQ(back.layers.layer_list[0]->name, "Layer 1");
  EXPECT_EQ(back.layers.layer_list[2]->name, "Top \"glaze\" & <more>");

  ASSERT_TRUE(save_openraster_file(second, bs, error)) << error;
  std::vector<uint8_t> again;
  ASSERT_TRUE(read_whole_file(second, again, error)) << error;
  zip_reader za, zb;
  ASSERT_TRUE(za.open(bytes.data(), bytes.size(), error));
  ASSERT_TRUE(zb.open(again.data(), again.size(), error));
  for (const std::string& name : {std::string("stack.xml"), ora_layer_path(0), ora_layer_path(1),
                                  ora_layer_path(2)}) {
    std::vector<uint8_t> x, y;
    ASSERT_TRUE(za.read(name, 1u << 24, x, error)) << name;
    ASSERT_TRUE(zb.read(name, 1u << 24, y, error)) << name;
    EXPECT_TRUE(x == y) << name << " differs after a round trip";
    if (x != y && name != "stack.xml") {
      // Where: the first sample that differs.
      decoded_image a, b;
      ASSERT_TRUE(decode_png(x.data(), x.size(), read_limits{}, a, error));
      ASSERT_TRUE(decode_png(y.data(), y.size(), read_limits{}, b, error));
      for (size_t i = 0; i < a.rgba.size(); ++i)
        if (a.rgba[i] != b.rgba[i]) {
          // Samples run four to a pixel, row by row. With a width of 40, sample 330 belongs to
          // pixel 82, which is x = 2, y = 2, channel 2.
          ADD_FAILURE() << name << ": pixel " << i / 4 % size_t(a.w) << "," << i / 4 / size_t(a.w)
                        << " channel " << i % 4 << ": " << a.rgba[i] << " then " << b.rgba[i];
          break;
        }
    }
  }
  fs::remove_all(dir);
}

TEST_F(import_test, a_png_opens_as_a_painting_of_one_layer) {
  const auto png = fixture::png_rgba16(9, 5, [](int x, int y, uint16_t* p) {
    p[0] = uint16_t(x * 7000);
    p[1] = uint16_t(y * 12000);
    p[2] = 5000;
    p[3] = x == 8 ? 0 : uint16_t(65535 - y * 10000);
  });
  import_world w;
  project_state s = w.ps();
  std::string error;
  ASSERT_TRUE(open_image_bytes(png, file_kind::png, s, error)) << error;
  EXPECT_EQ(w.canvas.canvas_width, 9);
  EXPECT_EQ(w.canvas.canvas_height, 5);
  ASSERT_EQ(w.layers.size(), 1u);
  const layer_pixels p = read_layer(*w.layers.layer_list[0]);
  // The sample at (3, 2) holds 3 * 7000 = 21000 in red and 2 * 12000 = 24000 in green.
  EXPECT_NEAR(p.color.at(3, 2)[0], 21000 / 65535.0f, 1e-3);
  EXPECT_NEAR(p.color.at(3, 2)[1], 24000 / 65535.0f, 1e-3);
  EXPECT_FLOAT_EQ(p.material.at(0, 0)[0], 1.0f);
  EXPECT_NEAR(p.material.at(0, 4)[0], (65535 - 40000) / 65535.0f, 1e-4);
  EXPECT_EQ(p.material.at(8, 2)[0], 0.0f);

  // An opaque JPEG: thickness 1 everywhere.
  const auto jpg = fixture::jpeg(12, 10, 3, true, 0, [](int, int, uint8_t* q) {
    q[0] = 200;
    q[1] = 100;
    q[2] = 50;
  });
  // Opens into the same state, so the JPEG also shows that a second open replaces the first
  // painting.
  ASSERT_TRUE(open_image_bytes(jpg, file_kind::jpeg, s, error)) << error;
  EXPECT_EQ(w.canvas.canvas_width, 12);
  const layer_pixels j = read_layer(*w.layers.layer_list[0]);
  for (int y = 0; y < 10; y += 3)
    for (int x = 0; x < 12; x += 3) {
      EXPECT_FLOAT_EQ(j.material.at(x, y)[0], 1.0f);
      // JPEG is lossy, so the tolerance is about five of 255 levels.
      EXPECT_NEAR(j.color.at(x, y)[0], 200 / 255.0f, 0.02f);
    }
}

TEST_F(import_test, a_dropped_picture_becomes_a_centred_layer_scaled_to_fit) {
  import_world w(20, 10);
  layer* first = w.layers.active_layer;
  project_state s = w.ps();
  // 40 x 4, opaque red with a clear right half: halved to 20 x 2, rows 4..5.
  decoded_image img;
  img.w = 40;
  img.h = 4;
  img.rgba.resize(40 * 4 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 40; ++x) {
      // The clear half is red too, so only the thickness can tell it from the painted half.
      // Halving maps columns 18 and 19 to 9, and 20 and 21 to 10; the edge falls between two
      // target pixels and the values can be compared exactly.
      uint16_t* p = &img.rgba[(size_t(y) * 40 + size_t(x)) * 4];
      p[0] = 65535;
      p[3] = x < 20 ? 65535 : 0;
    }
  std::string error;
  ASSERT_TRUE(add_image_layer(img, "red.png", s, error)) << error;
  ASSERT_EQ(w.layers.size(), 2u);
  layer* added = w.layers.layer_list[1].get();
  EXPECT_EQ(w.layers.layer_list[0].get(), first);
  EXPECT_EQ(w.layers.active_layer, added);
  EXPECT_EQ(added->name, "red.png");
  EXPECT_EQ(w.canvas.canvas_width, 20);
  const layer_pixels p = read_layer(*added);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool painted = y >= 4 && y < 6 && x < 10;
      EXPECT_EQ(p.material.at(x, y)[0], painted ? 1.0f : 0.0f) << x << "," << y;
      if (painted) {
        EXPECT_EQ(p.color.at(x, y)[0], 1.0f);
      }
    }
  // The undo toggle shows the layer as it was made: empty.
  const gpu_test::image undo = gpu_test::read_target(added->undo_mat);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) EXPECT_EQ(undo.at(x, y)[0], 0.0f);

  // A small picture keeps its size, centred.
  decoded_image dot;
  // Fitting alone would enlarge this picture five times. It keeps its 2 x 2 size and lands at ((20
  // - 2) / 2, (10 - 2) / 2) = (9, 4).
  dot.w = 2;
  dot.h = 2;
  dot.rgba.assign(16, 65535);
  ASSERT_TRUE(add_image_layer(dot, "dot", s, error)) << error;
  ASSERT_EQ(w.layers.size(), 3u);
  const layer_pixels d = read_layer(*w.layers.layer_list[2]);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(d.material.at(x, y)[0], (x == 9 || x == 10) && (y == 4 || y == 5) ? 1.0f : 0.0f);
}

// An opened picture replaces the painting as an opened project does: the
// history of the old painting is gone, and the new layer reads beyond the
// canvas edge as the edge mode says (mode 1 tiles), whatever the layer it
// replaced did.
TEST_F(import_test, an_opened_picture_starts_a_new_history_and_follows_the_edge_mode) {
  import_world w;
  painting_history history;
  history.attach(w.layers, w.canvas);
  history.sync();  // the painting as it is: the start of its history
  retint_state r;
  // Puts one step into the history, so that the count of 0 after the open shows it was cleared and
  // not merely empty all along.
  new_layer_above(w.layers, w.canvas, r);
  ASSERT_EQ(history.count(), 1u);

  sim_state sim;
  sim.edge_mode = 1;
  // Replaces the usual callback with one that also applies the edge mode. That call comes last
  // because it works on the buffers it is handed, and those have just been remade.
  project_state s = w.state([&] {
    release_sim_buffers(w.buffers);
    create_sim_buffers(w.buffers, w.canvas);
    apply_edge_mode(sim, w.buffers, w.layers);
  });
  const auto png = fixture::png_rgba16(7, 5, [](int x, int, uint16_t* p) {
    p[0] = p[1] = p[2] = uint16_t(x * 9000);
    p[3] = 65535;
  });
  std::string error;
  ASSERT_TRUE(open_image_bytes(png, file_kind::png, s, error)) << error;
  EXPECT_EQ(history.count(), 0u);
  ASSERT_EQ(w.layers.size(), 1u);
  GLint ws = 0, wt = 0;
  // The wrap parameters are read from whichever texture is bound, so the new layer's colour image
  // is bound for the two queries and unbound afterwards.
  glBindTexture(GL_TEXTURE_2D, w.layers.layer_list[0]->fbo_col.texture());
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &ws);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wt);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(ws, edge_wrap(1, false));
  EXPECT_EQ(wt, edge_wrap(1, false));
  // history was declared after w and is destroyed before it. Clearing the pointer keeps the layers
  // from holding a dangling one while w is torn down.
  w.layers.history = nullptr;
}
