#pragma once

#include <cstdint>
#include <vector>

#include "base/canvas_size.h"
#include "base/view.h"
#include "gpu/rect.h"

// The window picture is drawn in layers: the canvas (with its shadow, the mode
// frames and the view marker), the panels over it, then the marks that follow
// the pointer (brush outline, crosshair, pick preview) and the top overlays
// (messages, crop labels, the cursor glyph). The picture as it stands before the
// pointer's marks is kept in a copy between frames. A frame in which only the
// pointer moved copies it back and draws the marks again; a frame in which the
// picture changed in a part of the canvas draws the canvas and the panels only
// over the window pixels that part can reach.
//
// Drawing the marks after the panels instead of under them gives the same
// pixels only when the two cover no common pixel; otherwise the part of the
// window the marks cover is drawn again in the usual order after the copy is
// kept.
enum class window_plan : uint8_t {
  direct,   // everything in the usual order; nothing kept
  reuse,    // the kept copy, then the marks
  partial,  // the kept copy, the canvas and panels over `redraw`, keep, marks
  whole,    // the canvas and panels, keep, marks
};

struct window_plan_facts {
  bool enabled = true;         // off with --full-frames
  bool pointer_on_ui = false;  // a gadget, wheel, pop-up, crop edit or pick has the pointer
  bool copy_valid = false;     // a kept copy of this window size exists
  bool base_same = false;      // nothing the canvas layer is drawn from changed
  bool panels_same = false;    // nothing the panels are drawn from changed
  // With the panels the same: the window pixels of the pieces of them that
  // changed (the brush preview, a gadget's tint).
  std::vector<texel_rect> changed_pieces;
  // With the panels the same: the squares of the gadgets whose glass changed
  // only its transparency (easing), which changes only the pixels the glass
  // covers. `gadget` names the gadget for the caller.
  struct drop_piece {
    texel_rect square;
    int gadget = 0;
  };
  std::vector<drop_piece> changed_drops;
  bool picture_changed = false;  // the presentation image was drawn this frame
  texel_rect picture_damage;   // window pixels that change can reach (when it changed)
  // The glass's reach map can choose the panel pixels whose glass reads the
  // changed part of the picture.
  bool glass_mapped = false;
  // With the glass mapped and the picture changed: the window pixels where
  // glass may read the changed part (whole tiles of the map). Nothing else in
  // the panels reads the picture.
  std::vector<texel_rect> glass_reached;
  std::vector<texel_rect> panels;  // window pixels the panels can cover (none when hidden)
  texel_rect marks;            // window pixels the pointer's marks can cover
  int screen_width = 0, screen_height = 0;
};

struct window_decision {
  window_plan plan = window_plan::direct;
  texel_rect redraw;  // window pixels drawn again (partial and whole)
  // Partial only: of `redraw`, only the parts `full` and the pixels of `glass`
  // (the tiles the glass may read the change from) whose glass reads the
  // changed part of the picture are drawn again; the rest keep the copy.
  bool masked = false;
  std::vector<texel_rect> full;
  std::vector<texel_rect> glass;
  // Masked only: the gadgets of changed_drops, drawn again only where their
  // glass lies (the caller marks those pixels).
  std::vector<window_plan_facts::drop_piece> drops;
  std::vector<texel_rect> drop_squares;  // their squares
  // Not direct: window pixels where the pointer's marks cover part of a panel.
  // They are drawn again over the kept copy in the usual order, marks under the
  // panels.
  texel_rect marks_under;
};

window_decision plan_window(const window_plan_facts& f);

// The window pixels a masked partial frame draws: its full parts, the glass
// tiles and the drop squares, as rectangles that share no pixel, so that what
// is blended over them is blended once.
std::vector<texel_rect> masked_parts(const window_decision& d);

// Rectangles covering exactly the pixels of `rects`, no two sharing a pixel.
std::vector<texel_rect> separate(const std::vector<texel_rect>& rects);

// The window pixels (x right, y down) that a change of the canvas texels
// `damage` (x right, y down) can reach through the window quad's filtering, or
// the whole window when the canvas repeats beyond its rectangle (edge modes).
texel_rect window_damage(const texel_rect& damage, const view_state& v, const canvas_size& c,
                         bool repeats);
