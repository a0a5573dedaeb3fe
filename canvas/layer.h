#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>

#include "base/canvas_size.h"
#include "gpu/target.h"
#include "base/vec.h"

class shader_catalogue;

// Bits of layer::UNDO_GET.
namespace undo_bits {
constexpr uint8_t snapshot = 1;  // the undo copies hold the state before the stroke in progress
constexpr uint8_t undone = 2;    // the undo copies are shown; the live images are the redo state
}  // namespace undo_bits

// One paint layer: a colour image and a material image (paint thickness in red)
// on the graphics card, one undo copy of each, and the surface settings the
// lighting pass shows it with. The layer owns its four render targets; they are
// freed when the layer is destroyed or its targets are re-made.
class layer {
 public:
  layer() = default;
  ~layer() { release(); }
  layer(const layer&) = delete;
  layer& operator=(const layer&) = delete;

  uint8_t UNDO_GET = 0;  // undo_bits; 0..3
  uint8_t hidden = 0;    // 1: not drawn, exported or paintable
  uint8_t style = 0;     // 0 normal "=", 1 additive "+", 2 multiply "*"

  render_target fbo_col;   // live colour, GL_RGBA16F_ARB, straight alpha
  render_target fbo_mat;   // live material, GL_R32F: 0 no paint, above 1 thick paint
  render_target undo_col;  // undo copy of fbo_col
  render_target undo_mat;  // undo copy of fbo_mat

  vec2d size;  // extent given at creation; informational
  vec2d pos;   // position given at creation (always 0, 0); informational
  float bump = 0.5f;
  float glossiness = 0.5f;
  float diffusion = 0.1f;
  float metallic = 0.0f;
  float opacity = 1.0f;  // vertex alpha when the layer is drawn
  float color[3] = {1, 1, 1};  // tint; carried in project files, unused by the layer programs
  float posx = 0, posy = 0;    // offset in canvas pixels while the layer is being moved
  float width = 0, height = 0; // size of the targets as last (re)created
  std::string name;  // as an opened OpenRaster file named it; "" for our own layers

  // Makes the four targets at canvas size, wrap GL_MIRRORED_REPEAT, cleared to 0,
  // and sets width and height. Any targets held before are freed first.
  void make_targets(const canvas_size& c);

  // live -> undo copies / undo copies -> live (framebuffer blits).
  void store_undo();
  void get_undo();

  // Blend state of the layer's style and its images on units 1 (material) and
  // 0 (colour), the undo copies when use_undo is not 0; unit 0 stays active.
  // When sh_light_layer is the current program, its `premul` uniform is set for
  // the style (1 for multiply); under any other program no uniform is touched.
  void display(uint8_t use_undo, const shader_catalogue& shaders) const;
  // The same blend state with the material image on both units.
  void display_mat(uint8_t use_undo) const;

  // Re-makes the four targets at new_w x new_h (the caller has already set the
  // canvas size), carrying the content over unscaled with its old top-left corner
  // at (off_x, off_y), whole canvas pixels: each texel is copied as it is, not
  // filtered. An undone state is committed first; afterwards the undo
  // copies equal the new content. The new targets wrap GL_CLAMP_TO_BORDER.
  void resample(int new_w, int new_h, float off_x, float off_y);

  // Frees the four targets: colour, material, colour undo, material undo.
  void release();
};

// Sets the blend function of a layer style: 0 normal, 1 additive, 2 multiply in
// colour with normal alpha. Any other style leaves the blend state alone.
void set_layer_blend(uint8_t style);

// One canvas-sized layer target: linear filtering, wrap GL_MIRRORED_REPEAT,
// cleared to (0, 0, 0, 0). Returns with its framebuffer bound and the clear
// colour (0, 0, 0, 0).
void fbo_create(render_target& target, const canvas_size& c, GLint internal_format, GLenum format);
