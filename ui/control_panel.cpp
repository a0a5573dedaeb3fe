/*
 * Builds, hit-tests and draws a glass control panel fixed to the top-right corner of the window. A
 * constant table becomes live gadgets that hold pointers into the settings, and constant recipes
 * become normal-map plates that lie under them. At start-up the gadgets and the plates are made.
 * Each frame then steps the fade, opens or closes a pop-up dial for held keys, and draws plates,
 * brush preview, gadgets and wheel in that order, with the picture laid over them while fading.
 * Layout numbers are in unscaled panel pixels, with x counted from the right window edge, and are
 * multiplied by the UI scale where they are used. The bounds functions near the end repeat the
 * drawing geometry as rectangles, so a change of layout has to be made in both.
 */
#include "ui/control_panel.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "gpu/catalogue.h"
#include "gpu/gl_state.h"
#include "gpu/primitives.h"
#include "paint/footprint.h"
#include "ui/glass_keep.h"

// ---- the gadget table -----------------------------------------------------------------------

namespace {

using S = settings;
constexpr uint8_t push = kind_push_button, check = kind_check_box, dial = kind_dial,
                  menu = kind_menu_button, layers = kind_layer_panel;
constexpr panel_image none_img = panel_image::none, dial_img = panel_image::dial,
                      check_img = panel_image::check, menu_img = panel_image::menu,
                      row_img = panel_image::layer_row;
// A null member pointer marks a row that edits no byte. create_control_panel tests for null before
// applying a member pointer to the settings, because applying a null one is undefined behaviour.
constexpr uint8_t S::*no_byte = nullptr;

// clang-format off
const std::array<panel_gadget, panel_gadget_count> table{{
//  label                  kind   x    y    w    h    range          image      tint              alpha  edits                     cursor
  {"FLUIDITY",             dial,  274, 19,  42,  42,  1,    0,    dial_img,  {0, 0, 0},        0.1f,  &S::fluidity, no_byte,        3},
  {"FLUID:SHARPNESS",      dial,  234, 10,  20,  20,  1,    0,    dial_img,  {0.1f, 0, 0},     0.1f,  &S::fluid_sharpness, no_byte, 3},
  {"FLUID:SMUDGE",         dial,  228, 35,  20,  20,  1,    0,    dial_img,  {0, 0.1f, 0},     0.1f,  &S::fluid_smudge, no_byte,    3},
  {"DRYING",               check, 210, 20,  18,  18,  0,    1,    check_img, {1, 0.98f, 0.95f}, 0.3f,  nullptr, &S::drying,          1},
  {"DRYING SPEED",         dial,  190, 20,  18,  18,  0,    1,    dial_img,  {0, 0, 0},        0.1f,  &S::drying_speed, no_byte,    3},
  {"MOUSE SPEED",          dial,  200, 44,  16,  16,  0.01f, 1,   dial_img,  {0, 0, 0},        0.1f,  &S::mouse_speed, no_byte,     3},
  {"SMUDGE CHROMA",        dial,  192, 70,  18,  18,  0,    1,    dial_img,  {0, 0, 0},        0.1f,  &S::smudge_chroma, no_byte,   3},
  {"DITHER",               check, 25,  30,  22,  22,  0,    1,    check_img, {1, 0.98f, 0.95f}, 0.3f,  nullptr, &S::dither,          1},
  {"HIGH QUALITY",         check, 44,  16,  22,  22,  0,    1,    check_img, {1, 0.98f, 0.95f}, 0.3f,  nullptr, &S::high_quality,    1},
  {"COLOR:RED",            dial,  125, 191, 28,  28,  0,    1,    dial_img,  {0, 0, 0},        0.35f, &S::color_red, no_byte,       3},
  {"COLOR:GREEN",          dial,  96,  193, 28,  28,  0,    1,    dial_img,  {0, 0, 0},        0.35f, &S::color_green, no_byte,     3},
  {"COLOR:BLUE",           dial,  68,  188, 28,  28,  0,    1,    dial_img,  {0, 0, 0},        0.35f, &S::color_blue, no_byte,      3},
  {"COLOR:SATURATE",       dial,  30,  177, 22,  22,  0,    1,    dial_img,  {0, 0, 0.1f},     0.5f,  &S::color_saturate, no_byte,  3},
  {"COLOR:DRP GAMMA",      dial,  30,  203, 22,  22,  0,    1,    dial_img,  {0, 0, 0.1f},     0.5f,  &S::color_drp_gamma, no_byte, 3},
  {"BRUSH:SIZE",           dial,  127, 253, 38,  38,  100,  100,  dial_img,  {0, 0, 0},        0.2f,  &S::brush_size, no_byte,      3},
  {"BRUSH:MIN SIZE",       dial,  90,  250, 23,  23,  0,    1,    dial_img,  {0, 0, 0},        0.2f,  &S::brush_min_size, no_byte,  3},
  {"PEN:SIZE [w]",         check, 65,  264, 20,  20,  0,    1,    check_img, {1, 1, 0.5f},     0.3f,  nullptr, &S::pen_size,        1},
  {"PEN:OPACITY [e]",      check, 45,  264, 20,  20,  0,    1,    check_img, {0.5f, 1, 1},     0.3f,  nullptr, &S::pen_opacity,     1},
  {"PEN:BLUR [r]",         check, 25,  264, 20,  20,  0,    1,    check_img, {1, 0.5f, 1},     0.3f,  nullptr, &S::pen_blur,        1},
  {"BRUSH:BLENDING",       dial,  125, 292, 20,  20,  0,    1,    dial_img,  {0, 0, 0},        0.2f,  &S::brush_blending, no_byte,  3},
  {"BRUSH:BUILD UP",       dial,  125, 315, 20,  20,  1,    0,    dial_img,  {0, 0, 0},        0.2f,  &S::brush_build_up, no_byte,  3},
  {"BRUSH:BRI.SIZE",       dial,  87,  292, 20,  20,  0,    1,    dial_img,  {0, 0, 0},        0.2f,  &S::brush_bri_size, no_byte,  3},
  {"BRUSH:BRISTLES",       dial,  87,  315, 20,  20,  0,    1,    dial_img,  {0, 0, 0},        0.2f,  &S::brush_bristles, no_byte,  3},
  {"BRUSH:BIAS",           dial,  67,  290, 48,  48,  0,    0,    none_img,  {0, 0, 0},        0,     &S::brush_bias, no_byte,      3},
  {"BRUSH:next",           push,  20,  301, 13,  13,  20,   1,    check_img, {1, 0.98f, 0.95f}, 0.3f,  nullptr, &S::brush_preset,    1},
  {"BRUSH:prev",           push,  20,  315, 13,  13,  10,   1,    check_img, {1, 0.98f, 0.95f}, 0.3f,  nullptr, &S::brush_preset,    1},
  {"MENU:CROP",            menu,  409, 7,   45,  20,  0,    1,    menu_img,  {0.056f, 0.065f, 0.072f}, 0.1f,  nullptr, &S::menu_crop,       1},
  {"MENU:LOAD [o]",        menu,  365, 7,   45,  20,  0,    1,    menu_img,  {0.056f, 0.065f, 0.072f}, 0.1f,  nullptr, &S::menu_load,       1},
  {"MENU:SAVE [ctrl+s]",   menu,  321, 7,   45,  20,  0,    1,    menu_img,  {0.056f, 0.065f, 0.072f}, 0.1f,  nullptr, &S::menu_save,       1},
  {"LAYER",                layers, 128, 380, 130, 32, 0,    1,    row_img,   {0.56f, 0.65f, 0.72f}, 0.1f, nullptr, no_byte,       4},
  // The LAYER dials edit the active layer (sync_layer_settings points them).
  {"LAYER:BUMP",           dial,  122, 377, 17,  17,  0,    1,    dial_img,  {0, 0, 0},        0.2f,  nullptr, no_byte,             3},
  {"LAYER:GLOSSINESS",     dial,  102, 377, 17,  17,  0,    0,    dial_img,  {0, 0, 0},        0.2f,  nullptr, no_byte,             3},
  {"LAYER:DIFFUSION",      dial,  82,  377, 17,  17,  0,    0,    dial_img,  {0, 0, 0},        0.2f,  nullptr, no_byte,             3},
  {"LAYER:METALLIC",       dial,  62,  377, 17,  17,  0,    1,    dial_img,  {0, 0, 0},        0.2f,  nullptr, no_byte,             3},
  {"LAYER:OPACITY",        dial,  42,  377, 17,  17,  0,    1,    dial_img,  {0, 0, 0},        0.2f,  nullptr, no_byte,             3},
}};
// clang-format on

int texture_of(panel_image i, const gadget_images& images) {
  // The switch has no default, so a compiler can warn when a new panel_image has no case. `none`
  // leaves the switch and gives 0, the GL name for no texture.
  switch (i) {
    case panel_image::dial: return int(images.dial_image.texture());
    case panel_image::check: return int(images.check_image.texture());
    case panel_image::menu: return int(images.menu_image.texture());
    case panel_image::layer_row: return int(images.layer_row_image.texture());
    case panel_image::none: break;
  }
  return 0;
}

}  // namespace

const std::array<panel_gadget, panel_gadget_count>& control_panel_table() { return table; }

// The gadgets keep addresses inside `s`, so `s` must stay in place for as long as the list is
// used. Positions and sizes are scaled here once. At scale 1.5 the FLUIDITY dial goes from (274,
// 19) and 42 wide to (411, 28.5) and 63 wide, still counted from the right edge. A later change of
// scale does not reach gadgets already made.
void create_control_panel(gadget_list& list, settings& s, const gadget_images& images,
                          layer& first, float screen_width, float scale) {
  for (const panel_gadget& row : table) {
    const float color[4] = {row.tint[0], row.tint[1], row.tint[2], row.alpha};
    interface& g = interface::Create(
        list, row.name, row.kind, vec2d::Create(row.x * scale, row.y * scale),
        vec2d::Create(row.w * scale, row.h * scale),
        row.range_a, row.range_b, texture_of(row.image, images), color,
        row.value ? &(s.*row.value) : nullptr, row.bvalue ? &(s.*row.bvalue) : nullptr, row.cursor,
        screen_width);
    // The size dial edits pixels: half a pixel of size per pixel of drag.
    if (g.name == "BRUSH:SIZE") g.mult = 100;
    // Gives hover_gadget a target from the start. update_pop_up_dials falls back on the same dial,
    // so both places depend on this exact name.
    if (g.name == "FLUIDITY") list.hover_gadget = &g;
  }
  // Has to follow the loop: the LAYER dials are created with two null pointers and get their
  // targets only here, from `first`.
  sync_layer_settings(list, first);
}

// ---- backdrops ------------------------------------------------------------------------------

namespace {

// Discs where gadgets and the panel wheel sit (top-left corner, diameter), and the
// wide curved cuts along the panels' inner edges.
backdrop_hole disc(float x, float y, float d) { return {x, y, d, d, 0.1f}; }
// The small falloff is still above 0, so backdrop_holes draws a cut as a dab. Only a falloff of
// exactly 0 selects the hard rectangle.
backdrop_hole cut(float x, float y, float w, float h) { return {x, y, w, h, 0.005f}; }

// Hole positions are relative to the plate's own top-left corner, so each one must follow its
// gadget in the table. The FLUIDITY hole at x 238.5 lies 512 - 238.5 = 273.5 from the right edge,
// half a pixel off the dial's 274. COLOR:RED gives 155 - 30.5 = 124.5 across and 114 + 77.5 =
// 191.5 down, against 125 and 191. The panel wheel reaches over two plates, so both carry its
// hole.
const std::array<backdrop_recipe, 3> recipes{{
    {512, 128, 512, 0,
     {cut(-382.5f, 0.5f, 756, 350), disc(336.5f, 24.5f, 172),  // panel wheel
      disc(238.5f, 19.5f, 42), disc(278.5f, 10.5f, 20), disc(284.5f, 35.5f, 20),
      disc(302.5f, 20.5f, 18), disc(322.5f, 20.5f, 18), disc(312.5f, 44.5f, 16),
      disc(322.5f, 70.5f, 18), disc(487.5f, 30.5f, 22), disc(468.5f, 16.5f, 22),
      {115, 8, 120, 18, 0}}},  // behind the menu buttons
    {155, 130, 155, 114,
     {cut(-727.5f, -76.5f, 755, 380), disc(-21, -90, 172),  // panel wheel
      disc(30.5f, 77.5f, 28), disc(59.5f, 79.5f, 28), disc(87.5f, 74.5f, 28),
      disc(125.5f, 63.5f, 22), disc(125.5f, 89.5f, 22)}},
    {130, 128, 130, 228,
     {disc(3.5f, 25.5f, 38), disc(39.5f, 22.5f, 23),                         // sizes
      disc(65.5f, 36.5f, 20), disc(85.5f, 36.5f, 20), disc(105.5f, 36.5f, 20),  // PEN
      disc(5.5f, 62.5f, 20), disc(5.5f, 85.5f, 20), disc(43.5f, 62.5f, 20),
      disc(43.5f, 85.5f, 20),                                                   // brush dials
      disc(110.5f, 73.5f, 13), disc(110.5f, 87.5f, 13)}},                       // next, prev
}};

// The blend factors in backdrop_holes are both zero, so the colour itself never reaches the plate.
// The alpha of 1 matters, since fragments with alpha 0 are dropped by the alpha test and would
// punch nothing.
const float black[4] = {0, 0, 0, 1};

}  // namespace

const std::array<backdrop_recipe, 3>& backdrop_recipes() { return recipes; }

// Works on a copy, so the shared recipes stay unscaled. The plate size is rounded to whole texels
// while the placement and holes stay fractional: at scale 1.25 the 155 by 130 plate becomes 194 by
// 163, placed at 193.75 from the right. The falloff is not scaled.
backdrop_recipe scaled_recipe(const backdrop_recipe& r, float scale) {
  backdrop_recipe out = r;
  out.w = int(std::lround(float(r.w) * scale));
  out.h = int(std::lround(float(r.h) * scale));
  out.x = r.x * scale;
  out.y = r.y * scale;
  for (backdrop_hole& h : out.holes) {
    h.x *= scale;
    h.y *= scale;
    h.w *= scale;
    h.h *= scale;
  }
  return out;
}

// Starts from a plate at full height everywhere and only takes away, so overlapping holes merge
// and their order does not matter.
render_target backdrop_holes(const backdrop_recipe& r, const shader_catalogue& shaders) {
  render_target plate = make_height_image(r.w, r.h);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Puts the clear colour back to transparent black, since it is global GL state and would
  // otherwise make later clears white.
  glClearColor(0, 0, 0, 0);
  // Every fragment that passes the alpha test (alpha not 0) becomes transparent.
  glEnable(GL_BLEND);
  // With both factors zero the result is source * 0 + destination * 0, so a covered texel ends at
  // 0 in every channel whatever was there before.
  glBlendFunc(GL_ZERO, GL_ZERO);
  for (const backdrop_hole& h : r.holes) {
    if (h.falloff > 0)
      height_dab(shaders, h.falloff, black, h.x, h.y, h.w, h.h);
    else
      fill_rect(h.x, h.y, h.w, h.h);
  }
  // Puts back ordinary alpha blending, because the zero factors would erase whatever is drawn next
  // with blending on.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  return plate;
}

void make_panel_images(panel_images& images, const shader_catalogue& shaders, float scale) {
  // draw_backdrops reads this stored scale, not the view's, so the plates are placed at the size
  // they were built for. After a change of UI scale the images must be made again to line up with
  // the rest of the panel.
  images.scale = scale;
  // The smoothing widens the slopes by a fixed number of texels per pass, so
  // a larger plate takes proportionally more passes to keep its shape.
  const int passes = int(std::lround(20 * scale * scale));
  // The number of passes goes with the square of the scale: 20 at scale 1, 45 at 1.5 and 80 at 2.
  // The steps depend on each other: holes are punched first, then smoothed into slopes, and only
  // then turned into normals.
  for (size_t i = 0; i < recipes.size(); ++i) {
    render_target plate = backdrop_holes(scaled_recipe(recipes[i], scale), shaders);
    smooth_height(plate, passes, shaders);
    images.backdrops[i] = normals_from_height(plate, shaders);
  }
  // The work above drew into off-screen images. Binding framebuffer 0 sends later drawing to the
  // window again.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glUseProgram(0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// The curved edge is an ellipse centred 500 from the right and 380 down, with half-axes 460 and
// 380, and a point is on the panel when it lies outside it. At 300 from the right and 19 down, ex
// is 0.435 and ey is -0.95, which gives 1.045 and a hit. At 60 down the length is about 0.95 and
// the point belongs to the canvas.
bool panel_hit(vec2d p, float screen_width, float scale) {
  // In the panel's own pixels, x from the right edge.
  const float from_right = (screen_width - p.x) / scale, y = p.y / scale;
  // This holds at any height, and also for a pointer past the right window edge, where from_right
  // is negative.
  if (from_right < 135) return true;  // the layer column
  // Limits the ellipse test to the corner box. Without it, points far to the left or below would
  // also count as outside the ellipse, and so as on the panel.
  if (!(from_right < 500 && y < 380)) return false;
  const float ex = (500 - from_right) / 460, ey = (y - 380) / 380;
  // The limit of 1.03 instead of 1 moves the edge slightly outwards, leaving a thin strip along
  // the curve to the canvas.
  return std::sqrt(ex * ex + ey * ey) > 1.03f;
}

// ---- fade, presets, pop-up dials --------------------------------------------------------------

void step_panel_fade(float& ui_fade, bool ui_shown) {
  if (ui_shown) {
    // From 0 the panel is fully shown after four frames. The cap gives exactly 1, which matters
    // because any value below 1 makes draw_control_panel run the dissolve.
    ui_fade = std::min(ui_fade + 0.25f, 1.0f);
  } else if (ui_fade > 0) {
    // Slow at first, then fast: 1, 0.98, 0.94, 0.87, 0.73, 0.52, 0.26, 0.065. After seven frames
    // it is under the 0.1 at which the panel is no longer drawn. It then settles near 0.0001
    // instead of reaching 0, so test for a hidden panel against 0.1 and not against 0.
    const float f = ui_fade - 0.01f;
    ui_fade = f * f;
  } else {
    ui_fade = 0;
  }
}

namespace {

// An x of 0 stands for no anchor, so the first call of a key hold fixes the point and later calls
// leave it alone. With the pointer at x 0 the anchor still reads as unset and is taken again on
// the next frame.
void anchor_at(float drag_anchor[2], vec2d mouse) {
  if (drag_anchor[0] != 0) return;
  drag_anchor[0] = mouse.x;
  drag_anchor[1] = mouse.y;
}

// Gadget x counts from the right edge, so the window position of the anchor is converted. The
// range 1 to 0 matches the panel's own dials for these settings. The name must match too, because
// update_pop_up_dials finds the panel's dial by it when the keys are let go.
interface& pop_up_dial(gadget_list& list, const char* name, const float color[4], float* value,
                       const gadget_images& images, const float drag_anchor[2],
                       float screen_width, float scale) {
  // Its top-left corner at the anchor.
  return interface::Create(list, name, kind_dial,
                           vec2d::Create(screen_width - drag_anchor[0], drag_anchor[1]),
                           vec2d::Create(42 * scale, 42 * scale), 1, 0,
                           int(images.dial_image.texture()), color,
                           value, nullptr, 1, screen_width);
}

}  // namespace

// At most one pop-up dial exists at a time, and list.pop_up tells whether it does. B is looked at
// first, so with both keys fresh its dial wins. The dial stays until both keys are up, even if the
// key that opened it is released earlier. The anchor is set before a dial is made, because the
// dial is placed there.
void update_pop_up_dials(gadget_list& list, panel_state& panel, settings& s,
                         const gadget_images& images, const pop_up_keys& keys,
                         uint8_t modifier_keys, vec2d mouse, float drag_anchor[2],
                         float screen_width, float scale) {
  bool none_held = true;
  if (keys.b_down) {
    anchor_at(drag_anchor, mouse);
    if (!list.pop_up) {
      // Only a fresh hit swaps, or holding the keys would swap the values back and forth every
      // frame. With 0.4 in use and 1 kept aside, one hit gives 1 and the next gives 0.4 again. The
      // swap opens no dial, but if B stays down, a later frame without a fresh hit opens one on
      // the new value.
      if (modifier_keys == modifier::shift && keys.b_hit) {
        std::swap(s.brush_build_up, panel.build_up_alt);
      } else {
        const float color[4] = {0, 0, 0, 0.2f};
        list.pop_up = &pop_up_dial(list, "BRUSH:BUILD UP", color, &s.brush_build_up, images,
                                   drag_anchor, screen_width, scale);
      }
    }
    none_held = false;
  }
  // F with exactly Ctrl+Shift is the fill.
  if (keys.f_down && modifier_keys != (modifier::ctrl | modifier::shift)) {
    anchor_at(drag_anchor, mouse);
    if (!list.pop_up) {
      // Modifiers are compared as a whole, so any combination other than exactly Shift or exactly
      // Ctrl ends at FLUIDITY. They are read only while no dial is open, so changing them during a
      // hold does not switch the dial.
      if (modifier_keys == modifier::shift) {
        const float color[4] = {0, 0.25f, 0, 0.2f};
        list.pop_up = &pop_up_dial(list, "FLUID:SMUDGE", color, &s.fluid_smudge, images,
                                   drag_anchor, screen_width, scale);
      } else if (modifier_keys == modifier::ctrl) {
        const float color[4] = {0.25f, 0, 0, 0.2f};
        list.pop_up = &pop_up_dial(list, "FLUID:SHARPNESS", color, &s.fluid_sharpness, images,
                                   drag_anchor, screen_width, scale);
      } else {
        const float color[4] = {0, 0, 0, 0.1f};
        list.pop_up = &pop_up_dial(list, "FLUIDITY", color, &s.fluidity, images, drag_anchor,
                                   screen_width, scale);
      }
    }
    none_held = false;
  }
  if (none_held && list.pop_up) {
    // The hint goes on showing the setting the dial edited, through the panel's
    // own dial of the same name (FLUIDITY, where there were none).
    if (list.hover_gadget == list.pop_up) {
      // The hover pointer has to move to another gadget before the pop-up is removed, or it would
      // point at a gadget that is gone.
      interface* same = nullptr;
      interface* fluidity = nullptr;
      list.for_each([&](interface& g) {
        // The pop-up carries the name being searched for, so it must be skipped or it could be
        // found as its own replacement.
        if (&g == list.pop_up) return;
        if (g.name == list.pop_up->name && !same) same = &g;
        if (g.name == "FLUIDITY" && !fluidity) fluidity = &g;
      });
      list.hover_gadget = same ? same : fluidity;
    }
    list.remove(list.pop_up);
  }
}

// The hooks hold `view` and `presets` by reference, so both must outlive them. In return a changed
// window width or UI scale takes effect at the next call without connecting again. Each hook that
// needs the colour context has its own copy of `c`.
void connect_panel_hooks(gadget_hooks& hooks, color_context c, const brush_presets& presets,
                         const view_state& view) {
  hooks.panel_hit = [&view](vec2d p) { return panel_hit(p, view.screen_width, view.ui_scale); };
  hooks.panel_wheel = [c, &view](frame_state& f) mutable {
    wheel_input(wheel_kind::panel, panel_wheel_center(view.screen_width, view.ui_scale), c, f,
                vec2d::Create(f.mouse_x, f.mouse_y), vec2d::Create(0, 0), view.view_zoom,
                view.ui_scale);
  };
  hooks.color_update = [c](const interface& g) mutable { color_dials_changed(c, g.name); };
  hooks.drag_released = [c]() mutable { save_saturation_base(c); };
  // The buttons load the preset they step to, bias included, as keys 1 to 9
  // do: the upkeep then stores back what was loaded, and the tables keep
  // every preset as it was.
  hooks.load_preset = [c, &presets](uint8_t i) { select_preset(c.set, presets, i); };
}

// ---- drawing -----------------------------------------------------------------------------------

namespace {

void unbind_textures() {
  // Unit 1 is cleared first so that unit 0 is the active one on return. The plain glBindTexture
  // calls made later rely on that.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The glass uniforms every piece of the panel shares this frame.
void set_glass_frame(const panel_draw_context& ctx) {
  const view_state& v = ctx.view;
  const float sw = v.screen_width, sh = v.screen_height;
  // Uniforms stay with their program, so setting them once per frame serves the plates and the
  // gadgets. It must happen before the first of these is drawn, which is why both paths of
  // draw_control_panel start with it.
  const program_record& glass = ctx.shaders.use(prog::sh_glass);
  // Offset and scale between window and canvas fractions, with y counted from the bottom. Take a
  // 1000 by 800 window and a 400 by 300 canvas at zoom 2, shown from (100, 50) to (900, 650). The
  // offsets are 0.1 and 0.25 - 0.0625 = 0.1875, and the scales 1.25 and 1.33. The view rectangle
  // must not be empty, as its width and height are divisors.
  shader_catalogue::set(glass.loc("zoompan"), v.view_tl.x / sw,
                        (sh - float(ctx.canvas.canvas_height) * v.view_zoom) / sh - v.view_tl.y / sh,
                        sw / (v.view_br.x - v.view_tl.x), sh / (v.view_br.y - v.view_tl.y));
  shader_catalogue::set(glass.loc("eye"), 0.5f, 0.5f);
  shader_catalogue::set(glass.loc("lpos"), ctx.light.light_pos[0], ctx.light.light_pos[1], 2.0f);
}

// The three plates under the gadgets, each drawn from the keep's refracted
// picture where `layout` finds it a layer.
void draw_backdrops(const panel_draw_context& ctx, glass_keep_layout& layout) {
  const float sw = ctx.view.screen_width, sh = ctx.view.screen_height;
  const float scale = ctx.backdrops.scale;
  glass_keep* keep = ctx.gadgets.keep;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0.56f, 0.65f, 0.72f, 1);
  for (size_t i = 0; i < recipes.size(); ++i) {
    const backdrop_recipe r = scaled_recipe(recipes[i], scale);
    glass_keep::drop d;
    // The plate's address serves as its identity: different for each of the three, and the same
    // every frame as long as the images are not moved in memory.
    d.id = &ctx.backdrops.backdrops[i];
    d.image = ctx.backdrops.backdrops[i].texture();
    d.x = sw - r.x;
    d.y = r.y;
    d.w = float(r.w);
    d.h = float(r.h);
    d.ri = 0.93f;
    d.ratio = d.w / d.h;
    d.floored = false;
    // Placed whether or not it is drawn, so that it keeps its layer.
    d.layer = keep ? layout.place(glass_keep::covered(d)) : -1;
    if (!ctx.gadgets.shows(texel_rect::around(d.x, d.y, d.x + d.w, d.y + d.h))) continue;
    draw_glass_drop(keep, d, 0.45f, 0.2f, ctx.gadgets.presentation_texture, sw, sh, ctx.shaders);
  }
  unbind_textures();
  glUseProgram(0);
}

}  // namespace

void draw_brush_preview(const panel_draw_context& ctx) {
  const float sw = ctx.view.screen_width, k = ctx.view.ui_scale;
  const settings& s = ctx.set;
  // The centre of the spot. With a side of 48 it spans 68 to 20 from the right edge and 291 to 339
  // down, the square that brush_preview_bounds reports, so change the two together.
  const vec2d at = vec2d::Create(sw - 44 * k, 315 * k);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  unbind_textures();
  const program_record& dab = ctx.shaders.use(prog::sh_dab);
  shader_catalogue::set(dab.loc("falloff"), 0.25f);
  shader_catalogue::set(dab.loc("spread"), 0.0f);
  glColor4f(0, 0, 0, 0.5f);
  dab_quad(at.x, at.y, 48 * k);

  // The stored preset is limited to the last one, so a larger byte previews as that preset.
  const int style = std::min<int>(s.brush_preset, preset_count - 1);
  const bool soft = style == 0 || style >= 5;
  // For the soft styles a bias of 0.3 gives a falloff of 0.7. The absolute value keeps the falloff
  // from going negative when the bias is above 1.
  shader_catalogue::set(dab.loc("falloff"), soft ? std::fabs(1 - s.brush_bias) : 0.75f);
  glColor4f(1, 1, 1, 0.5f);
  if (style <= 5) {
    // The brush's own footprint, still, at a fixed pattern so that it does not
    // flicker; held by the pen upright.
    brush_state preview;
    // The stroke is rendered with a throwaway brush state that takes over only the look of the
    // real one, so previewing cannot disturb a stroke in progress. A brush that has not moved yet
    // has a direction of length 0 and gets (1, 0) instead.
    preview.bristle_density = ctx.brush.bristle_density;
    preview.bristle_scale = ctx.brush.bristle_scale;
    preview.stroke_dir = ctx.brush.stroke_dir.length() > 0 ? ctx.brush.stroke_dir
                                                           : vec2d::Create(1, 0);
    ribbon_state ribbon;
    bool dir_updated = true;
    footprint_input in;
    in.paint_color = {1, 1, 1, 0.5f};
    in.brush_bias = s.brush_bias;
    in.pen_tilt_y = 90;
    in.canvas = ctx.canvas;
    render_stroke(at.x, at.y, 35 * k, 35 * k, 0, 0, 1, style, 0, preview.bristle_density,
                  preview.bristle_scale, 0, 0, 0, preview, ribbon, dir_updated, in, ctx.shaders);
  } else {
    // The ribbons: a piece of ribbon across the square.
    float s0 = 0.5f, s1 = 0.5f;
    // For the other ribbon style s0 and s1 are equal, so the texture coordinate does not change
    // across the piece. Style 7 spreads it from -0.25 to 0.25 to show its bristles.
    if (style == 7) {
      s0 = -0.25f;
      s1 = 0.25f;
      const float density = ctx.brush.bristle_density;
      // The added 0.8 keeps the divisor below away from 0 for any bristle scale from 0 up. A scale
      // of 0.7 gives 1.5, and so 3 / 1.5 = 2 as the last argument.
      const float brisize = 0.8f + ctx.brush.bristle_scale;
      gl_footprint_sink().use_bristle_noise(ctx.shaders, 4, 1 + 80 * density, brisize,
                                            3 / brisize);
    }
    // A square of side 34, from 61 to 27 across and 298 to 332 down, so it shares the centre (44,
    // 315) of the dark spot and stays inside it.
    const float x0 = sw - 61 * k, y0 = 298 * k, x1 = sw - 27 * k, y1 = 332 * k;
    draw_quad({{{x0, y0, s0, 1}, {x0, y1, s0, 0}, {x1, y1, s1, 0}, {x1, y0, s1, 1}}});
  }
  glUseProgram(0);
  glColor4f(1, 1, 1, 1);
}

namespace {

// While the panel fades, the picture is drawn over it again at the opposite
// opacity, with the ground around the canvas and its shadow.
void dissolve_panel(const panel_draw_context& ctx) {
  const view_state& v = ctx.view;
  // The panel below was drawn at full strength, so this is the share of the picture laid over it:
  // at a fade of 0.25 the picture covers it with 0.75.
  const float a = 1 - ctx.ui_fade;
  glUseProgram(0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  unbind_textures();
  // From here to the end of the function, coordinates are those of the displayed canvas, so tl and
  // br stay corners of an upright rectangle even when the view is rotated.
  set_display_transform(v);
  // Four bands round the canvas rectangle, long enough to cover the window at
  // any rotation.
  const float far = 4 * (v.screen_width + v.screen_height);
  const vec2d tl = v.view_tl, br = v.view_br;
  const float* shade = ctx.light.background_shade;
  glColor4f(shade[0], shade[1], shade[2], a);
  // The left and right bands take the full height, and the top and bottom ones only the width
  // between them. The four must not overlap: they are translucent, and a doubly covered corner
  // would show a different shade.
  rect_quad(vec2d::Create(-far, -far), vec2d::Create(tl.x, far));
  rect_quad(vec2d::Create(br.x, -far), vec2d::Create(far, far));
  rect_quad(vec2d::Create(tl.x, -far), vec2d::Create(br.x, tl.y));
  rect_quad(vec2d::Create(tl.x, br.y), vec2d::Create(br.x, far));
  canvas_shadow(tl, br, 0.133f - 0.133f * ctx.ui_fade);

  glBindTexture(GL_TEXTURE_2D, ctx.gadgets.presentation_texture);
  glColor4f(1, 1, 1, a);
  rect_quad(tl, br);
  if (ctx.mask_mode) {
    // The mask is added to the picture, scaled by its alpha, instead of covering it. Ordinary
    // blending is put back after it.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, ctx.mask_texture);
    if (ctx.mirror_mode != 0) {
      const float unused_light[3] = {0, 0, 0};
      prim_batches mirrored = mirror_quad_batches(ctx.canvas, ctx.mirror_mode, unused_light);
      // Keeps the batches from setting a light position, since the one passed in is only a filler.
      for (prim_batch& batch : mirrored) batch.set_lpos = false;
      glPushMatrix();
      glTranslatef(tl.x, tl.y, 0);
      // The mirrored batches are in canvas pixels. This maps them onto the displayed rectangle: a
      // canvas 400 wide shown 800 wide gets a factor of 2. The push and pop confine the change to
      // this one draw.
      glScalef((br.x - tl.x) / float(ctx.canvas.canvas_width),
               (br.y - tl.y) / float(ctx.canvas.canvas_height), 1);
      draw_batches(mirrored);
      glPopMatrix();
    } else {
      rect_quad(tl, br);
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glColor4f(1, 1, 1, 1);
  // Leaves the rotated canvas transform and returns to upright window pixels for whatever is drawn
  // next.
  set_ortho_target(int(v.screen_width), int(v.screen_height));
}

}  // namespace

void draw_control_panel(gadget_list& list, vec2d pointer, const panel_draw_context& ctx) {
  // panel_screen_bounds makes the same test. The two must agree, or pixels would be drawn that no
  // reported rectangle covers.
  const bool panel_drawn = ctx.ui_shown || ctx.ui_fade > 0.1f;
  if (!panel_drawn) {
    // The pop-up dial works, and shows, with the panel hidden.
    if (list.pop_up) {
      set_glass_frame(ctx);
      draw_gadget(*list.pop_up, pointer, ctx.gadgets);
    }
    return;
  }
  set_glass_frame(ctx);
  glass_keep_layout own;
  // A copy, so that a local layout can be filled in when the caller supplies none, without
  // touching the caller's context. Plates and gadgets must share one layout, and the plates are
  // placed in it first.
  gadget_draw_context gadgets = ctx.gadgets;
  if (!gadgets.layout) gadgets.layout = &own;
  draw_backdrops(ctx, *gadgets.layout);
  if (ctx.gadgets.shows(
          brush_preview_bounds(ctx.view.screen_width, ctx.view.screen_height, ctx.view.ui_scale)))
    draw_brush_preview(ctx);
  draw_gadgets(list, pointer, gadgets);
  wheel_look look;
  look.alpha = 1;
  // The marker takes the opacity of the paint, whereas on the floating wheel it follows the
  // opacity of the wheel.
  look.marker_alpha = ctx.stroke.paint_color[3];
  look.gamma = ctx.display_gamma;
  look.scale = ctx.view.ui_scale;
  draw_wheel(ctx.shaders, panel_wheel_center(ctx.view.screen_width, ctx.view.ui_scale), ctx.stroke,
             look);
  // Calling an empty std::function throws, so the test is needed. It runs before the dissolve,
  // which can only fade what is already drawn.
  if (ctx.extras) ctx.extras();
  if (ctx.ui_fade < 1) dissolve_panel(ctx);
}

namespace {

// Glows, halos and the layer rows' shifts stay well inside this margin.
constexpr float panel_margin = 40;

// Widens a rectangle by the margin on all sides and cuts it to the window. One lying wholly
// outside the window can come out empty, which callers check before using it.
texel_rect panel_piece(float x, float y, float w, float h, float W, float H) {
  return clip(texel_rect::around(x - panel_margin, y - panel_margin, x + w + panel_margin,
                                 y + h + panel_margin),
              int(W), int(H));
}

}  // namespace

texel_rect brush_preview_bounds(float screen_width, float screen_height, float scale) {
  // The dark spot and the tip on it stay inside the spot's square, whichever
  // way the brush is turned; its glass around is redrawn whenever the tip
  // turns, so the bounds are kept to the square.
  const float x = screen_width - 68 * scale, y = 291 * scale, d = 48 * scale;
  // One extra pixel on each side takes in edges that fall between pixels. In a window 1920 wide at
  // scale 1 the square from 1852 to 1900 is reported as 1851 to 1901.
  return clip(texel_rect::around(x - 1, y - 1, x + d + 1, y + d + 1), int(screen_width),
              int(screen_height));
}

// For the layer rows the top is held to at most one row height above the bottom of the window:
// with a row of 32 in a window 300 high, a position of 380 becomes 268. The height passed is the
// whole window's, and the clipping cuts off the excess.
texel_rect gadget_screen_bounds(const interface& g, float screen_width, float screen_height) {
  const float W = screen_width, H = screen_height;
  // The layer rows run from the panel's top to the bottom of the window.
  if (g.gadget == kind_layer_panel)
    return panel_piece(g.left(W), std::min(g.pos.y, H - g.size.y), g.size.x, H, W, H);
  return panel_piece(g.left(W), g.pos.y, g.size.x, g.size.y, W, H);
}

// Without the wide margin, since a change of look stays within the gadget's own quad. The layer
// rows are the exception and use their full drawing bounds.
texel_rect gadget_look_bounds(const interface& g, float screen_width, float screen_height) {
  if (g.gadget == kind_layer_panel) return gadget_screen_bounds(g, screen_width, screen_height);
  const float x = g.left(screen_width), y = g.pos.y;
  return clip(texel_rect::around(x, y, x + g.size.x, y + g.size.y), int(screen_width),
              int(screen_height));
}

std::vector<texel_rect> panel_screen_bounds(const gadget_list& list,
                                            const color_wheel_state& wheel, bool ui_shown,
                                            float ui_fade, float screen_width,
                                            float screen_height, float scale) {
  const float W = screen_width, H = screen_height;
  const texel_rect whole = texel_rect::whole(int(W), int(H));
  std::vector<texel_rect> r;
  auto add = [&](float x, float y, float w, float h) {
    const texel_rect e = panel_piece(x, y, w, h, W, H);
    if (!e.empty()) r.push_back(e);
  };
  if (wheel.wheel_shown) {
    const float o = wheel_geometry::outer_radius * scale;
    add(wheel.wheel_center.x - o, wheel.wheel_center.y - o, 2 * o, 2 * o);
  }
  const bool panel_drawn = ui_shown || ui_fade > 0.1f;
  // Returns at once, dropping rectangles gathered so far, as the whole window already contains
  // them.
  if (panel_drawn && ui_fade < 1) return {whole};  // the dissolve covers the window
  if (panel_drawn) {
    for (const backdrop_recipe& recipe : recipes) {
      const backdrop_recipe b = scaled_recipe(recipe, scale);
      add(W - b.x, b.y, float(b.w), float(b.h));
    }
    const float o = wheel_geometry::outer_radius * scale;
    const vec2d wc = panel_wheel_center(W, scale);
    add(wc.x - o, wc.y - o, 2 * o, 2 * o);
    // The layer header is drawn by the caller's extras and not by a gadget, so its place is
    // written out here: 130 wide, from 354 to 426 down.
    add(W - 130 * scale, 354 * scale, 130 * scale, 72 * scale);  // the layer header
    r.push_back(brush_preview_bounds(W, H, scale));
  }
  for (size_t i = 0; i < list.size(); ++i) {
    // Must be a reference to the gadget itself, because the pop-up dial is recognised below by its
    // address.
    const interface& g = list[i];
    // Without the panel only the pop-up dial is drawn.
    if (!panel_drawn && &g != list.pop_up) continue;
    const texel_rect e = gadget_screen_bounds(g, W, H);
    if (!e.empty()) r.push_back(e);
  }
  return r;
}

void draw_floating_wheel(const shader_catalogue& shaders, const color_wheel_state& w,
                         const stroke_state& st, float display_gamma, float scale) {
  if (!w.wheel_shown) return;
  wheel_look look;
  // Wheel and marker share one opacity, so they appear and vanish together.
  look.alpha = w.wheel_alpha;
  look.marker_alpha = w.wheel_alpha;
  look.gamma = display_gamma;
  look.grip = true;
  look.scale = scale;
  draw_wheel(shaders, w.wheel_center, st, look);
}
