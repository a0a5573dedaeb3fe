// One texel per 4 x 4 texels of `blocks` (`texels` in size, read without
// filtering; nothing beyond its last row and column is read): the largest
// value of each channel, 0 if all are below. The second step of the tile
// passes, which spreads their first step (sh_changed_tiles, sh_field_tiles)
// over many more fragments than there are tiles.
uniform sampler2D blocks;
uniform vec2 texels;

void main() {
  vec2 first = floor(gl_FragCoord.xy) * 4.0;
  vec4 top = vec4(0.0);
  for (int j = 0; j < 4; j++) {
    for (int i = 0; i < 4; i++) {
      vec2 t = first + vec2(float(i), float(j));
      if (t.x >= texels.x || t.y >= texels.y) continue;
      top = max(top, texture2D(blocks, (t + 0.5) / texels));
    }
  }
  gl_FragColor = top;
}
