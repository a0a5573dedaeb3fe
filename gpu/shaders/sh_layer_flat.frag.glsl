// A layer's colour with the thickness of its paint as coverage, unlit.
uniform sampler2D colbuffer;
uniform sampler2D matbuffer;

varying vec2 vTexCoord;

void main() {
  gl_FragColor = vec4(texture2D(colbuffer, vTexCoord).rgb,
                      min(texture2D(matbuffer, vTexCoord).r, 1.0) * gl_Color.a);
}
