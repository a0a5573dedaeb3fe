/*
 * Sets the fixed-function OpenGL state that drawing relies on; the end-of-frame reset goes through
 * set_ortho_target, which replaces the current matrix.
 */
#include "gpu/gl_state.h"

#include <GL/glew.h>

void set_initial_gl_state(const canvas_size& c) {
  glMatrixMode(GL_MODELVIEW);
  // Multiplies onto the current matrix without loading identity, so the modelview matrix must
  // still be identity, as in a fresh context.
  glOrtho(0, c.canvas_width, c.canvas_height, 0, -100, 100);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_NOTEQUAL, 0.0f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_LINE_SMOOTH);
}

void disable_color_clamping() {
  glClampColorARB(GL_CLAMP_VERTEX_COLOR_ARB, GL_FALSE);
  glClampColorARB(GL_CLAMP_FRAGMENT_COLOR_ARB, GL_FALSE);
  glClampColorARB(GL_CLAMP_READ_COLOR_ARB, GL_FALSE);
}

void set_ortho_target(int w, int h) {
  glLoadIdentity();
  glViewport(0, 0, w, h);
  glOrtho(0, w, h, 0, -100, 100);
}

void set_end_of_frame_gl_state(const canvas_size& c) {
  set_ortho_target(c.canvas_width, c.canvas_height);
  glColor4f(1, 1, 1, 0.5f);
}
