//#include lib_settle.glsl
// One Jacobi step of sh_diffuse on a grid packed two by two as
// sh_pressure_pack leaves it: each fragment updates its four cells with the
// same arithmetic per cell (the four neighbours added right, left, up, down),
// reading its own texel, its four neighbours and the packed `oldBuffer`.
// The grid is `cells` cells in `texels` packed texels (read without
// filtering). Beyond its edges it repeats when `repeat` is 1 and is mirrored
// otherwise, as the one-cell-a-texel grid's wrap modes give. Only the cells
// inside `active` (x0, y0, x1, y1, rows from the bottom) change; the others
// keep their value.
uniform sampler2D oldBuffer;
uniform sampler2D newBuffer;
uniform vec2 texels;
uniform vec2 cells;
uniform vec4 active;
uniform float repeat;
uniform float spread;
uniform float spdiff;
uniform float settle;
uniform float one;

vec4 at(vec2 t) { return texture2D(newBuffer, (t + 0.5) / texels); }

void main() {
  vec2 t = floor(gl_FragCoord.xy);
  vec2 last = texels - 1.0;
  vec2 first = 2.0 * t;  // the cell in red
  bool wraps = repeat > 0.5;
  // An odd side's last texel holds one cell of that side.
  bool odd_w = cells.x < 2.0 * texels.x;
  bool odd_h = cells.y < 2.0 * texels.y;
  vec4 c = at(t);
  vec4 l = at(vec2(t.x > 0.0 ? t.x - 1.0 : (wraps ? last.x : 0.0), t.y));
  vec4 r = at(vec2(t.x < last.x ? t.x + 1.0 : (wraps ? 0.0 : t.x), t.y));
  vec4 d = at(vec2(t.x, t.y > 0.0 ? t.y - 1.0 : (wraps ? last.y : 0.0)));
  vec4 u = at(vec2(t.x, t.y < last.y ? t.y + 1.0 : (wraps ? 0.0 : t.y)));

  // Neighbours of the even and odd columns (bottom row, top row), and of the
  // even and odd rows (left column, right column).
  vec2 left0 = (t.x > 0.0 || (wraps && !odd_w)) ? l.ga : l.rb;
  vec2 left1 = c.rb;
  vec2 right0 = first.x + 1.0 < cells.x ? c.ga : (wraps ? r.rb : c.rb);
  vec2 right1 = (t.x < last.x || wraps) ? r.rb : c.ga;
  vec2 down0 = (t.y > 0.0 || (wraps && !odd_h)) ? d.ba : d.rg;
  vec2 down1 = c.rg;
  vec2 up0 = first.y + 1.0 < cells.y ? c.ba : (wraps ? u.rg : c.rg);
  vec2 up1 = (t.y < last.y || wraps) ? u.rg : c.ba;

  // Summed in sh_diffuse's order. `one` is 1: multiplying each partial sum by
  // it keeps the compiler from regrouping the four additions, which would
  // round differently.
  vec4 n = (vec4(right0.x, right1.x, right0.y, right1.y) + vec4(left0.x, left1.x, left0.y, left1.y)) *
           one;
  n = (n + vec4(up0, up1)) * one;
  n = n + vec4(down0, down1);
  vec4 p = settled((texture2D(oldBuffer, (t + 0.5) / texels) + spread * n) / spdiff, settle);

  vec4 x = vec4(first.x, first.x + 1.0, first.x, first.x + 1.0);
  vec4 y = vec4(first.y, first.y, first.y + 1.0, first.y + 1.0);
  vec4 inside = vec4(greaterThanEqual(x, vec4(active.x))) * vec4(lessThan(x, vec4(active.z))) *
                vec4(greaterThanEqual(y, vec4(active.y))) * vec4(lessThan(y, vec4(active.w)));
  gl_FragColor = vec4(inside.r > 0.5 ? p.r : c.r, inside.g > 0.5 ? p.g : c.g,
                      inside.b > 0.5 ? p.b : c.b, inside.a > 0.5 ? p.a : c.a);
}
