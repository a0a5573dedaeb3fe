// Pseudo-random value in [0, 1) for a 2-D point.
float hash(vec2 p) {
  return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}
