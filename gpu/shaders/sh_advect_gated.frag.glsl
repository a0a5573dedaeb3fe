//#include lib_advect.glsl
//#include lib_settle.glsl
//#include lib_gates.glsl
// sh_advect with the gates applied to its result: the velocity field carrying
// itself.
uniform sampler2D vecBuffer;
uniform sampler2D colBuffer;
uniform sampler2D matBuffer;
uniform sampler2D gateMask;
uniform sampler2D gateWet;
uniform float power;
uniform float ratio;
uniform float softness;
uniform float tension;
uniform float drying;
varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  vec2 t = advect_velocity(vecBuffer, uv, ratio);
  vec4 c = texture2D(colBuffer, uv);
  vec4 r = settled(c, sim_tiny);
  if (dot(t, t) != 0.0) {
    vec2 q = braked_source(matBuffer, uv, t, power, tension);
    r = settled(mix(c, texture2D(colBuffer, q), softness), sim_tiny);
  }
  gl_FragColor = gated(r, gateMask, gateWet, drying, uv);
}
