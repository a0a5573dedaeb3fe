// A glassy drop drawn as sh_glass draws it, with the picture it refracts read
// from the float target sh_glass_rays filled (`kept`: the window's width and
// `rows` rows, running down from the window's top) instead of cast again: one
// read in place of 36.
uniform sampler2D nrmbuffer;
uniform sampler2D kept;
uniform float spec;
uniform float transparency;
uniform float rows;
uniform vec2 window;
uniform vec2 wh_relative;
uniform vec2 eye;
uniform vec3 lpos;
uniform vec3 pos;

varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  vec4 N = texture2D(nrmbuffer, uv);
  if (N.a < 0.25) discard;

  vec2 vn = uv * wh_relative;
  vec2 iv = vn + pos.xy;
  vec3 l = normalize(vec3(iv, 1.5 + 0.5 * N.a) - lpos);
  l.z = -l.z;

  vec3 seen = texture2D(kept, vec2(gl_FragCoord.x / window.x, (window.y - gl_FragCoord.y) / rows)).rgb;

  vec3 ed = normalize(vec3(iv - eye, -10.0));
  float see_through = 0.25 + pow(max(N.z, 0.0), 0.25) * transparency;
  gl_FragColor = vec4(mix(gl_Color.rgb, seen, see_through), gl_Color.a * N.a) +
                 spec * pow(max(dot(reflect(ed, N.xyz), l), 0.0), 5.0);
}
