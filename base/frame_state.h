#pragma once

#include <cstdint>

// Per-frame pointer and keyboard state that the loop rebuilds every frame and
// the subsystems read.
struct frame_state {
  uint8_t modifier_keys = 0;  // 1 Shift, 2 Ctrl, 4 Alt (left or right key)
  bool paint_button = false, right_button = false, middle_button = false;
  float pen_pressure = 0, pen_pressure_prev = 0, opacity_pressure = 0;
  // Who owns the pointer this frame: 0x01 view gesture, stroke or eyedropper;
  // 0x02, 0x04, 0x08 colour-wheel drags; 0x10 over a gadget; 0x40 grid edit or
  // layer-move drag; 0x80 over a colour wheel; 0x100 floating wheel moved;
  // 0x200 crop drag.
  int pointer_state = 0;
  float mouse_x = 0, mouse_y = 0;      // raw pointer in window pixels
  float pointer_x = 0, pointer_y = 0;  // rotation undone, smoothed while painting
  uint8_t cursor_kind = 0;
  bool dir_updated = false;            // brush orientation updated this frame
  bool canvas_changed = false;         // forces linear magnification when presenting
};

namespace modifier {
constexpr uint8_t shift = 1, ctrl = 2, alt = 4;
}
