// Remap that averages over the source area a pixel covers where the coordinate
// field stretches, with 20 to 50 samples per axis.
uniform sampler2D colBuffer;
uniform sampler2D vecBuffer;
uniform vec2 offset;
varying vec2 vTexCoord;

float cross2(vec2 u, vec2 w) { return u.x * w.y - u.y * w.x; }

void main() {
  vec2 uv = vTexCoord;
  vec2 o = texture2D(vecBuffer, uv).xy;
  if (length(uv - o) < length(offset)) {
    gl_FragColor = texture2D(colBuffer, o);
    return;
  }
  float ox = offset.x;
  float oy = offset.y;
  vec2 A = texture2D(vecBuffer, uv + vec2(ox, oy)).xy;
  vec2 B = texture2D(vecBuffer, uv + vec2(-ox, oy)).xy;
  vec2 Cc = texture2D(vecBuffer, uv + vec2(-ox, -oy)).xy;
  vec2 Dd = texture2D(vecBuffer, uv + vec2(ox, -oy)).xy;
  float denom = ox * oy * 2.0;
  float area = denom != 0.0 ? (cross2(A, B) + cross2(B, Cc) + cross2(Cc, Dd) + cross2(Dd, A)) / denom
                            : 0.0;
  // A mirrored field has a negative area: it stretches all the same.
  float n = clamp(sqrt(abs(area)), 20.0, 50.0);
  int count = int(n);
  vec2 stride = offset / (n * 0.5);
  vec2 p = uv - offset;
  vec4 sum = vec4(0.0);
  for (int j = 0; j < 50; ++j) {
    if (j >= count) break;
    for (int i = 0; i < 50; ++i) {
      if (i >= count) break;
      sum += texture2D(colBuffer, texture2D(vecBuffer, p).xy);
      p.x += stride.x;
    }
    p.y += stride.y;
    p.x = uv.x - ox;
  }
  // The mean of the samples taken (count x count of them).
  gl_FragColor = sum / float(count * count);
}
