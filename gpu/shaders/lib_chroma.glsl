// chroma_mix(a, b, m, chroma): a mix of two colours that keeps them saturated when
// two different hues meet. chroma is the falloff exponent: the smaller it is, the
// more of the stronger colour's saturation survives the mix.
vec4 chroma_mix(vec4 a, vec4 b, float m, float chroma) {
  if (all(equal(a, b))) return a;
  const float N = 0.57735;
  const float D = 1.73205;
  vec3 g = vec3(N);
  vec4 a1 = a * N;
  vec4 b1 = b * N;
  // Grey and chroma parts of both colours.
  vec3 g1 = g * dot(g, a1.rgb);
  vec3 g2 = g * dot(g, b1.rgb);
  vec3 c1 = a1.rgb - g1;
  vec3 c2 = b1.rgb - g2;
  float s1 = length(c1);
  float s2 = length(c2);
  float dc = 0.5 * length(c1 - c2);

  vec4 c = mix(a1, b1, m);
  vec3 cv = c.rgb - g * dot(g, c.rgb);
  float hs = max(s1, s2);
  // Colours beyond [0, 1] can push dc past 1; pow needs a non-negative base.
  float k = pow(max(1.0 - dc, 0.0), chroma);

  // A grey mix has no hue direction: keep its grey part only.
  float cl = length(cv);
  vec3 dir = cl > 1e-5 ? cv / cl : vec3(0.0);
  cv = mix(g1, g2, m) + dir * mix(mix(s1, s2, m), hs, k);
  cv = mix(c.rgb, cv, k);

  // Move negative channels onto the other two, red first.
  if (cv.r < 0.0) { cv.g -= cv.r; cv.b -= cv.r; cv.r = 0.0; }
  if (cv.g < 0.0) { cv.r -= cv.g; cv.b -= cv.g; cv.g = 0.0; }
  if (cv.b < 0.0) { cv.g -= cv.b; cv.r -= cv.b; cv.b = 0.0; }
  cv = clamp(cv, 0.0, 1.0);
  return vec4(cv * D, c.a / N);
}
