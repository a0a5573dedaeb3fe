//#include lib_settle.glsl
// Divergence of the velocity field (red x, green y), scaled by -1/4.
uniform sampler2D dbuffer;
uniform vec2 offset;
varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  vec2 dx = vec2(offset.x, 0.0);
  vec2 dy = vec2(0.0, offset.y);
  float d = -0.25 * ((texture2D(dbuffer, uv + dx).r - texture2D(dbuffer, uv - dx).r) +
                     (texture2D(dbuffer, uv + dy).g - texture2D(dbuffer, uv - dy).g));
  gl_FragColor = vec4(abs(d) < sim_tiny ? 0.0 : d, 0.0, 0.0, 1.0);
}
