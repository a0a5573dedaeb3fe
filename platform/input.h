#pragma once

#include <array>

#include "platform/keys.h"

// The polled input the frame loop reads: per-key hit counters and down states,
// the pointer, three buttons, the wheel and the close request. Both live input and
// scripted sessions feed it through the same calls.
struct input_state {
  enum button { left = 0, right = 1, middle = 2 };

  std::array<int, key::count> hits{};
  std::array<bool, key::count> down{};
  float mouse_x = 0, mouse_y = 0;
  std::array<bool, 3> buttons{};
  std::array<int, 3> button_hits{};
  int wheel = 0;
  bool close_requested = false;

  // Feeding.
  void press(int k);    // one hit, and the key is down
  void release(int k);
  void button_down(int b);
  void button_up(int b);
  void move(float x, float y) { mouse_x = x; mouse_y = y; }
  void scroll(int notches) { wheel += notches; }

  // Reading. A key's hits are consumed only by the query of that key.
  int take_hits(int k);
  bool is_down(int k) const { return valid(k) && down[k]; }
  bool take_close_request();
  // A button or a key other than the six modifiers is held: the commands bound
  // to held keys act every frame.
  bool held() const;

  // Every key's hit count is cleared, and so is the down state of every key but
  // the six modifier keys: a key still held reads as up until the keyboard
  // reports it again. The modifiers keep their down state, which the caller sets
  // from the keyboard's real state where it knows it better.
  void discard_keys();
  static bool is_modifier(int k) {
    return k == key::left_shift || k == key::right_shift || k == key::left_ctrl ||
           k == key::right_ctrl || k == key::left_alt || k == key::right_alt;
  }
  // Resets the wheel position and clears the button states and button hits.
  void discard_mouse();

  static bool valid(int k) { return k > 0 && k < key::count; }
};
