/*
 * Turns one brush stamp into quads or lines and hands them to a sink, by default one that sends
 * them straight to OpenGL. render_stroke sets the bias, draws the single streak of style 0,
 * updates the orientation and then branches on the style; the bristle styles place their patterns
 * by stroke_dir, so this order matters. The ribbons keep their edges from frame to frame:
 * ribbon_update moves them on, guarded by dir_updated so that repeated passes share one segment,
 * and ribbon_draw only reads them, taking its colours from ribbon_colors outside velocity passes.
 */
#include "paint/footprint.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "gpu/catalogue.h"

namespace {

using rgba = std::array<float, 4>;

// ---- the immediate-mode sink ----------------------------------------------------

class gl_sink final : public footprint_sink {
 public:
  void quad(const quad_vertices& q) override { draw_quad(q); }

  void ribbon(const ribbon_quad& q) override {
    glBegin(GL_QUADS);
    for (const ribbon_vertex& v : q) {
      // glVertex2f emits a vertex with the colour and texture coordinate current at that moment,
      // so both are set before it.
      glColor4f(v.rgba[0], v.rgba[1], v.rgba[2], v.rgba[3]);
      glTexCoord2f(v.s, v.t);
      glVertex2f(v.x, v.y);
    }
    glEnd();
  }

  void use_bristle_noise(const shader_catalogue& shaders, float octaves, float size,
                         float brisize, float brisize_cmp) override {
    const program_record& r = shaders.use(prog::sh_bristle_noise);
    shader_catalogue::set(r.loc("octaves"), octaves);
    shader_catalogue::set(r.loc("size"), size);
    shader_catalogue::set(r.loc("brisize"), brisize);
    shader_catalogue::set(r.loc("brisize_cmp"), brisize_cmp);
  }

  void bristle_lines(const std::vector<bristle>& list, float radius_prev, float radius_now,
                     bool velocity_pass, float canvas_width) override {
    if (list.empty()) return;
    // One setup call serves the whole list. It goes through the first element, which an empty list
    // does not have, hence the return above.
    list.front().draw_setup();
    if (velocity_pass)
      draw_vec(list, radius_prev, radius_now, canvas_width);
    else
      draw_col(list, radius_prev, radius_now);
  }
};

// ---- styles 1 to 5 ----------------------------------------------------------------

// Where a bristle at pattern offset (ox, oy) lands for the brush turned to `d`.
vec2d place(float x, float y, float ox, float oy, const vec2d& d) {
  // Pattern x runs along d and pattern y across it: with d = (1, 0), the offset (3, 2) lands at (x
  // + 3, y - 2). Distances are kept only while d has unit length; a zero d puts every bristle on
  // (x, y).
  return vec2d::Create(x + ox * d.x + oy * d.y, y + ox * d.y - oy * d.x);
}

// Styles 1 (the cloud, bristles 2 .. n-1) and 2 (scattered, bristles 0 .. n-1).
void bristle_cloud(footprint_sink& out, const canvas_size& c, const brush_state& brush,
                   float x, float y, float size, float mx, float my, float pressure, float seed,
                   int first, int n, float bscale) {
  const float g = (1 + bscale * size) * pressure;
  for (int i = first; i < n; ++i) {
    pattern_point p = bristle_pattern(i, seed);
    if (!p.drawn || !passes_bias(p.offset, brush.bias_offset)) continue;
    float ox = p.offset.x * size / 2, oy = p.offset.y * size / 2;
    // Double, because the product below gets too large for float: at i = 336 it is near 2e8, where
    // floats are 16 apart and the remainder would be mostly rounding.
    double di = i;
    // A repeatable scatter of sizes by index: the remainder is below 531.376, so the factor on g
    // stays under 0.266. i = 0 gives exactly 1, and i = 1 gives 145.012 / 2000, about 0.0725 g +
    // 1.
    float dab = float(std::fmod(di * di * 1735.749 + 3.391 * di, 531.376) / 2000.0) * g + 1;
    vec2d at = place(x, y, ox, oy, brush.stroke_dir);
    out.quad(streak_quad_vertices(c, at.x, at.y, dab, mx, my));
  }
}

// Styles 3 and 4: the bristles squeezed across the stroke, by the pen's
// altitude when it reports one.
void flat_bristles(footprint_sink& out, const canvas_size& c, const brush_state& brush,
                   float x, float y, float size, float mx, float my, float pressure, float seed,
                   float density, float bscale, float pen_tilt_y) {
  // The squeeze across the stroke is one half when no altitude is reported; otherwise it is the
  // cube of the altitude over 90, so 90 degrees gives 1 and 45 degrees gives 0.125.
  float f = 0.5f;
  if (pen_tilt_y != 0) {
    float t = pen_tilt_y / 90;
    f = t * t * t;
  }
  int n = int(std::trunc(density * (5 + 4 * size * pressure)));
  for (int i = 0; i < n; ++i) {
    flat_pattern_point p = flat_bristle_pattern(i, seed);
    if (!p.drawn || !passes_bias(p.offset, brush.bias_offset)) continue;
    float ox = p.offset.x * size / 2;
    float oy = p.offset.y * size / 2 * f;
    // The first term favours the middle of the brush: at size 20 it is +0.2 on the centre line, 0
    // at ox = 4 and -0.3 at ox = 10.
    float dab = 0.05f * (0.2f * size - std::fabs(ox)) + p.q * bscale * size * pressure * 0.25f;
    vec2d at = place(x, y, ox, oy, brush.stroke_dir);
    out.quad(streak_quad_vertices(c, at.x, at.y, dab, mx, my));
  }
}

// Style 5: one dab per pixel of motion, growing from the previous frame's
// pressure-driven size to this frame's.
void dab_trail(footprint_sink& out, const footprint_input& in, float x, float y, float size,
               float nominal_size, float mx, float my) {
  float s0 = size;
  if (in.pen_size) s0 = nominal_size * in.pen_pressure_prev * in.pen_pressure_prev + 1;
  float px = mx * float(in.canvas.canvas_width), py = my * float(in.canvas.canvas_height);
  float l2 = px * px + py * py;
  // Written as a negated test so that a NaN motion also ends here with one dab, before the
  // conversion to int. Past this point l exceeds 1, so k is at least 1 and the divisions below
  // hold.
  if (!(l2 > 1)) {
    out.quad(dab_quad_vertices(x, y, size));
    return;
  }
  float l = std::sqrt(l2);
  int k = int(std::trunc(l));
  float sx = px / l, sy = py / l;
  // Starts one pixel past the previous position, which the last frame's trail covered. A motion of
  // 3.7 pixels gives k = 3, with dabs 1, 2 and 3 pixels along.
  float cx = x - px + sx, cy = y - py + sy;
  // With s0 = 10, size = 16 and k = 3 the step is 2 and the dabs are 10, 12 and 14 wide.
  float ds = (size - s0) / float(k);
  float s = s0;
  for (int j = 0; j < k; ++j) {
    out.quad(dab_quad_vertices(cx, cy, s));
    cx += sx;
    cy += sy;
    s += ds;
  }
}

// ---- ribbons ----------------------------------------------------------------------

vec2d unit(vec2d v) {
  v.normalize();
  return v;
}

// Once a frame: steer the ribbon and move its edges on. Leaves `ribbon_valid`
// saying whether there is a segment to draw.
void ribbon_update(brush_state& brush, ribbon_state& r, int style, float x, float y, float size,
                   float mx, float my, const canvas_size& c) {
  const float w = float(c.canvas_width);
  vec2d m = vec2d::Create(mx, my);
  brush.motion_acc = brush.motion_acc.addv(m);

  if (brush.stroke_dir.x == 0 && brush.stroke_dir.y == 0) {
    // First frame of a stroke: only the direction is set.
    brush.motion_acc.normalize();
    brush.stroke_dir = brush.motion_acc;
    r.ribbon_valid = false;
    return;
  }
  const float acc_len = brush.motion_acc.length();
  // The motion is kept, not cleared, on this return, so slow movement adds up over frames until it
  // passes 5 pixels of canvas width.
  if (acc_len <= 5.0f / w) {
    r.ribbon_valid = false;
    return;
  }

  // unit works on a copy, so motion_acc keeps the length that the decay below builds on.
  vec2d n = unit(brush.motion_acc);
  vec2d u = unit(m);
  const float c_dir = brush.stroke_dir.dot(n);
  if (u.dot(brush.stroke_dir) < 0) {
    // Reversed: turn round at once and swap the ends, so that the edge keeps
    // its A side where it was instead of twisting the quad.
    u.scale(acc_len);
    brush.motion_acc = u;
    brush.stroke_dir = u;
    r.ribbon_flip = !r.ribbon_flip;
  } else {
    const float u_len = u.length() > 0 ? 1.0f : 0.0f;
    // The pull towards n vanishes when the directions agree and grows with the angle. With w =
    // 1000 and acc_len = 0.01 while moving, a cosine of 0.9999 adds about 0.5 n, but a right angle
    // adds about 5000 n, which practically snaps the direction to n.
    n.scale(500 * (1 - c_dir) * (u_len * w + 1) * acc_len);
    brush.stroke_dir = brush.stroke_dir.addv(n);
  }

  // Old motion fades by 0.65 per steered frame, so under a constant motion m the sum settles near
  // m / 0.35, about 2.9 m.
  brush.motion_acc.scale(0.65f);
  if (brush.stroke_dir.length() > 0) brush.stroke_dir.normalize();
  vec2d h = brush.stroke_dir;
  h.scale(size / 2);

  // The ends lie half a size to either side of the brush, square to the direction: for direction
  // (1, 0) and size 10, A is (x, y + 5) and B is (x, y - 5).
  float ax = x - h.y, ay = y + h.x, bx = x + h.y, by = y - h.x;
  if (r.ribbon_flip) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  auto& e = r.ribbon_edges;
  // A real edge never has both ends at the origin (h is never zero), so an
  // all-zero current edge can only be the stroke-start reset.
  const bool reset = e[0] == 0 && e[1] == 0 && e[2] == 0 && e[3] == 0;
  if (reset) {
    e = {ax, ay, bx, by, ax, ay, bx, by};
  } else {
    e = {ax, ay, bx, by, e[0], e[1], e[2], e[3]};
  }

  if (style == 7) {
    r.ribbon_s_a_prev = r.ribbon_s_a;
    r.ribbon_s_b_prev = r.ribbon_s_b;
    // Draws the two coordinates together so that turns do not shear the texture ever further. The
    // second line uses the new A: from 0 and 1 they become 0.1 and 0.91, leaving 0.81 of the gap.
    r.ribbon_s_a += (r.ribbon_s_b - r.ribbon_s_a) * 0.1f;
    r.ribbon_s_b += (r.ribbon_s_a - r.ribbon_s_b) * 0.1f;
    const float m_len = m.length();
    // Turns an end's travel in pixels into a texture step, negative when that end moved backwards,
    // as the inner end can in a tight turn. With w = 1000, size 20, 10 pixels of travel and m_len
    // 0.01, the step is 0.1 / 0.51, about 0.196.
    auto advance = [&](float& s, float ex, float ey) {
      float d = (std::sqrt(ex * ex + ey * ey) / w * 200 / size) / (0.5f + m_len);
      s += (ex * h.x + ey * h.y > 0) ? d : -d;
    };
    advance(r.ribbon_s_a, e[0] - e[4], e[1] - e[5]);
    advance(r.ribbon_s_b, e[2] - e[6], e[3] - e[7]);
  }
  r.ribbon_valid = true;
}

void ribbon_draw(footprint_sink& out, const ribbon_state& r, int style, float density,
                 float bscale, float vel_scale, float mat_value, float pick_value,
                 const footprint_input& in, const shader_catalogue& shaders) {
  const float op = in.opacity_pressure;
  if (style == 7) {
    const float brisize = 0.8f + bscale * op;
    out.use_bristle_noise(shaders, 4, 1 + 80 * density, brisize, 3 / brisize);
  }
  const auto& e = r.ribbon_edges;
  const bool textured = style == 7;
  ribbon_quad q;
  // previous B, previous A, current A, current B
  q[0].x = e[6], q[0].y = e[7], q[0].t = 1, q[0].s = textured ? r.ribbon_s_b_prev : 0.5f;
  q[1].x = e[4], q[1].y = e[5], q[1].t = 0, q[1].s = textured ? r.ribbon_s_a_prev : 0.5f;
  q[2].x = e[0], q[2].y = e[1], q[2].t = 0, q[2].s = textured ? r.ribbon_s_a : 0.5f;
  q[3].x = e[2], q[3].y = e[3], q[3].t = 1, q[3].s = textured ? r.ribbon_s_b : 0.5f;

  if (vel_scale != 0) {
    // Both components are divided by the canvas width, so the velocity has one unit on both axes;
    // y is negated below because canvas y points down.
    const float k = vel_scale / float(in.canvas.canvas_width);
    const rgba va{(e[0] - e[4]) * k, -(e[1] - e[5]) * k, 0, op * op};
    const rgba vb{(e[2] - e[6]) * k, -(e[3] - e[7]) * k, 0, op * op};
    q[0].rgba = vb, q[3].rgba = vb;
    q[1].rgba = va, q[2].rgba = va;
    out.ribbon(q);
    return;
  }
  pass_colors pc = ribbon_colors(in, mat_value, pick_value);
  q[0].rgba = pc.far_col, q[1].rgba = pc.far_col;
  q[2].rgba = pc.near_col, q[3].rgba = pc.near_col;
  // The same quad goes out four times. Under ordinary source-alpha blending, an alpha of 0.5 would
  // build up to 1 - 0.5^4, about 0.94.
  for (int i = 0; i < 4; ++i) out.ribbon(q);
}

}  // namespace

footprint_sink& gl_footprint_sink() {
  static gl_sink sink;  // stateless; one shared instance is enough
  return sink;
}

void end_stroke_ribbon(ribbon_state& r) {
  // All zeros is the mark ribbon_update tests for to start the next stroke's previous edge on its
  // current one.
  r.ribbon_edges.fill(0);
  r.ribbon_s_a = r.ribbon_s_b;
  // The stroke's last segment must not be drawn again at the next stroke's start.
  r.ribbon_valid = false;
}

pass_colors ribbon_colors(const footprint_input& in, float mat_value, float pick_value) {
  const auto& sp = in.stroke_prev;
  const auto& pc = in.paint_color;
  const auto& pick = in.pickup_color;
  pass_colors c;
  if (mat_value != 0) {
    // The far alpha is taken as stored, while the near one is scaled by this frame's pressure.
    // Values above 1 weaken only the near end; negative values weight each end by its own frame's
    // build-up factor.
    float far_a = sp[4], near_a = pc[3] * in.opacity_pressure;
    if (mat_value > 1) near_a *= 0.2f;
    if (mat_value < 0) {
      far_a *= sp[5];
      near_a *= in.build_up_factor;
    }
    c.far_col = {mat_value, 0, 0, far_a};
    c.near_col = {mat_value, 0, 0, near_a};
  } else if (pick_value > 0) {
    c.far_col = {sp[10], 0, 0, sp[9]};
    c.near_col = {pick_value, 0, 0, pick[3]};
  } else if (pick_value < 0) {
    c.far_col = {sp[6], sp[7], sp[8], sp[9]};
    c.near_col = {pick[0], pick[1], pick[2], pick[3]};
  } else {
    // The near alpha is squared after the pressure is applied: 0.5 at pressure 0.8 gives 0.4, then
    // 0.16. The far alpha is used without squaring.
    float a = pc[3] * in.opacity_pressure;
    c.far_col = {sp[0], sp[1], sp[2], sp[3]};
    c.near_col = {pc[0], pc[1], pc[2], a * a};
  }
  return c;
}

void render_stroke(float x, float y, float size, float nominal_size, float mx, float my,
                   float pressure, int style, float seed, float density, float bscale,
                   float vel_scale, float mat_value, float pick_value, brush_state& brush,
                   ribbon_state& ribbon, bool& dir_updated, const footprint_input& in,
                   const shader_catalogue& shaders, footprint_sink* sink) {
  if (style < 0 || style > 8) return;
  footprint_sink& out = sink ? *sink : gl_footprint_sink();
  const canvas_size& c = in.canvas;

  brush.bias_offset = bias_offset_for(in.brush_bias);
  if (style == 0) out.quad(streak_quad_vertices(c, x, y, size, mx, my));
  update_orientation(brush, dir_updated, uint8_t(style), in.pen_tilt_x, in.pen_tilt_y,
                     in.tablet_cursor, mx, my, c.canvas_width);

  switch (style) {
    case 1: {
      // Reaches 1 once the current size is half the nominal one. At density 1, n is then 337; at a
      // quarter of the nominal size it is 335.
      float t = std::min(2 * size / nominal_size, 1.0f);
      int n = int(std::trunc(density * (333 + 4 * t)));
      bristle_cloud(out, c, brush, x, y, size, mx, my, pressure, seed, 2, n, bscale);
      break;
    }
    case 2: {
      int n = int(std::trunc(density * 4 * size));
      bristle_cloud(out, c, brush, x, y, size, mx, my, pressure, seed, 0, n, bscale);
      break;
    }
    case 3:
    case 4:
      flat_bristles(out, c, brush, x, y, size, mx, my, pressure, seed, density, bscale,
                    in.pen_tilt_y);
      break;
    case 5:
      dab_trail(out, in, x, y, size, nominal_size, mx, my);
      break;
    case 6:
    case 7:
      // A second update in the same frame would copy the current edge into the previous one and
      // collapse the segment for the later passes.
      if (!dir_updated) {
        dir_updated = true;
        ribbon_update(brush, ribbon, style, x, y, size, mx, my, c);
      }
      if (ribbon.ribbon_valid)
        ribbon_draw(out, ribbon, style, density, bscale, vel_scale, mat_value, pick_value, in,
                    shaders);
      break;
    case 8: {
      const bool velocity_pass = vel_scale != 0;
      pass_colors pc = ribbon_colors(in, mat_value, pick_value);
      prepare_bristle_lines(brush, dir_updated, x, y, mx, my, c, pc.far_col, pc.near_col);
      out.bristle_lines(brush.bristle_list, brush.radius_prev, brush.radius_now, velocity_pass,
                        float(c.canvas_width));
      // The call after a velocity pass starts the bristle lines' next step.
      if (velocity_pass) dir_updated = false;
      break;
    }
    default:
      break;
  }
}
