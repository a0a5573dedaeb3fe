// Soft circular dab filling the quad.
uniform float falloff;
uniform float spread;

varying vec2 vTexCoord;

void main() {
  vec2 d = 2.0 * (vTexCoord - 0.5);
  float k = 1.0 - length(d);
  if (!(k > 0.0)) {
    gl_FragColor = vec4(0.0);
    return;
  }
  if (falloff > 0.0) k = pow(k, falloff);
  k = k * k * k * (k * (6.0 * k - 15.0) + 10.0);
  gl_FragColor = vec4(gl_Color.rgb, gl_Color.a * k);
}
