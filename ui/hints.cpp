/*
 * Turns a gadget's name, kind and value into one line of text with a position, then draws it with
 * the bitmap font. make_hint makes no GL calls and sorts gadgets by substrings of their names, so
 * the order of its branches decides which rule a name falls under. draw_hint calls it first, draws
 * the rings in window pixels if the line asks for them, then draws the text under a matrix scaled
 * to interface pixels.
 */
#include "ui/hints.h"

#include <GL/glew.h>

#include "gpu/catalogue.h"
#include "gpu/primitives.h"
#include "platform/text.h"
#include "ui/interface.h"

namespace {

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// `s` with every occurrence of `part` taken out.
std::string without(std::string s, const std::string& part) {
  // `part` must not be empty: an empty one is found at the same place forever.
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at)) s.erase(at, part.size());
  return s;
}

// Right edge x minus the width of n cells.
int right_aligned(float right, const std::string& label) {
  return int(right - 8.0f * float(label.size()));
}

// A gadget with no `bvalue` reads as off.
std::string on_off(const interface& g) { return g.bvalue && *g.bvalue ? "on" : "off"; }

}  // namespace

std::string gamma_ratio(float gamma) {
  // Whole hundredths, truncated; the small margin keeps 2.05 (stored as
  // 2.0499999...) at 205.
  const int hundredths = int(double(gamma) * 100.0 + 1e-3);
  return "1:" + std::to_string(hundredths / 100) + "." + std::to_string(hundredths % 100);
}

hint_line make_hint(const interface& g, const hint_inputs& in) {
  const float W = in.screen_width / in.scale;
  const std::string& name = g.name;
  const std::string v = std::to_string(g.display_value());
  hint_line h;

  if (has(name, "LAYER")) {
    // The layer dials and the layer panel, beside the layer header.
    h.y = 360;
    if (has(name, ":")) {
      const std::string s = without(name, "LAYER:");
      h.text = s + " " + v + "%";
      // Only the label is measured, so the value starts after W - 40: with W = 1280, OPACITY (7
      // cells) gives x = 1240 - 56 = 1184.
      h.x = right_aligned(W - 40, s);
    } else {
      const std::string s = without(name, "LAYER");
      if (s.empty()) {
        h.text = name;
        h.x = right_aligned(W - 40, name);
      } else {
        h.text = s + " ";
        h.x = right_aligned(W - 40, s);
      }
    }
    return h;
  }

  if (has(name, "BRUSH") || has(name, "PEN")) {
    // Beside the brush dials; the label ends at W - 40 and the value runs on.
    h.y = 235;
    // BRUSH:MIN SIZE does not contain BRUSH:SIZE, so both are tested; below, it therefore gets a
    // percent sign while BRUSH:SIZE shows a bare number.
    h.size_rings = (has(name, "BRUSH:SIZE") || has(name, "BRUSH:MIN SIZE")) && g.hover;
    std::string s = without(name, "BRUSH:");
    if (g.gadget == kind_push_button) {
      h.text = s;
    } else if (has(name, "BRUSH:SIZE")) {
      h.text = s + " " + v;
    } else if (has(name, "BRUSH:")) {
      h.text = s + " " + v + "%";
    } else {
      s = without(name, "PEN:");
      h.text = s + " " + on_off(g);
    }
    h.x = right_aligned(W - 40, s);
    return h;
  }

  // The rest along the top edge.
  h.y = 5;
  if (has(name, "GAMMA")) {
    h.text = name + " " + (in.display_gamma > 0 ? gamma_ratio(in.display_gamma) : "off");
    h.x = right_aligned(W - 80, name);
  } else if (g.gadget == kind_check_box || g.gadget == kind_push_button) {
    h.text = name + " " + on_off(g);
    h.x = right_aligned(W - 80, name);
  } else if (has(name, "MENU:")) {
    if (in.gadget_held && has(name, "CROP") && in.menu_crop != 0) {
      h.text = "[LMB]ok [RMB]cancel";
      // The 19 cells take 152 pixels, so the text ends 28 short of the right edge.
      h.x = int(W - 180);
    } else {
      const std::string s = without(name, "MENU:");
      h.text = s + " ";
      h.x = right_aligned(W - 80, s);
    }
  } else {
    h.text = name + " " + v + "%";
    h.x = right_aligned(W - 80, name);
  }
  return h;
}

void draw_hint(const interface& g, const hint_inputs& in, const hint_ring_sizes& rings,
               const shader_catalogue& shaders, bitmap_font& font) {
  const hint_line h = make_hint(g, in);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (h.size_rings) {
    // The true on-screen diameters of the brush beside the size dials.
    const float W = in.screen_width;
    // `pos.x` counts from the right edge to the gadget's left side: W = 1280, pos.x = 100 and
    // size.x = 40 put the centre at 1200.
    const float cx = W - g.pos.x + g.size.x / 2, cy = g.pos.y + g.size.y / 2;
    const program_record& ring = shaders.use(prog::sh_ring);
    glColor4f(1, 1, 1, 0.25f);
    // Divided by the ring's on-screen diameter: size 50 at zoom 2 gives 20 / 100 = 0.2.
    shader_catalogue::set(ring.loc("thickness"), 20.0f / rings.brush_size / rings.view_zoom);
    dab_quad(cx, cy, rings.brush_size * rings.view_zoom);
    shader_catalogue::set(ring.loc("thickness"), 10.0f / rings.stroke_min_size / rings.view_zoom);
    dab_quad(cx, cy, rings.stroke_min_size * rings.view_zoom);
    glUseProgram(0);
  }
  glColor4f(1, 1, 1, 0.5f);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Undoes the division by scale in make_hint: at scale 2, x = 1184 lands on window pixel 2368.
  glScalef(in.scale, in.scale, 1);
  font.draw(h.x, h.y, h.text);
  glPopMatrix();
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}
