#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/frame_state.h"
#include "base/settings.h"
#include "base/vec.h"
#include "canvas/layer_stack.h"
#include "paint/stroke.h"

class shader_catalogue;

// The colour wheels: a disc of hues fading to white at its centre inside a ring
// whose upper half picks the brightness and whose lower half the paint's
// opacity. The panel wheel sits in the control panel; the floating wheel comes
// up at the pointer on C and drifts out of the brush's way. Both drive one
// colour model with the COLOR dials: any of them changes the paint colour and
// the others follow.

namespace wheel_geometry {
constexpr float outer_radius = 80;  // drawn as a 160 x 160 square
constexpr float hue_radius = 64;    // the ring between 64 and 80 is the arc
constexpr float panel_right = 90;   // panel wheel centre: 90 from the right edge,
constexpr float panel_top = 110;    // 110 down
}  // namespace wheel_geometry

// Pointer bits the wheels own (the others are in pointer_bits of ui/interface.h).
namespace wheel_bits {
constexpr int hue_drag = 0x02;
constexpr int value_drag = 0x04;
constexpr int opacity_drag = 0x08;
constexpr int drags = 0x0E;
constexpr int over_panel = 0x10;
constexpr int over_floating = 0x80;
constexpr int moving = 0x100;
}  // namespace wheel_bits

struct color_wheel_state {
  // The colour the saturation dial works from: the paint colour when the last
  // gadget drag ended.
  std::array<float, 3> saturation_base{1, 1, 1};

  // The floating wheel. Its centre's x is parked at -100 while it is hidden.
  vec2d wheel_center = vec2d::Create(-100, 0);
  vec2d wheel_velocity;  // pixels per frame, damped by 0.9 every frame
  float wheel_alpha = 1;
  uint8_t wheel_pushed = 0;  // the brush pushed it this frame
  bool wheel_shown = false;
  int wheel_key_frames = 0;  // frames the C key has been held

  float last_mouse_x = 0, last_mouse_y = 0;  // for the pointer's motion
};

// What the wheels and the colour dials change.
struct color_context {
  stroke_state& stroke;  // paint_color, color_hue, color_value
  settings& set;         // color_red, color_green, color_blue, color_saturate
  retint_state& retint;
  color_wheel_state& wheel;
};

// ---- colour mapping (no OpenGL) ---------------------------------------------------

struct hue_pick {
  std::array<float, 3> rgb{1, 1, 1};
  float saturate = 0;  // the square of the saturation
};
// The colour at `angle` degrees (atan2 of the offset, screen y down, so positive
// is below the centre) and `radius` pixels from the centre of the hue disc:
// pure hue at the rim, white at the centre. The radius is clamped to the disc.
hue_pick hue_at(float angle, float radius);
// Brightness on the upper arc and opacity on the lower arc, by angle.
float brightness_at(float angle);
float opacity_at(float angle);
// Where the marker of `rgb` sits relative to the wheel centre, in pixels.
vec2d marker_offset(const std::array<float, 3>& rgb, float color_value);

// Which wheel a pointer handling is for.
enum class wheel_kind { panel, floating };

// One frame of pointer handling of a wheel centred at `center`: the grip of the
// floating wheel, the hue, brightness and opacity drags, and the pointer bits
// that say the wheel has the pointer. `motion` is the pointer's motion this frame
// in canvas pixels (zero without a button), `view_zoom` turns it back to screen
// pixels for the grip.
// `scale` is the interface scale the wheel is drawn at.
void wheel_input(wheel_kind kind, vec2d center, color_context& c, frame_state& f, vec2d pointer,
                 vec2d motion, float view_zoom, float scale = 1);

// Every frame while a COLOR dial is dragged: the paint colour follows the dials;
// the saturation dial rescales the saturation base's colour.
void color_dials_changed(color_context& c, const std::string& dial_name);
// When any gadget drag ends.
void save_saturation_base(color_context& c);

// The floating wheel's frame after the C key: parking while hidden, dodging the
// brush, gliding and bouncing off a margin of 80 pixels from the window edges,
// then its pointer handling. `c_down` is the C key's state; `stroke_size` the
// brush diameter in pixels. The wheel's reach and its margin are 80 pixels
// times the interface scale `scale`, the radius it is drawn with.
void floating_wheel_frame(color_context& c, frame_state& f, bool c_down, float stroke_size,
                          float view_zoom, float screen_width, float screen_height,
                          float scale = 1);

// ---- drawing --------------------------------------------------------------------------

struct wheel_look {
  float alpha = 1;         // the wheel's opacity
  float marker_alpha = 1;  // the marker ring's opacity (the paint's on the panel wheel)
  float gamma = 0;         // display gamma of the hue disc (0: none)
  bool grip = false;       // the floating wheel's grip at its upper left
  float scale = 1;         // interface scale: the wheel is drawn this much larger
};
// Draws a wheel and the marker of the paint colour in window pixels (current
// matrices); leaves blending (SRC_ALPHA, ONE_MINUS_SRC_ALPHA) and no program.
void draw_wheel(const shader_catalogue& shaders, vec2d center, const stroke_state& st,
                const wheel_look& look);
