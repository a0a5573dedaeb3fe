#pragma once

#include <array>
#include <optional>
#include <string>

#include "base/frame_state.h"
#include "base/settings.h"
#include "base/view.h"
#include "base/canvas_size.h"
#include "base/crop.h"
#include "base/grid_state.h"
#include "canvas/canvas_ops.h"
#include "canvas/history.h"
#include "canvas/layer_stack.h"
#include "files/file_commands.h"
#include "gpu/catalogue.h"
#include "gpu/phase_timer.h"
#include "paint/brush.h"
#include "paint/buffers.h"
#include "paint/canvas_ops.h"
#include "paint/simulation.h"
#include "paint/composite.h"
#include "paint/footprint.h"
#include "paint/stroke.h"
#include "app/autosave.h"
#include "app/commands.h"
#include "app/frame_work.h"
#include "app/window_reuse.h"
#include "app/grid.h"
#include "app/canvas_keys.h"
#include "app/paint_keys.h"
#include "platform/text.h"
#include "tablet/pen_input.h"
#include "tablet/tablet.h"
#include "ui/color_wheel.h"
#include "ui/control_panel.h"
#include "ui/gadget_images.h"
#include "ui/interface.h"
#include "ui/glass_keep.h"
#include "ui/glass_reach.h"
#include "ui/layer_panel.h"

class platform;

// The application object: owns every piece of program-wide state, runs start-up
// once and then the frame loop. Each start-up step and each frame phase is one
// call into the subsystem that owns the work.
class application {
 public:
  static constexpr const char* title = "Tempa V0.99t.06 [F1]help";

  explicit application(platform& p) : platform_(p) {}

  // Seconds of wall time between autosaves (0: none); before start().
  void set_autosave_interval(double seconds);
  // Start-up; false (with a message) when the window cannot be opened.
  bool start(const std::string& project_path, std::string& error);
  // One pass of the frame loop. False when the session is over (a scripted
  // session played its last frame, or the user confirmed the exit).
  bool frame();

  platform& plat() { return platform_; }
  // The colour state the wheels and the COLOR dials change.
  color_context color_ctx() { return color_context{stroke_, settings_, retint_, wheel_}; }
  bitmap_font& font() { return font_; }

  // The status plate with `text` (and a progress bar when given) over what the
  // back buffer holds, in the client area, shown at once: for file work that
  // blocks the loop.
  void show_status(const std::string& text, std::optional<float> progress = std::nullopt);

  // What the canvas operations change (paint/canvas_ops.h): a new canvas, a
  // resize or scaling, e.g. for a project of another size. After a new or
  // scaled canvas, show_new_canvas (app/canvas_keys.h) fits the window to it.
  canvas_parts canvas_ctx();
  // What the canvas commands and "Defaults" work on.
  canvas_command_context canvas_commands();
  defaults_targets defaults_ctx();
  // A refused canvas size: the reason to standard error, and in brief on the
  // status plate for a few seconds.
  void report_canvas_error(const canvas_refusal& refusal);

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
  canvas_pixels pixels_;        // read-back and upload buffers of the canvas size
  canvas_limits limits_;        // the driver's size limits, read at start-up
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
  panel_state panel_;           // the panel's fade and the second BUILD UP value
  panel_images panel_images_;   // the glass backdrops of the control panel
  color_wheel_state wheel_;     // the floating wheel and the saturation base
  grid_state grid_;             // the perspective grid (saved with projects)
  file_state files_;            // project_path and the last file outcome
  autosave_state autosave_;     // the recovery file and when it is written
  painting_history history_;    // the painting's states, to step back and forward through
  bool record_strokes_ = true;  // strokes become steps (off only to measure their cost)
  bool grid_held_back_ = false; // S is held this frame: the grid is not drawn
  bool exit_asked_ = false;     // Escape this frame
  bool open_asked_ = false;     // O this frame
  bool save_asked_ = false;     // S this frame

  // The history (app/history_glue.cpp). Ctrl+Alt+Z (back) and Ctrl+Shift+Z
  // (forward): an undone toggle is committed first, then the painting goes one
  // step; the status plate says where it stands.
  void history_step(bool back);
  // A change of the active layer's images by a command, as one step: its
  // images are kept before `change` runs (after an undone toggle is committed).
  // `snapshot`: the change leaves the state before it in the undo copy, so
  // that Ctrl+Z right after it takes back exactly this step.
  template <class F>
  void active_layer_step(const char* what, F&& change, bool snapshot = true) {
    commit_toggles_for_history();
    layer& l = *layers_.active_layer;
    history_.capture(l, texel_rect::whole(l.fbo_col.width(), l.fbo_col.height()));
    change();
    if (history_.record(what) && snapshot) history_.note_undo_copy_before(l);
  }

  // Every frame does all of its work, as if everything had changed: for
  // comparing with the frames that skip what did not change.
  bool full_frames_ = false;
  // The gadgets' glass stops easing once the rest of the way cannot show
  // (ui/interface.h); off only to compare with the easing run to its end.
  bool glass_ends_early_ = true;
  float ui_scale_ = 1;  // the interface scale chosen at start-up (app/ui_scale.h)
  // Times the frame's phases on the GPU when set (the frame benchmark).
  phase_timer* phase_timer_ = nullptr;
  // What the last frame made again.
  frame_work last_work() const { return work_; }
  // How the last frame drew the window picture.
  const window_decision& last_window_plan() const { return window_plan_; }

 private:
  void size_first_window();
  // The layer rows' thumbnails in window pixels: all of them, or row `row`'s.
  texel_rect thumbnails_window_bounds() const;
  texel_rect thumbnail_window_bounds(size_t row) const;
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
  void autosave_frame();        // 14, after: the recovery file (app/recovery_glue.cpp)
  bool end_frame();             // 15

  // After the stroke: what the rest of the frame must make again.
  frame_work decide_work();
  // What the composite and the presentation image are made from.
  void picture_state(state_bytes& out) const;
  // What the window picture is drawn from besides the presentation image.
  void window_state(state_bytes& out) const;
  // The same, without what only the pointer's marks and the top overlays read:
  // what the canvas layer of the window picture is drawn from (with the
  // picture state), and what the panels are drawn from.
  // What pieces of the panels are drawn from, apart from the rest: each shows
  // only within its own place.
  struct panel_pieces {
    vec2d stroke_dir;  // the brush preview's stroke, which turns with every dab
    std::vector<std::array<float, 4>> looks;  // each gadget's tint and eased glass
    // Each layer row's images (live and undo copies) by version, bottom row first.
    std::vector<std::array<uint64_t, 4>> thumbnails;
  };
  void window_layer_state(state_bytes& base, state_bytes& panels, panel_pieces& pieces) const;
  // Where the panels' glass lies and how it maps the picture under it: what the
  // glass reach map is made from.
  void glass_layout_state(state_bytes& out) const;
  // How this frame draws the window picture, and the kept copy of it.
  window_decision plan_window_frame();
  void restore_window_copy();
  void keep_window_copy(const texel_rect& part);
  // The mode frames and the view marker over the canvas in the window.
  void draw_canvas_frames(const window_modes& modes);
  // The floating wheel, the control panel, the layer header and the hint;
  // `parts`, when given, are the only window pixels the drawing
  // can change (it is limited to them), and what lies outside them is skipped.
  void draw_panels(const std::vector<texel_rect>* parts = nullptr);
  // Drawing a gadget takes a step of its glass's easing: a second drawing in
  // one frame keeps the looks as they were.
  using gadget_looks = std::vector<float>;
  gadget_looks hold_gadget_looks() const;
  void restore_gadget_looks(const gadget_looks& looks);
  // Chooses the pixels a masked partial frame draws again (the reach map made
  // first where the glass moved).
  void mask_window_redraw(const window_decision& plan, std::optional<redraw_mask>& mask);
  // Makes the glass reach map again if the panels or the view moved since.
  void update_glass_reach();
  // Tells the kept glass of the frame's change of the picture and its window.
  void begin_glass_keep();

  // Tests the command table's rows of one group in table order: for each key
  // whose query fires, the first row whose condition holds runs.
  void run_commands(command_group g);
  bool command_state_holds(command_state s) const;

  // The painting state that paint_frame and the eyedropper work on.
  paint_context paint_ctx();

  // File commands (app/file_glue.cpp).
  project_state project_ctx();
  file_hooks file_hooks_for_frame();
  void open_command();   // in phase 12
  void drop_command();   // in phase 12: files dropped on the window (app/files/drop_glue.cpp)
  void save_command();   // in phase 13
  void open_project_at_start(const std::string& path);
  void canvas_resized();
  void show_opened_project(int old_w, int old_h);
  // The question about opening the sound layers of a damaged file.
  bool ask_open_sound_layers(int sound);
  void draw_view_image();
  void draw_file_message();

  // History (app/history_glue.cpp). Undone toggles made the content through
  // the history; true when that took the latest step back.
  bool commit_toggles_for_history();
  // The stroke as a step: opened by its first painting frame, its rectangle
  // grown by the stroke and the flow each frame, recorded once it ends.
  void follow_stroke_for_history();
  void after_history_move(const painting_history::move_result& r);

  // Autosave and recovery (app/recovery_glue.cpp).
  void recover_at_start();
  void read_autosave_layer(double now);
  void painting_in_file();
  void end_session();

  platform& platform_;
  bitmap_font font_;
  frame_change_tracker tracker_;
  frame_work work_ = frame_work::full;
  state_bytes picture_bytes_, window_bytes_;  // kept to reuse their storage
  // The window picture before the pointer's marks, and the state it shows.
  render_target window_copy_;
  bool window_copy_valid_ = false;
  bool window_spoilt_ = false;  // something was shown over the window mid-frame
  window_decision window_plan_;
  state_bytes kept_base_bytes_, kept_panel_bytes_, base_bytes_, panel_bytes_;
  panel_pieces kept_pieces_, pieces_;
  // Which picture texels the panels' glass reads, and the layout it was made for.
  glass_reach glass_reach_;
  state_bytes glass_bytes_, glass_made_bytes_;
  // The picture the gadgets' glass refracts, kept between frames.
  glass_keep glass_keep_;
  bool drawing_reach_ = false;  // the panels are drawn for the reach map
  bool window_stencil_ = false;  // the window can mask a redraw
  bool quit_ = false;
  bool stroke_step_open_ = false;
  const layer* stroke_step_layer_ = nullptr;
  texel_rect stroke_step_rect_;
  bool project_opened_ = false;  // an open replaced the painting (canvas_resized ran)
  std::string canvas_message_;  // the last refused canvas size, in brief
  int canvas_message_frames_ = 0;  // frames it stays on the status plate
};
