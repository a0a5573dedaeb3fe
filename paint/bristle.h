#pragma once

#include <array>
#include <vector>

#include "base/vec.h"

// The deterministic bristle pattern that the bristle styles share, the bias cut,
// and the `bristle` objects that the bristle-lines style draws as GL lines.

// Where bristle i of a pattern sits in the unit disc. `drawn` is false for a
// bristle whose radius would be the root of a negative number (only bristle 0
// with a negative seed); such a bristle is skipped and its offset is (0, 0).
struct pattern_point {
  vec2d offset;
  bool drawn = true;
};

// The pattern of the round bristle styles: angle and radius from the index and
// the seed, the radius the root of a fraction so that the bristles spread evenly
// over the disc's area. Angles in degrees.
pattern_point bristle_pattern(int i, float seed);

// The variant of the flat styles: the angle wraps at 360.7, the angle is not
// turned by the radius, and a second value `q` in (-1, 1) sizes the bristle.
// Every remainder keeps the sign of its dividend.
struct flat_pattern_point {
  float a = 0, r = 0, q = 0;
  vec2d offset;  // (r sin a, r cos a)
  bool drawn = true;
};
flat_pattern_point flat_bristle_pattern(int i, float seed);

// Shift of the cutting disc for a BIAS value in [-1, 1]: -2 at bias 0 (the disc
// misses the footprint), 0 at +-1 (it covers nearly all of it).
float bias_offset_for(float brush_bias);
// True when a bristle at `offset` survives the cut.
bool passes_bias(const vec2d& offset, float bias_offset);

// One bristle of the bristle-lines style: a line from where the pointer was last
// frame to where it is now, shifted by the bristle's place in the brush.
struct bristle {
  vec2d opos;    // start of the line: the pointer position of the previous frame
  vec2d pos;     // end of the line: the pointer position of this frame
  vec2d offset;  // place in the unit disc
  vec2d ovel;    // copy of `vel`
  std::array<float, 4> ocol{};  // RGBA at the start of the line
  std::array<float, 4> col{};   // RGBA at the end of the line
  vec2d vel;     // frame motion in canvas widths, y up
  float length = 0;
  float size = 0;    // line width in pixels
  float opress = 0;  // alpha of the motion lines
  float press = 0;
  float height = 0;
  float elastic = 0;

  // Appends a new bristle at `offset` (also its start and end) to `list` and
  // returns it; the reference is valid until the list grows again.
  static bristle& Create(std::vector<bristle>& list, const vec2d& offset, float length,
                         float size, float press);

  // Textures of units 0 and 1 unbound, fixed-function pipeline, line width `size`.
  void draw_setup() const;
};

constexpr int bristle_count = 400;

// Fills `list` with the 400 bristles of the seed-0 pattern (start-up).
void create_bristles(std::vector<bristle>& list);

// The two ends of a bristle's line: the previous position at the previous
// radius and the current one at the current radius.
struct line_ends {
  vec2d from, to;
};
line_ends bristle_line(const bristle& b, float radius_prev, float radius_now);
// The colour of both ends of a bristle's motion line: its motion in canvas
// widths with y up, and `opress` as alpha.
std::array<float, 4> bristle_motion_color(const bristle& b, float canvas_width);

// Immediate-mode lines into whatever target and blend state the caller set:
// `draw_col` with the bristles' colours, `draw_vec` with their motion.
void draw_col(const std::vector<bristle>& list, float radius_prev, float radius_now);
void draw_vec(const std::vector<bristle>& list, float radius_prev, float radius_now,
              float canvas_width);
