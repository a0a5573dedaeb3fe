#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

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
