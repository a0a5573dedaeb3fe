/*
 * Connects the application's state to the layer panel, pointer marks, hint line and overlays.
 * Window pixels and interface pixels differ by the interface scale: the layer panel and header get
 * sizes divided by it and draw under a matrix multiplied by it. Input structures are rebuilt from
 * the application at each use, and the functions that report an area build theirs the same way as
 * the matching draw functions, so area and drawing agree as long as the state does not change in
 * between.
 */
#include "app/ui_frame.h"

#include <GL/glew.h>

#include "app/app.h"
#include "gpu/gl_state.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "ui/hints.h"
#include "ui/layer_panel.h"
#include "ui/overlays.h"

namespace {

// The layer panel works in the interface's own pixels: the window's pixels over
// the interface scale. Its gadget's place and press anchor are taken there for
// the panel's code and brought back to window pixels afterwards, so the
// dispatch hit-tests what was drawn.
class panel_space {
 public:
  // At scale 2 a gadget at x 300 stands at 150 while this object lives and returns to 300 when it
  // ends. Changes the panel code makes to the place or size in between are scaled back too, so the
  // object must outlive the panel call. Two of these on one gadget at once would divide twice.
  panel_space(interface& g, float scale) : g_(g), k_(scale) { apply(1 / k_); }
  ~panel_space() { apply(k_); }
  panel_space(const panel_space&) = delete;
  panel_space& operator=(const panel_space&) = delete;
  vec2d point(vec2d p) const { return vec2d::Create(p.x / k_, p.y / k_); }

 private:
  void apply(float f) {
    // At scale 1 both directions would multiply by 1, so the gadget is left untouched.
    if (k_ == 1) return;
    g_.pos = vec2d::Create(g_.pos.x * f, g_.pos.y * f);
    g_.size = vec2d::Create(g_.size.x * f, g_.size.y * f);
    g_.trap_pos = vec2d::Create(g_.trap_pos.x * f, g_.trap_pos.y * f);
  }
  interface& g_;
  float k_;
};

// Built anew for each press or drag, because the screen size and modifier keys are copied in as
// values of the moment. Layer-move state goes in by pointer, so what the panel changes there
// reaches the application.
layer_panel_env panel_env(application& app) {
  platform& p = app.plat();
  layer_panel_env env(app.layers_, app.canvas_, app.shaders_, app.retint_, app.gadgets_);
  env.screen_width = app.view_.screen_width / app.view_.ui_scale;
  env.screen_height = app.view_.screen_height / app.view_.ui_scale;
  env.modifier_keys = app.frame_.modifier_keys;
  env.layer_move = &app.layer_move_;
  env.confirm = [&p](const std::string& caption, const std::string& question, bool destructive) {
    return p.confirm(caption, question,
                     destructive ? question_kind::destructive : question_kind::exit);
  };
  env.discard_mouse = [&p] { p.discard_mouse(); };
  env.discard_keys = [&p] { p.discard_keys(); };
  return env;
}

}  // namespace

void connect_layer_panel(application& app) {
  make_layer_header_images(app.layer_header_, app.shaders_);
  // The hooks keep a reference to the application, which must outlive them. The pointer arrives in
  // window pixels and is divided by the same scale as the gadget, so both are in one space when
  // the panel compares them.
  app.gadget_hooks_.layer_press = [&app](interface& g, vec2d p) {
    layer_panel_env env = panel_env(app);
    panel_space space(g, app.view_.ui_scale);
    layer_panel_press(g, space.point(p), env);
  };
  app.gadget_hooks_.layer_drag = [&app](interface& g, vec2d p) {
    layer_panel_env env = panel_env(app);
    panel_space space(g, app.view_.ui_scale);
    layer_panel_drag(g, space.point(p), env);
  };
  app.gadget_hooks_.layer_draw = [&app](interface& g, vec2d p, const gadget_draw_context& ctx) {
    const float k = app.view_.ui_scale;
    // The values are matched by position, so their order has to follow the members of
    // layer_panel_draw_env.
    layer_panel_draw_env env{app.shaders_,
                             app.gadget_images_,
                             app.buffers_.presentation_buffer().texture(),
                             app.layers_,
                             app.canvas_,
                             app.view_.screen_width / k,
                             app.view_.screen_height / k,
                             app.frame_.modifier_keys,
                             app.font()};
    env.keep = ctx.keep;
    env.layout = ctx.layout;
    env.scale = k;
    panel_space space(g, k);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // This undoes on screen the division made by panel_space: at scale 2, x 150 in the panel's
    // pixels lands on window pixel 300. The push and pop keep the scaling from whatever is drawn
    // next.
    glScalef(k, k, 1);
    draw_layer_panel(g, space.point(p), env);
    glPopMatrix();
  };
}

void set_panel_glass_uniforms(application& app) {
  const view_state& v = app.view_;
  const float W = v.screen_width, H = v.screen_height;
  const program_record& glass = app.shaders_.use(prog::sh_glass);
  // Offsets are fractions of the window, with y counted from the bottom edge. For a canvas 800
  // high at zoom 1 in a window 1000 high, a view top of 50 gives 0.2 - 0.05 = 0.15. The last two
  // values are window size over view extent, so the view must have a width and height other than
  // 0.
  shader_catalogue::set(glass.loc("zoompan"), v.view_tl.x / W,
                        (H - float(app.canvas_.canvas_height) * v.view_zoom) / H - v.view_tl.y / H,
                        W / (v.view_br.x - v.view_tl.x), H / (v.view_br.y - v.view_tl.y));
  shader_catalogue::set(glass.loc("eye"), 0.5f, 0.5f);
  shader_catalogue::set(glass.loc("lpos"), app.light_.light_pos[0], app.light_.light_pos[1], 2.0f);
  // Uniform values stay with the program object, so unbinding it here does not lose them for later
  // draws.
  glUseProgram(0);
}

static pointer_marks_input pointer_marks_now(application& app) {
  platform& p = app.plat();
  const view_state& v = app.view_;
  const bool crop_mode = app.settings_.menu_crop != 0;
  pointer_marks_input in;
  in.ui_scale = v.ui_scale;
  in.cursor_kind = app.frame_.cursor_kind;
  in.pointer_state = app.frame_.pointer_state;
  in.layer_move_mode = app.layer_move_.layer_move_mode;
  in.crop_mode = crop_mode;
  in.paint_button = app.frame_.paint_button;
  in.right_button = app.frame_.right_button;
  in.size_drag = app.brush_.size_drag;
  in.drag_anchor = vec2d::Create(v.drag_anchor[0], v.drag_anchor[1]);
  in.mouse_x = app.frame_.mouse_x;
  in.mouse_y = app.frame_.mouse_y;
  in.move_x = app.stroke_.move_x;
  in.move_y = app.stroke_.move_y;
  in.stroke_size = app.brush_.stroke_size;
  in.stroke_min_size = app.brush_.stroke_min_size;
  in.brush_size = app.settings_.brush_size;
  in.view_zoom = v.view_zoom;
  in.mouse_speed = app.settings_.mouse_speed;
  // The buttons are asked from the platform directly, unlike paint_button and right_button above,
  // which come from the frame state.
  const bool button = p.button(input_state::left) || p.button(input_state::right);
  in.pick_preview = (app.frame_.modifier_keys & modifier::alt) && button && !crop_mode &&
                    !p.key_down(key::left_ctrl) && !p.key_down(key::left_shift);
  in.paint_color = app.stroke_.paint_color;
  in.canvas = app.canvas_;
  return in;
}

texel_rect pointer_marks_area(application& app) { return pointer_marks_bounds(pointer_marks_now(app)); }

void draw_marks_under_panel(application& app) {
  const view_state& v = app.view_;
  const bool crop_mode = app.settings_.menu_crop != 0;
  if (crop_mode) {
    // The crop rectangle lives in the canvas's space before the view rotation.
    set_display_transform(v);
    draw_crop_overlay(app.crop_, app.light_.background_shade, v.screen_width, v.screen_height,
                      v.ui_scale);
    // The pointer marks use window coordinates, so the canvas transform set for the crop overlay
    // has to be replaced before they are drawn.
    set_ortho_target(int(v.screen_width), int(v.screen_height));
  }
  draw_pointer_marks(pointer_marks_now(app), app.shaders_);
}

void draw_pick_preview_over_wheel(application& app) {
  draw_pick_preview(pointer_marks_now(app), app.shaders_);
}

static hint_inputs hint_inputs_now(application& app) {
  hint_inputs in;
  in.screen_width = app.view_.screen_width;
  in.display_gamma = display_gamma(app.settings_.color_drp_gamma);
  in.gadget_held = app.gadgets_.drag_gadget != nullptr;
  in.menu_crop = app.settings_.menu_crop;
  in.scale = app.view_.ui_scale;
  return in;
}

texel_rect hint_area(application& app) {
  const interface* hovered = app.gadgets_.hover_gadget;
  // A panel switched off still counts as drawn until its fade has dropped to 0.1, so the hint
  // keeps its area during the fade.
  const bool panel_drawn = app.ui_shown_ || app.panel_.ui_fade > 0.1f;
  if (!panel_drawn || !hovered) return {};
  const hint_line h = make_hint(*hovered, hint_inputs_now(app));
  // The size rings show only while the pointer is over the dial.
  const float k = app.view_.ui_scale;
  // The padding is added before scaling: text at x 10 with scale 2 starts its area at (10 - 4) * 2
  // = 12.
  const float w = float(h.text.size() * bitmap_font::cell_w), pad = 4;
  return texel_rect::around((float(h.x) - pad) * k, (float(h.y) - pad) * k,
                            (float(h.x) + w + pad) * k, (float(h.y + bitmap_font::cell_h) + pad) * k);
}

void draw_panel_extras(application& app, const gadget_draw_context& ctx) {
  const view_state& v = app.view_;
  const layer* active = app.layers_.active_layer;
  set_panel_glass_uniforms(app);
  const float k = v.ui_scale;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glScalef(k, k, 1);
  layer_header_draw_env env{app.shaders_, app.buffers_.presentation_buffer().texture(),
                            v.screen_width / k, v.screen_height / k};
  env.keep = ctx.keep;
  env.layout = ctx.layout;
  env.scale = k;
  // With no active layer the header is drawn as for a visible one, and the null pointer is not
  // read.
  draw_layer_header(app.layer_header_, env, active && active->hidden);
  glPopMatrix();
  const interface* hovered = app.gadgets_.hover_gadget;
  if (!hovered) return;
  const hint_inputs in = hint_inputs_now(app);
  hint_ring_sizes rings{app.settings_.brush_size, app.brush_.stroke_min_size, v.view_zoom};
  // Drawn after the matrix is restored, since the hint gets the interface scale through its
  // inputs; inside the scaled block it would be enlarged twice.
  draw_hint(*hovered, in, rings, app.shaders_, app.font());
}

void draw_top_overlays(application& app) {
  const view_state& v = app.view_;
  set_ortho_target(int(v.screen_width), int(v.screen_height));
  // The labels and the cursor are drawn about the pointer, enlarged by the
  // interface scale.
  const float k = v.ui_scale;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Translation comes before scaling so that the pointer position itself is not enlarged. With the
  // pointer at 300 and scale 2, a point 5 to the right lands at 310; in the other order it would
  // land at 610.
  glTranslatef(app.frame_.mouse_x, app.frame_.mouse_y, 0);
  glScalef(k, k, 1);
  if (app.settings_.menu_crop != 0)
    draw_crop_labels(app.crop_, v.view_zoom, app.settings_.menu_crop, 0, 0, app.font());
  // At the pointer itself, also while the view is turned.
  draw_cursor_glyph(app.frame_.cursor_kind, 0, 0, k);
  glPopMatrix();
}
