#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "base/canvas_size.h"
#include "gpu/catalogue.h"
#include "gpu/target.h"

#include "platform/platform.h"

// A hidden window whose OpenGL context the GPU tests draw with. One per test
// process, made by the first test that asks for it.
platform& gl_test_platform();

// Base fixture: makes sure the context exists and leaves the usual program
// state (alpha test, blending, colour clamping off, canvas matrix) in place.
class gl_test : public ::testing::Test {
 protected:
  void SetUp() override;
};

// A float RGBA texture with its framebuffer, bound for drawing on creation with
// the viewport and canvas matrix of its size.
struct test_target {
  GLuint texture = 0, framebuffer = 0;
  int w, h;
  test_target(int w, int h);
  ~test_target();
  void bind();
};

// Reads a w x h RGBA float image back from the bound read framebuffer.
std::vector<float> read_rgba(int w, int h, int x = 0, int y = 0);

// Shared fixtures of the pass tests (a namespace, so that a test file may keep
// its own CPU-side image types under the same names).
namespace gpu_test {

// The program's shader catalogue, built once per test process like the program
// does at start-up, and kept for the life of the process (it must be freed while
// the context exists).
const shader_catalogue& shaders();

// A small canvas for pass tests.
canvas_size small_canvas(int w = 8, int h = 8);

using rgba = std::array<float, 4>;

// A target's contents in canvas order: (x, y) with y down. One- and two-channel
// targets read as (r, 0, 0, 1) and (r, g, 0, 1).
struct image {
  int w = 0, h = 0;
  std::vector<float> px;
  rgba at(int x, int y) const {
    const float* p = &px[(size_t(y) * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};
image read_target(const render_target& t);

// Writes f(x, y) into every texel of a float RGBA texture (canvas order, y down).
void upload(GLuint texture, int w, int h, const std::function<rgba(int, int)>& f);
void upload(const render_target& t, const std::function<rgba(int, int)>& f);
void fill(const render_target& t, rgba v);

// Compares every texel of `im` with want(x, y) in the first `channels`
// channels; the first few texels off by more than `tolerance` are reported,
// with `what`.
void expect_image(const image& im, const std::function<rgba(int, int)>& want, const char* what,
                  float tolerance, int channels = 4);

}  // namespace gpu_test
