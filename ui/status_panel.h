#pragma once

#include <functional>
#include <optional>
#include <string>

#include "gpu/catalogue.h"

class bitmap_font;

// What the status plate draws with. The plate refracts the picture behind it
// like the panel's glass, so it needs the panel's glass uniforms and images.
struct status_panel_context {
  const shader_catalogue& shaders;
  GLuint menu_texture = 0;          // the menu buttons' normal map (45 x 20 plate)
  GLuint presentation_texture = 0;  // the picture shown on screen
  const float* light_pos = nullptr; // three components
  bitmap_font& font;
  std::function<void()> present;    // shows the back buffer (vertical sync)
  float scale = 1;                  // the interface scale: the plate and its text are this much larger
};

// Where the plate goes in a drawing space of w x h pixels: its top-left corner.
struct status_plate {
  float x = 0, y = 0;
  static constexpr float width = 174, height = 18;
  static status_plate centred_in(float w, float h) { return {0.5f * w - 87.0f, 0.5f * h + 2.0f}; }
};

// The message plate shown before a blocking file operation: a glass plate of
// 174 x 18 pixels a little below the centre of a w x h drawing space, a
// progress bar of 170 x `progress` pixels when a progress in [0, 1] is given,
// and `text` over it, all in the interface's pixels (window pixels over
// `ctx.scale`), so the text is drawn in the face chosen for the scale. Presents
// the frame at once so the user sees it before the operation starts. Draws into
// the current target in the current projection (y down), which the caller set
// up for w x h window pixels.
void draw_status_panel(const status_panel_context& ctx, float w, float h, const std::string& text,
                       std::optional<float> progress = std::nullopt);
