// Opening other programs' files in the real program: a picture dropped on the
// window becomes a new layer that the next stroke paints on; a dropped
// OpenRaster file asks before it replaces a changed painting; a photograph
// opened with O fills the canvas.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../files/ora_fixture.h"
#include "../files/project_fixtures.h"
#include "files/image_read.h"
#include "files/ora_read.h"
#include "run_tempa.h"

namespace {

constexpr int frames = 50;
constexpr int message_top = 720 - 60;

std::string key_at(int f, const std::string& k) {
  return std::to_string(f) + " keydown " + k + "\n" + std::to_string(f + 1) + " keyup " + k + "\n";
}

// A stroke along y = 100, across the left part of the window.
std::string stroke_at(int from_frame) {
  std::string s = std::to_string(from_frame) + " move 100 100\n" +
                  std::to_string(from_frame + 2) + " down left\n";
  for (int i = 1; i <= 12; ++i)
    s += std::to_string(from_frame + 2 + i) + " move " + std::to_string(100 + 25 * i) + " 100\n";
  s += std::to_string(from_frame + 16) + " up left\n";
  return s;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& b) {
  project_fixtures::write_file(path, b);
}

// The layer PNGs of an OpenRaster file, decoded, bottom first.
std::vector<decoded_image> ora_layers(const std::string& path, ora_stack& stack) {
  const std::vector<uint8_t> bytes = project_fixtures::read_file(path);
  std::vector<decoded_image> out;
  std::string error;
  read_limits l;
  EXPECT_TRUE(read_openraster(bytes.data(), bytes.size(), l, stack,
                              [&out](size_t, const decoded_image& img, std::string&) {
                                out.push_back(img);
                                return true;
                              },
                              error))
      << error;
  return out;
}

// The top-most, then left-most pixel of a screenshot left of the panels
// whose colour passes `is`; false when there is none. Where an opened canvas
// of another size lands in the window is the view's business: the tests
// find it.
template <class Pred>
bool find_first(const rgb_image& img, Pred is, int& x, int& y) {
  for (y = 0; y < img.h; ++y)
    for (x = 0; x < img.w - 300; ++x)
      if (is(img.at(x, y))) return true;
  return false;
}

}  // namespace

// Drop a 400 x 200 picture (opaque blue with a clear right half) on the blank
// painting, paint a stroke, save as OpenRaster: the new layer holds the
// picture centred, named after the file, and the stroke; the bottom layer
// stays empty.
TEST(import_session, a_dropped_picture_is_a_new_layer_to_paint_on) {
  const std::string dir = test_dir("import_drop");
  const std::string png = dir + "/blue.png";
  write_bytes(png, fixture::png_rgba8(400, 200, [](int x, int, uint8_t* p) {
                p[0] = 20;
                p[1] = 60;
                p[2] = 230;
                p[3] = x < 200 ? 255 : 0;
              }));
  const std::string ora = dir + "/out.ora";
  const rgb_image blank = replay_screenshot(dir, "blank", "0 move 640 360\n", frames);
  const rgb_image dropped =
      replay_screenshot(dir, "dropped",
                        "0 move 640 360\n5 drop " + png + "\n" + stroke_at(8) +
                            "26 move 640 360\n30 file " + ora + "\n" + key_at(31, "S"),
                        frames);
  // The picture shows in the middle of the window (canvas 1280 x 720 at zoom 1):
  // blue in its left half, nothing new in its clear right half.
  const uint8_t* mid = dropped.at(540, 360);
  EXPECT_GT(mid[2], 120);
  EXPECT_LT(mid[0], 90);
  EXPECT_LT(pixel_diff(blank, dropped, 790, 360), 7);
  EXPECT_GT(changed_pixels(blank, dropped, 100, 80, 400, 120), 500);  // the stroke

  ora_stack stack;
  const std::vector<decoded_image> layers = ora_layers(ora, stack);
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(stack.layers[1].name, "blue.png");
  const decoded_image &bottom = layers[0], &top = layers[1];
  // The picture at (440..640, 260..460) of the canvas in the new layer.
  EXPECT_EQ(top.at(540, 360, 3), 65535);
  EXPECT_NEAR(top.at(540, 360, 2) / 257.0, 230, 1.5);
  EXPECT_EQ(top.at(700, 360, 3), 0);
  EXPECT_EQ(top.at(430, 360, 3), 0);
  // The stroke went on the new layer, not the one below.
  int stroke_top = 0, stroke_bottom = 0;
  for (int x = 150; x < 350; ++x) {
    stroke_top += top.at(x, 100, 3) > 0;
    stroke_bottom += bottom.at(x, 100, 3) > 0;
  }
  EXPECT_GT(stroke_top, 150);
  EXPECT_EQ(stroke_bottom, 0);
}

// A dropped OpenRaster file on a painting with changes asks first: Cancel
// keeps the painting, OK opens the file at its size.
TEST(import_session, a_dropped_openraster_file_asks_before_replacing_changes) {
  const std::string dir = test_dir("import_drop_ora");
  const std::string ora = dir + "/red.ora";
  const std::string xml =
      "<image w=\"320\" h=\"200\"><stack><layer src=\"data/r.png\" name=\"red\"/></stack></image>";
  write_bytes(ora, fixture::zip({{"mimetype", fixture::bytes("image/openraster")},
                                 {"stack.xml", fixture::bytes(xml), true},
                                 {"data/r.png", fixture::png_rgba8(320, 200, [](int, int, uint8_t* p) {
                                    p[0] = 230;
                                    p[1] = 30;
                                    p[2] = 20;
                                    p[3] = 255;
                                  })}}));
  const rgb_image painted = replay_screenshot(dir, "painted", stroke_at(2) + "22 move 640 360\n",
                                              frames);
  const rgb_image kept = replay_screenshot(
      dir, "kept", stroke_at(2) + "22 move 640 360\n25 answer cancel\n26 drop " + ora + "\n",
      frames);
  EXPECT_EQ(changed_pixels(painted, kept, 0, 0, 1280, message_top), 0);
  const rgb_image opened = replay_screenshot(
      dir, "opened", stroke_at(2) + "22 move 640 360\n25 answer ok\n26 drop " + ora + "\n", frames);
  // The canvas is 320 x 200 now and red; the stroke is gone.
  int x0 = 0, y0 = 0;
  auto red = [](const uint8_t* p) { return p[0] > 150 && p[1] < 80 && p[2] < 80; };
  ASSERT_TRUE(find_first(opened, red, x0, y0));
  EXPECT_TRUE(red(opened.at(x0 + 300, y0 + 50)));
  EXPECT_FALSE(red(kept.at(x0 + 10, y0 + 10)));
  if (opened.w == painted.w && opened.h == painted.h) {
    EXPECT_GT(pixel_diff(painted, opened, 200, 100), 20);
  }
}

// A photograph opened with O: the canvas takes its size and shows it.
TEST(import_session, an_opened_photograph_fills_the_canvas) {
  const std::string dir = test_dir("import_photo");
  const std::string jpg = dir + "/photo.jpg";
  // A photo-like picture: a sky gradient, a sun, hills with texture.
  auto px = [](int x, int y, uint8_t* p) {
    const float fx = x / 640.0f, fy = y / 400.0f;
    float r = 90 + 100 * fy, g = 140 + 80 * fy, b = 230 - 30 * fy;
    const float sun = std::hypot(fx - 0.75f, fy - 0.25f);
    if (sun < 0.08f) r = 255, g = 230, b = 150;
    const float hill = 0.6f + 0.1f * std::sin(fx * 9.0f) + 0.05f * std::sin(fx * 23.0f);
    if (fy > hill) {
      const float n = std::sin(x * 0.7f) * std::sin(y * 0.9f) * 12;
      r = 60 + n + 40 * (fy - hill);
      g = 120 + n - 50 * (fy - hill);
      b = 50 + n;
    }
    p[0] = uint8_t(std::fmin(255, std::fmax(0, r)));
    p[1] = uint8_t(std::fmin(255, std::fmax(0, g)));
    p[2] = uint8_t(std::fmin(255, std::fmax(0, b)));
  };
  write_bytes(jpg, fixture::jpeg(640, 400, 3, true, 0, px));
  const rgb_image shot = replay_screenshot(
      dir, "photo", "0 move 1200 700\n5 file " + jpg + "\n" + key_at(6, "O"), frames);
  // The sky is light blue at the top, the hills green at the bottom, at zoom 1.
  int x0 = 0, y0 = 0;
  ASSERT_TRUE(find_first(
      shot, [](const uint8_t* p) { return p[2] > 180 && p[2] > p[0] + 60; }, x0, y0));
  ASSERT_LT(y0 + 380, shot.h);
  const uint8_t* sky = shot.at(x0 + 80, y0 + 30);
  EXPECT_GT(sky[2], sky[0]);
  EXPECT_GT(sky[2], 150);
  const uint8_t* hill = shot.at(x0 + 320, y0 + 380);
  EXPECT_GT(hill[1], hill[2]);
  EXPECT_GT(hill[1], hill[0]);
}
