#include "ui/interface.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "base/frame_state.h"
#include "gpu/catalogue.h"
#include "gpu/primitives.h"
#include "ui/glass_keep.h"

namespace {

bool has(const std::string& name, const char* part) {
  return name.find(part) != std::string::npos;
}

float sign_of(float v) {
  return float((v > 0) - (v < 0));
}

}  // namespace

// --- gadget list -------------------------------------------------------------

interface& gadget_list::add(std::unique_ptr<interface> g) {
  items_.push_back(std::move(g));
  return *items_.back();
}

void gadget_list::remove(const interface* g) {
  if (!g) return;
  if (hover_gadget == g) hover_gadget = nullptr;
  if (drag_gadget == g) drag_gadget = nullptr;
  if (pop_up == g) pop_up = nullptr;
  for (auto& other : items_) {
    auto& c = other->children;
    c.erase(std::remove(c.begin(), c.end(), g), c.end());
  }
  items_.erase(std::remove_if(items_.begin(), items_.end(),
                              [g](const std::unique_ptr<interface>& p) { return p.get() == g; }),
               items_.end());
}

bool gadget_list::contains(const interface* g) const {
  for (const auto& p : items_)
    if (p.get() == g) return true;
  return false;
}

// --- creation ------------------------------------------------------------------

interface& interface::Create(gadget_list& list, const std::string& name, uint8_t gadget, vec2d pos,
                             vec2d size, float remap_x, float remap_y, int image,
                             const float color[4], float* value, uint8_t* bvalue, uint8_t mc,
                             float screen_width) {
  auto g = std::make_unique<interface>();
  g->name = name;
  g->gadget = gadget;
  g->pos = pos;
  g->size = size;
  g->image = image;
  for (int i = 0; i < 4; ++i) g->color[i] = color[i];
  g->value = value;
  g->bvalue = bvalue;
  g->mc = gadget == kind_dial ? 3 : mc;
  g->active = 1;
  g->show = 1;
  g->hover = 0;
  g->minim = 0;
  g->maxim = 1;
  g->mult = 1;
  g->remap = vec2d::Create(remap_x, remap_y);
  g->transparency = 0.75f - color[3];
  g->trap_pos = vec2d::Create(0, 0);
  g->rad = vec2d::Create(0, 0);
  g->center = vec2d::Create(screen_width - pos.x + size.x / 2 - 2, pos.y + size.y / 2 - 2);
  return list.add(std::move(g));
}

// --- value mapping ---------------------------------------------------------------

float interface::position_of_setting() const {
  if (!value) return 0;
  float a = remap.x, b = remap.y;
  if (a == b) return *value;
  // Exact inverse of the position-to-setting rule, so that a press without
  // motion leaves the setting where it was whatever the range.
  return (*value - a) / (b - a);
}

void interface::apply_position() {
  if (!value) return;
  float a = remap.x, b = remap.y;
  if (a == b) {
    *value = value_remapped;  // equal ends: the raw setting, unclamped
    return;
  }
  value_remapped = std::clamp(value_remapped, std::min(a, b), std::max(a, b));
  *value = a + (b - a) * value_remapped;
}

int interface::display_value() const {
  if (gadget != kind_dial) return 0;
  return int(100.0f * value_remapped);  // truncation toward zero
}

// --- press and drag ---------------------------------------------------------------

void interface::reanchor(vec2d p) {
  prev_value = position_of_setting();
  trap_pos = p;
}

int interface::init_adjustment(vec2d p, const gadget_context& ctx) {
  const gadget_hooks* h = ctx.hooks;
  if (gadget == kind_push_button && bvalue) {
    uint8_t& preset = *bvalue;
    if (remap.x == action_previous && preset > 0) --preset;
    if (remap.x == action_next && preset < last_stepped_preset) ++preset;
    if (h && h->load_preset) h->load_preset(preset);
    if (h && h->discard_mouse) h->discard_mouse();
  }
  if (gadget == kind_layer_panel && h && h->layer_press) h->layer_press(*this, p);
  trap_pos = p;
  rad = vec2d::Create(sign_of(center.y - p.y), sign_of(p.x - center.x));
  if (value) prev_value = position_of_setting();
  first_frame_ = true;
  return 0;
}

int interface::adjust_value(vec2d p, const gadget_context& ctx) {
  const gadget_hooks* h = ctx.hooks;
  const bool first = first_frame_;
  first_frame_ = false;
  switch (gadget) {
    case kind_dial: {
      // Fine mode follows the Ctrl bit, which is also what sets the speed, so
      // every change of speed re-anchors and the value never jumps.
      const bool ctrl = (ctx.modifier_keys & 2) != 0;
      if (ctrl != (fine != 0)) {
        reanchor(p);
        fine = ctrl ? 1 : 0;
      }
      const float speed = 0.005f * mult * (1.0f - 0.4f * float(ctx.modifier_keys & 2)) /
                          (ctx.ui_scale > 0 ? ctx.ui_scale : 1.0f);
      value_remapped = prev_value - ((trap_pos.x - p.x) + (p.y - trap_pos.y)) * speed;
      break;
    }
    case kind_check_box:
      // Toggled on the first frame of the press only: holding the button (or a
      // pen tip, which no mouse discard releases) does not toggle again.
      if (first && bvalue) *bvalue ^= 1;
      break;
    case kind_menu_button:
      if (first && bvalue) *bvalue ^= 1;
      if (h && h->discard_mouse) h->discard_mouse();
      break;
    case kind_layer_panel:
      if (h && h->layer_drag) h->layer_drag(*this, p);
      break;
    default:
      break;
  }
  if (value) apply_position();
  return 0;
}

bool interface::mouse(vec2d p, float screen_width) const {
  const float px = pos.x, py = pos.y, w = size.x, h = size.y;
  const float rx = screen_width - p.x;  // pointer measured from the right edge
  if (gadget < 4) {
    const float dx = rx - (px - w / 2), dy = p.y - (py + h / 2);
    return dx * dx + dy * dy < (w / 2) * (w / 2);
  }
  return rx > px - w && rx < px && p.y > py && p.y < py + h;
}

// --- layer dials -------------------------------------------------------------------

int sync_layer_settings(gadget_list& list, const layer_fields& l) {
  list.for_each([&](interface& g) {
    if (!has(g.name, "LAYER:")) return;
    if (has(g.name, "BUMP"))
      g.value = l.bump;
    else if (has(g.name, "GLOSSINESS"))
      g.value = l.glossiness;
    else if (has(g.name, "DIFFUSION"))
      g.value = l.diffusion;
    else if (has(g.name, "METALLIC"))
      g.value = l.metallic;
    else if (has(g.name, "OPACITY"))
      g.value = l.opacity;
  });
  return 0;
}

// --- per-frame dispatch ---------------------------------------------------------------

namespace {

// Step 1: the captured gadget follows the buttons.
void drive_captured(gadget_list& list, frame_state& f, vec2d p, const gadget_context& ctx) {
  interface& g = *list.drag_gadget;
  const gadget_hooks& h = *ctx.hooks;
  f.cursor_kind = g.mc;
  g.color[3] = -0.05f;  // the glass lights up while it owns the pointer
  // Bit 0x10 stays as the capture left it: nothing clears it while a gadget
  // owns the pointer, so no stroke starts under a drag that left the gadget.
  if (f.paint_button) {
    if (g.trap_pos.x == 0) g.init_adjustment(p, ctx);
    g.adjust_value(p, ctx);
    if (has(g.name, "CROP") && h.crop_drag) h.crop_drag();
    if (has(g.name, "COLOR") && h.color_update) h.color_update(g);
    if ((g.gadget == kind_check_box || g.gadget == kind_push_button) && h.discard_mouse)
      h.discard_mouse();
  } else if (f.right_button) {
    if (has(g.name, "CROP") && h.crop_off) h.crop_off();
  } else {
    if (h.drag_released) h.drag_released();
    g.trap_pos.x = 0;
    list.drag_gadget = nullptr;
  }
}

// Step 2 for one gadget: hover and capture.
void hit_test(gadget_list& list, interface& g, frame_state& f, vec2d p, float screen_width) {
  if (g.mouse(p, screen_width)) {
    f.cursor_kind = g.mc;
    list.hover_gadget = &g;
    g.hover = 1;
    if (g.active) {
      list.drag_gadget = &g;
      f.pointer_state |= pointer_bits::over_gadget;
    }
  } else {
    g.hover = 0;
  }
}

}  // namespace

void dispatch_gadgets(gadget_list& list, frame_state& f, float screen_width, float screen_height,
                      bool ui_shown, const gadget_hooks& hooks, float ui_scale) {
  const int blocked = pointer_bits::owned | pointer_bits::grid_or_layer | pointer_bits::over_wheel;
  if (f.pointer_state & blocked) {
    f.pointer_state &= ~pointer_bits::over_gadget;
    return;
  }
  gadget_context ctx{screen_width, screen_height, f.modifier_keys, &hooks, ui_scale};
  const vec2d p = vec2d::Create(f.mouse_x, f.mouse_y);

  if (ui_shown) {
    if (list.drag_gadget) drive_captured(list, f, p, ctx);
    // The panel wheel takes the pointer first and clears bit 0x10 when the
    // pointer is not over it; the backdrop and the gadgets then set it again.
    if (!list.drag_gadget && hooks.panel_wheel) hooks.panel_wheel(f);
    const bool wheel_drag = (f.pointer_state & pointer_bits::wheel_drags) != 0;
    if (!wheel_drag && !list.drag_gadget) {
      if (!(f.pointer_state & pointer_bits::over_gadget) && hooks.panel_hit && hooks.panel_hit(p)) {
        f.pointer_state |= pointer_bits::over_gadget;
        f.cursor_kind = 2;
      }
      list.for_each([&](interface& g) { hit_test(list, g, f, p, screen_width); });
    }
    return;
  }

  // Interface hidden: the other gadgets are inert, the pop-up dial still works
  // and keeps bit 0x10 while it owns the pointer.
  interface* pop = list.pop_up;
  if (list.drag_gadget && list.drag_gadget != pop) {
    list.drag_gadget->trap_pos.x = 0;  // hidden under the pointer: let go
    list.drag_gadget = nullptr;
  }
  if (pop && list.drag_gadget == pop) drive_captured(list, f, p, ctx);
  if (pop && list.drag_gadget == pop) return;
  f.pointer_state &= ~pointer_bits::over_gadget;
  const bool wheel_drag = (f.pointer_state & pointer_bits::wheel_drags) != 0;
  if (pop && !wheel_drag && !list.drag_gadget) hit_test(list, *pop, f, p, screen_width);
}

// --- drawing --------------------------------------------------------------------------

bool gadget_draw_context::shows(const texel_rect& bounds) const {
  if (!parts) return true;
  for (const texel_rect& r : *parts)
    if (!intersect(r, bounds).empty()) return true;
  return false;
}

void ease_glass(float& look, float rest, bool ends_early) {
  look += (rest - look) * 0.1f;
  if (ends_early && std::fabs(rest - look) < glass_rest_gap) look = rest;
}

void rest_glass(gadget_list& list) {
  list.for_each([](interface& g) { g.color[3] = g.transparency; });
}

namespace {

// A gadget's glass as the keep holds it (its `ri` aside), drawn as rect_quad
// draws its square.
glass_keep::drop gadget_drop(const interface& g, float screen_width) {
  glass_keep::drop d;
  d.id = &g;
  d.image = GLuint(g.image);
  d.x = screen_width - g.pos.x;
  d.y = g.pos.y;
  d.w = g.size.x;
  d.h = g.size.y;
  d.ratio = 1.0f;
  return d;
}

}  // namespace

int draw_gadget(interface& g, vec2d p, const gadget_draw_context& ctx, int keep_layer) {
  if (!g.show || !g.image) return 0;
  // Fades back after a highlight.
  ease_glass(g.color[3], g.transparency, ctx.glass_ends_early);

  const float sw = ctx.screen_width, sh = ctx.screen_height;
  const float px = g.pos.x, py = g.pos.y, w = g.size.x, h = g.size.y;
  const uint8_t kind = g.gadget;
  // The dial's indicator, as it is drawn (and hit) this frame.
  float indicator_angle = 0;
  if (kind == kind_dial && g.value) {
    g.center = vec2d::Create(sw - px + w / 2, py + h / 2);
    const float v = g.position_of_setting() / g.mult;
    g.value_remapped = v;
    indicator_angle = 350.0f - 340.0f * v;
  }
  // Everything but the layer rows is drawn inside the gadget's own square.
  if (kind != kind_layer_panel &&
      !ctx.shows(texel_rect::around(sw - px, py, sw - px + w, py + h)))
    return 0;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  if (kind == kind_push_button || kind == kind_check_box || kind == kind_dial ||
      kind == kind_menu_button) {
    const program_record& glass = ctx.shaders.use(prog::sh_glass);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, ctx.presentation_texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, GLuint(g.image));
    if (kind != kind_menu_button) shader_catalogue::set(glass.loc("ri"), 0.93f);
    shader_catalogue::set(glass.loc("ratio"), 1.0f);
    shader_catalogue::set(glass.loc("spec"), 0.7f);
    shader_catalogue::set(glass.loc("transparency"), g.color[3]);
    shader_catalogue::set(glass.loc("wh_relative"), w / sw, h / sh);
    shader_catalogue::set(glass.loc("pos"), (sw - px) / sw, 1.0f - (py + h) / sh, 0.0f);
    if (kind == kind_dial || kind == kind_menu_button)
      glColor4f(g.color[0], g.color[1], g.color[2], 1);
    else
      glColor4f(0, 0, 0, 1);
    glass_keep::drop d;
    if (keep_layer >= 0 && ctx.keep) {
      d = gadget_drop(g, sw);
      d.layer = keep_layer;
      // A menu button refracts with whatever `ri` was set last.
      glGetUniformfv(glass.program, glass.loc("ri"), &d.ri);
      // Casting the rays again draws into the keep, then comes back.
      if (!ctx.keep->refresh(d, ctx.shaders)) d.id = nullptr;
    }
    if (d.id) {
      ctx.keep->draw(d, g.color[3], 0.7f, ctx.shaders);
      ctx.shaders.use(prog::sh_glass);
    } else {
      rect_quad(vec2d::Create(sw - px, py), vec2d::Create(sw - px + w, py + h));
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }

  if (kind == kind_dial && g.value) {
    // Indicator dot on a 340-degree track with the gap at the bottom.
    const float a = indicator_angle;
    const program_record& dab = ctx.shaders.use(prog::sh_dab);
    shader_catalogue::set(dab.loc("falloff"), 0.5f);
    shader_catalogue::set(dab.loc("spread"), 0.0f);
    glColor4f(1, 1, 1, 1);
    const float k = ctx.ui_scale;
    quad_at(vec2d::Create(g.center.x + sin_deg(a) * (w / 2 - 6 * k) - 2 * k,
                          g.center.y + cos_deg(a) * (h / 2 - 6 * k) - 2 * k),
            4 * k, 4 * k);
  }

  if (kind == kind_check_box && g.bvalue && *g.bvalue) {
    // Glow: a saturated core (pure channels survive the 8th power) under a soft halo.
    const float r = g.color[0], gr = g.color[1], b = g.color[2];
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    const program_record& dab = ctx.shaders.use(prog::sh_dab);
    shader_catalogue::set(dab.loc("spread"), 0.0f);
    shader_catalogue::set(dab.loc("falloff"), 1.0f);
    glColor4f(std::pow(r, 8.0f), std::pow(gr, 8.0f), std::pow(b, 8.0f), 0.25f);
    quad_at(vec2d::Create(sw - px, py), w, h);
    shader_catalogue::set(dab.loc("falloff"), 2.0f);
    glColor4f(r, gr, b, 0.5f);
    quad_at(vec2d::Create(sw - px, py), w, h);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }

  if (kind == kind_layer_panel && ctx.hooks && ctx.hooks->layer_draw)
    ctx.hooks->layer_draw(g, p, ctx);

  glUseProgram(0);
  return 0;
}

void mark_gadget_glass(const interface& g, const shader_catalogue& shaders, float screen_width) {
  if (!g.show || !g.image) return;
  const float sw = screen_width, px = g.pos.x, py = g.pos.y, w = g.size.x, h = g.size.y;
  shaders.use(prog::sh_glass_shape);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, GLuint(g.image));
  glDisable(GL_BLEND);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glStencilMask(0xFF);
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  // The very quad the glass is drawn with.
  rect_quad(vec2d::Create(sw - px, py), vec2d::Create(sw - px + w, py + h));
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glEnable(GL_BLEND);
}

void draw_gadgets(gadget_list& list, vec2d p, const gadget_draw_context& ctx) {
  // The drops that can be kept, each in the first layer of the keep where no
  // drop before it overlaps its square; the rest are drawn directly.
  const float sw = ctx.screen_width;
  glass_keep_layout own;
  glass_keep_layout* layout = ctx.layout ? ctx.layout : &own;
  std::vector<int> layer(list.size(), -1);
  for (size_t i = 0; i < list.size(); ++i) {
    const interface& g = list[i];
    const bool glass = g.gadget == kind_push_button || g.gadget == kind_check_box ||
                       g.gadget == kind_dial || g.gadget == kind_menu_button;
    if (!ctx.keep || !glass || !g.show || !g.image || &g == list.pop_up) continue;
    layer[i] = layout->place(glass_keep::covered(gadget_drop(g, sw)));
  }
  for (size_t i = 0; i < list.size(); ++i) draw_gadget(list[i], p, ctx, layer[i]);
}
