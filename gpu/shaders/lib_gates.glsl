// The gates of the velocity and pressure passes, applied to a pass's result
// as it is written: the value is cancelled under the selection mask (alpha of
// `mask`) and, while `drying` is 1, kept only as far as the paint is wet
// (alpha of `wet`). One multiplication after the other, in this order, as two
// blended quads over the result would give them; alpha is left as it is.
vec4 gated(vec4 v, sampler2D mask, sampler2D wet, float drying, vec2 uv) {
  v.rgb = v.rgb * (1.0 - texture2D(mask, uv).a);
  if (drying > 0.5) v.rgb = v.rgb * texture2D(wet, uv).a;
  return v;
}
