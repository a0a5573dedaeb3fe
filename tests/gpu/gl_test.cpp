/*
 * Opens the one hidden window whose OpenGL context the GPU tests share, and gives them helpers to
 * fill, read back and compare float images. The context has to exist before any helper that calls
 * OpenGL, which the fixture's set-up ensures. Images are addressed with y down while OpenGL stores
 * the bottom row first, so uploading and reading back each flip the rows and the comparison sees
 * canvas order.
 */
#include "gl_test.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "gpu/gl_state.h"

// The static's initialiser runs on the first call only. Without a window no GPU test can run, so a
// failure ends the process instead of failing one test.
platform& gl_test_platform() {
  static platform* p = [] {
    auto* created = new platform();  // lives for the whole test process
    platform_options o;
    o.hidden = true;
    std::string error;
    if (!created->load_script(o, error) || !created->open_window("tempa tests", 64, 64, error)) {
      std::fprintf(stderr, "cannot open an OpenGL window: %s\n", error.c_str());
      std::abort();
    }
    return created;
  }();
  return *p;
}

// The context comes first because the calls after it need one. Binding framebuffer 0, loading the
// identity matrix and dropping the program undo what an earlier test left behind.
void gl_test::SetUp() {
  gl_test_platform();
  canvas_size c;
  c.set(64, 64);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  set_initial_gl_state(c);
  disable_color_clamping();
  glUseProgram(0);
}

test_target::test_target(int w_, int h_) : w(w_), h(h_) {
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The default minifying filter reads mipmaps; with level 0 alone the texture would be incomplete
  // and could not be sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffersEXT(1, &framebuffer);
  // Must precede the attachment, which acts on the framebuffer bound at that moment.
  bind();
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
}

test_target::~test_target() {
  glDeleteTextures(1, &texture);
  glDeleteFramebuffersEXT(1, &framebuffer);
}

void test_target::bind() {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
  set_ortho_target(w, h);
}

std::vector<float> read_rgba(int w, int h, int x, int y) {
  std::vector<float> px(size_t(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, GL_RGBA, GL_FLOAT, px.data());
  return px;
}

namespace gpu_test {

const shader_catalogue& shaders() {
  static shader_catalogue* s = [] {
    auto* made = new shader_catalogue();
    made->build();
    return made;
  }();
  return *s;
}

canvas_size small_canvas(int w, int h) {
  canvas_size c;
  c.set(w, h);
  return c;
}

// Leaves the target's framebuffer bound, so a test that draws elsewhere afterwards has to bind its
// own target again.
image read_target(const render_target& t) {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t.framebuffer());
  std::vector<float> raw = read_rgba(t.width(), t.height());
  image im;
  im.w = t.width();
  im.h = t.height();
  im.px.resize(raw.size());
  for (int y = 0; y < im.h; ++y)  // stored bottom row first
    std::copy_n(&raw[size_t(im.h - 1 - y) * im.w * 4], size_t(im.w) * 4,
                &im.px[size_t(y) * im.w * 4]);
  return im;
}

// The texture must already have storage of at least w x h, since only existing texels are
// replaced. With h = 3, canvas row 0 lands in stored row 2. Unit 0 is left active with no 2D
// texture bound.
void upload(GLuint texture, int w, int h, const std::function<rgba(int, int)>& f) {
  std::vector<float> data(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      rgba v = f(x, y);
      std::copy(v.begin(), v.end(), &data[(size_t(h - 1 - y) * w + x) * 4]);
    }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, data.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

void upload(const render_target& t, const std::function<rgba(int, int)>& f) {
  upload(t.texture(), t.width(), t.height(), f);
}

void fill(const render_target& t, rgba v) {
  upload(t, [&](int, int) { return v; });
}

// The negated comparison makes a NaN count as wrong, which a plain "greater than" would let pass.
// Mismatches are counted per channel, so one texel can use up all four detailed reports; the final
// check still gives the full count.
void expect_image(const image& im, const std::function<rgba(int, int)>& want, const char* what,
                  float tolerance, int channels) {
  int bad = 0;
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x) {
      const rgba got = im.at(x, y), w = want(x, y);
      for (int ch = 0; ch < channels; ++ch)
        if (!(std::abs(got[ch] - w[ch]) <= tolerance) && ++bad <= 4)
          ADD_FAILURE() << what << " at (" << x << ", " << y << ") channel " << ch << ": got "
                        << got[ch] << ", want " << w[ch];
    }
  EXPECT_EQ(bad, 0) << what;
}

}  // namespace gpu_test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
