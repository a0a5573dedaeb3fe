// Soft circular dab fitted to the sub-rectangle uv_coords (x0, y0, x1, y1).
uniform float falloff;
uniform vec4 uv_coords;
uniform float spread;

varying vec2 vTexCoord;

void main() {
  vec2 h = (uv_coords.zw - uv_coords.xy) * 0.5;
  vec2 d = (vTexCoord - (uv_coords.xy + h)) / h;
  float k = 1.0 - length(d);
  // Also catches an empty rectangle, whose distance is not a number.
  if (!(k > 0.0)) {
    gl_FragColor = vec4(0.0);
    return;
  }
  if (falloff > 0.0) k = pow(k, falloff);
  k = k * k * k * (k * (6.0 * k - 15.0) + 10.0);
  gl_FragColor = vec4(gl_Color.rgb, gl_Color.a * k);
}
