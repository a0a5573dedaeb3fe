//#include lib_chroma.glsl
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
  vec2 t = texture2D(vecBuffer, uv).xy;
  t.y = t.y * ratio;
  vec4 c = texture2D(colBuffer, uv);
  if (dot(t, t) == 0.0) {
    gl_FragColor = c;
    return;
  }
  float m = min(1.0, texture2D(matBuffer, uv).r);
  float mb = min(1.0, texture2D(matBuffer, uv - t * power).r);
  float p = power * mix(1.0, m, tension) * mix(1.0, mb, tension);
  vec4 cq = texture2D(colBuffer, uv - t * p * 0.5);
  gl_FragColor = chroma > 0.0 ? chroma_mix(c, cq, softness, chroma) : mix(c, cq, softness);
}
