// Colour with the paint thickness as a steep alpha: any paint is nearly opaque.
uniform sampler2D dbuffer;
uniform sampler2D matbuffer;
varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  float m = clamp(texture2D(matbuffer, uv).r, 0.0, 1.0);  // pow needs a non-negative base
  gl_FragColor = vec4(texture2D(dbuffer, uv).rgb, pow(m, 0.01));
}
