#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/canvas_size.h"
#include "gpu/primitives.h"
#include "paint/brush.h"

class shader_catalogue;

// Brush footprints: what one brush stamp of one frame looks like in one pass.
//
// render_stroke draws with the render target, program, textures, blend state
// and vertex colour that the calling pass has set; it does not change them,
// with three exceptions:
//   - the ribbons (styles 6 and 7) give every vertex its own colour, computed
//     for the pass from the mode values (see ribbon_colors);
//   - the textured ribbon (style 7) makes sh_bristle_noise current and sets
//     its uniforms;
//   - the bristle lines (style 8) switch to the fixed-function pipeline with
//     textures unbound (bristle::draw_setup) and colour their own lines.
// The same call is made for every pass of a frame, so the footprint is the same
// in all of them. Positions are canvas pixels, x right and y down; the motion
// (mx, my) is in canvas fractions (pixels over canvas width and height).

// The ribbon styles' memory from frame to frame.
struct ribbon_state {
  // Current edge (A.x, A.y, B.x, B.y), then the previous edge; all 0 between
  // strokes, so that the first edge of a stroke starts from itself.
  std::array<float, 8> ribbon_edges{};
  bool ribbon_valid = false;  // an edge pair to draw this frame
  bool ribbon_flip = false;   // ends A and B swapped (each reversal toggles it)
  // Texture s at ends A and B (textured ribbon), now and last frame.
  float ribbon_s_a = 0, ribbon_s_b = 0, ribbon_s_a_prev = 0, ribbon_s_b_prev = 0;
};

// Stroke end: the edges drop to zero and end A takes end B's texture s. The
// flip and the s coordinates otherwise carry over to the next stroke.
void end_stroke_ribbon(ribbon_state& r);

// Everything render_stroke reads from the rest of the program besides its
// arguments. The caller fills it once a frame (the pressures and colours can
// change between passes; refill what changed).
struct footprint_input {
  // The previous frame's values of the stroke: [0..2] paint RGB, [3] colour
  // alpha, [4] material alpha, [5] build-up factor, [6..8] pick-up RGB,
  // [9] pick-up alpha, [10] pick-up thickness; [11] unused.
  std::array<float, 12> stroke_prev{};
  std::array<float, 4> paint_color{1, 1, 1, 1};
  std::array<float, 4> pickup_color{};  // [3] holds the pick-up alpha
  float opacity_pressure = 1;
  float build_up_factor = 0;
  float brush_bias = 0;                 // the BIAS setting, [-1, 1]
  float pen_tilt_x = 0, pen_tilt_y = 0;  // degrees; tilt_y 0 when the pen is up
  int tablet_cursor = 0;                // the tablet driver's cursor, 0 for none
  float pen_pressure_prev = 0;
  bool pen_size = false;                // PEN:SIZE on
  canvas_size canvas;
};

// One vertex of a ribbon quad: position, texture coordinate, colour.
struct ribbon_vertex {
  float x = 0, y = 0;
  float s = 0, t = 0;
  std::array<float, 4> rgba{};
};
using ribbon_quad = std::array<ribbon_vertex, 4>;

// Where the footprint's geometry goes. The default sink issues immediate-mode
// OpenGL; tests put in one that records.
class footprint_sink {
 public:
  virtual ~footprint_sink() = default;
  // A textured quad in the caller's vertex colour (streaks and dabs).
  virtual void quad(const quad_vertices& q) = 0;
  // A textured quad with its own vertex colours (ribbons).
  virtual void ribbon(const ribbon_quad& q) = 0;
  // Makes sh_bristle_noise current with its uniforms (textured ribbon).
  virtual void use_bristle_noise(const shader_catalogue& shaders, float octaves, float size,
                                 float brisize, float brisize_cmp) = 0;
  // The bristle lines of `list` (positions and colours already set): motion
  // lines in a velocity pass, coloured lines otherwise.
  virtual void bristle_lines(const std::vector<bristle>& list, float radius_prev,
                             float radius_now, bool velocity_pass, float canvas_width) = 0;
};

// The immediate-mode OpenGL sink.
footprint_sink& gl_footprint_sink();

// Draws the footprint of one pass.
//   x, y          brush position; size the current diameter (`stroke_size`),
//                 nominal_size the set one (`brush_size`)
//   mx, my        the frame's motion in canvas fractions
//   pressure      the opacity pressure
//   style         0..8 (`brush_preset`); other values draw nothing
//   seed, density, bscale  `stroke_seed`, `bristle_density`, `bristle_scale`
//   vel_scale     != 0: a velocity pass
//   mat_value     != 0: a thickness pass (the value goes into red)
//   pick_value    > 0: thickness pick-up with that value; < 0: colour pick-up
// The mode values matter only to the ribbons and the bristle lines. Updates the
// brush orientation (`stroke_dir`, `motion_acc`, `bias_offset`), `dir_updated`
// and the ribbon state. `sink` nullptr means gl_footprint_sink().
void render_stroke(float x, float y, float size, float nominal_size, float mx, float my,
                   float pressure, int style, float seed, float density, float bscale,
                   float vel_scale, float mat_value, float pick_value, brush_state& brush,
                   ribbon_state& ribbon, bool& dir_updated, const footprint_input& in,
                   const shader_catalogue& shaders, footprint_sink* sink = nullptr);

// The far (start of the segment) and near (end) colours of the ribbons and the
// bristle lines for the pass named by the mode values. In a velocity pass the
// bristle lines use their motion instead and the ribbons their edge motion.
struct pass_colors {
  std::array<float, 4> far_col{}, near_col{};
};
pass_colors ribbon_colors(const footprint_input& in, float mat_value, float pick_value);
