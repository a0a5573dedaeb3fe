#pragma once

// Keys are identified by their position on the keyboard, numbered with the USB HID
// keyboard usage codes (the numbering SDL's scancodes also use). Names follow the
// key labels of a US layout.
namespace key {
enum : int {
  A = 4, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  num_1 = 30, num_2, num_3, num_4, num_5, num_6, num_7, num_8, num_9, num_0,
  enter = 40, escape = 41, backspace = 42, tab = 43, space = 44,
  minus = 45, equals = 46, left_bracket = 47, right_bracket = 48,
  f1 = 58, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  home = 74, page_up = 75, delete_ = 76, end = 77, page_down = 78,
  right = 79, left = 80, down = 81, up = 82,
  keypad_minus = 86, keypad_plus = 87,
  left_ctrl = 224, left_shift = 225, left_alt = 226,
  right_ctrl = 228, right_shift = 229, right_alt = 230,
};
constexpr int count = 512;
}  // namespace key
