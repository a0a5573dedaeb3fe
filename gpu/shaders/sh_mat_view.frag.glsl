// A layer's material thickness shown as grey.
uniform sampler2D matbuffer;

varying vec2 vTexCoord;

void main() {
  float m = texture2D(matbuffer, vTexCoord).r;
  gl_FragColor = vec4(m, m, m, min(m, 1.0) * gl_Color.a);
}
