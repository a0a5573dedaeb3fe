// Copies the image inside an ellipse (a circle on the canvas) and repeats the
// ellipse's rim outwards.
uniform sampler2D dbuffer;
uniform vec2 center;
uniform float radius;
uniform float ratio;

varying vec2 vTexCoord;

void main() {
  vec2 r = vTexCoord - center;
  r.y = r.y * ratio;
  if (length(r) <= radius) {
    gl_FragColor = texture2D(dbuffer, vTexCoord);
  } else {
    r = normalize(r) * radius;
    gl_FragColor = texture2D(dbuffer, center + vec2(r.x, r.y / ratio));
  }
}
