// Perspective grid lines, fading with depth; `front` shifts the fade.
uniform float front;
uniform float distortion;
uniform float ratio;

varying vec4 v;

void main() {
  float d = clamp(1.0 - (v.z * 0.005 + front) * 0.1, -1.0, 1.0);
  gl_FragColor = gl_Color * d;
}
