#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/frame_state.h"
#include "gl_test.h"
#include "gpu/catalogue.h"
#include "gpu/gl_state.h"
#include "ui/gadget_images.h"
#include "ui/interface.h"

using namespace gpu_test;

namespace {

// An image read back bottom row first: texel (i, j) has its centre at
// (i + 0.5, j + 0.5) with j counted from the bottom, the texture's own orientation.
struct image_rgba {
  int w = 0, h = 0;
  std::vector<float> px;
  const float* at(int i, int j) const { return &px[(size_t(j) * w + i) * 4]; }
};

image_rgba read_bottom_up(const render_target& t) {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t.framebuffer());
  image_rgba im;
  im.w = t.width();
  im.h = t.height();
  im.px = read_rgba(im.w, im.h);
  return im;
}

// Mean of n.xy · (p - c) / |p - c| over the texels whose centre lies between the
// radii r0 and r1 of the point c: negative when the normals lean towards c.
float radial_lean(const image_rgba& im, float cx, float cy, float r0, float r1) {
  double sum = 0;
  int n = 0;
  for (int j = 0; j < im.h; ++j)
    for (int i = 0; i < im.w; ++i) {
      float dx = i + 0.5f - cx, dy = j + 0.5f - cy;
      float r = std::sqrt(dx * dx + dy * dy);
      if (r < r0 || r > r1) continue;
      const float* p = im.at(i, j);
      sum += (p[0] * dx + p[1] * dy) / r;
      ++n;
    }
  EXPECT_GT(n, 0);
  return n ? float(sum / n) : 0;
}

class gadget_images_test : public gl_test {
 protected:
  void SetUp() override {
    gl_test::SetUp();
    make_gadget_images(images, shaders());
  }
  gadget_images images;
};

}  // namespace

// Height along a row of texels (alpha), y from the bottom.
float height(const image_rgba& im, int i, int j) {
  return im.at(i, j)[3];
}

TEST_F(gadget_images_test, dial_height_is_a_dome_with_a_dimple_on_top) {
  image_rgba h = read_bottom_up(dial_height(shaders()));
  EXPECT_EQ(height(h, 0, 0), 0.0f);  // outside the dome nothing is drawn
  EXPECT_EQ(height(h, 63, 63), 0.0f);
  // Rising from the rim towards the top along the row through the centre...
  for (int i = 1; i < 26; ++i) EXPECT_LE(height(h, i - 1, 32), height(h, i, 32)) << i;
  EXPECT_GT(height(h, 1, 32), 0.0f);
  EXPECT_GT(height(h, 25, 32), 0.99f);
  // ...with the dimple sunk into the top, inside the 8 x 8 square at (28, 28).
  EXPECT_LT(height(h, 28, 32), 0.5f);
  EXPECT_LT(height(h, 35, 32), 0.5f);
  EXPECT_GT(height(h, 26, 32), 0.99f);
}

// The normal conversion stores the height's forward differences, so a normal's
// x and y lean up the slope; alpha is the shape's coverage.
TEST_F(gadget_images_test, dial_normals_lean_up_the_dome_and_vanish_outside_it) {
  ASSERT_EQ(images.dial_image.width(), 64);
  ASSERT_EQ(images.dial_image.height(), 64);
  image_rgba im = read_bottom_up(images.dial_image);
  EXPECT_EQ(im.at(0, 0)[3], 0.0f);
  EXPECT_EQ(im.at(63, 63)[3], 0.0f);
  EXPECT_GT(im.at(32, 20)[3], 0.9f);
  EXPECT_LT(radial_lean(im, 32, 32, 20, 29), -0.5f);
  for (size_t i = 0; i < im.px.size(); ++i) ASSERT_TRUE(std::isfinite(im.px[i])) << i;
}

TEST_F(gadget_images_test, check_height_is_a_dish_with_a_raised_rim) {
  image_rgba h = read_bottom_up(check_height(shaders()));
  EXPECT_EQ(height(h, 0, 0), 0.0f);
  float centre = height(h, 32, 32), rim = 0;
  for (int i = 0; i < 32; ++i) rim = std::max(rim, height(h, i, 32));
  EXPECT_NEAR(centre, 0.3f, 0.02f);  // the dome's top less 70 %
  EXPECT_GT(rim, centre + 0.3f);
}

TEST_F(gadget_images_test, check_box_is_a_dish_with_a_raised_rim) {
  image_rgba im = read_bottom_up(images.check_image);
  EXPECT_EQ(im.at(0, 0)[3], 0.0f);
  EXPECT_LT(radial_lean(im, 32, 32, 27, 30), -0.3f);  // outside the rim: up towards it
  EXPECT_GT(radial_lean(im, 32, 32, 8, 20), 0.3f);    // inside the dish: up towards it
}

TEST_F(gadget_images_test, menu_height_is_a_rounded_plate) {
  image_rgba h = read_bottom_up(menu_height(shaders()));
  ASSERT_EQ(h.w, 45);
  EXPECT_NEAR(height(h, 22, 10), 1.0f, 1e-3);
  EXPECT_LT(height(h, 1, 10), 0.9f);  // rounded: the inset edge no longer a step
  EXPECT_GT(height(h, 0, 10), 0.0f);  // and blurred out to the border
  for (int i = 1; i < 12; ++i) EXPECT_LE(height(h, i - 1, 10), height(h, i, 10) + 1e-3) << i;
}

TEST_F(gadget_images_test, menu_plate_is_flat_with_soft_edges_up_to_the_border) {
  ASSERT_EQ(images.menu_image.width(), 45);
  ASSERT_EQ(images.menu_image.height(), 20);
  image_rgba im = read_bottom_up(images.menu_image);
  const float* mid = im.at(22, 10);
  EXPECT_NEAR(mid[3], 1.0f, 1e-3);
  EXPECT_GT(mid[2], 0.99f);  // flat: the normal faces the viewer
  // Drawn 3 pixels larger, the plate reaches the image's edge: the edge columns
  // are covered and slope up towards the middle.
  EXPECT_GT(im.at(0, 10)[3], 0.0f);
  EXPECT_GT(im.at(0, 10)[0], 0.5f);
  EXPECT_LT(im.at(43, 10)[0], -0.5f);
  EXPECT_GT(im.at(22, 0)[1], 0.5f);
}

TEST_F(gadget_images_test, layer_row_height_has_shallow_dimples_at_the_buttons) {
  image_rgba h = read_bottom_up(layer_row_height(shaders()));
  ASSERT_EQ(h.w, 130);
  ASSERT_EQ(h.h, 32);
  const float plate = height(h, 30, 16);
  EXPECT_NEAR(plate, 1.0f, 1e-3);
  // Centres, top-down: the 12 x 12 dimple at (85.5, 16.5), the 10 x 10 one at
  // (105.5, 16.5) and the two cut by the top and bottom edges at x 65.5. Each is
  // compared with the plate at x 30 on the same row (the rows near the edges are
  // rounded by the smoothing).
  struct spot {
    int i, j;
  } dimples[] = {{85, 15}, {105, 15}, {65, 30}, {65, 1}};
  for (const spot& d : dimples) {
    float ref = height(h, 30, d.j);
    EXPECT_LT(height(h, d.i, d.j), ref - 0.01f) << d.i << "," << d.j;
    EXPECT_GT(height(h, d.i, d.j), ref - 0.15f) << d.i << "," << d.j;  // shallow
  }
  image_rgba n = read_bottom_up(images.layer_row_image);
  EXPECT_GT(n.at(30, 16)[2], 0.99f);                    // flat plate away from the dimples
  EXPECT_GT(radial_lean(n, 85.5f, 15.5f, 2, 5), 0.3f);  // the dimple's sides rise outwards
}

TEST_F(gadget_images_test, remaking_the_images_frees_the_old_ones) {
  GLuint old = images.dial_image.texture();
  make_gadget_images(images, shaders());
  EXPECT_FALSE(glIsTexture(old) && old != images.dial_image.texture() &&
               old != images.check_image.texture() && old != images.menu_image.texture() &&
               old != images.layer_row_image.texture());
}

namespace {

// A 96 x 96 "window" with a plain background and a canvas image for the glass to
// refract, and one gadget drawn on it.
struct glass_scene {
  static constexpr int size = 96;
  test_target screen{size, size};
  test_target canvas{size, size};
  gadget_list list;
  float setting = 0;
  uint8_t flag = 0;

  glass_scene() {
    canvas.bind();
    glClearColor(0.2f, 0.6f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    clear_screen();
    glClearColor(0, 0, 0, 0);
  }
  void clear_screen() {
    screen.bind();
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
  }
  std::vector<float> draw(interface& g) {
    const program_record& glass = shaders().use(prog::sh_glass);
    shader_catalogue::set(glass.loc("zoompan"), 0, 0, 1, 1);
    shader_catalogue::set(glass.loc("eye"), 0.5f, 0.5f);
    shader_catalogue::set(glass.loc("lpos"), 0.5f, 0.5f, 2.0f);
    screen.bind();
    gadget_draw_context ctx{shaders(), canvas.texture, float(size), float(size), nullptr};
    draw_gadget(g, vec2d::Create(0, 0), ctx);
    return read_rgba(size, size);
  }
};

// Pixel (x, y) of a window read-back, y from the top.
const float* window_px(const std::vector<float>& px, int size, int x, int y) {
  return &px[(size_t(size - 1 - y) * size + x) * 4];
}

}  // namespace

TEST_F(gadget_images_test, glass_gadget_changes_pixels_only_inside_its_quad) {
  glass_scene s;
  const float tint[4] = {0.9f, 0.1f, 0.1f, 0.2f};
  // A 40 x 40 dial whose left edge is at x 30, top at 20.
  interface& dial = interface::Create(s.list, "FLUIDITY", kind_dial, vec2d::Create(96 - 30, 20),
                                      vec2d::Create(40, 40), 0, 1, int(images.dial_image.texture()),
                                      tint, &s.setting, nullptr, 1, 96);
  std::vector<float> px = s.draw(dial);
  int changed_inside = 0;
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) {
      const float* p = window_px(px, 96, x, y);
      bool differs =
          std::fabs(p[0] - 0.5f) + std::fabs(p[1] - 0.5f) + std::fabs(p[2] - 0.5f) > 1e-3f;
      bool inside = x >= 30 && x < 70 && y >= 20 && y < 60;
      if (!inside) {
        ASSERT_FALSE(differs) << x << "," << y;
      }
      if (inside && differs) ++changed_inside;
    }
  EXPECT_GT(changed_inside, 40 * 40 / 2);
  // The glass faded a tenth of the way from its start towards its resting value.
  EXPECT_NEAR(dial.color[3], 0.2f + (0.55f - 0.2f) * 0.1f, 1e-6);
}

TEST_F(gadget_images_test, dial_indicator_follows_the_setting_and_sets_the_read_out) {
  glass_scene s;
  const float tint[4] = {0, 0, 0, 0.2f};
  interface& dial =
      interface::Create(s.list, "D", kind_dial, vec2d::Create(96 - 16, 16), vec2d::Create(64, 64),
                        0, 1, int(images.dial_image.texture()), tint, &s.setting, nullptr, 1, 96);
  // Dot top-left corners: centre (48, 48) + (sin A x 26 - 2, cos A x 26 - 2).
  auto dot = [](float v) {
    float a = (350.0f - 340.0f * v) * 3.14159265f / 180.0f;
    return std::pair<int, int>(int(48 + std::sin(a) * 26), int(48 + std::cos(a) * 26));
  };
  s.setting = 0;
  std::vector<float> at0 = s.draw(dial);
  EXPECT_EQ(dial.display_value(), 0);
  s.clear_screen();
  s.setting = 0.5f;
  std::vector<float> at_half = s.draw(dial);
  EXPECT_EQ(dial.display_value(), 50);
  auto [x0, y0] = dot(0);     // just left of straight down
  auto [xh, yh] = dot(0.5f);  // straight up
  EXPECT_LT(x0, 48);
  EXPECT_GT(y0, 70);
  EXPECT_LT(yh, 26);
  // The white dot brightens its spot in one picture and not in the other.
  EXPECT_GT(window_px(at0, 96, x0, y0)[0], window_px(at_half, 96, x0, y0)[0] + 0.2f);
  EXPECT_GT(window_px(at_half, 96, xh, yh)[0], window_px(at0, 96, xh, yh)[0] + 0.2f);

  // Equal range ends with a scale: the read-out is the raw value / mult.
  float brush_size = 50;
  dial.value = &brush_size;
  dial.remap = vec2d::Create(100, 100);
  dial.mult = 100;
  s.draw(dial);
  EXPECT_EQ(dial.display_value(), 50);
}

TEST_F(gadget_images_test, check_box_glows_in_its_tint_only_while_on) {
  glass_scene s;
  const float red[4] = {1, 0, 0, 0.3f};
  interface& box = interface::Create(s.list, "DITHER", kind_check_box, vec2d::Create(96 - 30, 30),
                                     vec2d::Create(36, 36), 0, 1, int(images.check_image.texture()),
                                     red, nullptr, &s.flag, 1, 96);
  s.flag = 0;
  std::vector<float> off = s.draw(box);
  s.clear_screen();
  s.flag = 1;
  std::vector<float> on = s.draw(box);
  const float* c_off = window_px(off, 96, 48, 48);
  const float* c_on = window_px(on, 96, 48, 48);
  EXPECT_GT(c_on[0] - c_off[0], 0.3f);                               // red core
  EXPECT_LT(std::fabs(c_on[1] - c_off[1]), 0.05f);                   // no green added
  EXPECT_LT(std::fabs(window_px(on, 96, 10, 10)[0] - 0.5f), 1e-3f);  // nothing outside
}

TEST_F(gadget_images_test, hidden_or_imageless_gadgets_draw_nothing) {
  glass_scene s;
  const float tint[4] = {0, 0, 0, 0.2f};
  interface& none =
      interface::Create(s.list, "BRUSH:BIAS", kind_dial, vec2d::Create(80, 16),
                        vec2d::Create(64, 64), 0, 0, 0, tint, &s.setting, nullptr, 1, 96);
  interface& hidden =
      interface::Create(s.list, "X", kind_dial, vec2d::Create(80, 16), vec2d::Create(64, 64), 0, 1,
                        int(images.dial_image.texture()), tint, &s.setting, nullptr, 1, 96);
  hidden.show = 0;
  for (interface* g : {&none, &hidden}) {
    std::vector<float> px = s.draw(*g);
    for (size_t i = 0; i < px.size(); i += 4) ASSERT_NEAR(px[i], 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(g->color[3], 0.2f);  // no fading either
  }
}

// The glass's easing ends once the rest of it cannot move a pixel of the 8-bit
// window by half a step. Drawn over a picture of values far outside [0, 1]
// (which the glass may refract: lit paint is brighter than white) with the
// colours clamped as the 8-bit window clamps them, the look where the early end
// lands and the look the easing would still have at that frame differ by less
// than half a step in every pixel, before rounding. Later frames of the easing
// only come closer.
TEST_F(gadget_images_test, glass_easing_ends_where_the_rest_cannot_show) {
  glass_scene s;
  const float levels[] = {-8, -2, 0, 0.3f, 1, 2.5f, 4, 8};
  upload(s.canvas.texture, glass_scene::size, glass_scene::size, [&](int x, int y) {
    return rgba{levels[(x + y) % 8], levels[(x / 2 + 3 * y) % 8], levels[(5 * x + y / 3) % 8], 1};
  });
  const float plain[4] = {0, 0, 0, 0.1f}, cyan_check[4] = {0.5f, 1, 1, 0.3f},
              menu_tint[4] = {0.056f, 0.065f, 0.072f, 0.1f}, red_dial[4] = {1.1f, 0, 0, 0.5f};
  interface& dial = interface::Create(s.list, "D", kind_dial, vec2d::Create(96 - 10, 10),
                                      vec2d::Create(44, 44), 0, 1, int(images.dial_image.texture()),
                                      plain, &s.setting, nullptr, 1, 96);
  interface& red = interface::Create(s.list, "R", kind_dial, vec2d::Create(96 - 56, 10),
                                     vec2d::Create(36, 36), 0, 1, int(images.dial_image.texture()),
                                     red_dial, &s.setting, nullptr, 1, 96);
  interface& box = interface::Create(s.list, "C", kind_check_box, vec2d::Create(96 - 10, 58),
                                     vec2d::Create(30, 30), 0, 1, int(images.check_image.texture()),
                                     cyan_check, nullptr, &s.flag, 1, 96);
  interface& menu = interface::Create(s.list, "M", kind_menu_button, vec2d::Create(96 - 46, 60),
                                      vec2d::Create(45, 20), 0, 1, int(images.menu_image.texture()),
                                      menu_tint, nullptr, &s.flag, 1, 96);
  s.flag = 1;  // the check box glows over its glass
  // The window with one gadget drawn at the look `look`, set as its resting
  // value too so that the drawing's own easing step keeps it; the colours are
  // clamped to [0, 1] before blending, as the 8-bit window clamps them.
  auto window_at = [&](interface& g, float look) {
    const float rest = g.transparency;
    g.transparency = look;
    g.color[3] = look;
    s.clear_screen();
    glClampColorARB(GL_CLAMP_FRAGMENT_COLOR_ARB, GL_TRUE);
    std::vector<float> px = s.draw(g);
    glClampColorARB(GL_CLAMP_FRAGMENT_COLOR_ARB, GL_FALSE);
    g.transparency = rest;
    return px;
  };
  auto largest_difference = [](const std::vector<float>& a, const std::vector<float>& b) {
    float d = 0;
    for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
  };
  struct easing {
    interface* g;
    float start;  // the look it eases from
  } cases[] = {
      {&dial, 0.1f}, {&red, 0.5f}, {&box, 0.3f}, {&menu, 0.1f},
      {&dial, -0.05f},  // back from a highlight
  };
  const float half_step = 0.5f / 255;
  for (const easing& c : cases) {
    SCOPED_TRACE(c.g->name + " from " + std::to_string(c.start));
    const float rest = c.g->transparency;
    float early = c.start, on = c.start;
    int frames = 0;
    while (early != rest && frames < 1000) {
      ease_glass(early, rest);
      ease_glass(on, rest, false);
      ++frames;
    }
    ASSERT_EQ(early, rest);
    ASSERT_NE(on, rest);
    // Well before the float steps stop moving the look (about 170 frames).
    EXPECT_LT(frames, 80);
    const std::vector<float> at_rest = window_at(*c.g, rest);
    const float d = largest_difference(at_rest, window_at(*c.g, on));
    EXPECT_LT(d, half_step);
    EXPECT_GT(d, 0.0f);
    // The picture is bright and dark enough for the bound to matter: a gap
    // thirty times as wide would show.
    EXPECT_GT(largest_difference(at_rest, window_at(*c.g, rest + (on - rest) * 30)), half_step);
  }
}
