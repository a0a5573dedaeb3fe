/*
 * Converts between the pan and the canvas's rectangle on screen, centres the canvas, and sizes the
 * window around it. The centring functions set the pan and finish with view_update, which derives
 * the rectangle; view_pan_from_rect goes the other way, from view_tl.
 */
#include "app/view.h"

#include <cmath>

#include "platform/platform.h"

void view_update(view_state& v, const canvas_size& c) {
  v.view_pan = vec2d::Create(v.view_pan_x, v.view_pan_y);
  // Pan y grows upwards, the rectangle's y downwards: in a 1000-pixel-high window an 800-pixel
  // canvas with pan 50 has its top at 150.
  v.view_tl = vec2d::Create(v.view_pan_x, v.screen_height - float(c.canvas_height) - v.view_pan_y);
  v.view_br = vec2d::Create(v.view_tl.x + float(c.canvas_width) * v.view_zoom,
                            v.view_tl.y + float(c.canvas_height) * v.view_zoom);
}

void view_pan_from_rect(view_state& v, const canvas_size& c) {
  v.view_pan_x = v.view_tl.x;
  v.view_pan_y = v.screen_height - float(c.canvas_height) - v.view_tl.y;
  v.view_pan = vec2d::Create(v.view_pan_x, v.view_pan_y);
}

void center_view(view_state& v, const canvas_size& c) {
  v.view_pan_x = v.screen_width * 0.5f - float(c.canvas_width) * 0.5f * v.view_zoom;
  // Solves view_update's formula for a top edge half the zoomed canvas height above the window's
  // middle.
  v.view_pan_y = (v.screen_height - float(c.canvas_height)) - v.screen_height * 0.5f +
                 float(c.canvas_height) * 0.5f * v.view_zoom;
  view_update(v, c);
}

void center_view_zoom1(view_state& v, const canvas_size& c) {
  v.view_zoom = 1.0f;
  v.view_pan_x = (v.screen_width - float(c.canvas_width)) * 0.5f;
  v.view_pan_y = (v.screen_height - float(c.canvas_height)) * 0.5f;
  view_update(v, c);
}

void fit_window(platform& p, const canvas_size& c) {
  int dw, dh;
  p.desktop_size(dw, dh);
  // A 1280-pixel canvas on a 1920-pixel desktop gives x 322 and w 1288, so a 1280-pixel client
  // area at 326.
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
  // The numbers above include a fixed frame allowance; the client area is what
  // matters, so place the client rectangle and let the frame grow around it.
  p.set_resizable(true);
  p.set_client_size(w - 8, h - 29);
  int l, t, r, b;
  p.frame_borders(l, t, r, b);
  p.place_window(x + 4 - l, y + 23 - t, w - 8 + l + r, h - 29 + t + b);
}
