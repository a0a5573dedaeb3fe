// The inverse of sh_pressure_pack: each cell of the grid takes its channel of
// the texel of `cells2x2` (`texels` in size, read without filtering) that holds
// it; the result is in red.
uniform sampler2D cells2x2;
uniform vec2 texels;

void main() {
  vec2 cell = floor(gl_FragCoord.xy);
  vec2 t = floor(cell * 0.5);
  vec4 p = texture2D(cells2x2, (t + 0.5) / texels);
  vec2 odd = cell - 2.0 * t;
  float v = odd.y < 0.5 ? (odd.x < 0.5 ? p.r : p.g) : (odd.x < 0.5 ? p.b : p.a);
  gl_FragColor = vec4(v, 0.0, 0.0, 1.0);
}
