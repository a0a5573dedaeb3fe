#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/canvas_size.h"
#include "base/settings.h"
#include "base/vec.h"
#include "base/view.h"
#include "canvas/layer.h"
#include "gpu/rect.h"
#include "gpu/target.h"
#include "paint/brush.h"
#include "paint/composite.h"
#include "paint/stroke.h"
#include "ui/color_wheel.h"
#include "ui/gadget_images.h"
#include "ui/interface.h"

class shader_catalogue;

// The control panel: the gadgets glued to the top-right corner of the window,
// the glass backdrop behind them, the brush preview, the panel colour wheel, the
// fade of the whole panel (Tab) and the pop-up dials of the B and F keys.

// ---- the gadget table -----------------------------------------------------------------

enum class panel_image : uint8_t { none, dial, check, menu, layer_row };

// One gadget of the panel. Positions are measured from the right window edge;
// `alpha` is the glass's highlight alpha (resting transparency 0.75 - alpha).
// A gadget edits the float or the byte of `settings` named by its member
// pointer; the LAYER dials edit the active layer instead (sync_layer_settings).
struct panel_gadget {
  const char* name;
  uint8_t kind;
  float x, y, w, h;
  float range_a, range_b;  // push buttons: action code in range_a
  panel_image image;
  float tint[3];
  float alpha;
  float settings::*value;
  uint8_t settings::*bvalue;
  uint8_t cursor;
};

constexpr int panel_gadget_count = 35;
// The panel's gadgets in creation order, which is also the drawing order and
// decides which of two overlapping gadgets takes the pointer (the later one).
const std::array<panel_gadget, panel_gadget_count>& control_panel_table();

// Creates the gadgets of the table in order, pointing into `s` and, for the
// LAYER dials, into `first`; FLUIDITY becomes the hovered gadget.
void create_control_panel(gadget_list& list, settings& s, const gadget_images& images,
                          layer& first, float screen_width);

// ---- backdrops ----------------------------------------------------------------------------

// A hole punched into a backdrop plate: a dab with `falloff` whose quad has its
// top-left corner at (x, y), or with falloff 0 a hard-edged rectangle.
struct backdrop_hole {
  float x, y, w, h;
  float falloff;
};
struct backdrop_recipe {
  int w, h;
  float x, y;  // placement: x from the right window edge, y from the top
  std::vector<backdrop_hole> holes;
};
// The three backdrops: top, colour and brush panels.
const std::array<backdrop_recipe, 3>& backdrop_recipes();

// The white plate of a recipe with its holes punched (height in alpha), bound.
render_target backdrop_holes(const backdrop_recipe& r, const shader_catalogue& shaders);

struct panel_images {
  std::array<render_target, 3> backdrops;  // in the order of backdrop_recipes()
};
// Holes, 20 smoothing passes, normal conversion (start-up).
void make_panel_images(panel_images& images, const shader_catalogue& shaders);

// Whether the pointer is over the panel's backdrop: the layer column down the
// right edge, or the top-right region outside the panel's curved edge.
bool panel_hit(vec2d p, float screen_width);

// ---- fade, presets, pop-up dials ----------------------------------------------------------

struct panel_state {
  float ui_fade = 1;        // 1 shown, towards 0 while hidden
  float build_up_alt = 1;   // the second BUILD UP value (Shift+B)
};

// Every frame before the gadget hit test: in by 0.25 a frame, out quadratically.
void step_panel_fade(float& ui_fade, bool ui_shown);

struct pop_up_keys {
  bool b_down = false;
  bool b_hit = false;  // a fresh hit of B this frame
  bool f_down = false;
};
// B and F held: a dial at the pointer for BUILD UP or FLUIDITY (Shift: SMUDGE,
// Ctrl: SHARPNESS); Shift+B hit swaps BUILD UP with its second value; the dial
// goes when neither key is held. `drag_anchor` is the view's anchor.
void update_pop_up_dials(gadget_list& list, panel_state& panel, settings& s,
                         const gadget_images& images, const pop_up_keys& keys,
                         uint8_t modifier_keys, vec2d mouse, float drag_anchor[2],
                         float screen_width);

// Joins the gadgets to the rest of the panel: the backdrop test, the panel wheel
// (run by the dispatch while no gadget owns the pointer), the colour dials, the
// saturation base and the preset buttons.
void connect_panel_hooks(gadget_hooks& hooks, color_context c, const brush_presets& presets,
                         const view_state& view);

// ---- drawing ---------------------------------------------------------------------------------

struct panel_draw_context {
  const shader_catalogue& shaders;
  const panel_images& backdrops;
  const gadget_draw_context& gadgets;
  const view_state& view;
  const canvas_size& canvas;
  const light_state& light;
  unsigned mask_texture;
  bool mask_mode;
  uint8_t mirror_mode;
  const settings& set;
  const brush_state& brush;
  const stroke_state& stroke;
  float display_gamma;
  bool ui_shown;
  float ui_fade;
  // What is drawn over the gadgets and the panel wheel, and fades with them:
  // the layer header and the hint line.
  std::function<void()> extras = {};
};

// The dark spot behind BRUSH:BIAS with the selected brush's tip on it.
void draw_brush_preview(const panel_draw_context& ctx);

// Backdrops, brush preview, gadgets and the panel wheel; while fading, the
// picture dissolves the panel. While the panel is hidden only the pop-up dial
// is drawn. Window pixels, upright.
void draw_control_panel(gadget_list& list, vec2d pointer, const panel_draw_context& ctx);

// Rectangles holding every window pixel (x right, y down) the floating wheel,
// the control panel, the layer panel and its header can cover this frame, with
// room to spare, one for each part: the whole window while the panel fades,
// none when nothing is drawn.
// The window pixels the brush preview can cover (while the panel is shown).
texel_rect brush_preview_bounds(float screen_width, float screen_height);
// The window pixels a gadget's drawing can cover.
texel_rect gadget_screen_bounds(const interface& g, float screen_width, float screen_height);
// The window pixels a change of a gadget's look (its tint and eased glass) can
// reach: its own quad, or the layer rows.
texel_rect gadget_look_bounds(const interface& g, float screen_width, float screen_height);

std::vector<texel_rect> panel_screen_bounds(const gadget_list& list,
                                            const color_wheel_state& wheel, bool ui_shown,
                                            float ui_fade, float screen_width,
                                            float screen_height);

// The floating wheel, when shown (before the panel).
void draw_floating_wheel(const shader_catalogue& shaders, const color_wheel_state& w,
                         const stroke_state& st, float display_gamma);
