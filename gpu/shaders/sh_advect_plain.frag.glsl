//#include lib_advect.glsl
//#include lib_settle.glsl
// Colour carried back along the velocity field, without braking.
uniform sampler2D vecBuffer;
uniform sampler2D colBuffer;
uniform float ratio;
uniform float softness;
uniform float tension;  // set by the passes, not used here
uniform float depth;    // set by the passes, not used here
varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  vec2 t = advect_velocity(vecBuffer, uv, ratio);
  vec4 c = texture2D(colBuffer, uv);
  if (dot(t, t) == 0.0) {
    gl_FragColor = settled(c, sim_tiny);
    return;
  }
  gl_FragColor = settled(mix(c, texture2D(colBuffer, uv - t * 0.5), softness), sim_tiny);
}
