#pragma once

#include <cstdint>

#include "base/frame_state.h"
#include "base/settings.h"
#include "base/view.h"
#include "paint/brush.h"
#include "ui/color_wheel.h"
#include "ui/control_panel.h"
#include "ui/gadget_images.h"
#include "ui/interface.h"

class platform;

// The control panel's keys. Each reads its keys from the platform and calls
// into the panel.

// Phase 10, after the fill: B held brings up the BUILD UP dial at the pointer
// (Shift+B swaps BUILD UP with its second value), F held the FLUIDITY dial
// (Shift: FLUID:SMUDGE, Ctrl: FLUID:SHARPNESS).
void pop_up_dial_keys(platform& p, const frame_state& f, gadget_list& gadgets, panel_state& panel,
                      settings& s, const gadget_images& images, view_state& v);

// Phase 11: Tab shows or hides the panel; then the fade steps and the cursor
// kind starts the gadget hit test at 0.
void panel_toggle_key(platform& p, bool& ui_shown, panel_state& panel, frame_state& f);

// Phase 11: C (tap toggles, a long press shows while held) and the floating
// wheel's frame.
void color_wheel_key(platform& p, color_context c, frame_state& f, const brush_state& brush,
                     const view_state& v);
