//#include lib_hash.glsl
//#include lib_glass.glsl
// The picture a glassy drop shows through itself: the average of its 36 rays,
// exactly as sh_glass casts them, kept in a float target so that the drop can
// be drawn again from it (sh_glass_kept) while the picture under its rays
// stays the same.
//
// The target is drawn with its rows running down, as the window's are, so that
// the drop's pixels and their neighbours in the filtering are the window's own.
uniform sampler2D nrmbuffer;
uniform sampler2D colbuffer;
uniform float ri;
uniform float ratio;
uniform vec2 wh_relative;
uniform vec2 eye;
uniform vec3 pos;
uniform vec4 zoompan;

varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  vec4 N = texture2D(nrmbuffer, uv);
  if (N.a < 0.25) discard;

  vec2 vn = uv * wh_relative;
  vec2 iv = vn + pos.xy;

  vec2 mul = 0.25 / wh_relative;
  mul.y = mul.y * ratio;
  vec2 pv = (iv - zoompan.xy) * zoompan.zw;

  float ang = hash(vn);
  float fi = 0.0;
  vec3 acc = vec3(0.0);
  for (int i = 0; i < 36; i++) {
    vec2 at = glass_ray(ang, fi, iv, pv, mul, N.xyz, ri, eye, wh_relative);
    acc = acc + texture2D(colbuffer, at).rgb;
  }
  gl_FragColor = vec4(acc / 36.0, 1.0);
}
