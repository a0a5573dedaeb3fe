//#include lib_hash.glsl
// A glassy drop: refracts the picture behind it through the drop's normal map,
// averaging 36 rays spread around the eye, and adds a specular highlight.
uniform sampler2D nrmbuffer;
uniform sampler2D colbuffer;
uniform float ri;
uniform float ratio;
uniform float spec;
uniform float transparency;
uniform vec2 wh_relative;
uniform vec2 eye;
uniform vec3 lpos;
uniform vec3 pos;
uniform vec4 zoompan;

varying vec2 vTexCoord;

void main() {
  vec2 uv = vTexCoord;
  vec4 N = texture2D(nrmbuffer, uv);
  if (N.a < 0.25) discard;

  vec2 vn = uv * wh_relative;
  vec2 iv = vn + pos.xy;
  vec3 l = normalize(vec3(iv, 1.5 + 0.5 * N.a) - lpos);
  l.z = -l.z;

  vec2 mul = 0.25 / wh_relative;
  mul.y = mul.y * ratio;
  vec2 pv = (iv - zoompan.xy) * zoompan.zw;

  float ang = hash(vn);
  float fi = 0.0;
  vec3 acc = vec3(0.0);
  for (int i = 0; i < 36; i++) {
    ang = ang + 1.18776;
    float io = 1.0 - fi;
    fi = fi + 1.0 / 36.0;
    io = 1.0 - io * io;
    vec3 ed = normalize(vec3(iv - (eye + vec2(sin(ang) * io * mul.x, cos(ang) * io * mul.y)), -20.0));
    vec3 rd = refract(ed, N.xyz, ri);
    acc = acc + texture2D(colbuffer, pv - rd.xy * wh_relative).rgb;
  }

  vec3 ed = normalize(vec3(iv - eye, -10.0));
  float see_through = 0.25 + pow(max(N.z, 0.0), 0.25) * transparency;
  gl_FragColor = vec4(mix(gl_Color.rgb, acc / 36.0, see_through), gl_Color.a * N.a) +
                 spec * pow(max(dot(reflect(ed, N.xyz), l), 0.0), 5.0);
}
