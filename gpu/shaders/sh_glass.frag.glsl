//#include lib_hash.glsl
//#include lib_glass.glsl
// A glassy drop: refracts the picture behind it through the drop's normal map,
// averaging 36 rays spread around the eye, and adds a specular highlight.
//
// With `reach` set the drop draws, instead of its colour, the texels of the
// picture that its rays can read: the box round every ray's sample point, grown
// by the texels that trilinear filtering at the point's level of detail blends.
// `lodprobe` is a texture of the picture's size whose mipmap levels each hold
// their own number, sampled like the picture, so that filtering it gives the
// level of detail the picture's samples use. The box is written as
// (bias - left, bias - bottom, bias + right, bias + top) in texels, clamped to
// the picture: blended with GL_MAX the boxes of the drops over a pixel unite,
// and anything else drawn there, no brighter than `bias`, leaves them be.
uniform sampler2D nrmbuffer;
uniform sampler2D colbuffer;
uniform sampler2D lodprobe;
uniform float ri;
uniform float ratio;
uniform float spec;
uniform float transparency;
uniform float reach;
uniform vec2 texels;
uniform vec2 wh_relative;
uniform vec2 eye;
uniform vec3 lpos;
uniform vec3 pos;
uniform vec4 zoompan;

varying vec2 vTexCoord;

const float bias = 65536.0;

void main() {
  vec2 uv = vTexCoord;
  vec4 N = texture2D(nrmbuffer, uv);
  if (N.a < 0.25) discard;

  vec2 vn = uv * wh_relative;
  vec2 iv = vn + pos.xy;
  vec3 l = glass_light(iv, N.a, lpos);

  vec2 mul = 0.25 / wh_relative;
  mul.y = mul.y * ratio;
  vec2 pv = (iv - zoompan.xy) * zoompan.zw;

  float ang = hash(vn);
  float fi = 0.0;
  vec3 acc = vec3(0.0);
  vec2 lo = vec2(1e30);
  vec2 hi = vec2(-1e30);
  float lod = 0.0;
  for (int i = 0; i < 36; i++) {
    vec2 at = glass_ray(ang, fi, iv, pv, mul, N.xyz, ri, eye, wh_relative);
    if (reach > 0.5) {
      lod = max(lod, texture2D(lodprobe, at).r);
      lo = min(lo, at);
      hi = max(hi, at);
    } else {
      acc = acc + texture2D(colbuffer, at).rgb;
    }
  }

  if (reach > 0.5) {
    // Levels floor(lod) and the next are blended; a texel of level k covers
    // 2^k texels of the picture (a little more where the size is odd), and
    // bilinear filtering reads texels up to one and a half away.
    float grow = 6.0 * exp2(floor(lod)) + 2.0;
    vec2 a = clamp(lo * texels - grow, vec2(0.0), texels);
    vec2 b = clamp(hi * texels + grow, vec2(0.0), texels);
    gl_FragColor = vec4(bias - a, bias + b);
    return;
  }

  gl_FragColor = glass_colour(gl_Color, acc / 36.0, N, iv, l, eye, transparency, spec);
}
