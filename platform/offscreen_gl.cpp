/*
 * Creates an OpenGL context without a window, through EGL. Opening tries Mesa's surfaceless
 * platform first and the default display second, and each attempt runs from display to context to
 * loaded entry points. The handles are stored as soon as they exist, so a failure at any later
 * step can undo everything through close(), which leaves the object ready for the next attempt.
 */
#include "platform/offscreen_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glew.h>

#include <cstdio>
#include <cstring>

namespace {

// eglGetError describes only the latest EGL call and resets the error, so the text must be built
// before close() makes further calls.
std::string egl_error_text() {
  char buf[32];
  std::snprintf(buf, sizeof buf, "EGL error 0x%04x", unsigned(eglGetError()));
  return buf;
}

// Matches whole names in a space-separated list: "EGL_KHR_image" is not found in
// "EGL_KHR_image_base", because the character after the match is "_". A null list, which EGL
// returns when the query fails, contains nothing.
bool has_extension(const char* list, const char* name) {
  if (!list) return false;
  const size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

}  // namespace

offscreen_gl::~offscreen_gl() {
  close();
}

void offscreen_gl::close() {
  // The display handle marks whether anything is open, so repeated calls do nothing.
  if (!display_) return;
  EGLDisplay d = static_cast<EGLDisplay>(display_);
  // EGL defers destroying a context or surface that is still current, so both are released first.
  eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (surface_) eglDestroySurface(d, static_cast<EGLSurface>(surface_));
  if (context_) eglDestroyContext(d, static_cast<EGLContext>(context_));
  eglTerminate(d);
  display_ = context_ = surface_ = nullptr;
}

bool offscreen_gl::open(std::string& error) {
  close();
  std::string reasons;
  // Extensions queried without a display belong to the EGL client itself; they tell whether the
  // surfaceless platform can be requested at all.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (has_extension(client, "EGL_MESA_platform_surfaceless")) {
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay d = get_platform_display ? get_platform_display(EGL_PLATFORM_SURFACELESS_MESA,
                                                               EGL_DEFAULT_DISPLAY, nullptr)
                                        : EGL_NO_DISPLAY;
    std::string e;
    if (try_display(d, true, e)) return true;
    reasons = "surfaceless EGL: " + e;
  } else {
    reasons = "surfaceless EGL: not offered";
  }
  std::string e;
  if (try_display(eglGetDisplay(EGL_DEFAULT_DISPLAY), false, e)) return true;
  // Both reasons are reported, since the first failure would otherwise be hidden by the second.
  error = reasons + "; EGL pbuffer: " + e;
  return false;
}

// Returns true with the context current and the handles stored. On failure `error` is set and
// nothing stays open.
bool offscreen_gl::try_display(void* display, bool surfaceless, std::string& error) {
  EGLDisplay d = static_cast<EGLDisplay>(display);
  if (d == EGL_NO_DISPLAY) {
    error = "no display";
    return false;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(d, &major, &minor)) {
    error = "cannot initialise: " + egl_error_text();
    return false;
  }
  // Stored only after eglInitialize succeeds, so close() never terminates a display that was not
  // initialised here; from this point every failure path must call close().
  display_ = d;
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = "no desktop OpenGL: " + egl_error_text();
    close();
    return false;
  }
  // A 1 x 1 pbuffer gives the context a default framebuffer, which the
  // program's start-up state clears like a window's. Without one, a
  // surfaceless display can still run a context on no surface at all.
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE,
                                      EGL_PBUFFER_BIT,
                                      EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_BIT,
                                      EGL_RED_SIZE,
                                      8,
                                      EGL_GREEN_SIZE,
                                      8,
                                      EGL_BLUE_SIZE,
                                      8,
                                      EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  const char* ext = eglQueryString(d, EGL_EXTENSIONS);
  // eglChooseConfig can succeed with no match, so the count is checked too.
  const bool pbuffer = eglChooseConfig(d, config_attributes, &config, 1, &count) && count > 0;
  if (!pbuffer) {
    // Running without a pbuffer takes two extensions: one to create a context with no config, the
    // other to make it current with no surface.
    if (!surfaceless || !has_extension(ext, "EGL_KHR_no_config_context") ||
        !has_extension(ext, "EGL_KHR_surfaceless_context")) {
      error = "no OpenGL configuration with a pbuffer";
      close();
      return false;
    }
    config = EGL_NO_CONFIG_KHR;
  }
  // No profile asked for: Mesa then gives a compatibility context.
  EGLContext c = eglCreateContext(d, config, EGL_NO_CONTEXT, nullptr);
  if (c == EGL_NO_CONTEXT) {
    error = "cannot create a context: " + egl_error_text();
    close();
    return false;
  }
  context_ = c;
  EGLSurface s = EGL_NO_SURFACE;
  if (pbuffer) {
    const EGLint pbuffer_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    s = eglCreatePbufferSurface(d, config, pbuffer_attributes);
    if (s == EGL_NO_SURFACE) {
      error = "cannot create a pbuffer: " + egl_error_text();
      close();
      return false;
    }
    surface_ = s;
  }
  // Without a pbuffer `s` is still EGL_NO_SURFACE, which the surfaceless extension checked above
  // permits.
  if (!eglMakeCurrent(d, s, s, c)) {
    error = "cannot make the context current: " + egl_error_text();
    close();
    return false;
  }
  // Comes after eglMakeCurrent because GLEW queries the current context.
  if (!load_entry_points(error)) {
    close();
    return false;
  }
  return true;
}

bool offscreen_gl::load_entry_points(std::string& error) {
  // Makes GLEW load entry points even for extensions that the driver does not list.
  glewExperimental = GL_TRUE;
  const GLenum r = glewInit();
  // The loader is built for GLX: with an EGL context it loads every OpenGL
  // entry point and then reports that there is no GLX display, which this
  // context does not need.
  if (r != GLEW_OK && r != GLEW_ERROR_NO_GLX_DISPLAY) {
    error = std::string("cannot load the OpenGL entry points: ") +
            reinterpret_cast<const char*>(glewGetErrorString(r));
    return false;
  }
  // Errors raised during loading are discarded so that later checks do not report them; glGetError
  // hands out one flag per call, hence the loop.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!GLEW_EXT_framebuffer_object || !GLEW_ARB_color_buffer_float || !GLEW_ARB_shader_objects) {
    error = std::string("the OpenGL of ") +
            reinterpret_cast<const char*>(glGetString(GL_RENDERER)) +
            " lacks framebuffer objects, float colour or shaders";
    return false;
  }
  return true;
}
