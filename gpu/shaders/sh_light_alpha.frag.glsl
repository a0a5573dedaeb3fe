//#include lib_light.glsl
// Lights a colour image, taking its alpha as the height of the surface.
uniform sampler2D colBuffer;
uniform float glossiness;
uniform float depth;
uniform float ratio;
uniform vec2 offset;
uniform vec3 lpos;
uniform vec3 lcol;
uniform vec3 ambcol;

varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  vec3 pc = vec3(uv.x, uv.y * ratio, 0.0);
  vec4 c = texture2D(colBuffer, uv);
  vec3 n = vec3(texture2D(colBuffer, uv + vec2(offset.x, 0.0)).a - c.a,
                texture2D(colBuffer, uv + vec2(0.0, offset.y)).a - c.a, -depth);
  // A flat surface with no depth has no direction of its own: face the viewer.
  n = dot(n, n) > 0.0 ? -normalize(n) : vec3(0.0, 0.0, 1.0);
  vec3 l = normalize(lpos - pc);
  vec3 e = normalize(pc - vec3(0.5, 0.5, 125.0));
  float sp = max(dot(reflect(e, n), l), 0.0);
  float gloss = (1.0 - depth) * c.a * c.a * glossiness;
  vec3 rgb = c.rgb * max(dot(n, l), 0.0) * lcol + gloss * lcol * pow0(sp, gloss * 2000.0) +
             c.rgb * max(n.z * 0.66 + 0.34, 0.0) * ambcol;
  gl_FragColor = vec4(rgb, min(1.0, c.a));
}
