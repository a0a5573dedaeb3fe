#pragma once

#include <optional>
#include <string>

#include "base/frame_state.h"
#include "base/settings.h"
#include "base/view.h"
#include "base/canvas_size.h"
#include "base/crop.h"
#include "canvas/layer_stack.h"
#include "gpu/catalogue.h"
#include "paint/brush.h"
#include "paint/buffers.h"
#include "paint/simulation.h"
#include "paint/composite.h"
#include "paint/footprint.h"
#include "paint/stroke.h"
#include "app/paint_keys.h"
#include "platform/text.h"
#include "tablet/pen_input.h"
#include "tablet/tablet.h"
#include "ui/gadget_images.h"
#include "ui/interface.h"
#include "ui/layer_panel.h"

class platform;

// The application object: owns every piece of program-wide state, runs start-up
// once and then the frame loop. Each start-up step and each frame phase is one
// call into the subsystem that owns the work.
class application {
 public:
  static constexpr const char* title = "Tempa V0.99t.06 [F1]open forum";

  explicit application(platform& p) : platform_(p) {}

  // Start-up; false (with a message) when the window cannot be opened.
  bool start(const std::string& project_path, std::string& error);
  // One pass of the frame loop. False when the session is over (a scripted
  // session played its last frame, or the user confirmed the exit).
  bool frame();

  platform& plat() { return platform_; }
  bitmap_font& font() { return font_; }

  // The status plate with `text` (and a progress bar when given) over what the
  // back buffer holds, in the client area, shown at once: for file work that
  // blocks the loop.
  void show_status(const std::string& text, std::optional<float> progress = std::nullopt);

  settings settings_;
  canvas_size canvas_;
  view_state view_;
  frame_state frame_;
  crop_state crop_;
  tablet_module tablet_;
  pen_state pen_;
  shader_catalogue shaders_;
  layer_stack layers_;  // layer_list and active_layer
  sim_buffers buffers_; // the simulation and display buffers
  sim_state sim_;               // the wet-paint simulation
  sim_stroke_input sim_input_;  // what the simulation reads from this frame's stroke
  light_state light_;   // the light and the ground
  retint_state retint_;
  brush_presets presets_;       // each style's bristle settings
  brush_state brush_;           // diameter, seed, orientation, bristles
  ribbon_state ribbon_;         // the ribbon styles' edges
  stroke_state stroke_;         // paint colour, stroke, mask and mirror modes
  size_drag_state size_drag_;
  layer_move_state layer_move_;
  gadget_list gadgets_;         // gadget_list, hover_gadget, drag_gadget
  gadget_images gadget_images_; // normal maps of the gadgets
  gadget_hooks gadget_hooks_;   // what the gadgets trigger elsewhere
  layer_header_images layer_header_;  // the plate under the LAYER dials and the rail
  bool ui_shown_ = true;        // the whole interface is shown (Tab)

 private:
  // Frame phases, in order.
  void track_window();          // 1
  void toggle_fullwindow_key(); // 2
  void idle_when_minimised();   // 3
  void read_modifiers();        // 4
  void global_commands();       // 5
  void sample_pointer();        // 6
  void view_commands();         // 7
  void rotation_keys();         // 8
  void map_pointer();           // 9
  void paint_commands();        // 10
  void settings_and_gadgets();  // 11
  void offscreen_work();        // 12
  void present_window();        // 13
  void draw_overlays();         // 14
  bool end_frame();             // 15

  // The painting state that paint_frame and the eyedropper work on.
  paint_context paint_ctx();

  platform& platform_;
  bitmap_font font_;
  bool quit_ = false;
};
