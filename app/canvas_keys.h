#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/crop.h"
#include "base/frame_state.h"
#include "base/settings.h"
#include "paint/canvas_ops.h"
#include "ui/defaults.h"
#include "ui/interface.h"

class platform;

// The canvas commands: F2 (crop mode, double and half size), the crop edits by
// the pointer and the MENU:CROP setting, and Ctrl+Delete (new project, then the
// defaults question).

struct canvas_command_context {
  platform& plat;
  canvas_parts parts;
  settings& set;
  crop_state& crop;
  gadget_list& gadgets;
  // Says why a canvas size was refused (the painting stays as it is).
  std::function<void(const canvas_refusal&)> report;
};

// After a new or scaled canvas: the window is fitted to it and the view set to
// zoom 1 with the canvas centred in the new client area.
void show_new_canvas(platform& p, view_state& v, const canvas_size& c);

// Phase 5: F2 or a pending crop request. A request of 1 cancels crop mode; then,
// for F2 with exactly Shift or a request of 2, crop mode is toggled (applying the
// crop when it was on); F2 with Ctrl and Shift halves the canvas, with Ctrl alone
// doubles it (every layer scaled); plain F2 cancels crop mode.
void canvas_size_keys(canvas_command_context& ctx, uint8_t modifier_keys);

// Crop mode follows the MENU:CROP setting when something else changed it: the
// button turning it on starts crop mode, turning it off applies the crop.
void follow_crop_setting(canvas_command_context& ctx);
// Right button on the MENU:CROP button: crop mode ends without a change.
void cancel_crop(canvas_command_context& ctx);

// Phase 11: the crop rectangle's edits by the pointer while crop mode is on.
void crop_pointer(canvas_command_context& ctx, frame_state& f);

// Ctrl+Delete: "Clear project?" (OK makes a new canvas of the current size) and,
// whatever the answer, "Reset Default Settings?". Pending keys are discarded.
void new_project_and_defaults(canvas_command_context& ctx, defaults_targets& defaults);
