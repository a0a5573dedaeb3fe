// Reads the colour at the coordinate the field holds for this pixel.
uniform sampler2D colBuffer;
uniform sampler2D vecBuffer;
varying vec2 vTexCoord;

void main() {
  gl_FragColor = texture2D(colBuffer, texture2D(vecBuffer, vTexCoord).xy);
}
