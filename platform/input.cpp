/*
 * Presses raise a counter as well as a down flag, so a tap that begins and ends between two frames
 * is still seen by take_hits, which empties the counter.
 */
#include "platform/input.h"

void input_state::press(int k) {
  if (!valid(k)) return;
  ++hits[k];
  down[k] = true;
}

void input_state::release(int k) {
  if (valid(k)) down[k] = false;
}

void input_state::button_down(int b) {
  buttons[b] = true;
  ++button_hits[b];
}

void input_state::button_up(int b) { buttons[b] = false; }

int input_state::take_hits(int k) {
  if (!valid(k)) return 0;
  int n = hits[k];
  hits[k] = 0;
  return n;
}

bool input_state::take_close_request() {
  bool r = close_requested;
  close_requested = false;
  return r;
}

void input_state::discard_keys() {
  hits.fill(0);
  for (int k = 0; k < key::count; ++k)
    if (!is_modifier(k)) down[k] = false;
}

void input_state::discard_mouse() {
  wheel = 0;
  buttons.fill(false);
  button_hits.fill(0);
}

bool input_state::held() const {
  for (bool b : buttons)
    if (b) return true;
  // Starts at 1 because key 0 is not valid and can never be down.
  for (int k = 1; k < key::count; ++k)
    if (down[k] && !is_modifier(k)) return true;
  return false;
}
