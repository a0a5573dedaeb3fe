/*
 * Draws a translucent dark dab with a light crosshair over it at the window's centre, whatever the
 * pan and zoom.
 */
#include <GL/glew.h>

#include "app/navigation.h"
#include "gpu/gl_state.h"
#include "gpu/primitives.h"

void draw_view_marker(const view_state& v, const shader_catalogue& shaders) {
  const float cx = v.screen_width * 0.5f, cy = v.screen_height * 0.5f;
  set_ortho_target(int(v.screen_width), int(v.screen_height));
  // Drawn about the centre in the interface's pixels.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Moved before scaling, so the centre stays in window pixels and ui_scale enlarges only the
  // shapes.
  glTranslatef(cx, cy, 0);
  glScalef(v.ui_scale, v.ui_scale, 1);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  const program_record& dab = shaders.use(prog::sh_dab);
  shader_catalogue::set(dab.loc("falloff"), 2.0f);
  glColor4f(0, 0, 0, 0.25f);
  dab_quad(0, 0, 60);
  // Back to the fixed pipeline, so the dab's program does not shade the crosshair.
  glUseProgram(0);
  glColor4f(1, 1, 1, 0.5f);
  crosshair(0, 0, 1, 2, 10);
  glPopMatrix();
}
