#include "app/window.h"

#include <algorithm>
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
  int_rect r = p.client_rect();
  follow_client_size(v, crop, c, crop_mode, r.w, r.h);
}

window_placement window_for_canvas(int dw, int dh, int cw, int ch) {
  cw = std::max(cw, min_client_width);
  ch = std::max(ch, min_client_height);
  // The outer numbers carry a fixed allowance for a frame 4 pixels wide with a
  // 23-pixel caption; the client area sits inside that allowance.
  int x = int(std::trunc((dw - cw + 4) * 0.5));
  int y = int(std::trunc((dh - ch + 23) * 0.5));
  int w, h;
  if (x < 10) {
    x = 0;
    w = dw;
  } else {
    w = cw + 8;
  }
  if (y < 10) {
    y = 8;
    h = dh;
  } else {
    h = ch + 29;
  }
  return window_placement{x + 4, y + 23, w - 8, h - 29};
}

void fit_window(platform& p, const canvas_size& c) {
  int dw, dh;
  p.desktop_size(dw, dh);
  const window_placement at = window_for_canvas(dw, dh, c.canvas_width, c.canvas_height);
  // Let the system's real frame grow around the client area.
  p.set_resizable(true);
  p.set_client_size(at.w, at.h);
  int l, t, r, b;
  p.frame_borders(l, t, r, b);
  p.place_window(at.x - l, at.y - t, at.w + l + r, at.h + t + b);
}

void fit_window_to_canvas(platform& p, view_state& v, const canvas_size& c) {
  if (!v.is_fullwindow) {
    fit_window(p, c);
    return;
  }
  v.is_fullwindow = false;
  leave_fullwindow(p, c);
}

void enter_fullwindow(platform& p, view_state& v) {
  int dw, dh;
  p.desktop_size(dw, dh);
  p.set_bordered(false);
  // The frame may still be there until the window manager acts on the change,
  // so it is not measured: the client area is the whole desktop.
  p.place_borderless(0, 0, dw, dh);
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
