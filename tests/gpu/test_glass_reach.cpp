#include <cmath>
#include <cstdint>
#include <memory>
#include <unistd.h>
#include <vector>

#include "gl_test.h"
#include "gpu/primitives.h"
#include "platform/platform.h"
#include "ui/gadget_images.h"
#include "ui/glass_reach.h"

using namespace gpu_test;

namespace {

// Windows of w x h over pictures of cw x ch, with drops of glass drawn over
// them as the panels draw theirs: the reach map must choose every window pixel
// whose glass shows a change of the picture.
struct drop {
  float x, y, w, h;  // window pixels, y down
};

// The test's own window (framebuffer 0), resized: glass must be judged where
// the program draws it, since how a framebuffer is rasterized (which pixels
// share a 2 x 2 block for their derivatives) can differ from a texture's.
struct real_window {
  int w, h;
  real_window(int w_, int h_) : w(w_), h(h_) {
    platform& p = gl_test_platform();
    p.set_client_size(w, h);
    for (int i = 0; i < 100; ++i) {
      const int_rect r = p.client_rect();
      if (r.w == w && r.h == h) break;
      usleep(10000);
    }
    sized = p.client_rect().w == w && p.client_rect().h == h;
    // The drawable takes the new size at the next buffer swap.
    p.present();
  }
  ~real_window() {
    platform& p = gl_test_platform();
    p.set_client_size(64, 64);
    for (int i = 0; i < 100 && p.client_rect().w != 64; ++i) usleep(10000);
  }
  bool sized = false;
  void bind() const {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -100, 100);
  }
  std::vector<uint8_t> colours() const {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  std::vector<uint8_t> stencil() const {
    std::vector<uint8_t> px(size_t(w) * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, px.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return px;
  }
};

// A window over a picture, and glass of one kind of gadget on it.
struct scene {
  int w, h, cw, ch;
  bool check_box;  // the check box's dish, else the dial's dome
  std::vector<drop> drops;
  bool few_tiles;  // the glass lies in so few tiles that a change reaches them all
};

class glass_reach_test : public gl_test {
 protected:
  void start(const scene& s) {
    gl_test::SetUp();
    sc = s;
    window.reset();
    window = std::make_unique<real_window>(s.w, s.h);
    ASSERT_TRUE(window->sized) << "the window cannot be resized";
    ASSERT_TRUE(window_has_stencil());
    make_gadget_images(images, shaders());
    // The presentation image: trilinear minification, the ground beyond it.
    picture.create(vec2d::Create(float(s.cw), float(s.ch)), GL_RGBA16F_ARB, GL_RGBA,
                   GL_CLAMP_TO_BORDER);
    glBindTexture(GL_TEXTURE_2D, picture.texture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Noise, so that any texel read shows in the glass.
    upload(picture, [](int x, int y) {
      const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
      return rgba{float(h % 97) / 96.0f, float(h % 89) / 88.0f, float(h % 83) / 82.0f, 1};
    });
    mipmaps();
  }
  void mipmaps() {
    glBindTexture(GL_TEXTURE_2D, picture.texture());
    glGenerateMipmapEXT(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // The picture shown at `zoom` with its top left corner at (left, top).
  void set_view(float zoom, float left, float top) {
    const float sw = float(sc.w), sh = float(sc.h), cw = float(sc.cw), ch = float(sc.ch);
    const program_record& glass = shaders().use(prog::sh_glass);
    shader_catalogue::set(glass.loc("zoompan"), left / sw, (sh - ch * zoom) / sh - top / sh,
                          sw / (cw * zoom), sh / (ch * zoom));
    shader_catalogue::set(glass.loc("eye"), 0.5f, 0.5f);
    shader_catalogue::set(glass.loc("lpos"), 0.5f, 0.5f, 2.0f);
    glUseProgram(0);
  }
  void draw_drops() {
    const program_record& glass = shaders().use(prog::sh_glass);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, picture.texture());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D,
                  (sc.check_box ? images.check_image : images.dial_image).texture());
    glColor4f(0.6f, 0.7f, 0.8f, 1);
    for (const drop& d : sc.drops) {
      shader_catalogue::set(glass.loc("ri"), 0.93f);
      shader_catalogue::set(glass.loc("ratio"), 1.0f);
      shader_catalogue::set(glass.loc("spec"), 0.7f);
      shader_catalogue::set(glass.loc("transparency"), 0.5f);
      shader_catalogue::set(glass.loc("wh_relative"), d.w / float(sc.w), d.h / float(sc.h));
      shader_catalogue::set(glass.loc("pos"), d.x / float(sc.w), 1 - (d.y + d.h) / float(sc.h),
                            0.0f);
      // The very quad the panels draw, its corners on whole pixels.
      rect_quad(vec2d::Create(d.x, d.y), vec2d::Create(d.x + d.w, d.y + d.h));
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
  }
  std::vector<uint8_t> draw_window() {
    window->bind();
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    draw_drops();
    return window->colours();
  }
  // Paints canvas texels `r` (y down) flat white.
  void change_picture(const texel_rect& r) {
    picture.bind();
    scissor_scope only(r, sc.ch);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
  }

  scene sc;
  gadget_images images;
  render_target picture;
  std::unique_ptr<real_window> window;
};

}  // namespace

// For each view and change: every window pixel whose glass shows the change is
// chosen, from the tiles of the map that may read it, and glass far from the
// change is not.
TEST_F(glass_reach_test, chooses_every_glass_pixel_that_shows_a_change) {
  const scene dials = {256, 160, 192, 128, false,
                       {{10, 10, 40, 40},
                        {60, 12, 90, 40},
                        {170, 20, 64, 64},
                        {20, 100, 50, 50},
                        {200, 110, 30, 30}},
                       false};
  // A check box off the pixel grid over a small picture: its dish's rim bends
  // the rays sharply right at the edge of the glass.
  const scene check_box = {64, 64, 96, 80, true, {{7.5f, 9.25f, 40, 40}}, true};
  struct row {
    const char* name;
    const scene& s;
    float zoom, left, top;
    texel_rect change;  // canvas texels
  } rows[] = {
      {"one to one, a change under the first drop", dials, 1, 20, 10, {5, 5, 20, 20}},
      {"one to one, a change between drops", dials, 1, 20, 10, {100, 60, 112, 70}},
      {"zoomed out, a change near the top right drop", dials, 0.5f, 60, 30, {150, 10, 170, 30}},
      {"zoomed in past the window, a change at the edge", dials, 2, -40, -20, {60, 40, 64, 44}},
      {"a check box, zoomed out a little", check_box, 0.8f, -6, -4, {20, 30, 28, 36}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_NO_FATAL_FAILURE(start(r.s));
    if (!glass_reach::supported()) GTEST_SKIP() << "no clip control";
    const int W = r.s.w, H = r.s.h;
    set_view(r.zoom, r.left, r.top);
    const std::vector<uint8_t> before = draw_window();
    change_picture(r.change);
    mipmaps();
    const std::vector<uint8_t> after = draw_window();

    glass_reach reach;
    reach.make(W, H, r.s.cw, r.s.ch, shaders(), [&] { draw_drops(); });
    // Only the tiles whose glass may read the change are marked from.
    const std::vector<texel_rect> tiles = reach.reached(r.change);
    long long tile_area = 0;
    for (const texel_rect& t : tiles) tile_area += t.area();
    window->bind();
    {
      redraw_mask mask(texel_rect::whole(W, H), {}, H);
      reach.mark(tiles, r.change, shaders());
    }
    const std::vector<uint8_t> chosen = window->stencil();

    int shown = 0, missed = 0, chosen_count = 0;
    for (int i = 0; i < W * H; ++i) {
      bool differs = false;
      for (int c = 0; c < 3; ++c) differs |= before[size_t(i) * 4 + c] != after[size_t(i) * 4 + c];
      shown += differs;
      missed += differs && chosen[size_t(i)] != 1;
      chosen_count += chosen[size_t(i)] == 1;
    }
    EXPECT_GT(shown, 0) << "the change shows in no glass";
    EXPECT_EQ(missed, 0) << "of " << shown << " pixels that show the change";
    // Most of the glass reads nothing of so small a change.
    int glass_pixels = 0;
    for (const drop& d : r.s.drops) glass_pixels += int(d.w * d.h);
    EXPECT_LT(chosen_count, glass_pixels / 2);
    long long glass_area = 0;
    for (const texel_rect& t : reach.reached(texel_rect::whole(r.s.cw, r.s.ch)))
      glass_area += t.area();
    if (!r.s.few_tiles) {
      EXPECT_LT(tile_area, glass_area) << "every tile with glass was chosen";
    }
  }
}
