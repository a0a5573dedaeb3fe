#pragma once

#include <string>

// An OpenGL context without a window, for rendering a project to a file: EGL
// on Mesa's surfaceless platform (no display server needed), else EGL's
// default display, each with a 1 x 1 pbuffer as its default framebuffer. The
// context is a compatibility one (the program draws with the fixed-function
// pipeline); the pictures are drawn into framebuffer objects.
class offscreen_gl {
 public:
  offscreen_gl() = default;
  ~offscreen_gl();
  offscreen_gl(const offscreen_gl&) = delete;
  offscreen_gl& operator=(const offscreen_gl&) = delete;

  // Makes the context current and loads the extension entry points. False
  // with a reason (tried in order, each reason kept).
  bool open(std::string& error);
  void close();

 private:
  bool try_display(void* display, bool surfaceless, std::string& error);
  bool load_entry_points(std::string& error);

  void* display_ = nullptr;  // EGLDisplay
  void* context_ = nullptr;  // EGLContext
  void* surface_ = nullptr;  // EGLSurface, the pbuffer when one was needed
};
