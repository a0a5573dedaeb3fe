#include "ui/color_wheel.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "gpu/catalogue.h"
#include "gpu/primitives.h"

namespace {

constexpr float pi = 3.14159265358979f;

// One primary's share of a hue: non-zero within 120 degrees of its direction.
float primary(float offset_deg) {
  return std::sqrt(std::max(0.0f, 1.0f - std::fabs(offset_deg) / 120.0f));
}

float max3(const std::array<float, 3>& c) { return std::max({c[0], c[1], c[2]}); }
float min3(const std::array<float, 3>& c) { return std::min({c[0], c[1], c[2]}); }

// The square of (max - min) / max; 0 for black.
float squared_saturation(const std::array<float, 3>& c) {
  const float mx = max3(c);
  if (!(mx > 0)) return 0;
  const float s = (mx - min3(c)) / mx;
  return s * s;
}

std::array<float, 3> paint_rgb(const stroke_state& st) {
  return {st.paint_color[0], st.paint_color[1], st.paint_color[2]};
}

void set_paint_rgb_from_hue(stroke_state& st) {
  for (int i = 0; i < 3; ++i) st.paint_color[i] = st.color_hue[i] * st.color_value;
}

}  // namespace

// ---- colour mapping --------------------------------------------------------------------

hue_pick hue_at(float angle, float radius) {
  hue_pick h;
  if (!(radius > 0)) return h;  // the centre is white
  const float r = std::min(radius, wheel_geometry::hue_radius);
  const float a = angle;
  std::array<float, 3> c{primary(a), primary(a < -60 ? a + 240 : a - 120),
                         primary(a > 60 ? a - 240 : a + 120)};
  const float mx = max3(c);  // every angle is within 60 degrees of a primary
  const float rel = r / wheel_geometry::hue_radius;
  const float t = 1 - rel * rel;
  for (float& v : c) {
    v /= mx;
    v += (1 - v) * t;
  }
  h.rgb = c;
  h.saturate = squared_saturation(c);
  return h;
}

float brightness_at(float angle) { return 1 + angle / 180; }

float opacity_at(float angle) {
  const float k = 1 - angle / 180;
  return k * k;
}

vec2d marker_offset(const std::array<float, 3>& c, float color_value) {
  if (c[0] + c[1] + c[2] == 3 || (c[0] == c[1] && c[1] == c[2])) return vec2d::Create(0, 0);
  int imax = 0, imin = 0;
  for (int i = 1; i < 3; ++i) {
    if (c[i] > c[imax]) imax = i;  // ties keep the lower index
    if (c[i] < c[imin]) imin = i;
  }
  const int imid = 3 - imax - imin;
  const float d = c[imax] - c[imin];
  float f = (d > 0 && d < 1) ? (c[imid] - c[imin]) / d : c[imid] - c[imin];
  f = std::pow(f, 1.5f);
  if ((imax == 0 && imid < imin) || (imax == 1 && imid > imin) || (imax == 2 && imid < imin))
    f = -f;
  const float b = 90 - 120 * float(imax) + 60 * f;
  const float r = wheel_geometry::hue_radius * std::sqrt(color_value > 0 ? d / color_value : d);
  return vec2d::Create(sin_deg(b) * r, cos_deg(b) * r);
}

// ---- pointer handling -------------------------------------------------------------------

void wheel_input(wheel_kind kind, vec2d center, color_context& c, frame_state& f, vec2d pointer,
                 vec2d motion, float view_zoom, float scale) {
  using namespace wheel_bits;
  int& ps = f.pointer_state;
  const bool floating = kind == wheel_kind::floating;
  const int over = floating ? over_floating : over_panel;
  // The wheel's own geometry is unscaled: measure the pointer in its pixels.
  const float dx = (pointer.x - center.x) / scale, dy = (pointer.y - center.y) / scale;
  const float r2 = dx * dx + dy * dy, r = std::sqrt(r2);
  const float angle = std::atan2(dy, dx) * 180 / pi;

  if (floating) {
    // The grip at the upper left moves the wheel; let go, it glides on.
    const bool on_grip = dx > -80 && dx < -58 && dy > -80 && dy < -58;
    const int busy = 0x01 | drags | over_panel | 0x40;
    if ((on_grip || (ps & moving)) && !(ps & busy)) {
      f.cursor_kind = 4;
      if (f.paint_button) {
        ps = moving | over_floating;
        c.wheel.wheel_velocity = vec2d::Create(motion.x * view_zoom, motion.y * view_zoom);
      } else {
        ps &= ~moving;
      }
      return;
    }
  }

  // A wheel's own "over" bit does not keep it from its pointer; the floating
  // wheel leaves the pointer to the control panel.
  const int busy = 0x01 | 0x40 | (floating ? over_panel : 0);
  const int drag = ps & drags;
  const float outer = wheel_geometry::outer_radius;
  if (!((r2 < outer * outer || drag) && !(ps & busy))) {
    ps &= ~over;
    return;
  }
  f.cursor_kind = 1;
  if (!f.paint_button) {
    ps = over;  // a drag ends with the release
    return;
  }
  c.retint.retint_pending = true;
  stroke_state& st = c.stroke;
  if ((r < wheel_geometry::hue_radius && !(drag & (value_drag | opacity_drag))) ||
      (drag & hue_drag)) {
    ps = hue_drag;
    const hue_pick h = hue_at(angle, r);
    c.set.color_saturate = h.saturate;
    st.color_hue = h.rgb;
    set_paint_rgb_from_hue(st);
  } else if (angle < 0 && !(drag & (hue_drag | opacity_drag))) {
    st.color_value = brightness_at(angle);
    set_paint_rgb_from_hue(st);
    ps = value_drag;
  } else if (angle > 0 && !(drag & (hue_drag | value_drag))) {
    st.paint_color[3] = opacity_at(angle);
    ps = opacity_drag;
  }
  c.set.color_red = st.paint_color[0];
  c.set.color_green = st.paint_color[1];
  c.set.color_blue = st.paint_color[2];
  ps &= ~0x01;
  ps |= over;
}

// ---- the colour dials ---------------------------------------------------------------------

void color_dials_changed(color_context& c, const std::string& dial_name) {
  stroke_state& st = c.stroke;
  settings& s = c.set;
  st.paint_color[0] = s.color_red;
  st.paint_color[1] = s.color_green;
  st.paint_color[2] = s.color_blue;
  c.retint.retint_pending = true;
  const std::array<float, 3> rgb = paint_rgb(st);
  st.color_value = max3(rgb);
  if (dial_name.find("SATURATE") != std::string::npos) {
    // The base colour's hue and brightness with the dial's saturation.
    const auto& b = c.wheel.saturation_base;
    const float bmax = max3(b), bmin = min3(b);
    const float s0 = bmax > 0 ? (bmax - bmin) / bmax : 0;
    if (s0 > 0) {
      const float k = std::sqrt(std::max(s.color_saturate, 0.0f)) / s0;
      for (int i = 0; i < 3; ++i) st.paint_color[i] = bmax + (b[i] - bmax) * k;
      st.color_value = bmax;
      s.color_red = st.paint_color[0];
      s.color_green = st.paint_color[1];
      s.color_blue = st.paint_color[2];
    }
  } else {
    s.color_saturate = squared_saturation(rgb);
  }
  // Black has no hue: the wheel keeps the one it had.
  if (st.color_value > 0)
    for (int i = 0; i < 3; ++i) st.color_hue[i] = st.paint_color[i] / st.color_value;
}

void save_saturation_base(color_context& c) { c.wheel.saturation_base = paint_rgb(c.stroke); }

// ---- the floating wheel ----------------------------------------------------------------------

namespace {

void c_key(color_wheel_state& w, const frame_state& f, bool c_down) {
  const bool shift_alone = f.modifier_keys == modifier::shift;
  if (c_down) {
    if (w.wheel_key_frames == 0 && !shift_alone) {
      if (!w.wheel_shown) w.wheel_center = vec2d::Create(f.mouse_x, f.mouse_y);
      w.wheel_shown = !w.wheel_shown;
    }
    ++w.wheel_key_frames;
  } else {
    // A long press shows the wheel only while the key is held.
    if (w.wheel_key_frames > 10 && !shift_alone) w.wheel_shown = false;
    w.wheel_key_frames = 0;
  }
}

// The brush pushes the wheel out of its way and makes it fade while it paints
// (or while a modifier is held); otherwise the wheel comes back.
void dodge(color_wheel_state& w, const frame_state& f, vec2d m, float stroke_size,
           float screen_width, float screen_height, float scale) {
  const float dx = f.mouse_x - w.wheel_center.x, dy = f.mouse_y - w.wheel_center.y;
  const float d2 = dx * dx + dy * dy, d = std::sqrt(d2);
  // The wheel's radius as drawn, which is also its margin from the window edges.
  const float outer = wheel_geometry::outer_radius * scale;
  if ((f.pointer_state & 0x01) || f.modifier_keys != 0) {
    if (d2 < outer * outer + 0.5f * stroke_size * stroke_size) {
      const float ux = d > 0 ? dx / d : 0, uy = d > 0 ? dy / d : 0;
      float* c[2] = {&w.wheel_center.x, &w.wheel_center.y};
      const float mv[2] = {m.x, m.y}, u[2] = {ux, uy};
      const float size[2] = {screen_width, screen_height};
      for (int i = 0; i < 2; ++i) {
        *c[i] += 0.5f * mv[i] - 0.5f * u[i];
        // Near the window edge the wheel only steps away from the pointer.
        if (*c[i] > size[i] - outer || *c[i] < outer) *c[i] -= 0.5f * mv[i] + 0.5f * u[i];
      }
      const float ml = std::sqrt(m.x * m.x + m.y * m.y);
      const float k = d > 0 ? 0.15f * ml / d : 0;
      w.wheel_velocity = vec2d::Create(w.wheel_velocity.x + 0.15f * m.x - dx * k,
                                       w.wheel_velocity.y + 0.15f * m.y - dy * k);
      w.wheel_pushed = 1;
    }
    if (w.wheel_pushed || w.wheel_alpha < 0.99f) w.wheel_alpha *= 0.9f;
  } else if (!(f.paint_button && d2 < outer * outer)) {
    w.wheel_alpha += (1 - w.wheel_alpha) * 0.1f;
    w.wheel_pushed = 0;
  }
}

// Glides on, slowing down, and bounces off a margin of its radius as drawn
// (80 pixels times the interface scale).
void glide(color_wheel_state& w, float screen_width, float screen_height, float scale) {
  w.wheel_center = w.wheel_center.addv(w.wheel_velocity);
  w.wheel_velocity.scale(0.9f);
  const float outer = wheel_geometry::outer_radius * scale;
  if (w.wheel_center.x > screen_width - outer || w.wheel_center.x < outer) {
    w.wheel_velocity.x = -w.wheel_velocity.x;
    w.wheel_center.x += w.wheel_velocity.x;
  }
  if (w.wheel_center.y > screen_height - outer || w.wheel_center.y < outer) {
    w.wheel_velocity.y = -w.wheel_velocity.y;
    w.wheel_center.y += w.wheel_velocity.y;
  }
}

}  // namespace

void floating_wheel_frame(color_context& c, frame_state& f, bool c_down, float stroke_size,
                          float view_zoom, float screen_width, float screen_height,
                          float scale) {
  color_wheel_state& w = c.wheel;
  c_key(w, f, c_down);
  const bool button = f.paint_button || f.right_button;
  const float zoom = view_zoom != 0 ? view_zoom : 1;
  const vec2d motion = button ? vec2d::Create((f.mouse_x - w.last_mouse_x) / zoom,
                                              (f.mouse_y - w.last_mouse_y) / zoom)
                              : vec2d::Create(0, 0);
  w.last_mouse_x = f.mouse_x;
  w.last_mouse_y = f.mouse_y;

  if (!w.wheel_shown) {
    w.wheel_center.x = -100;
    // A drag or a move of the wheel ends with it.
    if (f.pointer_state & wheel_bits::over_floating)
      f.pointer_state &= ~(wheel_bits::drags | wheel_bits::moving);
    f.pointer_state &= ~(wheel_bits::over_floating | wheel_bits::moving);
    w.wheel_pushed = 0;
    return;
  }
  dodge(w, f, motion, stroke_size, screen_width, screen_height, scale);
  glide(w, screen_width, screen_height, scale);
  wheel_input(wheel_kind::floating, w.wheel_center, c, f, vec2d::Create(f.mouse_x, f.mouse_y),
              motion, view_zoom, scale);
}

// ---- drawing -----------------------------------------------------------------------------------

void draw_wheel(const shader_catalogue& shaders, vec2d at, const stroke_state& st,
                const wheel_look& look) {
  // Drawn about its centre in its own pixels, enlarged by the interface scale.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(at.x, at.y, 0);
  glScalef(look.scale, look.scale, 1);
  const vec2d center = vec2d::Create(0, 0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  const program_record& wheel = shaders.use(prog::sh_color_wheel);
  shader_catalogue::set(wheel.loc("alpha"), look.alpha);
  shader_catalogue::set(wheel.loc("saturaton"), 1.0f);
  shader_catalogue::set(wheel.loc("tint"), 0.0f);
  shader_catalogue::set(wheel.loc("midpoint"), st.color_value);
  shader_catalogue::set(wheel.loc("gamma"), look.gamma);
  const auto& pc = st.paint_color;
  glColor4f(pc[0], pc[1], pc[2], pc[3]);
  // Texture y runs down the screen: the brightness arc is on top.
  dab_quad(center.x, center.y, 2 * wheel_geometry::outer_radius);

  const vec2d m = center.addv(marker_offset(paint_rgb(st), st.color_value));
  const program_record& ring = shaders.use(prog::sh_ring);
  shader_catalogue::set(ring.loc("thickness"), 0.5f);
  glColor4f(0, 0, 0, look.marker_alpha);
  dab_quad(m.x, m.y, 16);
  const program_record& dab = shaders.use(prog::sh_dab);
  shader_catalogue::set(dab.loc("falloff"), 0.33f);
  shader_catalogue::set(dab.loc("spread"), 0.0f);
  glColor4f(pc[0], pc[1], pc[2], look.alpha);
  dab_quad(m.x, m.y, 14);

  if (look.grip) {
    quad_at(vec2d::Create(center.x - 84, center.y - 84), 34, 34);
    const program_record& grip_ring = shaders.use(prog::sh_ring);
    shader_catalogue::set(grip_ring.loc("thickness"), 0.25f);
    glColor4f(1, 1, 1, 0.25f * look.alpha);
    quad_at(vec2d::Create(center.x - 80, center.y - 80), 26, 26);
  }
  glUseProgram(0);
  glColor4f(1, 1, 1, 1);
  glPopMatrix();
}
