// Maps a colour in [0, 1] through the display curve for monitor gamma g > 0.
// The curve can dip below 0 for values outside that range; those map to 0
// instead of raising a negative number to a power.
vec3 IMap(vec3 f, float g) {
  vec3 dta = 0.24 + 0.32 * f;
  vec3 av = dta - dta / (1.0 + 40.0 * f);
  vec3 bv = 1.0 + (f - 0.8) * (1.25 - 0.875 / (1.7 - f));
  vec3 fm = av + (bv - av) * f;
  return pow(max(fm, vec3(0.0)), vec3(4.0 / g));
}
