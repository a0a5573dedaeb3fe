//#include lib_glass.glsl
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
  vec3 l = glass_light(iv, N.a, lpos);

  vec3 seen = texture2D(kept, vec2(gl_FragCoord.x / window.x, (window.y - gl_FragCoord.y) / rows)).rgb;

  gl_FragColor = glass_colour(gl_Color, seen, N, iv, l, eye, transparency, spec);
}
