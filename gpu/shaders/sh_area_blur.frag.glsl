// Diffusion inside the disc inscribed in the quad, read from the sub-rectangle
// `area` (x0, y0, width, height; y grows downwards) of the source.
uniform sampler2D oldBuffer;
uniform vec4 area;
uniform vec2 offset;
uniform float spread;
uniform float spdiff;  // set by the pass, not used here
varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  vec2 p = vec2(uv.x * area.z + area.x, area.y - uv.y * area.w);
  float r = 2.0 * length(uv - 0.5);
  vec4 c = texture2D(oldBuffer, p);
  if (r >= 1.0) {
    gl_FragColor = c;
    return;
  }
  float s = (1.0 - r) * (1.0 - r) * spread;
  vec2 dx = vec2(offset.x, 0.0);
  vec2 dy = vec2(0.0, offset.y);
  vec4 n = texture2D(oldBuffer, p + dx) + texture2D(oldBuffer, p - dx) +
           texture2D(oldBuffer, p + dy) + texture2D(oldBuffer, p - dy);
  gl_FragColor = (c + s * n) / (4.0 * s + 1.0);
}
