//#include lib_hash.glsl
// Streaky bristle pattern across a stroke: eight octaves of value noise.
uniform float size;
uniform float brisize;
uniform float brisize_cmp;
uniform float octaves;

varying vec2 vTexCoord;

float noise(vec2 p) {
  vec2 q = p * size;
  vec2 f = fract(q);
  q = q - f;
  return mix(mix(hash(q), hash(q + vec2(1.0, 0.0)), f.x),
             mix(hash(q + vec2(0.0, 1.0)), hash(q + vec2(1.0, 1.0)), f.x), f.y);
}

void main() {
  vec2 uv = vTexCoord;
  float acc = 0.0;
  float frq = 1.0;
  vec2 p = uv;
  for (int i = 0; i < 8; i++) {
    acc = acc + abs(noise(p) * pow(frq, -0.597));
    frq = frq * 2.399;
    p = p * 2.399;
  }
  float across = 2.0 * (uv.y - 0.5);
  float a = clamp(brisize_cmp * max(0.0, brisize - acc), 0.0, 1.0) * (1.0 - across * across);
  a = clamp(a, 0.0, 1.0);
  gl_FragColor = vec4(gl_Color.rgb, gl_Color.a * a);
}
