#pragma once

#include "gpu/target.h"
#include "base/vec.h"

class shader_catalogue;

// The normal-map images of the gadgets, made once at start-up. Each is a height
// shape drawn into the alpha channel of a float image, optionally smoothed, then
// converted to a normal map (xyz = normal, alpha = coverage).
struct gadget_images {
  render_target dial_image;       // 64 x 64: a dome with a small dimple on top
  render_target check_image;      // 64 x 64: a dish with a raised rim
  render_target menu_image;       // 45 x 20: a plate with soft, sloping edges
  render_target layer_row_image;  // 130 x 32: a plate with shallow button dimples
};

// Makes all four images (leaves the window's framebuffer bound, blending on with
// source alpha / one minus source alpha, no program).
void make_gadget_images(gadget_images& images, const shader_catalogue& shaders);

// The height shapes before the normal conversion (alpha = height), bound.
render_target dial_height(const shader_catalogue& shaders);
render_target check_height(const shader_catalogue& shaders);
render_target menu_height(const shader_catalogue& shaders);
render_target layer_row_height(const shader_catalogue& shaders);

// Building blocks of the recipe, also used for the control panel's backdrops.
//
// A w x h RGBA float image, cleared to zero and bound for drawing.
render_target make_height_image(int w, int h);
// An opaque black rectangle (no program, no texture) on the bound target.
void fill_rect(float x, float y, float w, float h);
// A soft `sh_dab` over a w x h square with its top-left corner at (x, y), in the
// given colour, on the bound target with the caller's blending.
void height_dab(const shader_catalogue& shaders, float falloff, const float color[4], float x,
                float y, float w, float h);
// `passes` five-point box blurs of the image, ping-ponging through a second image
// of the same size that is freed afterwards.
void smooth_height(render_target& image, int passes, const shader_catalogue& shaders);
// The normal map of a height image, drawn over the rectangle (x, y, w, h) of a new
// image of the height image's size (a larger rectangle crops the edges).
render_target normals_from_height(const render_target& height, const shader_catalogue& shaders,
                                  float x, float y, float w, float h);
inline render_target normals_from_height(const render_target& height,
                                         const shader_catalogue& shaders) {
  return normals_from_height(height, shaders, 0, 0, float(height.width()), float(height.height()));
}
