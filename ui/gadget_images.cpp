/*
 * Draws the gadgets' relief shapes as heights in the alpha channel of float images and turns them
 * into normal maps. Each recipe takes a new image that comes back already bound, stamps rectangles
 * and dabs into it under its own blending, and smooths it where soft edges are wanted. The bound
 * framebuffer and the blend state are shared between these steps, so their order matters: making
 * another image moves the drawing over to that one.
 */
#include "ui/gadget_images.h"

#include <GL/glew.h>

#include "gpu/catalogue.h"
#include "gpu/primitives.h"

namespace {

const float black[4] = {0, 0, 0, 1};

// Plain textured copy of `src` over the whole bound target (no program).
void copy_image(const render_target& src) {
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, src.texture());
  glColor4f(1, 1, 1, 1);
  quad_at(vec2d::Create(0, 0), float(src.width()), float(src.height()));
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The soft dome the dial and the check box start from.
void dome(const shader_catalogue& shaders, int size) {
  height_dab(shaders, 0.2f, black, 0, 0, float(size), float(size));
}

}  // namespace

render_target make_height_image(int w, int h) {
  glClearColor(0, 0, 0, 0);
  render_target t(vec2d::Create(float(w), float(h)), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_BORDER);
  t.bind();
  return t;
}

void fill_rect(float x, float y, float w, float h) {
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glColor4f(0, 0, 0, 1);
  quad_at(vec2d::Create(x, y), w, h);
  // copy_image samples its texture without a program, so texturing has to be on again by the time
  // it runs.
  glEnable(GL_TEXTURE_2D);
}

void height_dab(const shader_catalogue& shaders, float falloff, const float color[4], float x,
                float y, float w, float h) {
  const program_record& p = shaders.use(prog::sh_dab);
  shader_catalogue::set(p.loc("falloff"), falloff);
  shader_catalogue::set(p.loc("spread"), 0.0f);
  glColor4f(color[0], color[1], color[2], color[3]);
  quad_at(vec2d::Create(x, y), w, h);
  glUseProgram(0);
}

// With no passes the image and the GL state stay untouched; otherwise the image ends up bound and
// blending on, whatever it was before.
void smooth_height(render_target& image, int passes, const shader_catalogue& shaders) {
  if (passes <= 0) return;
  const int w = image.width(), h = image.height();
  render_target second = make_height_image(w, h);
  glDisable(GL_BLEND);
  for (int i = 0; i < passes; ++i) {
    second.bind();
    const program_record& p = shaders.use(prog::sh_diffuse);
    shader_catalogue::set(p.loc("offset"), 1.0f / float(w), 1.0f / float(h));
    shader_catalogue::set(p.loc("spread"), 1.0f);
    // Total weight of the centre and its four neighbours at spread 1: 1 + 4 * 1 = 5. It has to
    // change along with the spread.
    shader_catalogue::set(p.loc("spdiff"), 1.0f + 4.0f * 1.0f);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, image.texture());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, image.texture());
    glColor4f(1, 1, 1, 1);
    quad_at(vec2d::Create(0, 0), float(w), float(h));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    // A texture can't be read while it is being drawn to, hence the second image; copying back
    // after each pass leaves the result in the caller's image for odd and even counts alike.
    image.bind();
    copy_image(second);
  }
  glEnable(GL_BLEND);
}

render_target normals_from_height(const render_target& height, const shader_catalogue& shaders,
                                  float x, float y, float w, float h) {
  render_target out = make_height_image(height.width(), height.height());
  glDisable(GL_BLEND);
  const program_record& p = shaders.use(prog::sh_normal_from_alpha);
  shader_catalogue::set(p.loc("offset"), 1.0f / float(height.width()),
                        1.0f / float(height.height()));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, height.texture());
  glColor4f(1, 1, 1, 1);
  // For the menu plate, a quad starting at -3 and 51 wide has used up 3/51 of its width at the
  // image's left edge, so about 2.6 of the 45 texels are cropped there.
  quad_at(vec2d::Create(x, y), w, h);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glEnable(GL_BLEND);
  return out;
}

render_target dial_height(const shader_catalogue& shaders) {
  // A dome with a small dimple on top: the replacing dab is lower than the dome
  // everywhere but at its very centre.
  render_target hgt = make_height_image(64, 64);
  glDisable(GL_BLEND);
  dome(shaders, 64);
  // The square runs from 28 to 36, centred on 32, the middle of the dome.
  height_dab(shaders, 0.5f, black, 28, 28, 8, 8);
  glEnable(GL_BLEND);
  return hgt;
}

render_target check_height(const shader_catalogue& shaders) {
  // The dome hollowed into a dish with a raised rim.
  render_target hgt = make_height_image(64, 64);
  glDisable(GL_BLEND);
  dome(shaders, 64);
  glEnable(GL_BLEND);
  // Scales the height already there by one minus the dab's alpha: where the dab reaches 0.7, a
  // height of 1 drops to 0.3. The square leaves 2 texels free along each side, where the dome
  // keeps its height as the rim.
  glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
  const float hollow[4] = {0, 0, 0, 0.7f};
  height_dab(shaders, 0.8f, hollow, 2, 2, 60, 60);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  return hgt;
}

render_target menu_height(const shader_catalogue& shaders) {
  // A rectangle rounded by smoothing.
  render_target hgt = make_height_image(45, 20);
  glDisable(GL_BLEND);
  // One texel stays empty around the plate, so that smoothing has zero height to blend the edge
  // into.
  fill_rect(1, 1, 43, 18);
  glEnable(GL_BLEND);
  smooth_height(hgt, 8, shaders);  // every pass copies its result back: the redraw
  smooth_height(hgt, 2, shaders);
  return hgt;
}

render_target layer_row_height(const shader_catalogue& shaders) {
  // A plate with shallow dimples where the row's buttons sit.
  render_target hgt = make_height_image(130, 32);
  glDisable(GL_BLEND);
  fill_rect(1, 1, 128, 30);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Alpha is blended by the same factors as colour, so where a dab reaches 0.1, a plate of height
  // 1 becomes 0.1 * 0.1 + 1 * 0.9 = 0.91.
  const float dimple[4] = {0, 0, 0, 0.1f};
  height_dab(shaders, 0.1f, dimple, 60.5f, -3.5f, 10, 10);
  height_dab(shaders, 0.1f, dimple, 60.5f, 23.5f, 10, 10);
  height_dab(shaders, 0.1f, dimple, 79.5f, 10.5f, 12, 12);
  height_dab(shaders, 0.1f, dimple, 100.5f, 11.5f, 10, 10);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  smooth_height(hgt, 10, shaders);
  return hgt;
}

void make_gadget_images(gadget_images& images, const shader_catalogue& shaders) {
  images.dial_image = normals_from_height(dial_height(shaders), shaders);
  images.check_image = normals_from_height(check_height(shaders), shaders);
  // The menu plate is drawn 3 pixels larger on every side, which crops its soft rim.
  images.menu_image = normals_from_height(menu_height(shaders), shaders, -3, -3, 45 + 6, 20 + 6);
  images.layer_row_image = normals_from_height(layer_row_height(shaders), shaders);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glUseProgram(0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}
