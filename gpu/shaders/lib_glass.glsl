// The glassy drops' optics, shared by the shaders that cast their rays and
// those that colour them, so that every way of drawing a drop gives the same
// values.

// The next of the 36 rays a drop's pixel casts, spread around the eye: advances
// the ray's angle `ang` and its fraction of the way round `fi`, and returns
// where the ray refracted by the normal `n` meets the picture.
vec2 glass_ray(inout float ang, inout float fi, vec2 iv, vec2 pv, vec2 mul, vec3 n, float ri,
               vec2 eye, vec2 wh_relative) {
  ang = ang + 1.18776;
  float io = 1.0 - fi;
  fi = fi + 1.0 / 36.0;
  io = 1.0 - io * io;
  vec3 ed = normalize(vec3(iv - (eye + vec2(sin(ang) * io * mul.x, cos(ang) * io * mul.y)), -20.0));
  vec3 rd = refract(ed, n, ri);
  return pv - rd.xy * wh_relative;
}

// The direction of the light at the drop's point `iv`, whose normal map gives
// the height `h`.
vec3 glass_light(vec2 iv, float h, vec3 lpos) {
  vec3 l = normalize(vec3(iv, 1.5 + 0.5 * h) - lpos);
  l.z = -l.z;
  return l;
}

// The drop's colour: its tint mixed with the picture `seen` through it, and
// the highlight.
vec4 glass_colour(vec4 tint, vec3 seen, vec4 N, vec2 iv, vec3 l, vec2 eye, float transparency,
                  float spec) {
  vec3 ed = normalize(vec3(iv - eye, -10.0));
  float see_through = 0.25 + pow(max(N.z, 0.0), 0.25) * transparency;
  return vec4(mix(tint.rgb, seen, see_through), tint.a * N.a) +
         spec * pow(max(dot(reflect(ed, N.xyz), l), 0.0), 5.0);
}
