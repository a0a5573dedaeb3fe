// Sharpening inside the disc inscribed in the quad, read from the sub-rectangle
// `area` of the source; spdiff is an upper clamp of the result.
uniform sampler2D oldBuffer;
uniform vec4 area;
uniform vec2 offset;
uniform float spread;
uniform float spdiff;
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
  float w = (1.0 - r) * spread;
  vec4 n = vec4(0.0);
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i)
      if (i != 0 || j != 0) n += texture2D(oldBuffer, p + vec2(float(i), float(j)) * offset);
  float d = 9.0 * length(c.rgb) - length(n.rgb);
  w = w * abs(1.0 - 2.0 * min(1.0, d * d));
  gl_FragColor = min(vec4(spdiff), max(vec4(0.0), c * (1.0 + 8.0 * w) - n * w));
}
