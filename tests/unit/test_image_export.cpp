#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "../files/image_readers.h"
#include "files/file_commands.h"
#include "files/image_codec.h"
#include "files/safe_file.h"

namespace fs = std::filesystem;

namespace {
std::string temp_file(const std::string& name) {
  const fs::path d = fs::temp_directory_path() / "tempa_image_export";
  fs::create_directories(d);
  return (d / name).string();
}
}  // namespace

// The 16-bit conversion: clamped, truncated, big-endian, rows flipped (the
// source is bottom row first), RGB or RGBA.
TEST(image_export, png16_samples_and_row_order) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 2 x 2 RGBA, bottom row first.
  const std::vector<float> px = {1.0f, 0.5f, 0.0f, 1.0f,    2.0f, -1.0f, nan, 0.25f,   // bottom
                                 0.1f, 0.2f, 0.3f, 0.4f,    1e9f, 1.0f / 65535, 0.75f, 0.0f};  // top
  for (int type : {6, 2}) {
    const int ch = type == 6 ? 4 : 3;
    std::vector<float> src;
    for (size_t p = 0; p < 4; ++p) src.insert(src.end(), &px[p * 4], &px[p * 4] + ch);
    const std::string path = temp_file("codec_" + std::to_string(type) + ".png");
    std::string error;
    ASSERT_TRUE(write_png16(src.data(), 2, 2, path, 42, type, error)) << error;
    png16_image img;
    ASSERT_TRUE(img.load(path));
    EXPECT_EQ(img.bit_depth, 16);
    EXPECT_EQ(img.channels, ch);
    EXPECT_EQ(img.color_type, type);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        for (int c = 0; c < ch; ++c) {
          const float v = px[(size_t(1 - y) * 2 + x) * 4 + c];
          const float cl = std::isnan(v) ? 0 : std::fmin(std::fmax(v, 0.0f), 1.0f);
          EXPECT_EQ(img.at(x, y, c), uint16_t(cl * 65535.0f)) << x << "," << y << "," << c;
        }
  }
  // 1.0 gives 65535 and 0.5 gives 32767.
  png16_image img;
  ASSERT_TRUE(img.load(temp_file("codec_6.png")));
  EXPECT_EQ(img.at(0, 1, 0), 65535);
  EXPECT_EQ(img.at(0, 1, 1), 32767);
}

TEST(image_export, jpeg_round_trip_is_close) {
  const int w = 16, h = 8;
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(x * 16);
      p[1] = uint8_t(y * 32);
      p[2] = 128;
      p[3] = 7;  // dropped
    }
  std::vector<uint8_t> jpeg;
  std::string error;
  ASSERT_TRUE(encode_jpeg(rgba.data(), w, h, 100, jpeg, error)) << error;
  const std::string path = temp_file("codec.jpg");
  ASSERT_TRUE(write_file_safely(path, jpeg, error)) << error;
  jpeg_image img;
  ASSERT_TRUE(img.load(path));
  ASSERT_EQ(img.w, w);
  ASSERT_EQ(img.h, h);
  EXPECT_EQ(img.components, 3);
  int worst = 0;
  for (int i = 0; i < w * h; ++i)
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(img.rgb[i * 3 + c] - rgba[i * 4 + c]));
  // Quality 100 with libjpeg's default chroma subsampling on sharp steps.
  EXPECT_LE(worst, 20);
}

// Names and modes of the save dispatch.
TEST(image_export, writer_by_name_and_mode_by_modifiers) {
  // Only the ending of the file's own name counts, in any case: a folder or an
  // earlier dot in the name never chooses the writer.
  const struct {
    const char* path;
    save_kind kind;
  } kinds[] = {
      {"refs.png/scene.tpj", save_kind::project},
      {"/home/p/x.jpg.d/y.tpj", save_kind::project},
      {"x.png.tpj", save_kind::project},
      {"/a/b.jpg.tpj", save_kind::project},
      {"X.PNG", save_kind::png},
      {"/a.tpj/b.png", save_kind::png},
      {"/a/b.tpj.png", save_kind::png},
      {"Scene.Tpj", save_kind::project},
      {"/a/b.JPG", save_kind::jpeg},
      {"/a/b.jpeg", save_kind::jpeg},
      {"a.ora", save_kind::openraster},
      {"/a.png/b.tpj.ora", save_kind::openraster},
      {"/a.ora/b.png", save_kind::png},
      {"/a/b.orax", save_kind::none},
      {"/a/b.png~", save_kind::none},
      {"/a/b.png.bak", save_kind::none},
      {"/a.png/b", save_kind::none},
      {"/a/.png", save_kind::none},
      {"", save_kind::none},
  };
  for (const auto& k : kinds) EXPECT_EQ(save_kind_of(k.path), k.kind) << k.path;
  // Split names are made at the ending only.
  const struct {
    const char* path;
    const char* col;
  } splits[] = {
      {"/x/y.png", "/x/y_col.png"},
      {"/x.png/y.png", "/x.png/y_col.png"},
      {"/x/a.png.png", "/x/a.png_col.png"},
      {"/x/Y.PNG", "/x/Y_col.png"},
  };
  for (const auto& s : splits) EXPECT_EQ(split_path(s.path, "_col.png"), s.col) << s.path;
  EXPECT_EQ(split_path("/x/y.png", "_mat.png"), "/x/y_mat.png");
  EXPECT_EQ(export_mode_of(2), export_mode::layer);
  EXPECT_EQ(export_mode_of(3), export_mode::split);
  EXPECT_EQ(export_mode_of(0), export_mode::picture);
  EXPECT_EQ(export_mode_of(6), export_mode::picture);
  EXPECT_EQ(save_filter(export_mode::split), "export 16bit PNG(*.png):png;All Files:*");
  EXPECT_EQ(save_filter(export_mode::picture),
            "project(*.tpj):tpj;export 16bit PNG(*.png):png;export JPEG(*.jpg):jpg;"
            "OpenRaster(*.ora):ora;All Files:*");
}

// An export to a place that cannot be written keeps the old file and says why.
TEST(image_export, failed_png_write_keeps_the_old_file) {
  const std::string dir = temp_file("blocked");
  fs::remove_all(dir);
  fs::create_directories(dir + "/old.png");  // a folder where the file should go
  const std::vector<float> px(4 * 3, 0.5f);
  std::string error;
  EXPECT_FALSE(write_png16(px.data(), 2, 2, dir + "/old.png", 9, 2, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_directory(dir + "/old.png"));
  EXPECT_FALSE(write_png16(px.data(), 2, 2, dir + "/none/x.png", 9, 2, error));
}
