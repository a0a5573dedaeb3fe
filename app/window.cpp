#include "app/window.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

void set_program_icon(platform& p) {
  // A round dab of warm paint with a lit rim, 32 x 32.
  const int n = 32;
  std::vector<uint32_t> px(n * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float dx = (x + 0.5f - n * 0.5f) / (n * 0.5f), dy = (y + 0.5f - n * 0.5f) / (n * 0.5f);
      float r = std::sqrt(dx * dx + dy * dy);
      float a = r < 0.9f ? 1.0f : r < 1.0f ? (1.0f - r) * 10.0f : 0.0f;
      float light = 0.6f + 0.4f * std::fmax(0.0f, -(dx + dy) * 0.7f);
      auto c = [&](float v) { return uint32_t(std::fmin(255.0f, v * light * 255.0f)); };
      // RGBA bytes in memory order
      uint32_t R = c(0.85f), G = c(0.45f), B = c(0.2f), A = uint32_t(a * 255.0f);
      uint8_t* b = reinterpret_cast<uint8_t*>(&px[y * n + x]);
      b[0] = uint8_t(R);
      b[1] = uint8_t(G);
      b[2] = uint8_t(B);
      b[3] = uint8_t(A);
    }
  p.set_icon_from_rgba(px.data(), n, n);
}

void read_client_size(platform& p, view_state& v) {
  int_rect r = p.client_rect();
  v.screen_width = float(r.w);
  v.screen_height = float(r.h);
}

void track_client_size(platform& p, view_state& v, const canvas_size& c) {
  int_rect r = p.client_rect();
  if (float(r.w + r.h) == v.screen_width + v.screen_height) return;
  v.screen_width = float(r.w);
  v.screen_height = float(r.h);
  center_view(v, c);
}

void toggle_fullwindow(platform& p, view_state& v, const canvas_size& c) {
  v.is_fullwindow = !v.is_fullwindow;
  if (v.is_fullwindow) {
    int dw, dh;
    p.desktop_size(dw, dh);
    p.set_bordered(false);
    p.place_window(0, 0, dw, dh);
  } else {
    p.set_bordered(true);
    fit_window(p, c);
  }
  read_client_size(p, v);
  center_view(v, c);
}

vec2d unrotated_pointer(float mx, float my, const view_state& v) {
  float dx = mx - v.screen_width / 2, dy = my - v.screen_height / 2;
  float s = sin_deg(v.view_angle + 90), co = cos_deg(v.view_angle + 90);
  return vec2d::Create(v.screen_width / 2 + s * dx - co * dy, v.screen_height / 2 + co * dx + s * dy);
}

void map_pointer_to_view(frame_state& f, const view_state& v, float mouse_speed) {
  vec2d a = unrotated_pointer(f.mouse_x, f.mouse_y, v);
  if (f.paint_button || f.right_button) {
    f.pointer_x += (a.x - f.pointer_x) * mouse_speed;
    f.pointer_y += (a.y - f.pointer_y) * mouse_speed;
  } else {
    f.pointer_x = a.x;
    f.pointer_y = a.y;
  }
}
