//#include lib_hash.glsl
// Rounds the picture to 8 bits per channel with a random threshold, so that
// smooth gradients do not band. Pure black stays black; the result is opaque.
uniform sampler2D Buffer;

varying vec2 vTexCoord;

void main() {
  vec4 c = texture2D(Buffer, vTexCoord);
  vec4 f = fract(c * 255.0);
  if (c.r + c.g + c.b > 0.0) c = floor(c * 255.0) / 255.0;
  float h = hash(vTexCoord * 100.0);
  if (f.r > h) c.r = c.r + 0.00390625;
  if (f.g > h) c.g = c.g + 0.00390625;
  if (f.b > h) c.b = c.b + 0.00390625;
  c.a = 1.0;
  gl_FragColor = max(vec4(0.0), c);
}
