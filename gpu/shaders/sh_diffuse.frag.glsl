//#include lib_settle.glsl
// One Jacobi step of implicit diffusion; results smaller than `settle` in size
// become 0 (no effect while it is 0).
uniform sampler2D oldBuffer;
uniform sampler2D newBuffer;
uniform vec2 offset;
uniform float spread;
uniform float spdiff;
uniform float settle;
varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  vec2 dx = vec2(offset.x, 0.0);
  vec2 dy = vec2(0.0, offset.y);
  vec4 n = texture2D(newBuffer, uv + dx) + texture2D(newBuffer, uv - dx) +
           texture2D(newBuffer, uv + dy) + texture2D(newBuffer, uv - dy);
  gl_FragColor = settled((texture2D(oldBuffer, uv) + spread * n) / spdiff, settle);
}
