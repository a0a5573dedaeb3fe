// The OpenRaster export on a real OpenGL: S with a name ending in .ora, the file
// read back with libzip's reader and libpng, and compared with the layers the
// painting holds and with the picture as shown.

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../files/image_readers.h"
#include "files/file_commands.h"
#include "files/openraster.h"
#include "files/png8.h"
#include "gl_test.h"
#include "project_world.h"
#include "ui/interface.h"

namespace fs = std::filesystem;

namespace {

// The width exceeds 256 so that the thumbnail has to shrink, and the sides differ so that swapped
// axes would show.
constexpr int W = 300, H = 40;

// The two functions give the colour and the paint thickness for a pixel. The world uploads them to
// the layers, and the test evaluates them again as the expected values for the exported PNG files.
struct layer_setup {
  uint8_t hidden, style;
  float opacity;
  std::function<gpu_test::rgba(int, int)> color;
  std::function<float(int, int)> thickness;
};

// Three layers of distinct styles, opacities and visibility; the paint is
// thinner than 1 in places (partly covering) and missing in others.
const std::vector<layer_setup>& setups() {
  // The list is static, so the returned reference stays valid. Index i is both the layer's place
  // from the bottom and the number in its file name. The first layer's thickness passes 1 at x =
  // 150, which exercises the limit on alpha.
  static const std::vector<layer_setup> s = {
      {0, 0, 0.75f,
       [](int x, int y) {
         return gpu_test::rgba{x / 300.0f, y / 40.0f, 0.25f, 1};
       },
       [](int x, int) { return x / 150.0f; }},
      {1, 1, 1.0f,
       [](int, int) {
         return gpu_test::rgba{0.5f, 0.2f, 0.9f, 1};
       },
       [](int, int) { return 0.5f; }},
      {0, 2, 0.4f,
       [](int x, int) {
         return gpu_test::rgba{1, 0.5f, x / 600.0f, 1};
       },
       [](int x, int) { return x < 150 ? 1.5f : 0.0f; }},
  };
  return s;
}

struct world : project_world {
  file_state files;

  // The canvas size has to be set before the buffers are made from it. The layers are filled
  // before the composite, and the composite precedes the presentation, whose image the test later
  // compares with the merged picture.
  world() {
    canvas.set(W, H);
    create_sim_buffers(buffers, canvas);
    fill_background(buffers, light, canvas);
    for (const layer_setup& s : setups()) {
      // Each layer goes above the last one in the list, so the stack order follows setups(),
      // bottom first.
      layer* l =
          create_layer(layers, layers.layer_list.empty() ? nullptr : layers.layer_list.back().get(),
                       canvas, 0, 0, W, H, s.style);
      l->hidden = s.hidden;
      l->opacity = s.opacity;
      gpu_test::upload(l->fbo_col, s.color);
      gpu_test::upload(l->fbo_mat, [&s](int x, int y) {
        return gpu_test::rgba{s.thickness(x, y), 0, 0, 0};
      });
    }
    layers.active_layer = layers.layer_list[0].get();
    composite_modes m;
    composite_frame(buffers, layers, light, canvas, gpu_test::shaders(), m);
    present_frame(buffers, light, canvas, gpu_test::shaders(), true);
  }
  // The world is a local of the test body, so its buffers are released before the fixture is torn
  // down.
  ~world() { release_sim_buffers(buffers); }
  void save_as(const std::string& path) {
    project_state ps = state();
    file_hooks h;
    // The hook stands in for the file dialog and answers with the given path, so the save runs
    // without user input.
    h.file_dialog = [&path](const std::string&, const std::string&, bool, const std::string&) {
      return path;
    };
    file_context ctx{ps, files, h, 0};
    save_dispatch(ctx, true);
  }
};

struct entry {
  std::string name;
  uint16_t method;
  std::string data;
};

// Entries come back in archive order, which the test relies on when it indexes them. An archive
// that cannot be opened records a failure and yields an empty list; ZIP_CHECKCONS makes libzip
// apply stricter consistency checks on opening.
std::vector<entry> read_archive(const std::string& path) {
  std::vector<entry> out;
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  EXPECT_NE(za, nullptr) << "libzip error " << err;
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, zip_uint64_t(i), 0, &st);
    // st.size is the uncompressed size, so the buffer fits the whole entry and a short read fails
    // the check below.
    entry e{st.name, st.comp_method, std::string(st.size, '\0')};
    zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
    EXPECT_EQ(zip_fread(f, e.data.data(), st.size), zip_int64_t(st.size)) << e.name;
    zip_fclose(f);
    out.push_back(e);
  }
  zip_close(za);
  return out;
}

// The PNG reader takes a path, so the bytes go through a file, which is closed before loading so
// that buffered data reaches it. The file stays in dir, and the thumbnail check reads t.png from
// there a second time.
png16_image decode_png(const std::string& bytes, const std::string& dir, const std::string& name) {
  const std::string p = dir + "/" + name;
  FILE* f = std::fopen(p.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  png16_image img;
  EXPECT_TRUE(img.load(p)) << name;
  return img;
}

// The search is limited to the element that starts at the given position. The leading space keeps
// a name such as w from matching the end of a longer one, and the 3 skips that space, the equals
// sign and the opening quote. An absent attribute gives a text that none of the expected values
// equals.
std::string attribute(const std::string& xml, size_t at, const std::string& name) {
  const std::string element = xml.substr(at, xml.find('>', at) - at);
  const size_t p = element.find(" " + name + "=\"");
  if (p == std::string::npos) return "<missing>";
  const size_t v = p + name.size() + 3;
  return element.substr(v, element.find('"', v) - v);
}

// The value is clamped to 0..1 and then truncated, not rounded: 0.5 gives 32767.5 and so 32767.
uint16_t sample16(float v) {
  return uint16_t(std::fmin(std::fmax(v, 0.0f), 1.0f) * 65535.0f);
}

class openraster_test : public gl_test {};

}  // namespace

TEST_F(openraster_test, ora_holds_each_layer_its_settings_and_the_picture) {
  world wd;
  const fs::path dir = fs::temp_directory_path() / "tempa_openraster";
  // Files left from an earlier run are removed, so that the archive read below is the one just
  // saved.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "painting.ora").string();
  wd.save_as(path);
  EXPECT_FALSE(wd.files.message_is_error) << wd.files.message;

  const std::vector<entry> entries = read_archive(path);
  const std::vector<std::string> names = ora_entry_names(3);
  // The checks below index entries up to 6, so a wrong count has to stop the test here.
  ASSERT_EQ(entries.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(entries[i].name, names[i]);
  // OpenRaster wants the mimetype entry first and uncompressed, so that the type can be recognised
  // from the first bytes of the file.
  EXPECT_EQ(entries[0].method, ZIP_CM_STORE);
  EXPECT_EQ(entries[0].data, "image/openraster");

  // stack.xml: the picture's size; the layers top first with their settings.
  const std::string& xml = entries[1].data;
  const size_t image = xml.find("<image ");
  ASSERT_NE(image, std::string::npos);
  EXPECT_EQ(attribute(xml, image, "w"), std::to_string(W));
  EXPECT_EQ(attribute(xml, image, "h"), std::to_string(H));
  const char* visibility[] = {"visible", "hidden", "visible"};
  const char* opacity[] = {"0.75", "1", "0.4"};
  const char* op[] = {"svg:src-over", "svg:plus", "svg:multiply"};
  size_t at = 0;
  // The loop counts down because the XML lists the top layer first. Searching from at + 1 steps
  // past the element just checked, so each pass finds the next one.
  for (int i = 2; i >= 0; --i) {
    at = xml.find("<layer ", at + 1);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(attribute(xml, at, "src"), "data/layer" + std::to_string(i) + ".png");
    // Display names count from 1 while file names count from 0, so data/layer0.png belongs to
    // Layer 1.
    EXPECT_EQ(attribute(xml, at, "name"), "Layer " + std::to_string(i + 1));
    EXPECT_EQ(attribute(xml, at, "visibility"), visibility[i]);
    EXPECT_EQ(attribute(xml, at, "opacity"), opacity[i]);
    EXPECT_EQ(attribute(xml, at, "composite-op"), op[i]);
    EXPECT_EQ(attribute(xml, at, "x"), "0");
    EXPECT_EQ(attribute(xml, at, "y"), "0");
  }

  // Each layer: 16-bit RGBA, its colour with the paint thickness (at most 1)
  // as straight alpha, also the hidden one. The colour targets hold half
  // floats: 11 significant bits.
  for (size_t i = 0; i < 3; ++i) {
    const png16_image img = decode_png(entries[2 + i].data, dir.string(), "l.png");
    ASSERT_EQ(img.w, W);
    ASSERT_EQ(img.h, H);
    ASSERT_EQ(img.color_type, 6);
    ASSERT_EQ(img.bit_depth, 16);
    const layer_setup& s = setups()[i];
    int wrong = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const float a = std::min(s.thickness(x, y), 1.0f);
        // Just below 1, half floats lie 1/2048 apart, which is about 32 of the 65535 levels, so 40
        // allows one such step. The layer's opacity is not part of this alpha, since it is stored
        // in the XML.
        wrong += std::abs(img.at(x, y, 3) - sample16(a)) > 40;
        // Where the alpha is 0 the colour is invisible, so it is not compared.
        if (a == 0) continue;
        const gpu_test::rgba c = s.color(x, y);
        for (int ch = 0; ch < 3; ++ch) wrong += std::abs(img.at(x, y, ch) - sample16(c[ch])) > 40;
      }
    EXPECT_EQ(wrong, 0) << "layer " << i;
  }

  // The merged picture is the picture as shown: the presentation image read
  // back here, rows bottom first as OpenGL keeps them, clamped as the screen
  // shows it.
  std::vector<float> shown(size_t(W) * H * 3);
  glClampColorARB(GL_CLAMP_READ_COLOR_ARB, GL_TRUE);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, wd.buffers.presentation_buffer().framebuffer());
  glReadPixels(0, 0, W, H, GL_RGB, GL_FLOAT, shown.data());
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  // Clamping on reads is global state and is switched off again, so that later reads return
  // unclamped floats.
  glClampColorARB(GL_CLAMP_READ_COLOR_ARB, GL_FALSE);
  const png16_image merged = decode_png(entries[5].data, dir.string(), "m.png");
  ASSERT_EQ(merged.w, W);
  ASSERT_EQ(merged.color_type, 2);
  int wrong = 0;
  double mean_shown[3] = {0, 0, 0};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        // PNG rows run from the top, so row 0 of the file is compared with row 39 of the data read
        // from OpenGL.
        const float v = shown[(size_t(H - 1 - y) * W + x) * 3 + ch];
        // Equality is exact here because the expected sample is computed from the very float that
        // was read back.
        wrong += merged.at(x, y, ch) != sample16(v);
        mean_shown[ch] += v / (W * H);
      }
  EXPECT_EQ(wrong, 0);

  // The thumbnail: at most 256 pixels wide, the picture's aspect, its colours
  // on average.
  const png16_image thumb = decode_png(entries[6].data, dir.string(), "t.png");
  EXPECT_EQ(thumb.w, 256);
  // The height follows from 40 * 256 / 300 = 34.13, which gives 34.
  EXPECT_EQ(thumb.h, 34);
  EXPECT_EQ(thumb.bit_depth, 8);
  int tw = 0, th = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(read_png_rgb8((dir / "t.png").string(), tw, th, rgb));
  for (int ch = 0; ch < 3; ++ch) {
    double mean = 0;
    // The samples are interleaved RGB, so starting at ch and stepping by 3 visits one channel.
    for (size_t i = size_t(ch); i < rgb.size(); i += 3) mean += rgb[i] / 255.0 / (tw * th);
    // The allowance of two 8-bit levels covers the scaling and the rounding to 8 bits.
    EXPECT_NEAR(mean, mean_shown[ch], 2.0 / 255) << ch;
  }
}

// A file that cannot be written is reported, and nothing is left behind.
TEST_F(openraster_test, unwritable_ora_is_reported) {
  world wd;
  const fs::path dir = fs::temp_directory_path() / "tempa_openraster_fail";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The folder named missing is not created, so the file cannot be opened. An empty dir afterwards
  // shows that the save made neither that folder nor a partial file.
  wd.save_as((dir / "missing" / "p.ora").string());
  EXPECT_TRUE(wd.files.message_is_error);
  EXPECT_NE(wd.files.message.find("Cannot save"), std::string::npos) << wd.files.message;
  EXPECT_TRUE(fs::is_empty(dir));
}
