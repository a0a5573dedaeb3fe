#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "gl_test.h"
#include "gpu/primitives.h"
#include "ui/gadget_images.h"
#include "ui/glass_keep.h"
#include "ui/glass_reach.h"

using namespace gpu_test;

namespace {

// The test's own window (framebuffer 0), where the program draws its glass.
constexpr int W = 64, H = 64, CW = 96, CH = 80;

struct drop_case {
  const char* name;
  int image;  // 0 dial, 1 check, 2 menu
  float x, y, w, h;
  float ri;
  float ratio = 1;  // the plates refract by their width over their height
};

class glass_keep_test : public gl_test {
 protected:
  void SetUp() override {
    gl_test::SetUp();
    make_gadget_images(images, shaders());
    picture.create(vec2d::Create(CW, CH), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_BORDER);
    glBindTexture(GL_TEXTURE_2D, picture.texture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    upload(picture, [](int x, int y) {
      const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
      return rgba{float(h % 97) / 96.0f, float(h % 89) / 88.0f, float(h % 83) / 82.0f, 1};
    });
    mipmaps();
    const program_record& glass = shaders().use(prog::sh_glass);
    // The picture a little zoomed out, its corner up and left of the window's.
    const float zoom = 0.8f, left = -6, top = -4;
    shader_catalogue::set(glass.loc("zoompan"), left / W, (H - CH * zoom) / H - top / H,
                          W / (CW * zoom), H / (CH * zoom));
    shader_catalogue::set(glass.loc("eye"), 0.5f, 0.5f);
    shader_catalogue::set(glass.loc("lpos"), 0.3f, 0.7f, 2.0f);
    shader_catalogue::set(glass.loc("reach"), 0.0f);
    glUseProgram(0);
  }
  void mipmaps() {
    glBindTexture(GL_TEXTURE_2D, picture.texture());
    glGenerateMipmapEXT(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  void window() {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glViewport(0, 0, W, H);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glOrtho(0, W, H, 0, -100, 100);
    glClearColor(0.5f, 0.4f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.3f, 0.5f, 0.7f, 1);
  }
  std::vector<uint8_t> colours() const {
    std::vector<uint8_t> px(size_t(W) * H * 4);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  GLuint image_of(int i) const {
    return (i == 0 ? images.dial_image : i == 1 ? images.check_image : images.menu_image).texture();
  }
  // The drop as the gadgets draw it with sh_glass.
  void draw_direct(const drop_case& d, float transparency, float spec) {
    const program_record& glass = shaders().use(prog::sh_glass);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, picture.texture());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, image_of(d.image));
    shader_catalogue::set(glass.loc("ri"), d.ri);
    shader_catalogue::set(glass.loc("ratio"), d.ratio);
    shader_catalogue::set(glass.loc("spec"), spec);
    shader_catalogue::set(glass.loc("transparency"), transparency);
    shader_catalogue::set(glass.loc("wh_relative"), d.w / W, d.h / H);
    shader_catalogue::set(glass.loc("pos"), d.x / W, 1.0f - (d.y + d.h) / H, 0.0f);
    rect_quad(vec2d::Create(d.x, d.y), vec2d::Create(d.x + d.w, d.y + d.h));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
  }
  glass_keep::drop kept_drop(const drop_case& d) const {
    glass_keep::drop k;
    k.id = &d;
    k.image = image_of(d.image);
    k.x = d.x;
    k.y = d.y;
    k.w = d.w;
    k.h = d.h;
    k.ri = d.ri;
    k.ratio = d.ratio;
    return k;
  }
  // Pixels of the window that differ between two pictures of it.
  static int differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); i += 4)
      n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3];
    return n;
  }

  gadget_images images;
  render_target picture;
};

const drop_case drops[] = {
    {"a dial over the whole window", 0, 0, 0, 64, 64, 0.93f},
    {"a check box off the pixel grid", 1, 7.5f, 9.25f, 40, 40, 0.93f},
    {"a menu plate", 2, 5, 30, 45, 20, 0.8f},
    {"a dial half out of the window", 0, 30, -12, 48, 48, 0.93f},
    {"a wide plate", 2, 2, 38, 60, 20, 0.93f, 3.0f},
};

}  // namespace

// A drop drawn from the kept rays shows in the window exactly what sh_glass
// draws there, at every transparency the easing passes through.
TEST_F(glass_keep_test, kept_rays_draw_the_very_pixels_of_the_glass) {
  if (!glass_keep::supported()) GTEST_SKIP() << "no clip control";
  for (const drop_case& d : drops) {
    SCOPED_TRACE(d.name);
    glass_keep keep;
    window();
    const std::vector<uint8_t> ground = colours();
    keep.begin_frame(W, H, picture.texture(), CW, CH, nullptr);
    for (const float transparency : {0.7f, -0.05f, 0.4137f}) {
      window();
      draw_direct(d, transparency, 0.7f);
      const std::vector<uint8_t> direct = colours();
      EXPECT_GT(differing(direct, ground), 200) << "the drop shows";
      window();
      ASSERT_TRUE(keep.refresh(kept_drop(d), shaders()));
      keep.draw(kept_drop(d), transparency, 0.7f, shaders());
      EXPECT_EQ(differing(colours(), direct), 0) << "transparency " << transparency;
    }
  }
}

// After a change of part of the picture the rays are cast again only where the
// reach map says they can read it, and the drop still shows what sh_glass
// draws over the new picture; a drop that moves is cast again in full.
TEST_F(glass_keep_test, a_changed_picture_or_a_moved_drop_is_cast_again) {
  if (!glass_keep::supported()) GTEST_SKIP() << "no clip control";
  const drop_case& d = drops[1];
  glass_keep keep;
  window();
  keep.begin_frame(W, H, picture.texture(), CW, CH, nullptr);
  ASSERT_TRUE(keep.refresh(kept_drop(d), shaders()));

  glass_reach reach;
  reach.make(W, H, CW, CH, shaders(), [&] { draw_direct(d, 0.5f, 0.7f); });
  const texel_rect change = {20, 30, 28, 36};
  picture.bind();
  {
    scissor_scope only(change, CH);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
  }
  mipmaps();
  keep.picture_changed(change);

  window();
  draw_direct(d, 0.5f, 0.7f);
  const std::vector<uint8_t> direct = colours();
  window();
  keep.begin_frame(W, H, picture.texture(), CW, CH, &reach);
  ASSERT_TRUE(keep.refresh(kept_drop(d), shaders()));
  keep.draw(kept_drop(d), 0.5f, 0.7f, shaders());
  EXPECT_EQ(differing(colours(), direct), 0);

  // Moved, with no map to limit it: cast in full where it now lies.
  drop_case moved = d;
  moved.x += 3;
  glass_keep::drop m = kept_drop(d);
  m.x = moved.x;
  window();
  draw_direct(moved, 0.5f, 0.7f);
  const std::vector<uint8_t> direct_moved = colours();
  window();
  keep.begin_frame(W, H, picture.texture(), CW, CH, nullptr);
  ASSERT_TRUE(keep.refresh(m, shaders()));
  keep.draw(m, 0.5f, 0.7f, shaders());
  EXPECT_EQ(differing(colours(), direct_moved), 0);
}

// The keep owns one target of the window's size: made again for each new
// window or canvas size, the old one is freed, and reset frees it.
TEST_F(glass_keep_test, a_new_window_size_replaces_the_target) {
  if (!glass_keep::supported()) GTEST_SKIP() << "no clip control";
  auto live = [] {
    GLuint probe = 0, fprobe = 0;
    glGenTextures(1, &probe);
    glDeleteTextures(1, &probe);
    glGenFramebuffersEXT(1, &fprobe);
    glDeleteFramebuffersEXT(1, &fprobe);
    std::pair<int, int> n{0, 0};
    for (GLuint i = 1; i < std::max(probe, fprobe) + 4096; ++i) {
      n.first += glIsTexture(i) ? 1 : 0;
      n.second += glIsFramebufferEXT(i) ? 1 : 0;
    }
    return n;
  };
  const drop_case& d = drops[2];
  glass_keep keep;
  window();
  const std::pair<int, int> none = live();
  for (int i = 0; i < 20; ++i) {
    keep.begin_frame(W - i % 2, H, picture.texture(), CW + i % 3, CH, nullptr);
    ASSERT_TRUE(keep.refresh(kept_drop(d), shaders()));
    EXPECT_EQ(keep.target().width(), W - i % 2);
    const std::pair<int, int> one = live();
    EXPECT_EQ(one.first, none.first + 1);
    EXPECT_EQ(one.second, none.second + 1);
  }
  keep.reset();
  EXPECT_EQ(live(), none);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Drops whose squares overlap are kept in layers of their own; one cast over
// another's square in the same layer makes the other cast again, so neither
// shows the other's rays.
TEST_F(glass_keep_test, overlapping_drops_keep_their_own_rays) {
  if (!glass_keep::supported()) GTEST_SKIP() << "no clip control";
  const drop_case a = {"a dial", 0, 4, 6, 40, 40, 0.93f};
  const drop_case b = {"a check box over its corner", 1, 26, 20, 30, 30, 0.93f};
  window();
  draw_direct(a, 0.5f, 0.7f);
  draw_direct(b, 0.3f, 0.7f);
  const std::vector<uint8_t> direct = colours();
  struct row {
    const char* name;
    int layer_a, layer_b;
  } rows[] = {{"apart", 0, 1}, {"in one layer", 0, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    glass_keep keep;
    keep.begin_frame(W, H, picture.texture(), CW, CH, nullptr);
    glass_keep::drop ka = kept_drop(a), kb = kept_drop(b);
    ka.layer = r.layer_a;
    kb.layer = r.layer_b;
    // Two frames: the second finds what the first kept.
    for (int frame = 0; frame < 2; ++frame) {
      window();
      ASSERT_TRUE(keep.refresh(ka, shaders()));
      keep.draw(ka, 0.5f, 0.7f, shaders());
      ASSERT_TRUE(keep.refresh(kb, shaders()));
      keep.draw(kb, 0.3f, 0.7f, shaders());
      EXPECT_EQ(differing(colours(), direct), 0) << "frame " << frame;
    }
  }
}

// Each drop goes into the first layer where nothing placed before it overlaps
// its square, so the same drops in the same order land in the same layers
// every frame; a drop that overlaps one in every layer gets none.
TEST(glass_keep_layout, places_each_drop_in_the_first_free_layer) {
  static_assert(glass_keep::layer_count == 3, "the table assumes three layers");
  struct row {
    const char* name;
    texel_rect square;
    int layer;
  } rows[] = {
      {"a plate", {0, 0, 100, 40}, 0},
      {"a plate over its lower edge", {0, 30, 60, 90}, 1},
      {"a knob on the first plate only", {10, 5, 30, 25}, 1},
      {"a knob over both plates and the first knob", {20, 20, 50, 50}, 2},
      {"a knob over a drop in every layer", {25, 22, 45, 45}, -1},
      {"a drop clear of everything", {200, 0, 220, 20}, 0},
  };
  for (int frame = 0; frame < 2; ++frame) {
    glass_keep_layout layout;
    for (const row& r : rows) EXPECT_EQ(layout.place(r.square), r.layer) << r.name;
  }
}
