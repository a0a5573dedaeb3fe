//#include lib_settle.glsl
// Subtracts the pressure gradient from the velocity, then removes fspeed of
// speed as friction (slower motion stops).
uniform sampler2D vecBuffer;
uniform sampler2D divBuffer;
uniform vec2 offset;
uniform float fspeed;
varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  vec2 dx = vec2(offset.x, 0.0);
  vec2 dy = vec2(0.0, offset.y);
  vec4 t = texture2D(vecBuffer, uv);
  vec2 ab = vec2(t.x - (texture2D(divBuffer, uv + dx).x - texture2D(divBuffer, uv - dx).x),
                 t.y - (texture2D(divBuffer, uv + dy).x - texture2D(divBuffer, uv - dy).x));
  float l = length(ab);
  ab = l > fspeed ? ab / l * (l - fspeed) : vec2(0.0);
  gl_FragColor = vec4(settled(vec4(ab, 0.0, 0.0), sim_tiny).xy, 0.0, 1.0);
}
