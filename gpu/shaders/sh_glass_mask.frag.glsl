// Keeps the window pixels whose glass reads any of the picture's texels in
// `damage` (x0, y0, x1, y1, rows counted from the bottom), by the map the glass
// drew of what it reads (see sh_glass), whose rows run down from the window's
// top; discards the rest.
uniform sampler2D reachmap;
uniform vec4 damage;
uniform vec2 inv_size;  // one over the window's size in pixels

const float bias = 65536.0;

void main() {
  vec4 r = texture2D(reachmap, vec2(gl_FragCoord.x * inv_size.x, 1.0 - gl_FragCoord.y * inv_size.y));
  if (r.x < 0.5 * bias) discard;  // no glass here
  vec2 lo = bias - r.xy;
  vec2 hi = r.zw - bias;
  if (hi.x < damage.x || hi.y < damage.y || lo.x > damage.z || lo.y > damage.w) discard;
  gl_FragColor = vec4(1.0);
}
