//#include lib_settle.glsl
// 9-tap Gaussian blur along y; kernel holds the outer four weights, outermost first.
uniform sampler2D oldBuffer;
uniform float offset;
uniform float kcenter;
uniform vec4 kernel;
varying vec2 vTexCoord;

vec4 pair(vec2 uv, vec2 d) { return texture2D(oldBuffer, uv + d) + texture2D(oldBuffer, uv - d); }

void main() {
  vec2 uv = vTexCoord;
  vec2 t = vec2(0.0, offset);
  gl_FragColor = settled(kcenter * texture2D(oldBuffer, uv) + kernel.x * pair(uv, 4.0 * t) +
                 kernel.y * pair(uv, 3.0 * t) + kernel.z * pair(uv, 2.0 * t) + kernel.w * pair(uv, t),
                         sim_tiny);
}
