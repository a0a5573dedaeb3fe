/*
 * Lets the pointer edit a crop rectangle in screen coordinates and turns the result into a canvas
 * resize. crop_frame() runs once a frame: it straightens the rectangle, continues a drag or looks
 * for the part under the pointer, and then starts a drag or leaves a request in crop_request.
 * Between frames a drag lives in crop_drag, -1 when there is none, and in a bit of pointer_state
 * that marks the pointer as taken. Pointer movement is measured from the values begin_crop_drag()
 * stored, not from the frame before, so that call has to come first.
 */
#include "canvas/crop_edit.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr float handle_offset = 5;   // handle = corner + (5, 5)
constexpr float corner_reach2 = 30;  // squared pixels around a corner
constexpr float edge_reach = 10;     // pixels from an edge's line

vec2d corner_of(const vec2d& handle) { return handle.sub(handle_offset); }

// Distance from p to the line through a and b.
float distance_to_line(const vec2d& p, const vec2d& a, const vec2d& b) {
  const vec2d d = b.subv(a);
  const float len = d.length();
  // Both ends coincide, so there is no line: the distance to the point is used and a division by
  // zero avoided.
  if (len == 0) return p.subv(a).length();
  return std::abs(d.x * (p.y - a.y) - d.y * (p.x - a.x)) / len;
}

// Mirror of a screen position about the canvas centre, per axis.
float mirror_x(float x, const view_state& v) { return v.view_tl.x + v.view_br.x - x; }
// With a view from 100 to 500, y = 150 gives 450, as far from the middle at 300 on the other side.
float mirror_y(float y, const view_state& v) { return v.view_tl.y + v.view_br.y - y; }

}  // namespace

void start_crop(crop_state& c, uint8_t& menu_crop, const view_state& v) {
  set_crop_rect(c, v.view_tl, v.view_br);
  c.crop_request = 0;
  c.crop_drag = -1;
  c.active = true;
  menu_crop = 1;
}

void end_crop(crop_state& c, uint8_t& menu_crop) {
  c.crop_request = 0;
  c.crop_drag = -1;
  c.active = false;
  menu_crop = 0;
}

void normalize_crop(crop_state& c) {
  bool swapped = false;
  if (c.crop_handles[0].x > c.crop_handles[2].x) {
    std::swap(c.crop_tl.x, c.crop_br.x);
    swapped = true;
  }
  if (c.crop_handles[0].y > c.crop_handles[1].y) {
    std::swap(c.crop_tl.y, c.crop_br.y);
    swapped = true;
  }
  if (swapped) rebuild_crop_handles(c);
}

int crop_part_under(const crop_state& c, const vec2d& p, float scale) {
  // The reaches are in the interface's pixels, taken from where the handles are
  // drawn at this scale: each corner plus 5 x scale.
  vec2d h[4];
  for (int k = 0; k < 4; ++k) h[k] = corner_of(c.crop_handles[k]).add(handle_offset * scale);
  const float corner2 = corner_reach2 * scale * scale, edge = edge_reach * scale;
  for (int k = 0; k < 4; ++k) {
    const vec2d d = p.subv(corner_of(c.crop_handles[k]));
    if (d.dot(d) < corner2) return k;
  }
  // distance_to_line() measures to the endless line, so this band keeps out points far beyond an
  // edge's ends.
  const bool in_band =
      p.x >= h[0].x - edge && p.x <= h[3].x && p.y >= h[0].y - edge && p.y <= h[1].y;
  if (in_band) {
    for (int e = crop_part::left_edge; e <= crop_part::top_edge; ++e) {
      // Edge e runs from handle e - 4 to the next one: the left edge 4 from 0 to 1, the top edge 7
      // from 3 round to 0.
      const vec2d& a = h[e - 4];
      const vec2d& b = h[(e - 3) % 4];
      if (distance_to_line(p, a, b) < edge) return e;
    }
  }
  if (p.x > h[0].x && p.x < h[3].x && p.y > h[0].y && p.y < h[1].y) return crop_part::inside;
  return crop_part::outside;
}

uint8_t crop_cursor(int part) {
  if (part >= 0 && part < 4) return 4;
  if (part == crop_part::bottom_edge || part == crop_part::top_edge) return 6;
  if (part == crop_part::left_edge || part == crop_part::right_edge) return 5;
  return 1;
}

void begin_crop_drag(crop_state& c, int part, const vec2d& p) {
  c.crop_drag = part;
  c.crop_drag_start = vec2d::Create(p.x, p.y);
  // An edge takes the handle its line starts at, which lies on that edge: bottom edge 5 takes
  // handle 1. The inside takes handle 0, as the move is worked out from the top-left corner.
  const int handle = part < 4 ? part : part < crop_part::inside ? part - 4 : 0;
  c.crop_drag_origin = vec2d::Create(c.crop_handles[handle].x, c.crop_handles[handle].y);
  c.crop_drag_size = vec2d::Create(c.crop_handles[3].x - c.crop_handles[0].x,
                                   c.crop_handles[1].y - c.crop_handles[0].y);
}

void drag_crop(crop_state& c, const vec2d& p, bool keep_ratio, bool centred, const view_state& v) {
  const vec2d d = p.subv(c.crop_drag_start);
  vec2d* h = c.crop_handles;
  const int part = c.crop_drag;
  if (part == crop_part::inside) {
    // With handle 0 begun at (105, 55) and the pointer moved by (10, -5), the new top-left corner
    // is (110, 45); the stored size keeps the rectangle from growing or shrinking.
    const vec2d tl = corner_of(c.crop_drag_origin.addv(d));
    set_crop_rect(c, tl, tl.addv(c.crop_drag_size));
    return;
  }
  // Where the dragged corner or side goes, as a new corner position; the
  // rectangle is rebuilt from handles 0 and 2.
  vec2d tl = c.crop_tl, br = c.crop_br;
  if (part >= 0 && part < 4) {
    vec2d moved = c.crop_drag_origin.addv(d);
    if (keep_ratio) {
      // Onto the line from the opposite handle through where the corner began.
      const vec2d& o = h[(part + 2) % 4];
      const vec2d dir = c.crop_drag_origin.subv(o);
      const float len2 = dir.dot(dir);
      if (len2 > 0) {
        // Projection onto the diagonal: with o at (0, 0), the corner begun at (200, 100) and moved
        // to (220, 130), t is 57000 / 50000 = 1.14, which gives (228, 114), still 2:1.
        const float t = moved.subv(o).dot(dir) / len2;
        moved = vec2d::Create(o.x + dir.x * t, o.y + dir.y * t);
      }
    }
    const vec2d corner = corner_of(moved);
    const bool left = part == 0 || part == 1, top = part == 0 || part == 3;
    (left ? tl.x : br.x) = corner.x;
    (top ? tl.y : br.y) = corner.y;
    if (centred) {
      (left ? br.x : tl.x) = mirror_x(corner.x, v);
      (top ? br.y : tl.y) = mirror_y(corner.y, v);
    }
  } else {
    const float x = c.crop_drag_origin.x + d.x - handle_offset;
    const float y = c.crop_drag_origin.y + d.y - handle_offset;
    switch (part) {
      case crop_part::left_edge:
        tl.x = x;
        if (centred) br.x = mirror_x(x, v);
        break;
      case crop_part::right_edge:
        br.x = x;
        if (centred) tl.x = mirror_x(x, v);
        break;
      case crop_part::bottom_edge:
        br.y = y;
        if (centred) tl.y = mirror_y(y, v);
        break;
      case crop_part::top_edge:
        tl.y = y;
        if (centred) br.y = mirror_y(y, v);
        break;
      default:
        return;
    }
  }
  set_crop_rect(c, tl, br);
}

void crop_frame(crop_state& c, uint8_t& menu_crop, frame_state& f, const vec2d& p,
                const view_state& v) {
  if (menu_crop == 0) return;
  normalize_crop(c);
  const bool button = f.paint_button || f.right_button;
  if (c.crop_drag >= 0) {
    if (button) {
      const bool corner = c.crop_drag < 4;
      drag_crop(c, p, corner && f.right_button, (f.modifier_keys & modifier::alt) != 0, v);
      f.cursor_kind = crop_cursor(c.crop_drag);
      return;
    }
    // The button is up: the pointer is given back, and the same frame goes on to look for a part
    // under it.
    c.crop_drag = -1;
    f.pointer_state &= ~crop_drag_bit;
  }
  if ((f.pointer_state & ~crop_drag_bit) != 0) return;  // something else has the pointer
  const int part = crop_part_under(c, p, v.ui_scale);
  f.cursor_kind = crop_cursor(part);
  if (part == crop_part::outside) {
    menu_crop = 2;
    if (f.paint_button)
      c.crop_request = 2;
    else if (f.right_button)
      c.crop_request = 1;
    return;
  }
  menu_crop = 1;
  if (button) {
    begin_crop_drag(c, part, p);
    f.pointer_state |= crop_drag_bit;
  }
}

crop_resize crop_geometry(const crop_state& c, const view_state& v) {
  crop_resize r;
  // Ordered here too, so the result does not depend on normalize_crop() having run.
  const float x0 = std::min(c.crop_tl.x, c.crop_br.x), x1 = std::max(c.crop_tl.x, c.crop_br.x);
  const float y0 = std::min(c.crop_tl.y, c.crop_br.y), y1 = std::max(c.crop_tl.y, c.crop_br.y);
  const float z = v.view_zoom;
  r.w = int((x1 - x0) / z);
  r.h = int((y1 - y0) / z);
  // Whole-number division, at least 1: a longer side of 1000 gives 1, 1024 gives 2.
  r.sim_downscale = std::max(1, std::max(r.w, r.h) / 512);
  // Whole canvas pixels: a layer moved by a fraction of a pixel would come out
  // as a blend of neighbouring texels, blurred for good (the undo copies too).
  r.off_x = std::round((v.view_tl.x - x0) / z);
  // Negative when the crop starts inside the old canvas: view_tl.y = 100, y0 = 150 and a zoom of 2
  // give -25.
  r.off_y = std::round((v.view_tl.y - y0) / z);
  return r;
}
