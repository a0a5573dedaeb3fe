// Soft circular dab fitted to the sub-rectangle uv_coords (x0, y0, x1, y1).
uniform float falloff;
uniform vec4 uv_coords;
uniform float spread;

varying vec2 vTexCoord;

void main() {
  vec2 h = (uv_coords.zw - uv_coords.xy) * 0.5;
  // An empty rectangle has no disc (and would divide by zero below).
  if (abs(h.x) < 1e-12 || abs(h.y) < 1e-12) {
    gl_FragColor = vec4(0.0);
    return;
  }
  vec2 d = (vTexCoord - (uv_coords.xy + h)) / h;
  float k = 1.0 - length(d);
  if (k <= 0.0) {
    gl_FragColor = vec4(0.0);
    return;
  }
  if (falloff > 0.0) k = pow(k, falloff);
  k = k * k * k * (k * (6.0 * k - 15.0) + 10.0);
  gl_FragColor = vec4(gl_Color.rgb, gl_Color.a * k);
}
