// The pixels a drop of glass covers: those sh_glass draws, where the normal
// map's coverage is a quarter or more.
uniform sampler2D nrmbuffer;

varying vec2 vTexCoord;

void main() {
  if (texture2D(nrmbuffer, vTexCoord).a < 0.25) discard;
  gl_FragColor = vec4(1.0);
}
