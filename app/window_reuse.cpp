#include "app/window_reuse.h"

#include <algorithm>
#include <cmath>

window_decision plan_window(const window_plan_facts& f) {
  window_decision d;
  const texel_rect whole = texel_rect::whole(f.screen_width, f.screen_height);
  if (!f.enabled || f.pointer_on_ui) return d;
  texel_rect panels;
  bool marks_on_panels = false;
  for (const texel_rect& p : f.panels) {
    marks_on_panels |= !intersect(f.marks, p).empty();
    panels = unite(panels, p);
  }
  if (marks_on_panels) d.marks_under = clip(f.marks, f.screen_width, f.screen_height);
  if (!f.copy_valid || !f.base_same) {
    d.plan = window_plan::whole;
    d.redraw = whole;
    return d;
  }
  // Drawn again in full: the changed part of the picture and of the panels.
  // With the stencil the parts need not be drawn as one rectangle, and the
  // panels' glass can be drawn only where it reads the change.
  const bool can_mask = f.panels_same && f.glass_mapped;
  // A presentation image made again where nothing changed shows the same.
  const bool picture = f.picture_changed && !f.picture_damage.empty();
  std::vector<texel_rect> full;
  auto add = [&](const texel_rect& p) {
    const texel_rect c = clip(p, f.screen_width, f.screen_height);
    if (!c.empty()) full.push_back(c);
  };
  if (picture) add(f.picture_damage);
  // The panels' glass refracts the picture, blurred through its mipmaps, so a
  // change of the picture can show through glass far from it: the reach map
  // tells which glass pixels read it, or else all of them are drawn.
  if ((picture && !can_mask) || !f.panels_same) add(panels);
  for (const texel_rect& p : f.changed_pieces) add(p);
  // A drop whose transparency eased changes only where it is glass; without
  // the mask its whole square is drawn again.
  std::vector<window_plan_facts::drop_piece> drops;
  for (const window_plan_facts::drop_piece& p : f.changed_drops) {
    const texel_rect c = clip(p.square, f.screen_width, f.screen_height);
    if (c.empty()) continue;
    if (can_mask)
      drops.push_back({c, p.gadget});
    else
      full.push_back(c);
  }
  texel_rect r;
  long long area = 0;
  for (const texel_rect& p : full) {
    r = unite(r, p);
    area += p.area();
  }
  for (const window_plan_facts::drop_piece& p : drops) {
    r = unite(r, p.square);
    area += p.square.area();
  }
  if (r.empty()) {
    d.plan = window_plan::reuse;
    return d;
  }
  const bool glass_reads = picture && can_mask && !panels.empty() && !f.glass_reached.empty();
  const bool masked = can_mask && (glass_reads || full.size() > 1 || !drops.empty());
  // Copying the kept picture back costs about what drawing most of the window
  // does.
  if ((masked ? area : r.area()) * 4 >= whole.area() * 3) {
    d.plan = window_plan::whole;
    d.redraw = whole;
    return d;
  }
  d.plan = window_plan::partial;
  d.redraw = r;
  if (masked) {
    d.masked = true;
    d.full = full;
    d.drops = drops;
    for (const window_plan_facts::drop_piece& p : drops) d.drop_squares.push_back(p.square);
    if (glass_reads) {
      for (const texel_rect& g : f.glass_reached) d.redraw = unite(d.redraw, g);
      d.redraw = clip(d.redraw, f.screen_width, f.screen_height);
      d.glass = f.glass_reached;
    }
  }
  return d;
}

std::vector<texel_rect> separate(const std::vector<texel_rect>& rects) {
  std::vector<texel_rect> out;
  for (const texel_rect& r : rects) {
    if (r.empty()) continue;
    // What of r no earlier rectangle holds: cut away each in turn.
    std::vector<texel_rect> left = {r}, next;
    for (const texel_rect& o : out) {
      next.clear();
      for (const texel_rect& a : left) {
        const texel_rect c = intersect(a, o);
        if (c.empty()) {
          next.push_back(a);
          continue;
        }
        // Above and below the cut across the whole width, then its sides.
        const texel_rect pieces[4] = {{a.x0, a.y0, a.x1, c.y0},
                                      {a.x0, c.y1, a.x1, a.y1},
                                      {a.x0, c.y0, c.x0, c.y1},
                                      {c.x1, c.y0, a.x1, c.y1}};
        for (const texel_rect& p : pieces)
          if (!p.empty()) next.push_back(p);
      }
      left.swap(next);
      if (left.empty()) break;
    }
    out.insert(out.end(), left.begin(), left.end());
  }
  return out;
}

std::vector<texel_rect> masked_parts(const window_decision& d) {
  std::vector<texel_rect> all = d.full;
  all.insert(all.end(), d.glass.begin(), d.glass.end());
  all.insert(all.end(), d.drop_squares.begin(), d.drop_squares.end());
  return separate(all);
}

texel_rect window_damage(const texel_rect& damage, const view_state& v, const canvas_size& c,
                         bool repeats) {
  const texel_rect whole =
      texel_rect::whole(int(v.screen_width), int(v.screen_height));
  if (damage.empty()) return {};
  if (repeats || c.canvas_width <= 0 || c.canvas_height <= 0) return whole;
  const float sx = (v.view_br.x - v.view_tl.x) / float(c.canvas_width);
  const float sy = (v.view_br.y - v.view_tl.y) / float(c.canvas_height);
  if (!(sx > 0 && sy > 0)) return whole;
  // Minified, the window quad reads mipmap levels: a texel change reaches as
  // far as the coarser of the two levels' texels, read bilinearly. Turned, the
  // footprint grows by up to the square root of two.
  const float zoom = std::min(sx, sy);
  int reach = 8;
  if (zoom < 1) {
    const float lod = std::log2(1.5f / zoom) + 1;
    if (lod > 14) return whole;
    reach = 2 << int(std::ceil(lod));
  }
  const texel_rect g = grow(damage, reach);
  const float cx = v.view_center.x, cy = v.view_center.y;
  const float a = v.view_angle * 3.14159265358979f / 180.0f;
  const float ca = std::cos(a), sa = std::sin(a);
  float l = 1e30f, t = 1e30f, r = -1e30f, b = -1e30f;
  for (int corner = 0; corner < 4; ++corner) {
    const float x = v.view_tl.x + float(corner & 1 ? g.x1 : g.x0) * sx;
    const float y = v.view_tl.y + float(corner & 2 ? g.y1 : g.y0) * sy;
    // Rotated about the view centre as the display transform does (y down).
    const float dx = x - cx, dy = y - cy;
    const float rx = cx + dx * ca - dy * sa, ry = cy + dx * sa + dy * ca;
    l = std::min(l, rx);
    t = std::min(t, ry);
    r = std::max(r, rx);
    b = std::max(b, ry);
  }
  return clip(texel_rect::around(l, t, r, b), whole.x1, whole.y1);
}
