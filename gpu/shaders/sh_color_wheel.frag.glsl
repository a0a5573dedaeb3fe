//#include lib_imap.glsl
// The colour wheel: a hue disc, a brightness arc (upper half on screen) with a
// red marker at `midpoint`, and an alpha arc over a checkerboard (lower half).
uniform float midpoint;
uniform float gamma;
uniform float alpha;
uniform float tint;
uniform float saturaton;

varying vec2 vTexCoord;

const float PI = 3.14159265;

float hue_weight(float e) {
  return sqrt(max(1.0 - abs(e) / 0.6666667, 0.0));
}

void main() {
  vec2 uv = vTexCoord;
  vec4 vc = gl_Color;
  vec2 v = 2.0 * uv - 1.0;
  float R = length(v);
  if (R > 1.0) {
    gl_FragColor = vec4(0.0);
    return;
  }
  // The exact centre has no angle; any will do, the disc is white there.
  float a = R > 0.0 ? atan(v.y, v.x) / PI : 0.0;
  vec4 o;

  if (R < 0.82) {
    o.a = max(1.0 - (R - 0.8) / 0.02, 0.0) * alpha;
    vec3 w;
    w.r = hue_weight(a);
    w.g = hue_weight(a < -0.333 ? (a + 2.0) - 0.6666667 : a - 0.6666667);
    w.b = hue_weight(a > 0.333 ? (a - 2.0) + 0.6666667 : a + 0.6666);
    w = w / max(w.r, max(w.g, w.b));
    w = w + (1.0 - w) * sqrt(1.0 - min(1.0, R / 0.8));
    if (gamma > 0.0) w = IMap(w, gamma);
    o.rgb = w;
  } else {
    float fade = max(1.0 - (R - 0.98) / 0.02, 0.0) * clamp((R - 0.82) / 0.1, 0.0, 1.0);
    if (a < 0.0) {
      o.a = fade * alpha;
      float k = 1.0 + a;
      float top = max(vc.r, max(vc.g, vc.b));
      // Black has no hue to scale: its ramp is grey.
      vec3 cg = top > 0.0 ? vc.rgb * k / top : vec3(k);
      if (gamma > 0.0) cg = IMap(cg, gamma);
      float ind = 1.0 - max(1.0 - abs(k - midpoint) / 0.01, 0.0);
      o.rgb = cg * ind + (1.0 - ind) * vec3(1.0, 0.0, 0.0);
    } else {
      float k = 1.0 - a;
      float ck = 1.0;
      if (mod(10.0 * uv.x, 1.0) > 0.5) ck = 1.0 - ck;
      if (mod(10.0 * uv.y, 1.0) > 0.5) ck = 1.0 - ck;
      ck = ck * 0.2 + 0.4;
      float hnd = max(1.0 - abs(k - sqrt(vc.a)) / 0.01, 0.0);
      float hc = vc.g > vc.r ? 0.0 : 1.0;
      o = mix(vc + (vec4(ck) - vc) * a, vec4(1.0 - hc, hc, hc, 1.0), hnd);
      o.a = (fade + ((1.0 - k) - k) * hnd) * alpha;
    }
  }
  gl_FragColor = o;
}
