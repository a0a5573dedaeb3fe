//#include lib_gates.glsl
// Damping: the velocity field times `keep`, then the gates.
uniform sampler2D vecBuffer;
uniform sampler2D gateMask;
uniform sampler2D gateWet;
uniform float keep;
uniform float drying;
varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  vec4 v = texture2D(vecBuffer, uv) * vec4(keep, keep, keep, 1.0);
  gl_FragColor = gated(v, gateMask, gateWet, drying, uv);
}
