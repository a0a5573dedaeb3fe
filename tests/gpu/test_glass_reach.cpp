#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "gl_test.h"
#include "gpu/primitives.h"
#include "ui/gadget_images.h"
#include "ui/glass_reach.h"

using namespace gpu_test;

namespace {

// A window of W x H over a picture of CW x CH, with drops of glass drawn over
// it as the panels draw theirs: the reach map must choose every window pixel
// whose glass shows a change of the picture.
constexpr int W = 256, H = 160, CW = 192, CH = 128;

struct drop {
  float x, y, w, h;  // window pixels, y down
};

// An 8-bit window with a stencil, like the program's.
struct stencil_window {
  GLuint colour = 0, depth_stencil = 0, framebuffer = 0;
  stencil_window() {
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffersEXT(1, &depth_stencil);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depth_stencil);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH24_STENCIL8_EXT, W, H);
    glGenFramebuffersEXT(1, &framebuffer);
    bind();
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, colour,
                              0);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                 GL_RENDERBUFFER_EXT, depth_stencil);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT,
                                 GL_RENDERBUFFER_EXT, depth_stencil);
  }
  ~stencil_window() {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &framebuffer);
    glDeleteRenderbuffersEXT(1, &depth_stencil);
    glDeleteTextures(1, &colour);
  }
  void bind() const {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glViewport(0, 0, W, H);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glOrtho(0, W, H, 0, -100, 100);
  }
  std::vector<uint8_t> colours() const {
    std::vector<uint8_t> px(size_t(W) * H * 4);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  std::vector<uint8_t> stencil() const {
    std::vector<uint8_t> px(size_t(W) * H);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, px.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return px;
  }
};

class glass_reach_test : public gl_test {
 protected:
  void SetUp() override {
    gl_test::SetUp();
    if (!window) window = std::make_unique<stencil_window>();
    make_gadget_images(images, shaders());
    // The presentation image: trilinear minification, the ground beyond it.
    picture.create(vec2d::Create(CW, CH), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_BORDER);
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
    const float sw = W, sh = H;
    const program_record& glass = shaders().use(prog::sh_glass);
    shader_catalogue::set(glass.loc("zoompan"), left / sw, (sh - CH * zoom) / sh - top / sh,
                          sw / (CW * zoom), sh / (CH * zoom));
    shader_catalogue::set(glass.loc("eye"), 0.5f, 0.5f);
    shader_catalogue::set(glass.loc("lpos"), 0.5f, 0.5f, 2.0f);
    glUseProgram(0);
  }
  void draw_drops(const std::vector<drop>& drops) {
    const program_record& glass = shaders().use(prog::sh_glass);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, picture.texture());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, images.dial_image.texture());
    glColor4f(0.6f, 0.7f, 0.8f, 1);
    for (const drop& d : drops) {
      shader_catalogue::set(glass.loc("ri"), 0.93f);
      shader_catalogue::set(glass.loc("ratio"), d.w / d.h);
      shader_catalogue::set(glass.loc("spec"), 0.7f);
      shader_catalogue::set(glass.loc("transparency"), 0.5f);
      shader_catalogue::set(glass.loc("wh_relative"), d.w / W, d.h / H);
      shader_catalogue::set(glass.loc("pos"), d.x / W, 1 - (d.y + d.h) / H, 0.0f);
      quad_at(vec2d::Create(d.x, d.y), d.w, d.h);
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
  }
  std::vector<uint8_t> draw_window(const std::vector<drop>& drops) {
    window->bind();
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    draw_drops(drops);
    return window->colours();
  }
  // Paints canvas texels `r` (y down) flat white.
  void change_picture(const texel_rect& r) {
    picture.bind();
    scissor_scope only(r, CH);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
  }

  gadget_images images;
  render_target picture;
  std::unique_ptr<stencil_window> window;
};

}  // namespace

// For each view and change: every window pixel whose glass shows the change is
// chosen, from the tiles of the map that may read it, and glass far from the
// change is not.
TEST_F(glass_reach_test, chooses_every_glass_pixel_that_shows_a_change) {
  const std::vector<drop> drops = {
      {10, 10, 40, 40}, {60, 12, 90, 40}, {170, 20, 64, 64}, {20, 100, 50, 50}, {200, 110, 30, 30}};
  struct row {
    const char* name;
    float zoom, left, top;
    texel_rect change;  // canvas texels
  } rows[] = {
      {"one to one, a change under the first drop", 1, 20, 10, {5, 5, 20, 20}},
      {"one to one, a change between drops", 1, 20, 10, {100, 60, 112, 70}},
      {"zoomed out, a change near the top right drop", 0.5f, 60, 30, {150, 10, 170, 30}},
      {"zoomed in past the window, a change at the edge", 2, -40, -20, {60, 40, 64, 44}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    set_view(r.zoom, r.left, r.top);
    const std::vector<uint8_t> before = draw_window(drops);
    change_picture(r.change);
    mipmaps();
    const std::vector<uint8_t> after = draw_window(drops);

    glass_reach reach;
    reach.make(W, H, CW, CH, shaders(), [&] { draw_drops(drops); });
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
    // The glass covers about a third of the window; most of it reads nothing
    // of so small a change.
    EXPECT_LT(chosen_count, W * H / 8);
    long long glass_area = 0;
    for (const texel_rect& t : reach.reached(texel_rect::whole(CW, CH))) glass_area += t.area();
    EXPECT_LT(tile_area, glass_area) << "every tile with glass was chosen";
  }
}
