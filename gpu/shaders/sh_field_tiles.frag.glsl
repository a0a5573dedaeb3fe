// One texel per block of 4 x 4 texels of the simulation's images, laid out as
// sh_changed_tiles: in green the largest size of a velocity component in the
// block (`velocity`, red and green), in blue 1 where the wetness of a texel of
// the block (`wetness`, alpha) differs from that of untouched canvas (the
// alpha of the one texel of `ambient`), else 0. Once the untouched canvas has
// dried that is where the block is still wet. sh_tiles_reduce gathers the
// blocks into tiles of 16 x 16 texels.
uniform sampler2D velocity;
uniform sampler2D wetness;
uniform sampler2D ambient;
uniform vec2 texels;

const int block = 4;

void main() {
  vec2 first = floor(gl_FragCoord.xy) * float(block);
  float top = 0.0;
  float wet = 0.0;
  float untouched = texture2D(ambient, vec2(0.5)).a;
  for (int j = 0; j < block; j++) {
    for (int i = 0; i < block; i++) {
      vec2 t = first + vec2(float(i), float(j));
      if (t.x >= texels.x || t.y >= texels.y) continue;
      vec2 uv = (t + 0.5) / texels;
      vec2 v = abs(texture2D(velocity, uv).xy);
      top = max(top, max(v.x, v.y));
      if (texture2D(wetness, uv).a != untouched) wet = 1.0;
    }
  }
  gl_FragColor = vec4(0.0, top, wet, 1.0);
}
