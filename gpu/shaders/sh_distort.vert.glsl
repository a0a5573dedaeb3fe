// Vertex stage of the perspective grid's lines: bends the projected position
// towards its direction from the eye, like a wide-angle lens.
uniform float distortion;

varying vec4 v;

void main() {
  vec4 p = gl_ModelViewProjectionMatrix * gl_Vertex;
  vec3 w = normalize(p.xyz / p.w);
  p.xy = mix(p.xy, w.xy * p.w, distortion);
  gl_Position = p;
  v = p;
  gl_FrontColor = gl_Color;
}
