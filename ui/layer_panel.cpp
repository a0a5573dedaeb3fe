#include "ui/layer_panel.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "gpu/catalogue.h"
#include "gpu/primitives.h"
#include "platform/text.h"
#include "ui/gadget_images.h"
#include "ui/glass_keep.h"
#include "ui/interface.h"

namespace layer_panel {

extent panel_extent(float screen_height, size_t n) {
  extent e;
  e.height = row_height * float(n);
  if (e.height > screen_height - top_limit)
    e.height = float(int((screen_height - top_limit) / row_height)) * row_height;
  // Whole rows from the bottom edge up: the panel is exactly the rows drawn.
  e.top = screen_height - e.height;
  return e;
}

namespace {

bool near(vec2d q, float cx, float cy, float radius) {
  const float dx = q.x - cx, dy = q.y - cy;
  return dx * dx + dy * dy < radius * radius;
}

}  // namespace

button button_at(vec2d q, bool hidden) {
  const float bx = 64 + (hidden ? hidden_shift : 0);
  const float mx = 84 + (hidden ? hidden_shift : 0);
  if (q.x > visibility_x) return button::visibility;
  if (near(q, bx, 0, add_radius)) return button::add_above;
  if (near(q, bx, row_height, add_radius)) return button::add_below;
  if (near(q, mx, 0, mode_radius) || near(q, mx, 16, mode_radius)) return button::mode_forward;
  if (near(q, mx, row_height, mode_radius)) return button::mode_backward;
  return button::none;
}

vec2d local_point(vec2d p, float screen_width, float screen_height, int row) {
  return vec2d::Create(p.x - (screen_width - panel_inset), p.y - row_top(screen_height, row));
}

hover_info hover_label(button b, uint8_t modifier_keys, uint8_t active_style) {
  const bool shift_alone = modifier_keys == 1, ctrl_alone = modifier_keys == 2;
  switch (b) {
    case button::visibility:
      return {"LAYERVISIBILITY", 1};
    case button::add_above:
      if (shift_alone) return {"LAYERCOPY ABOVE", 10};
      if (ctrl_alone) return {"LAYERMERGE UP", 20};
      return {"LAYERADD ABOVE", 1};
    case button::add_below:
      if (shift_alone) return {"LAYERCOPY BELOW", 10};
      if (ctrl_alone) return {"LAYERMERGE DOWN", 20};
      return {"LAYERADD BELOW", 1};
    case button::mode_forward:
    case button::mode_backward:
      return {std::string("LAYERMODE [") + mode_symbol(active_style) + "]", 1};
    case button::none:
      break;
  }
  return {"LAYER", 4};
}

float delete_distance(vec2d p, vec2d anchor) {
  return (p.x - anchor.x) / (1.0f + 0.2f * std::fabs(p.y - anchor.y));
}

int reorder_step(float pointer_y, float anchor_y) {
  if (pointer_y - anchor_y > reorder_distance) return 1;
  if (pointer_y - anchor_y < -reorder_distance) return -1;
  return 0;
}

thumbnail_rect thumbnail_in_box(float canvas_aspect) {
  thumbnail_rect t;
  t.h = thumbnail_box_h;
  t.w = thumbnail_box_h * canvas_aspect;
  if (!(t.w <= thumbnail_box_w)) {
    t.w = thumbnail_box_w;
    t.h = canvas_aspect > 0 ? thumbnail_box_w / canvas_aspect : 0;
  }
  // A very long or very tall canvas still shows as a line of one pixel.
  t.w = std::max(t.w, 1.0f);
  t.h = std::max(t.h, 1.0f);
  t.y = 0.5f * (thumbnail_box_h - t.h);
  return t;
}

const char* mode_symbol(uint8_t style) {
  switch (style) {
    case 1:
      return "+";
    case 2:
      return "*";
    default:
      return "=";
  }
}

}  // namespace layer_panel

using namespace layer_panel;

namespace {

constexpr const char* merge_caption = "Merge Layers...";
constexpr const char* merge_question = "Merge down this layer?";
constexpr const char* delete_caption = "Delete Layer...";
constexpr const char* delete_question = "Delete this layer?";

void sync(layer_panel_env& env) {
  if (env.layers.active_layer) sync_layer_settings(env.gadgets, *env.layers.active_layer);
}

bool ask(layer_panel_env& env, const char* caption, const char* question) {
  return env.confirm && env.confirm(caption, question, true);
}

void discard_mouse(layer_panel_env& env) {
  if (env.discard_mouse) env.discard_mouse();
}

// Leaves layer-move mode on the active layer, so that its pixels are where they
// are shown before another layer becomes active or the stack changes.
void end_move(layer_panel_env& env) {
  if (env.layer_move && env.layers.active_layer)
    end_layer_move(*env.layer_move, *env.layers.active_layer, env.retint);
}

// The add-above button: a new layer or a copy above, or with Ctrl the layer
// above merged into the active one.
void press_add_above(layer_panel_env& env) {
  layer_stack& s = env.layers;
  layer* a = s.active_layer;
  if (env.modifier_keys == 2) {
    layer* upper = s.above(a);
    if (upper && ask(env, merge_caption, merge_question)) {
      end_move(env);
      merge_layers(s, upper, a, env.shaders);
      sync(env);
    }
  } else {
    end_move(env);
    add_layer_above(s, env.canvas, env.modifier_keys == 1, env.retint);
    sync(env);
  }
  env.retint.retint_pending = true;
  discard_mouse(env);
}

// The add-below button: a new layer or a copy below, or with Ctrl the active
// layer merged into the one below. The merge question comes first, so it is
// asked even on the bottom layer, where OK then changes nothing.
void press_add_below(layer_panel_env& env) {
  layer_stack& s = env.layers;
  layer* a = s.active_layer;
  if (env.modifier_keys == 2) {
    if (ask(env, merge_caption, merge_question)) {
      if (layer* lower = s.below(a)) {
        end_move(env);
        merge_layers(s, a, lower, env.shaders);
        sync(env);
      }
    }
  } else {
    end_move(env);
    add_layer_below(s, env.canvas, env.modifier_keys == 1, env.retint);
    sync(env);
  }
  env.retint.retint_pending = true;
  if (env.discard_keys) env.discard_keys();
  discard_mouse(env);
}

}  // namespace

void layer_panel_press(interface& g, vec2d p, layer_panel_env& env) {
  layer_stack& s = env.layers;
  const int r = row_under(env.screen_height, p.y);
  if (r < 0 || size_t(r) >= s.size() || !s.active_layer) return;
  layer* row_layer = s.layer_list[size_t(r)].get();
  const vec2d q = local_point(p, env.screen_width, env.screen_height, r);

  // The visibility button works on any row and does nothing else.
  if (q.x > visibility_x) {
    toggle_hidden(*row_layer);
    discard_mouse(env);
    return;
  }
  layer* before = s.active_layer;
  if (row_layer != before) {
    // A press on another row only selects it; its buttons need a second press.
    end_move(env);
    s.active_layer = row_layer;
    sync(env);
    return;
  }
  switch (button_at(q, before->hidden != 0)) {
    case button::add_above:
      press_add_above(env);
      break;
    case button::add_below:
      press_add_below(env);
      break;
    case button::mode_forward:
      before->style = before->style >= 2 ? 0 : uint8_t(before->style + 1);
      discard_mouse(env);
      break;
    case button::mode_backward:
      before->style = before->style == 0 ? 2 : uint8_t(before->style - 1);
      discard_mouse(env);
      break;
    default:
      break;
  }
}

void layer_panel_drag(interface& g, vec2d p, layer_panel_env& env) {
  layer_stack& s = env.layers;
  if (!s.active_layer) return;
  if (delete_distance(p, g.trap_pos) > delete_distance_needed && s.size() > 1) {
    if (ask(env, delete_caption, delete_question)) {
      end_move(env);
      delete_active(s);
      sync(env);
    }
    // Whatever the answer, the question ends the drag.
    g.name = "LAYER";
    g.hover = 0;
    discard_mouse(env);
    return;
  }
  const int step = reorder_step(p.y, g.trap_pos.y);
  if (step != 0) {
    g.trap_pos.y = p.y;
    if (step > 0)
      move_down(s);
    else
      move_up(s);
  }
}

// --- header images -----------------------------------------------------------------

void make_layer_header_images(layer_header_images& images, const shader_catalogue& shaders) {
  constexpr int w = 130, h = 72;
  render_target hgt = make_height_image(w, h);
  glDisable(GL_BLEND);
  fill_rect(1, 1, w - 2, h - 2);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const float dimple[4] = {0, 0, 0, 0.1f};
  // Under the five LAYER: dials.
  for (float x : {10.0f, 29.5f, 49.0f, 68.5f, 88.5f})
    height_dab(shaders, 0.5f, dimple, x, 24.5f, 15.5f, 15.5f);
  height_dab(shaders, 0.5f, dimple, 60.5f, 44.5f, 56, 56);
  // A flat, slightly lower band along the lower part.
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glColor4f(0, 0, 0, 0.1f);
  quad_at(vec2d::Create(1, float(h - 1 - 28)), 88, 28);
  glEnable(GL_TEXTURE_2D);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  smooth_height(hgt, 10, shaders);
  images.header = normals_from_height(hgt, shaders);

  // The rail: one row of the header's right-most 14 columns, near its lower edge
  // (texture rows run bottom first).
  glClearColor(0, 0, 0, 0);
  images.rail.create(vec2d::Create(14, 1), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_EDGE);
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, images.header.framebuffer());
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, images.rail.framebuffer());
  glBlitFramebufferEXT(w - 14, 6, w, 7, 0, 0, 14, 1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glUseProgram(0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// --- drawing --------------------------------------------------------------------------

namespace {

void bind_units(GLuint unit0, GLuint unit1) {
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, unit1);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, unit0);
}

void set_glass(const program_record& glass, float ri, float ratio, float transparency, float spec) {
  shader_catalogue::set(glass.loc("ri"), ri);
  shader_catalogue::set(glass.loc("ratio"), ratio);
  shader_catalogue::set(glass.loc("transparency"), transparency);
  shader_catalogue::set(glass.loc("spec"), spec);
}

// A plate of the panel's glass, drawn at quad_at's corners in the panel's
// units, in the layer of the keep `layout` gives it (none without a layout).
glass_keep::drop panel_drop(const void* id, GLuint image, float x, float y, float w, float h,
                            float scale, glass_keep_layout* layout) {
  glass_keep::drop d;
  d.id = id;
  d.image = image;
  d.x = x;
  d.y = y;
  d.w = w;
  d.h = h;
  d.ratio = w / h;
  d.scale = scale;
  d.floored = false;
  d.layer = layout ? layout->place(glass_keep::covered(d)) : -1;
  return d;
}

// Transparencies of the row's buttons, in drawing order.
enum { t_visibility, t_add_above, t_add_below, t_mode_forward, t_mode_backward, t_count };

}  // namespace

texel_rect thumbnails_bounds(size_t layer_count, const canvas_size& canvas, float screen_width,
                             float screen_height) {
  if (layer_count == 0) return {};
  const float W = screen_width, H = screen_height;
  const extent e = panel_extent(H, layer_count);
  // As drawn below: each in its box, 4 below the row's top.
  const thumbnail_rect t = thumbnail_in_box(canvas.canvas_aspect);
  return clip(
      texel_rect::around(W - thumbnail_left, e.top + 4, W - thumbnail_left + t.w, e.top + e.height),
      int(W), int(H));
}

texel_rect thumbnail_bounds(size_t layer_count, size_t row, const canvas_size& canvas,
                           float screen_width, float screen_height) {
  const float W = screen_width, H = screen_height;
  const extent e = panel_extent(H, layer_count);
  const float y = row_top(H, int(row));
  if (row >= layer_count || y < e.top) return {};
  const thumbnail_rect t = thumbnail_in_box(canvas.canvas_aspect);
  return clip(
      texel_rect::around(W - thumbnail_left, y + 4, W - thumbnail_left + t.w, y + row_height),
      int(W), int(H));
}

void draw_layer_panel(interface& g, vec2d p, const layer_panel_draw_env& env) {
  const layer_stack& s = env.layers;
  const size_t n = s.size();
  if (n == 0 || !s.active_layer) return;
  const float W = env.screen_width, H = env.screen_height;

  // The hovered row: the one under the pointer, the top one for a pointer above it.
  int hovered = -1;
  if (g.hover) hovered = std::min(row_under(H, p.y), int(n) - 1);

  const extent e = panel_extent(H, n);
  g.pos.y = e.top;
  g.size.y = e.height;

  const layer& active = *s.active_layer;
  const bool active_hidden = active.hidden != 0;
  glEnable(GL_BLEND);
  for (size_t i = 0; i < n; ++i) {
    const float y = row_top(H, int(i));
    if (y < e.top) break;
    const layer& ly = *s.layer_list[i];
    const bool hidden = ly.hidden != 0;
    const float x = row_left(W, hidden);

    // The row's glass: brighter for the active layer, a faint distorted plate
    // for a hidden one.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float k = &ly == &active ? 2.0f : 1.0f;
    glColor4f(g.color[0] * k, g.color[1] * k, g.color[2] * k, 1);
    glass_keep::drop plate = panel_drop(&ly, env.images.layer_row_image.texture(), x, y,
                                        row_width, row_height, env.scale, env.layout);
    plate.ri = hidden ? 2.0f : 0.93f;
    draw_glass_drop(env.keep, plate, hidden ? 0.99f : 0.45f, hidden ? 0.005f : 0.2f,
                    env.presentation_texture, W, H, env.shaders);
    const program_record& glass = env.shaders[prog::sh_glass];

    // Buttons; the one under the pointer lights up and names itself.
    float t[t_count] = {0.45f, 0.45f, 0.45f, 0.45f, 0.45f};
    if (int(i) == hovered) {
      const button b = button_at(local_point(p, W, H, int(i)), active_hidden);
      const hover_info info = hover_label(b, env.modifier_keys, active.style);
      g.name = info.name;
      g.mc = info.mc;
      switch (b) {
        case button::visibility:
          t[t_visibility] = g.color[3];
          break;
        case button::add_above:
          t[t_add_above] = g.color[3];
          break;
        case button::add_below:
          t[t_add_below] = g.color[3];
          break;
        case button::mode_forward:
          t[t_mode_forward] = g.color[3];
          break;
        case button::mode_backward:
          t[t_mode_backward] = g.color[3];
          break;
        case button::none:
          break;
      }
    }
    bind_units(GLuint(env.images.check_image.texture()), env.presentation_texture);
    set_glass(glass, 0.93f, 1.0f, t[t_visibility], 0.7f);
    shader_catalogue::set(glass.loc("wh_relative"), g.size.x / W, g.size.y / H);
    shader_catalogue::set(glass.loc("pos"), (W - g.pos.x) / W, 1.0f - (g.pos.y + g.size.y) / H,
                          0.0f);
    glColor4f(hidden ? 0.6f : 0.0f, 0, 0, 1);
    quad_at(vec2d::Create(x + 100, y + 9), 10, 10);
    glColor4f(0.5f, 0.53f, 0.55f, 1);
    shader_catalogue::set(glass.loc("transparency"), t[t_add_above]);
    quad_at(vec2d::Create(x + 59, y - 2), 10, 10);
    shader_catalogue::set(glass.loc("transparency"), t[t_add_below]);
    quad_at(vec2d::Create(x + 59, y + 24), 10, 10);
    // The mode button: a normal layer's lights up while either mode point is
    // hovered; the additive and multiply looks are fixed.
    switch (ly.style) {
      case 1:
        glColor4f(1, 1, 0.98f, 1);
        shader_catalogue::set(glass.loc("transparency"), 0.15f);
        break;
      case 2:
        glColor4f(0.4f, 0.4f, 0.4f, 1);
        shader_catalogue::set(glass.loc("transparency"), 0.65f);
        break;
      default:
        glColor4f(0.75f, 0.75f, 0.75f, 1);
        shader_catalogue::set(glass.loc("transparency"),
                              std::min(t[t_mode_forward], t[t_mode_backward]));
        break;
    }
    quad_at(vec2d::Create(x + 78, y + 9), 12, 12);

    // The thumbnail, lit like the canvas with the layer's own surface.
    const program_record& light = env.shaders.use(prog::sh_light_layer);
    glColor4f(1, 1, 1, hidden ? 0.25f : 1.0f);
    ly.display(ly.UNDO_GET & undo_bits::undone, env.shaders);
    shader_catalogue::set(light.loc("depth"), ly.bump * ly.bump);
    shader_catalogue::set(light.loc("glossiness"), ly.glossiness);
    shader_catalogue::set(light.loc("diffusion"), 10.0f / (ly.diffusion * ly.diffusion));
    shader_catalogue::set(light.loc("metallic"), ly.metallic);
    const thumbnail_rect box = thumbnail_in_box(env.canvas.canvas_aspect);
    quad_at(vec2d::Create(W - thumbnail_left + box.x, y + 4 + box.y), box.w, box.h);

    // The mode symbol.
    glUseProgram(0);
    bind_units(0, 0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, 0.5f);
    env.font.draw(int(x + 80), int(y + 8), mode_symbol(ly.style));
  }
  glUseProgram(0);
  bind_units(0, 0);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void draw_layer_header(const layer_header_images& images, const layer_header_draw_env& env,
                       bool active_hidden) {
  if (!images.header) return;
  const float W = env.screen_width, H = env.screen_height;
  const float tint = active_hidden ? 0.5f : 1.5f;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0.56f * tint, 0.65f * tint, 0.72f * tint, 1);
  // The look of the last gadget drawn before it, a small dial at rest.
  glass_keep::drop header =
      panel_drop(&images.header, images.header.texture(), W - 130, 354, 130, 72, env.scale,
                 env.layout);
  header.ri = 0.93f;
  header.ratio = 130.0f / 72.0f;
  draw_glass_drop(env.keep, header, 0.55f, 0.7f, env.presentation_texture, W, H, env.shaders);

  const float rail_top = 425, rail_h = H - rail_top;
  if (rail_h > 0) {
    glass_keep::drop rail = panel_drop(&images.rail, images.rail.texture(), W - 14, rail_top, 14,
                                       rail_h, env.scale, env.layout);
    rail.ri = 0.93f;
    rail.ratio = 3.5f;
    draw_glass_drop(env.keep, rail, 0.55f, 0.7f, env.presentation_texture, W, H, env.shaders);
  }
  glUseProgram(0);
  bind_units(0, 0);
}

interface& create_layer_panel_gadget(gadget_list& list, const gadget_images& images,
                                     float screen_width) {
  const float tint[4] = {0.56f, 0.65f, 0.72f, 0.1f};
  return interface::Create(list, "LAYER", kind_layer_panel, vec2d::Create(panel_inset, 380),
                           vec2d::Create(row_width, row_height), 0, 1,
                           int(images.layer_row_image.texture()), tint, nullptr, nullptr, 4,
                           screen_width);
}
