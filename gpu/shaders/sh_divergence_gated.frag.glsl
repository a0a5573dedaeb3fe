//#include lib_settle.glsl
//#include lib_gates.glsl
// sh_divergence with the gates applied to its result.
uniform sampler2D dbuffer;
uniform sampler2D gateMask;
uniform sampler2D gateWet;
uniform vec2 offset;
uniform float drying;
varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  vec2 dx = vec2(offset.x, 0.0);
  vec2 dy = vec2(0.0, offset.y);
  float d = -0.25 * ((texture2D(dbuffer, uv + dx).r - texture2D(dbuffer, uv - dx).r) +
                     (texture2D(dbuffer, uv + dy).g - texture2D(dbuffer, uv - dy).g));
  gl_FragColor = gated(vec4(abs(d) < sim_tiny ? 0.0 : d, 0.0, 0.0, 1.0), gateMask, gateWet,
                       drying, uv);
}
