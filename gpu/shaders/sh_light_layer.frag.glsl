//#include lib_light.glsl
//#include lib_imap.glsl
// Lights a paint layer: the material's thickness gives relief where the paint is
// thicker than 1, gloss and metallic sheen.
uniform sampler2D colBuffer;
uniform sampler2D matBuffer;
uniform float glossiness;
uniform float diffusion;
uniform float metallic;
uniform float depth;
uniform float ratio;
uniform float gamma;
uniform vec2 offset;
uniform vec3 lpos;
uniform vec3 lcol;
uniform vec3 ambcol;
uniform int premul;

varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  vec3 pc = vec3(uv.x, uv.y * ratio, 0.0);
  vec4 c = texture2D(colBuffer, uv);
  float m = texture2D(matBuffer, uv).r;
  if (m == 0.0) discard;

  vec3 ic = c.rgb;
  if (gamma > 0.0) ic = IMap(ic, gamma);
  float gm = min(1.0, m);
  float gloss = gm * gm * glossiness * (1.0 + metallic);

  vec3 e = normalize(pc - vec3(0.5, 0.5, 125.0));
  vec3 l = normalize(lpos - pc);

  vec3 n = vec3((texture2D(matBuffer, uv + vec2(offset.x, 0.0)).r - m) * depth,
                (texture2D(matBuffer, uv + vec2(0.0, offset.y)).r - m) * depth, -(1.0 - depth));
  n.xy = n.xy * min(max(m - 1.0, 0.0), 1.0);
  // Full depth on flat paint leaves no normal: face the viewer.
  n = dot(n, n) > 0.0 ? -normalize(n) : vec3(0.0, 0.0, 1.0);

  float sp = max(dot(reflect(e, n), l), 0.0);
  vec3 amb = ic * ambcol * pow0(n.z, metallic * 4.0);
  vec4 o;
  o.rgb = ic * max(dot(n, l), 0.0) * lcol +
          mix(vec3(1.0), ic, metallic) * gloss * lcol * pow0(sp, gloss * diffusion) + amb;
  o.a = gl_Color.a * min(1.0, m);
  if (premul == 1) o = o * o.a * o.a;
  gl_FragColor = o;
}
