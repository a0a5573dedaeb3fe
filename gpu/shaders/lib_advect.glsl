// Shared by the advection programs.

// The velocity at uv as a texture-space step per frame (y scaled by the canvas
// aspect ratio, since velocity is stored in canvas widths).
vec2 advect_velocity(sampler2D vec_buffer, vec2 uv, float ratio) {
  vec2 t = texture2D(vec_buffer, uv).xy;
  t.y = t.y * ratio;
  return t;
}

// Where the colour at uv comes from: back along t, braked where the paint here
// and upstream is thick (tension says how much thickness brakes).
vec2 braked_source(sampler2D mat_buffer, vec2 uv, vec2 t, float power, float tension) {
  float m = min(1.0, texture2D(mat_buffer, uv).r);
  float mb = min(1.0, texture2D(mat_buffer, uv - t * power).r);
  float p = power * mix(1.0, m, tension) * mix(1.0, mb, tension);
  return uv - t * p * 0.5;
}
