//#include lib_advect.glsl
//#include lib_settle.glsl
// Colour carried back along the velocity field, braked where the paint is thick.
// Built twice (sh_advect, sh_advect_b) so two passes keep their own uniforms.
uniform sampler2D vecBuffer;
uniform sampler2D colBuffer;
uniform sampler2D matBuffer;
uniform float power;
uniform float ratio;
uniform float softness;
uniform float tension;
uniform float depth;  // set by the passes, not used here
uniform vec2 offset;  // set by the passes, not used here
varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  vec2 t = advect_velocity(vecBuffer, uv, ratio);
  vec4 c = texture2D(colBuffer, uv);
  if (dot(t, t) == 0.0) {
    gl_FragColor = settled(c, sim_tiny);
    return;
  }
  vec2 q = braked_source(matBuffer, uv, t, power, tension);
  gl_FragColor = settled(mix(c, texture2D(colBuffer, q), softness), sim_tiny);
}
