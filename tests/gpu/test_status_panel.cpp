#include <cmath>
#include <vector>

#include "gl_test.h"
#include "gpu/gl_state.h"
#include "platform/text.h"
#include "ui/gadget_images.h"
#include "ui/status_panel.h"

using namespace gpu_test;

namespace {

constexpr int W = 480, H = 160;

class status_panel_test : public gl_test {
 protected:
  void SetUp() override {
    gl_test::SetUp();
    make_gadget_images(images, shaders());
    picture.create(vec2d::Create(W, H), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_EDGE);
    fill(picture, {0.3f, 0.3f, 0.3f, 1.0f});
  }

  // Draws the plate into a black target and returns it in window order (y down).
  image draw(const std::string& text, std::optional<float> progress, int& presents,
             float scale = 1) {
    test_target t(W, H);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    set_ortho_target(W, H);
    float light[3] = {0.5f, 1.1f, 1.5f};
    status_panel_context ctx{shaders(), images.menu_image.texture(), picture.texture(), light, font,
                             [&] { ++presents; }};
    ctx.scale = scale;
    draw_status_panel(ctx, W, H, text, progress);
    std::vector<float> px = read_rgba(W, H);
    image im;
    im.w = W;
    im.h = H;
    im.px.resize(px.size());
    for (int y = 0; y < H; ++y)
      std::copy_n(&px[size_t(H - 1 - y) * W * 4], W * 4, &im.px[size_t(y) * W * 4]);
    return im;
  }

  // Mean of blue minus red over a rectangle (x0..x1, y0..y1), window order.
  static float blueness(const image& im, int x0, int y0, int x1, int y1) {
    double s = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) s += im.at(x, y)[2] - im.at(x, y)[0];
    return float(s / ((x1 - x0) * (y1 - y0)));
  }

  gadget_images images;
  render_target picture;
  bitmap_font font;
};

}  // namespace

TEST_F(status_panel_test, plate_sits_below_the_centre_and_is_presented_once) {
  int presents = 0;
  image im = draw("", std::nullopt, presents);
  EXPECT_EQ(presents, 1);
  const status_plate p = status_plate::centred_in(W, H);
  ASSERT_EQ(p.x, W / 2 - 87);
  ASSERT_EQ(p.y, H / 2 + 2);
  // Something is drawn in the middle of the plate, nothing outside it.
  EXPECT_GT(im.at(W / 2, H / 2 + 11)[3], 0.5f);
  for (auto [x, y] : {std::pair{int(p.x) - 2, H / 2 + 11}, {int(p.x) + 176, H / 2 + 11},
                      {W / 2, int(p.y) - 2}, {W / 2, int(p.y) + 20}})
    EXPECT_EQ(im.at(x, y)[3], 0.0f) << x << "," << y;
}

TEST_F(status_panel_test, progress_bar_covers_its_share_of_170_pixels) {
  int presents = 0;
  image none = draw("", std::nullopt, presents);
  image half = draw("", 0.5f, presents);
  const int x0 = W / 2 - 85, y0 = H / 2 + 4, y1 = H / 2 + 18;
  // Inside the first 85 pixels the bar tints the plate blue; beyond it the plate
  // is as it was without a bar.
  EXPECT_GT(blueness(half, x0 + 5, y0, x0 + 80, y1), blueness(none, x0 + 5, y0, x0 + 80, y1) + 0.2f);
  EXPECT_NEAR(blueness(half, x0 + 90, y0, x0 + 165, y1), blueness(none, x0 + 90, y0, x0 + 165, y1),
              1e-4f);
}

// The plate and its text are laid out in the interface's pixels: at scale s the
// text stands at s times its place, in the face chosen for s (as tall as the
// 8 x 16 cell times s), every pixel of the face's glyph lit and nothing else in
// its cell changed.
TEST_F(status_panel_test, text_is_drawn_in_the_face_for_the_scale_at_its_place) {
  for (float s : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(s);
    int presents = 0;
    image blank = draw("", std::nullopt, presents, s);
    image text = draw("M", std::nullopt, presents, s);
    const int tx = int(std::lround(int(0.5f * W / s - 80) * s));
    const int ty = int(std::lround(int(0.5f * H / s + 4) * s));
    const bitmap_font::face_size f = bitmap_font::face_for(s);
    ASSERT_EQ(f.h, int(bitmap_font::cell_h * s));
    int lit = 0, set = 0, rows_lit = 0;
    for (int row = 0; row < f.h; ++row) {
      bool any = false;
      for (int col = 0; col < f.w; ++col) {
        const float d = text.at(tx + col, ty + row)[0] - blank.at(tx + col, ty + row)[0];
        if (bitmap_font::face_pixel(s, 'M', col, row)) {
          ++set;
          lit += d > 0.3f;
          any = true;
        } else {
          EXPECT_NEAR(d, 0.0f, 1e-4f) << col << "," << row;
        }
      }
      rows_lit += any;
    }
    EXPECT_GT(set, 10);
    EXPECT_EQ(lit, set);
    // The letter stands s times as tall as in the 8 x 16 face.
    int rows_at_one = 0;
    for (int row = 0; row < bitmap_font::cell_h; ++row) {
      bool any = false;
      for (int col = 0; col < bitmap_font::cell_w; ++col) any |= bitmap_font::pixel('M', col, row);
      rows_at_one += any;
    }
    EXPECT_NEAR(rows_lit, s * float(rows_at_one), 2);
  }
}

// At scale 2 the plate covers 348 x 36 pixels, centred as at scale 1.
TEST_F(status_panel_test, the_plate_is_twice_as_large_at_scale_two) {
  int presents = 0;
  image im = draw("", std::nullopt, presents, 2);
  const float x0 = W / 2 - 174, y0 = H / 2 + 4, x1 = x0 + 348, y1 = y0 + 36;
  for (auto [x, y] : {std::pair{x0 + 2, y0 + 2}, {x1 - 3, y0 + 2}, {x0 + 2, y1 - 3}, {x1 - 3, y1 - 3}})
    EXPECT_GT(im.at(int(x), int(y))[3], 0.5f) << x << "," << y;
  for (auto [x, y] : {std::pair{x0 - 2, y0 + 18}, {x1 + 1, y0 + 18}, {float(W / 2), y0 - 2},
                      {float(W / 2), y1 + 1}})
    EXPECT_EQ(im.at(int(x), int(y))[3], 0.0f) << x << "," << y;
}
