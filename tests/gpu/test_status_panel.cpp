#include <vector>

#include "gl_test.h"
#include "gpu/gl_state.h"
#include "platform/text.h"
#include "ui/gadget_images.h"
#include "ui/status_panel.h"

using namespace gpu_test;

namespace {

constexpr int W = 320, H = 120;

class status_panel_test : public gl_test {
 protected:
  void SetUp() override {
    gl_test::SetUp();
    make_gadget_images(images, shaders());
    picture.create(vec2d::Create(W, H), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_EDGE);
    fill(picture, {0.3f, 0.3f, 0.3f, 1.0f});
  }

  // Draws the plate into a black target and returns it in window order (y down).
  image draw(const std::string& text, std::optional<float> progress, int& presents) {
    test_target t(W, H);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    set_ortho_target(W, H);
    float light[3] = {0.5f, 1.1f, 1.5f};
    status_panel_context ctx{shaders(), images.menu_image.texture(), picture.texture(), light, font,
                             [&] { ++presents; }};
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

TEST_F(status_panel_test, text_is_drawn_in_the_font_at_its_place) {
  int presents = 0;
  image blank = draw("", std::nullopt, presents);
  image text = draw("M", std::nullopt, presents);
  const int tx = int(0.5f * W - 80), ty = int(0.5f * H + 4);
  int lit = 0, set = 0;
  for (int row = 0; row < bitmap_font::cell_h; ++row)
    for (int col = 0; col < bitmap_font::cell_w; ++col) {
      const float d = text.at(tx + col, ty + row)[0] - blank.at(tx + col, ty + row)[0];
      if (bitmap_font::pixel('M', col, row)) {
        ++set;
        lit += d > 0.3f;
      } else {
        EXPECT_NEAR(d, 0.0f, 1e-4f) << col << "," << row;
      }
    }
  EXPECT_GT(set, 10);
  EXPECT_EQ(lit, set);
}
