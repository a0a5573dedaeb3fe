// Unsharp step whose strength fades where the pixel differs much from its
// neighbourhood.
uniform sampler2D oldBuffer;
uniform vec2 offset;
uniform float strength;
varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  vec4 c = texture2D(oldBuffer, uv);
  vec4 n = vec4(0.0);
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i)
      if (i != 0 || j != 0) n += texture2D(oldBuffer, uv + vec2(float(i), float(j)) * offset);
  float d = 9.0 * length(c.rgb) - length(n.rgb);
  float w = strength * abs(1.0 - 2.0 * min(1.0, d * d));
  gl_FragColor = max(vec4(0.0), c * (1.0 + 8.0 * w) - n * w);
}
