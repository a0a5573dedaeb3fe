//#include lib_advect.glsl
//#include lib_chroma.glsl
//#include lib_settle.glsl
// sh_advect's motion; with chroma > 0 the carried colour is mixed in keeping
// hues saturated.
uniform sampler2D vecBuffer;
uniform sampler2D colBuffer;
uniform sampler2D matBuffer;
uniform float power;
uniform float ratio;
uniform float softness;
uniform float tension;
uniform float chroma;
uniform float depth;  // set by the passes, not used here
varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  vec2 t = advect_velocity(vecBuffer, uv, ratio);
  vec4 c = texture2D(colBuffer, uv);
  if (dot(t, t) == 0.0) {
    gl_FragColor = settled(c, sim_tiny);
    return;
  }
  vec4 cq = texture2D(colBuffer, braked_source(matBuffer, uv, t, power, tension));
  gl_FragColor = settled(chroma > 0.0 ? chroma_mix(c, cq, softness, chroma) : mix(c, cq, softness),
                         sim_tiny);
}
