#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/settings.h"
#include "base/canvas_size.h"
#include "paint/bristle.h"
#include "base/vec.h"

// The brush model: the nine styles' remembered bristle settings, the per-frame
// brush state derived from the settings and the pen (diameter, seed, pressure
// terms, orientation), and the bristle-lines style.
//
// The settings themselves (`brush_size`, `brush_bias`, `pen_size`, ...) live in
// `settings`; the smoothed pressures and `dir_updated` live in the frame state,
// the pen tilts in the pen state that pointer sampling fills.

constexpr int preset_count = 9;

// Each style remembers its own BRI.SIZE, BRISTLES and BIAS, indexed by
// `brush_preset`. The start values below are also what Defaults restores.
struct brush_presets {
  std::array<float, preset_count> preset_bri_size{0, 0.75f, 0.01f, 0.5f, 0.5f, 0, 0, 0.75f, 0.75f};
  std::array<float, preset_count> preset_bristles{0, 1, 1, 1, 1, 0, 0, 0.25f, 0.25f};
  std::array<float, preset_count> preset_bias{0.5f, 0, 0, 0, 0, 0.5f, 0.75f, 0, 0};
};

struct brush_state {
  float stroke_size = 50;     // effective diameter this frame, pixels, at least 1
  float stroke_min_size = 1;  // smallest pressure-driven diameter, pixels
  float build_up_factor = 0;  // 1 - (1 - brush_build_up)^2, set on painting frames
  float bristle_density = 1;  // preset_bristles[brush_preset]^2
  float bristle_scale = 0.25f;  // brush_bri_size^2
  float bias_offset = -2;     // shift of the cutting disc, from brush_bias
  float stroke_seed = 0;      // offset of the bristle pattern, -1000..1000
  vec2d motion_acc;           // pointer motion since the last turn, canvas fractions
  vec2d stroke_dir;           // unit orientation of the brush; zero between strokes
  bool size_drag = false;     // the size-drag chord is held this frame
  std::vector<bristle> bristle_list;  // the 400 bristles of the bristle-lines style
  float radius_prev = 1, radius_now = 1;  // bristle-lines radius, last frame and now
};

// Start-up: the bristles of the bristle-lines style.
void init_brush(brush_state& brush);

// Makes style i (0..8) current and loads its bristle settings. Indices outside
// 0..8 (a damaged project file) change nothing.
void select_preset(settings& s, const brush_presets& presets, int i);
// Writes the current bristle settings into the current style's memory.
void store_preset(const settings& s, brush_presets& presets);

// BIAS kept within [-1, 1]: beyond either end it continues from the other one.
float wrap_bias(float bias);

// Every frame after the preset keys: bias wrapping, store_preset, the bristle
// density and scale, and the lower bounds of the sizes.
void brush_upkeep(settings& s, brush_presets& presets, brush_state& brush);

// The size-drag chord: Space held, or the right button with Ctrl.
bool size_drag_chord(bool space_down, bool right_button, uint8_t modifier_keys);

// The diameter of this frame from the settings and the pressure (cubed, with
// PEN:SIZE on and no size drag).
void update_diameter(brush_state& brush, const settings& s, float pen_pressure);

// The size drag: while the chord is held with the paint or the right button
// down, the frame's horizontal pointer motion `motion_px` (canvas pixels,
// screen-horizontal: raw mouse x motion divided by the zoom) changes
// `brush_size`, or with Shift `brush_min_size`. Returns true when the drag took
// the pointer, so that the frame paints nothing.
bool apply_size_drag(settings& s, brush_state& brush, bool paint_button, bool right_button,
                     uint8_t modifier_keys, float motion_px);

// A new seed whenever no button is down (and then no accumulated motion), and on
// every frame for the scattered cloud (style 2).
void update_seed(brush_state& brush, bool button_down, uint8_t brush_preset);

// On each painting frame, before any rendering: the opacity pressure is squared
// and the build-up factor set.
void apply_pressure_terms(brush_state& brush, float& opacity_pressure, float brush_build_up);

// Orientation of the bristle styles 0 to 5, run at the start of every footprint
// call: steered by the pen's tilt azimuth `pen_tilt_x` while its altitude
// `pen_tilt_y` is above 0 (styles 0 to 3, with a pen cursor), otherwise turned
// across the accumulated motion once it exceeds 5 canvas pixels, at most once a
// frame (`dir_updated`). (dx, dy) is the frame's motion in canvas fractions.
void update_orientation(brush_state& brush, bool& dir_updated, uint8_t brush_preset,
                        float pen_tilt_x, float pen_tilt_y, int tablet_cursor, float dx,
                        float dy, int canvas_width);

// Stroke end: the accumulated motion and the orientation drop to zero.
void end_stroke_orientation(brush_state& brush);

// The bristle-lines style (8), per footprint call: on the frame's first call the
// radii move on; every bristle's line then runs from the previous pointer
// position to (x, y) with the pass's start and end colours.
void prepare_bristle_lines(brush_state& brush, bool& dir_updated, float x, float y, float dx,
                           float dy, const canvas_size& canvas,
                           const std::array<float, 4>& start_col,
                           const std::array<float, 4>& end_col);
// prepare_bristle_lines, then the lines: motion lines in a velocity pass,
// coloured lines in every other pass. A velocity pass clears `dir_updated`
// afterwards, so the call after it counts as a frame's first call again.
void draw_bristle_lines(brush_state& brush, bool& dir_updated, float x, float y, float dx,
                        float dy, const canvas_size& canvas, const std::array<float, 4>& start_col,
                        const std::array<float, 4>& end_col, bool velocity_pass);
