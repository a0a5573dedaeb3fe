/*
 * Draws a glass plate with a message and an optional progress bar, then presents it at once.
 * Plate, bar and text are drawn in that order, each over the last, under one pushed matrix that
 * scales interface pixels to window pixels.
 */
#include "ui/status_panel.h"

#include <algorithm>

#include "gpu/primitives.h"
#include "platform/text.h"

void draw_status_panel(const status_panel_context& ctx, float window_w, float window_h,
                       const std::string& text, std::optional<float> progress) {
  // Laid out in the interface's pixels, enlarged to the window's.
  const float k = ctx.scale > 0 ? ctx.scale : 1;
  // A 1600 x 900 window at scale 2 is laid out as 800 x 450, which puts the plate at (313, 227).
  const float w = window_w / k, h = window_h / k;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glScalef(k, k, 1);
  const status_plate p = status_plate::centred_in(w, h);
  const float pw = status_plate::width, ph = status_plate::height;

  // The glass plate over the picture.
  const program_record& glass = ctx.shaders.use(prog::sh_glass);
  shader_catalogue::set(glass.loc("ri"), 0.93f);
  shader_catalogue::set(glass.loc("ratio"), pw / ph);
  shader_catalogue::set(glass.loc("transparency"), 0.35f);
  shader_catalogue::set(glass.loc("spec"), 0.2f);
  shader_catalogue::set(glass.loc("eye"), 0.5f, 0.5f);
  // Without a light position the uniform keeps the value the program last had.
  if (ctx.light_pos)
    shader_catalogue::set(glass.loc("lpos"), ctx.light_pos[0], ctx.light_pos[1], ctx.light_pos[2]);
  shader_catalogue::set(glass.loc("wh_relative"), pw / w, ph / h);
  // x runs from the window's right edge to the plate's left edge, y from the window's bottom to
  // the plate's bottom: (313, 227) in 800 x 450 gives about 0.609 and 0.456.
  shader_catalogue::set(glass.loc("pos"), (w - p.x) / w, 1.0f - (ph + p.y) / h, 0.0f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, ctx.presentation_texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, ctx.menu_texture);
  glColor4f(0.56f, 0.65f, 0.72f, 1.0f);
  quad_at(vec2d::Create(p.x, p.y), pw, ph);
  // The bar is plain coloured, so the program and both textures are released first; unit 0 is left
  // active.
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);

  // The progress bar.
  if (progress) {
    // Out-of-range progress is clamped so the bar stays inside the plate; 0.5 draws 85 of its 170
    // pixels.
    const float f = std::clamp(*progress, 0.0f, 1.0f);
    glColor4f(0.2f, 0.5f, 1.0f, 0.5f);
    quad_at(vec2d::Create(0.5f * w - 85.0f, 0.5f * h + 3.0f), 170.0f * f, 16.0f);
  }

  // The message.
  glColor4f(1.0f, 1.0f, 1.0f, 0.75f);
  ctx.font.draw(int(0.5f * w - 80.0f), int(0.5f * h + 4.0f), text);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();

  if (ctx.present) ctx.present();
}
