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
  vec2 q = uv - t * p * 0.5;
  gl_FragColor = mix(c, texture2D(colBuffer, q), softness);
}
