// A soft ring of the given thickness on the rim of the quad's inscribed circle.
uniform float thickness;

varying vec2 vTexCoord;

void main() {
  float k = 1.0 - length(2.0 * (vTexCoord - 0.5));
  if (k <= 0.0 || k > thickness) {
    gl_FragColor = vec4(0.0);
    return;
  }
  float h = 0.5 * thickness;
  float t = (k - h) / h;
  gl_FragColor = vec4(gl_Color.rgb, gl_Color.a * (1.0 - t * t));
}
