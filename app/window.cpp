#include "app/window.h"

#include <cmath>
#include <cstring>
#include <cstdint>
#include <vector>

#include "app/icon.h"
#include "app/navigation.h"
#include "platform/platform.h"

void set_program_icon(platform& p) {
  const int n = 32;
  std::vector<uint8_t> rgba = program_icon_rgba(n);
  std::vector<uint32_t> px(size_t(n) * n);
  std::memcpy(px.data(), rgba.data(), rgba.size());
  p.set_icon_from_rgba(px.data(), n, n);
}

void read_client_size(platform& p, view_state& v) {
  int_rect r = p.client_rect();
  v.screen_width = float(r.w);
  v.screen_height = float(r.h);
}

void track_client_size(platform& p, view_state& v, crop_state& crop, const canvas_size& c,
                       bool crop_mode) {
  if (v.is_fullwindow) return;
  int_rect r = p.client_rect();
  follow_client_size(v, crop, c, crop_mode, r.w, r.h);
}

void fit_window(platform& p, const canvas_size& c) {
  int dw, dh;
  p.desktop_size(dw, dh);
  int x = int(std::trunc((dw - c.canvas_width + 4) * 0.5));
  int y = int(std::trunc((dh - c.canvas_height + 23) * 0.5));
  int w, h;
  if (x < 10) {
    x = 0;
    w = dw;
  } else {
    w = c.canvas_width + 8;
  }
  if (y < 10) {
    y = 8;
    h = dh;
  } else {
    h = c.canvas_height + 29;
  }
  // The numbers above carry a fixed allowance for a frame 4 pixels wide with a
  // 23-pixel caption. Place the client area inside that allowance and let the
  // system's real frame grow around it, so the client area is the canvas size.
  p.set_resizable(true);
  p.set_client_size(w - 8, h - 29);
  int l, t, r, b;
  p.frame_borders(l, t, r, b);
  p.place_window(x + 4 - l, y + 23 - t, w - 8 + l + r, h - 29 + t + b);
}

void enter_fullwindow(platform& p, view_state& v) {
  int dw, dh;
  p.desktop_size(dw, dh);
  p.set_bordered(false);
  p.place_window(0, 0, dw, dh);
  read_client_size(p, v);
}

void leave_fullwindow(platform& p, const canvas_size& c) {
  p.set_bordered(true);
  fit_window(p, c);
}

void toggle_fullwindow(platform& p, view_state& v, crop_state& crop, const canvas_size& c,
                       bool crop_mode) {
  crop_offsets o = remember_crop_offsets(v, crop);
  v.is_fullwindow = !v.is_fullwindow;
  if (v.is_fullwindow) enter_fullwindow(p, v);
  else leave_fullwindow(p, c);
  read_client_size(p, v);
  center_view(v, c);
  if (crop_mode) follow_crop_offsets(v, crop, o);
}
