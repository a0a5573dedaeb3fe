#pragma once

#include <cstdint>
#include <string>

class bitmap_font;
class interface;
class shader_catalogue;

// The hint line: the name and current value of the gadget last found under the
// pointer, right-aligned by the font's fixed 8-pixel advance beside the part of
// the panel the gadget belongs to.

// What the hint depends on besides the gadget.
struct hint_inputs {
  float screen_width = 0;
  float display_gamma = 0;    // the gamma the colours are shown with; 0 or below: off
  bool gadget_held = false;   // a gadget owns the pointer (drag_gadget is set)
  uint8_t menu_crop = 0;      // crop mode
  float scale = 1;            // interface scale
};

// The line's place is in the interface's own pixels: window pixels over the
// interface scale.
struct hint_line {
  std::string text;
  int x = 0, y = 0;
  bool size_rings = false;  // BRUSH:SIZE or BRUSH:MIN SIZE is hovered: show the brush sizes
};

hint_line make_hint(const interface& g, const hint_inputs& in);

// "1:" and the gamma with two decimals' worth of digits, each part without
// leading zeros: 2.05 reads 1:2.5, 2.5 reads 1:2.50.
std::string gamma_ratio(float gamma);

// Sizes of the rings drawn beside BRUSH:SIZE and BRUSH:MIN SIZE.
struct hint_ring_sizes {
  float brush_size = 0, stroke_min_size = 0, view_zoom = 1;
};

// Draws the hint of `g` (no program, additive white at half strength), and the
// two brush-size rings around the size dials while one of them is hovered.
void draw_hint(const interface& g, const hint_inputs& in, const hint_ring_sizes& rings,
               const shader_catalogue& shaders, bitmap_font& font);
