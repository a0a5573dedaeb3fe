#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/vec.h"
#include "gpu/rect.h"

class shader_catalogue;
class glass_keep;
class glass_keep_layout;
struct gadget_draw_context;
struct frame_state;

// Every control of the user interface is one `interface`: a dial, a check box, a
// push button, a menu button, the layer panel or a group. A gadget owns no
// setting: it points at a program-wide variable (a float or a byte) or at a field
// of the active layer and edits it in place.

enum gadget_kind : uint8_t {
  kind_push_button = 1,
  kind_check_box = 2,
  kind_dial = 3,
  kind_menu_button = 7,
  kind_layer_panel = 8,
  kind_group = 9,
};

// Action codes of push buttons (remap.x).
constexpr float action_previous = 10, action_next = 20;
// Highest preset index the push buttons step to.
constexpr uint8_t last_stepped_preset = 7;

class gadget_list;

// Work that belongs to other parts of the program and that the gadgets trigger.
// Every hook may be left empty.
class interface;
struct gadget_hooks {
  std::function<bool(vec2d)> panel_hit;      // pointer over the control-panel backdrop
  std::function<void()> discard_mouse;       // drop pending mouse hits
  std::function<void(uint8_t)> load_preset;  // the preset a push button stepped to
  std::function<void()> crop_drag;           // a "CROP" gadget is held
  std::function<void()> crop_off;            // right button on a "CROP" gadget
  std::function<void(const interface&)> color_update;  // a "COLOR" gadget is held
  // The panel colour wheel's pointer handling, while no gadget owns the pointer.
  std::function<void(frame_state&)> panel_wheel;
  std::function<void()> drag_released;       // the captured gadget was let go
  // The layer panel's own behaviour (kind 8).
  std::function<void(class interface&, vec2d)> layer_press, layer_drag;
  std::function<void(class interface&, vec2d, const gadget_draw_context&)> layer_draw;
};

// What the per-gadget operations need to know about this frame.
struct gadget_context {
  float screen_width = 0, screen_height = 0;
  uint8_t modifier_keys = 0;
  const gadget_hooks* hooks = nullptr;
  float ui_scale = 1;  // window pixels per interface pixel: dials turn by the latter
};

class interface {
 public:
  uint8_t gadget = 0;
  uint8_t active = 0;
  uint8_t show = 0;
  uint8_t hover = 0;
  uint8_t triggered = 0;
  uint8_t mc = 0;            // cursor kind while over the gadget
  float* value = nullptr;    // setting a dial edits
  uint8_t fine = 0;          // dial in fine-adjust mode
  vec2d remap;               // dial: setting at position 0 and 1; push button: action code in x
  float value_remapped = 0;  // dial position (indicator and read-out)
  float mult = 0;            // dial sensitivity and indicator scale
  uint8_t* bvalue = nullptr;
  float prev_value = 0;  // dial position at the anchor of the drag
  float minim = 0, maxim = 0;
  int image = 0;    // normal-map texture; 0 = never drawn (still reacts to the pointer)
  vec2d pos, size;  // pos.x measured from the right window edge
  vec2d trap_pos;   // pointer at the anchor; x = 0 while the press is not yet seen
  vec2d center;
  vec2d rad;
  float current_angle = 0;
  float color[4] = {0, 0, 0, 0};  // tint and, in [3], the current glass transparency
  float transparency = 0;         // resting glass transparency
  std::string name;
  std::vector<interface*> children;  // groups only; not owned

  // Makes a gadget and appends it to `list`, which owns it. `screen_width` is the
  // current client width (for `center`).
  static interface& Create(gadget_list& list, const std::string& name, uint8_t gadget, vec2d pos,
                           vec2d size, float remap_x, float remap_y, int image,
                           const float color[4], float* value, uint8_t* bvalue, uint8_t mc,
                           float screen_width);

  // Dial read-out: whole part of 100 x position (0 for other kinds).
  int display_value() const;
  // Setting <-> dial position by `remap`.
  float position_of_setting() const;
  void apply_position();

  // Press: the first frame the paint button is seen on a captured gadget.
  int init_adjustment(vec2d p, const gadget_context& ctx);
  // Every frame of the press, the first included.
  int adjust_value(vec2d p, const gadget_context& ctx);
  // Hit test against the pointer in window pixels.
  bool mouse(vec2d p, float screen_width) const;
  // Screen rectangle.
  float left(float screen_width) const { return screen_width - pos.x; }

 private:
  void reanchor(vec2d p);
  bool first_frame_ = false;  // set by init_adjustment, cleared by adjust_value
};

// The gadgets in creation order (drawing order; the latest wins where two
// overlap) with the pointer ownership that the dispatch maintains.
class gadget_list {
 public:
  interface& add(std::unique_ptr<interface> g);
  // Takes a gadget out and frees it; the capture and hover references to it are
  // cleared so nothing keeps pointing at it.
  void remove(const interface* g);

  size_t size() const { return items_.size(); }
  interface& operator[](size_t i) {
    return *items_[i];
  }
  const interface& operator[](size_t i) const { return *items_[i]; }
  template <class F>
  void for_each(F&& f) {
    for (auto& g : items_) f(*g);
  }
  bool contains(const interface* g) const;

  interface* hover_gadget = nullptr;  // last gadget found under the pointer
  interface* drag_gadget = nullptr;   // gadget that owns the pointer
  interface* pop_up = nullptr;        // the pop-up dial while it exists (also in the list)

 private:
  std::vector<std::unique_ptr<interface>> items_;
};

// Pointer bits the dispatch reads and writes.
namespace pointer_bits {
constexpr int owned = 0x01;        // view gesture, stroke or eyedropper
constexpr int wheel_drags = 0x0E;  // colour-wheel drags
constexpr int over_gadget = 0x10;
constexpr int grid_or_layer = 0x40;  // grid edit or layer-move drag
constexpr int over_wheel = 0x80;
}  // namespace pointer_bits

// Per-frame hit test and drags. The pointer is (mouse_x, mouse_y); reads the
// buttons and modifiers of `f` and updates its `pointer_state` and `cursor_kind`.
// While the interface is hidden only the pop-up dial reacts. A dial drag is
// measured in the interface's pixels (window pixels over `ui_scale`), so the
// same stretch of the screen turns a dial as far at every scale.
void dispatch_gadgets(gadget_list& list, frame_state& f, float screen_width, float screen_height,
                      bool ui_shown, const gadget_hooks& hooks, float ui_scale = 1);

// Points the "LAYER:" dials at a layer's surface fields.
struct layer_fields {
  float* bump = nullptr;
  float* glossiness = nullptr;
  float* diffusion = nullptr;
  float* metallic = nullptr;
  float* opacity = nullptr;
};
int sync_layer_settings(gadget_list& list, const layer_fields& l);
template <class Layer>
int sync_layer_settings(gadget_list& list, Layer& l) {
  return sync_layer_settings(
      list, layer_fields{&l.bump, &l.glossiness, &l.diffusion, &l.metallic, &l.opacity});
}

// Shared state of the drawing pass: the canvas image the glass refracts.
struct gadget_draw_context {
  const shader_catalogue& shaders;
  unsigned presentation_texture = 0;
  float screen_width = 0, screen_height = 0;
  const gadget_hooks* hooks = nullptr;
  // The window pixels (y down) this drawing can change, when the scissor and
  // stencil limit it to them; null when it covers the whole window. What lies
  // wholly outside them is not drawn at all, though a gadget's state still
  // takes its step.
  const std::vector<texel_rect>* parts = nullptr;
  float ui_scale = 1;  // the interface scale (the gadgets' own places are already scaled)
  // The glass's easing ends once what is left of it cannot show (ease_glass);
  // off, it goes on as long as the float steps move it.
  bool glass_ends_early = true;
  // Where the gadgets' refracted picture is kept between frames; null to cast
  // every drop's rays as it is drawn.
  glass_keep* keep = nullptr;
  // The layers of the keep this frame's drops have taken so far; without it
  // each drawing places its drops afresh.
  glass_keep_layout* layout = nullptr;

  // Whether drawing inside `bounds` can change a pixel.
  bool shows(const texel_rect& bounds) const;
};

// The glass's transparency eases towards its resting value by a tenth of the
// distance each frame (after start-up, and after a gadget lets the pointer go).
// The glass shows the picture over its tint with the weight
// 0.25 + n^(1/4) x transparency, then the 8-bit window clamps the colour to
// [0, 1] and blends it with an alpha of at most 1; so what is left of the
// easing changes a window pixel by at most the distance still to go times
// |picture - tint|. Where that factor is over 8 the colour is clamped alike at
// both ends (tints lie in [0, 1.1], the highlight adds at most 0.7, and the
// picture's weight is at least a quarter near rest). The easing therefore ends
// once the distance is below half an 8-bit step over 8: from then on the glass
// is at rest and the panels need not be drawn again for it.
constexpr float glass_rest_gap = 0.5f / 255.0f / 8.0f;
// One frame's step of the easing of `look` towards `rest`; with `ends_early`
// it lands on `rest` once the rest of the way is below glass_rest_gap.
void ease_glass(float& look, float rest, bool ends_early = true);
// Every gadget's glass where its easing ends.
void rest_glass(gadget_list& list);

// Draws one gadget (the caller has set the glass uniforms `zoompan`, `eye` and
// `lpos` for the frame); `p` is the pointer. With a `keep_layer` its glass is
// drawn from that layer of the context's keep, where no other drop drawn this
// frame overlaps its square.
int draw_gadget(interface& g, vec2d p, const gadget_draw_context& ctx, int keep_layer = -1);
// Sets the stencil to 1 on the window pixels a gadget's glass covers, those
// whose look its transparency sets (framebuffer 0 bound with the window's ortho
// matrix).
void mark_gadget_glass(const interface& g, const shader_catalogue& shaders, float screen_width);
// Draws every gadget in list order; the glass of each (but the pop-up dial's)
// is drawn from the first layer of the context's keep where it overlaps no
// drop before it (those the context's layout placed already included), if
// there is one.
void draw_gadgets(gadget_list& list, vec2d p, const gadget_draw_context& ctx);
