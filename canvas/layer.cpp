#include "canvas/layer.h"

#include "gpu/catalogue.h"
#include "gpu/primitives.h"

void fbo_create(render_target& target, const canvas_size& c, GLint internal_format, GLenum format) {
  glClearColor(0, 0, 0, 0);
  target.create(vec2d::Create(float(c.canvas_width), float(c.canvas_height)), internal_format,
                format, GL_MIRRORED_REPEAT);
}

void layer::make_targets(const canvas_size& c) {
  release();
  fbo_create(fbo_col, c, GL_RGBA16F_ARB, GL_RGBA);
  fbo_create(fbo_mat, c, GL_R32F, GL_RED);
  fbo_create(undo_col, c, GL_RGBA16F_ARB, GL_RGBA);
  fbo_create(undo_mat, c, GL_R32F, GL_RED);
  width = float(c.canvas_width);
  height = float(c.canvas_height);
  posx = posy = 0;
}

void layer::release() {
  fbo_col.reset();
  fbo_mat.reset();
  undo_col.reset();
  undo_mat.reset();
}

void layer::store_undo() {
  copy_buffer(fbo_col, undo_col);
  copy_buffer(fbo_mat, undo_mat);
}

void layer::get_undo() {
  copy_buffer(undo_col, fbo_col);
  copy_buffer(undo_mat, fbo_mat);
}

void set_layer_blend(uint8_t style) {
  switch (style) {
    case 0:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case 1:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      break;
    case 2:
      glBlendFuncSeparate(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA,
                          GL_ONE_MINUS_SRC_ALPHA);
      break;
    default:
      break;
  }
}

void layer::display(uint8_t use_undo, const shader_catalogue& shaders) const {
  set_layer_blend(style);
  if (style <= 2) {
    // `premul` belongs to the lighting program only: setting it by location under
    // another program would write whatever uniform sits at that location there.
    const program_record& light = shaders[prog::sh_light_layer];
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    if (light.program != 0 && GLuint(current) == light.program)
      shader_catalogue::set_int(light.loc("premul"), style == 2 ? 1 : 0);
  }
  const render_target& col = use_undo ? undo_col : fbo_col;
  const render_target& mat = use_undo ? undo_mat : fbo_mat;
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, mat.texture());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, col.texture());
}

void layer::display_mat(uint8_t use_undo) const {
  set_layer_blend(style);
  const render_target& mat = use_undo ? undo_mat : fbo_mat;
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, mat.texture());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, mat.texture());
}

namespace {

// Carries one live image and its undo copy over to new targets of new_w x new_h:
// the old image is drawn unscaled with its top-left corner at (off_x, off_y), the
// rest is cleared, and the undo copy is made equal to the result.
void resample_pair(render_target& live, render_target& undo, float old_w, float old_h, int new_w,
                   int new_h, float off_x, float off_y, GLint internal_format, GLenum format) {
  const vec2d old_size = vec2d::Create(float(int(old_w)), float(int(old_h)));
  const vec2d new_size = vec2d::Create(float(new_w), float(new_h));
  render_target old(old_size, internal_format, format, GL_CLAMP_TO_BORDER);
  copy_buffer(live, old);
  live.reset();
  undo.reset();
  live.create(new_size, internal_format, format, GL_CLAMP_TO_BORDER);
  undo.create(new_size, internal_format, format, GL_CLAMP_TO_BORDER);

  live.bind();
  glClear(GL_COLOR_BUFFER_BIT);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, old.texture());
  // Texel for texel: with linear filtering the interpolated coordinates of a
  // whole-pixel offset still blend in a trace of the neighbours.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  quad_at(vec2d::Create(off_x, off_y), old_size.x, old_size.y);
  glBindTexture(GL_TEXTURE_2D, 0);
  copy_buffer(live, undo);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

}  // namespace

void layer::resample(int new_w, int new_h, float off_x, float off_y) {
  glUseProgram(0);
  glColor4f(1, 1, 1, 1);
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 0);
  if (UNDO_GET & undo_bits::undone) {
    get_undo();  // the undone state becomes the content
    UNDO_GET = 0;
  }
  resample_pair(fbo_col, undo_col, width, height, new_w, new_h, off_x, off_y, GL_RGBA16F_ARB,
                GL_RGBA);
  resample_pair(fbo_mat, undo_mat, width, height, new_w, new_h, off_x, off_y, GL_R32F, GL_RED);
  width = float(new_w);
  height = float(new_h);
  glEnable(GL_BLEND);
}
