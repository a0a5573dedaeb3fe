// Surface normal of a drop whose height is the image's alpha; the alpha of the
// result is the drop's coverage.
uniform sampler2D dbuffer;
uniform vec2 offset;

varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  float c = texture2D(dbuffer, uv).a;
  if (c < 0.01) discard;
  vec3 n = vec3(texture2D(dbuffer, uv + vec2(offset.x, 0.0)).a - c,
                texture2D(dbuffer, uv + vec2(0.0, offset.y)).a - c, 0.0);
  // A slope steeper than 1 leaves the normal lying flat.
  n.z = sqrt(max(1.0 - (n.x * n.x + n.y * n.y), 0.0)) * 0.02;
  n = normalize(n);
  c = (c - 0.01) * 1.0101;
  gl_FragColor = vec4(n, min(10.0 * c, min(3.0 * c, 1.0)));
}
