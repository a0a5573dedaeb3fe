// One texel per block of 4 x 4 texels of the paint's images: 1 where any
// texel of the block differs between the colour now (`now_col`) and before
// (`was_col`) or the material now (`now_mat`) and before (`was_mat`), else 0.
// The quad covers the block target, rows counted from the bottom like the
// images'; `texels` is the images' size, whose last blocks may be partial.
// sh_tiles_reduce gathers the blocks into tiles of 16 x 16 texels.
uniform sampler2D now_col;
uniform sampler2D was_col;
uniform sampler2D now_mat;
uniform sampler2D was_mat;
uniform vec2 texels;

const int block = 4;

void main() {
  vec2 first = floor(gl_FragCoord.xy) * float(block);
  for (int j = 0; j < block; j++) {
    for (int i = 0; i < block; i++) {
      vec2 t = first + vec2(float(i), float(j));
      if (t.x >= texels.x || t.y >= texels.y) continue;
      vec2 uv = (t + 0.5) / texels;
      if (texture2D(now_col, uv) != texture2D(was_col, uv) ||
          texture2D(now_mat, uv) != texture2D(was_mat, uv)) {
        gl_FragColor = vec4(1.0);
        return;
      }
    }
  }
  gl_FragColor = vec4(0.0);
}
