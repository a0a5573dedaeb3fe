// Copies the sub-rectangle `area` (x0, y0, width, height; y grows downwards) of
// the source onto the quad.
uniform sampler2D Buffer;
uniform vec4 area;
varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  gl_FragColor = texture2D(Buffer, vec2(uv.x * area.z + area.x, area.y - uv.y * area.w));
}
