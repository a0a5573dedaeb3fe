// Packs a one-channel grid (red of `grid`, `cells` texels, read without
// filtering) two by two into the texels of a target half its size, rounded
// up: red the cell (2i, 2j), green (2i + 1, 2j), blue (2i, 2j + 1), alpha
// (2i + 1, 2j + 1), rows counted from the bottom. Cells beyond the last row or
// column of an odd grid are 0.
uniform sampler2D grid;
uniform vec2 cells;

float cell(vec2 at) {
  if (at.x >= cells.x || at.y >= cells.y) return 0.0;
  return texture2D(grid, (at + 0.5) / cells).r;
}

void main() {
  vec2 first = floor(gl_FragCoord.xy) * 2.0;
  gl_FragColor = vec4(cell(first), cell(first + vec2(1.0, 0.0)), cell(first + vec2(0.0, 1.0)),
                      cell(first + vec2(1.0, 1.0)));
}
