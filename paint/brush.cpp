/*
 * Turns the settings, pen pressure, pen tilt and pointer motion into the brush state that painting
 * uses. Upkeep repairs the settings and stores them in the current style's memory; the diameter,
 * seed, pressure and orientation functions then each update their own part of the state. The
 * bristle-lines functions move the radii on, place every bristle at the pointer and hand the list
 * to the line drawing. Orientation and bristle lines share the caller's `dir_updated` flag, which
 * limits their per-frame step to one call.
 */
#include "paint/brush.h"

#include <algorithm>
#include <cmath>

#include "base/frame_state.h"
#include "paint/random.h"

namespace {

bool valid_preset(int i) { return i >= 0 && i < preset_count; }

}  // namespace

void init_brush(brush_state& brush) { create_bristles(brush.bristle_list); }

void select_preset(settings& s, const brush_presets& presets, int i) {
  if (!valid_preset(i)) return;
  s.brush_preset = uint8_t(i);
  // The old style's values are overwritten here without being stored; its memory holds what the
  // last store_preset wrote.
  s.brush_bristles = presets.preset_bristles[i];
  s.brush_bri_size = presets.preset_bri_size[i];
  s.brush_bias = presets.preset_bias[i];
}

void store_preset(const settings& s, brush_presets& presets) {
  if (!valid_preset(s.brush_preset)) return;
  presets.preset_bristles[s.brush_preset] = s.brush_bristles;
  presets.preset_bri_size[s.brush_preset] = s.brush_bri_size;
  presets.preset_bias[s.brush_preset] = s.brush_bias;
}

float wrap_bias(float bias) {
  if (bias < -1) return (bias - std::trunc(bias)) + 1;
  // 1.25 becomes 0.25 - 1 = -0.75, and -1.25 becomes 0.75 above. Exactly 1 or -1 is left alone.
  if (bias > 1) return (bias - std::trunc(bias)) - 1;
  return bias;
}

void brush_upkeep(settings& s, brush_presets& presets, brush_state& brush) {
  // A style index that no key or button can make (only a damaged project file)
  // would index past the preset tables.
  if (!valid_preset(s.brush_preset)) s.brush_preset = preset_count - 1;
  // Wrapped before store_preset, so that the style's memory only receives a bias in range.
  s.brush_bias = wrap_bias(s.brush_bias);
  store_preset(s, presets);
  float bristles = presets.preset_bristles[s.brush_preset];
  brush.bristle_density = bristles * bristles;
  brush.bristle_scale = s.brush_bri_size * s.brush_bri_size;
  // The Shift drag divides by `brush_size`, so this bound also keeps that divisor away from zero.
  s.brush_size = std::max(s.brush_size, 1.0f);
  brush.stroke_size = std::max(brush.stroke_size, 1.0f);
  s.brush_min_size = std::max(s.brush_min_size, 0.001f);
}

bool size_drag_chord(bool space_down, bool right_button, uint8_t modifier_keys) {
  return space_down || (right_button && (modifier_keys & modifier::ctrl));
}

void update_diameter(brush_state& brush, const settings& s, float pen_pressure) {
  brush.stroke_size = s.brush_size;
  brush.stroke_min_size = std::max(s.brush_size * s.brush_min_size, 1.0f);
  if (s.pen_size && !brush.size_drag) {
    float p3 = pen_pressure * pen_pressure * pen_pressure;
    // With size 50 and minimum 0.1 the smallest diameter is 5; half pressure cubes to 0.125 and
    // gives 5 + 0.125 * 45 = 10.625.
    brush.stroke_size = brush.stroke_min_size + p3 * (s.brush_size - brush.stroke_min_size);
  }
  // `brush_size` can be below 1 for the frames between a size key and the next
  // upkeep; the diameter never is.
  brush.stroke_size = std::max(brush.stroke_size, 1.0f);
}

bool apply_size_drag(settings& s, brush_state& brush, bool paint_button, bool right_button,
                     uint8_t modifier_keys, float motion_px) {
  if (!brush.size_drag || !(paint_button || right_button)) return false;
  if (modifier_keys & modifier::shift) {
    // The minimum stays a fraction of the full size, as on its dial: beyond 1
    // a light touch would paint wider than a firm one.
    s.brush_min_size = std::clamp(s.brush_min_size + motion_px / s.brush_size, 0.001f, 1.0f);
    brush.stroke_min_size = s.brush_min_size * s.brush_size;
  } else {
    s.brush_size = std::max(s.brush_size + motion_px, 1.0f);
    brush.stroke_size = s.brush_size;
  }
  return true;
}

void update_seed(brush_state& brush, bool button_down, uint8_t brush_preset) {
  // The seed holds still while a button is down, so the other styles keep their bristle pattern
  // through a stroke.
  if (!button_down || brush_preset == 2) brush.stroke_seed = random_unit() * 2000.0f - 1000.0f;
  if (!button_down) brush.motion_acc = vec2d::Create(0, 0);
}

void apply_pressure_terms(brush_state& brush, float& opacity_pressure, float brush_build_up) {
  // Squared in place, so a second call in the same frame would square it again: 0.5 becomes 0.25,
  // then 0.0625.
  opacity_pressure *= opacity_pressure;
  float open = 1 - brush_build_up;
  brush.build_up_factor = 1 - open * open;
}

void update_orientation(brush_state& brush, bool& dir_updated, uint8_t brush_preset,
                        float pen_tilt_x, float pen_tilt_y, int tablet_cursor, float dx,
                        float dy, int canvas_width) {
  // This path never sets `dir_updated`; repeating it with the same tilt gives the same direction.
  if (pen_tilt_y > 0 && tablet_cursor != 0 && brush_preset < 4) {
    brush.stroke_dir = vec2d::Create(-cos_deg(pen_tilt_x), -sin_deg(pen_tilt_x));
    return;
  }
  if (brush_preset >= 6 || dir_updated) return;
  // Without the flag, each further footprint call of the frame would add the same motion again.
  dir_updated = true;
  brush.motion_acc = brush.motion_acc.addv(vec2d::Create(dx, dy));
  if (brush.motion_acc.length() > 5.0f / float(canvas_width)) {
    brush.stroke_dir = vec2d::Create(-brush.motion_acc.y, brush.motion_acc.x);
    // Keeping part of the motion makes the next turn blend old and new directions instead of
    // jumping to the latest one.
    brush.motion_acc.scale(0.65f);
  }
  // A zero vector has no direction to normalize; this happens at the start of a stroke, before the
  // motion passes the threshold.
  if (brush.stroke_dir.length() > 0)
    brush.stroke_dir.normalize();
  else
    brush.stroke_dir = vec2d::Create(1, 0);
}

void end_stroke_orientation(brush_state& brush) {
  brush.motion_acc.scale(0);
  brush.stroke_dir.scale(0);
}

// The bristle lines keep their per-frame step under `dir_updated`, like the
// orientation of the other styles: the first footprint call of a frame finds it
// clear.
void prepare_bristle_lines(brush_state& brush, bool& dir_updated, float x, float y, float dx,
                           float dy, const canvas_size& canvas,
                           const std::array<float, 4>& start_col,
                           const std::array<float, 4>& end_col) {
  if (!dir_updated) {
    dir_updated = true;
    // Must run once a frame: a second run would set both radii to the current one and lose the
    // taper between frames.
    brush.radius_prev = brush.radius_now;
    brush.radius_now = brush.stroke_size / 2;
  }
  float w = float(canvas.canvas_width), h = float(canvas.canvas_height);
  // dy is a fraction of the height, so h / w converts it to canvas widths: 0.01 on a 1000 x 500
  // canvas is 5 pixels, or -0.005 with y up.
  vec2d vel = vec2d::Create(dx, -dy * h / w);
  for (bristle& b : brush.bristle_list) {
    b.pos = vec2d::Create(x, y);
    b.opos = vec2d::Create(x - w * dx, y - h * dy);
    b.vel = vel;
    b.ovel = vel;
    b.opress = 1;
    b.press = 1;
    b.ocol = start_col;
    b.col = end_col;
  }
}

void draw_bristle_lines(brush_state& brush, bool& dir_updated, float x, float y, float dx,
                        float dy, const canvas_size& canvas, const std::array<float, 4>& start_col,
                        const std::array<float, 4>& end_col, bool velocity_pass) {
  prepare_bristle_lines(brush, dir_updated, x, y, dx, dy, canvas, start_col, end_col);
  if (brush.bristle_list.empty()) return;
  // One setup serves the whole list, so the first bristle's size is the line width of all.
  brush.bristle_list.front().draw_setup();
  if (velocity_pass) {
    draw_vec(brush.bristle_list, brush.radius_prev, brush.radius_now, float(canvas.canvas_width));
    dir_updated = false;
  } else {
    draw_col(brush.bristle_list, brush.radius_prev, brush.radius_now);
  }
}
