#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class application;

// The keyboard command table. Every key binding of the program is one row: the
// frame tests the rows of each key phase in table order, and for a key whose
// query fires the first row whose condition matches wins. The help page is
// generated from the same rows, so it lists exactly what the program handles.

// The places in the frame where key rows are tested, in frame order. The
// number in `command_row::phase` is the frame phase for the help page.
enum class command_group : uint8_t {
  window,   // 2: the full-window key
  global,   // 5: help page, canvas size and crop
  view,     // 7: quality, Home, keypad zoom
  spin,     // 8: rotation keys
  paint,    // 10: simulation, layer stack, mirror, brush and pen keys
  layer,    // 10, after the flow terms: undo, delete, styles
  size,     // 11, before the gadgets: brush size, arrows, panels, colour wheel
  letters,  // 11, after the gadgets: background, light, mask
  grid,     // 12, before the stroke: grid, layer move, open
  save,     // 13: save
  exit,     // 15: exit question
};

// How a row's key is read.
enum class key_query : uint8_t {
  hit,   // pressed since the last query (the query uses the presses up)
  down,  // held now: acts every frame while held
  poll,  // tested every frame; the handler reads its keys itself (chords, key groups)
};

// The modifier part of a condition, on `modifier_keys` (1 Shift, 2 Ctrl, 4 Alt).
enum class modifier_test : uint8_t {
  any,       // no test
  exactly,   // modifier_keys == mask
  held,      // every bit of mask set, whatever the others
  not_held,  // no bit of mask set
};

// Program state a condition may require besides the modifiers.
enum class command_state : uint8_t {
  none,
  grid_edit_captures,  // grid edit has the pointer
  grid_key_edits,      // G would enter or leave grid edit (Ctrl or grid edit, grid shown)
  mask_mode,           // strokes paint the mask
  mirror_on,           // a mirror half is set
  crop_off,            // crop mode is off
  layer_move_on,       // layer-move mode is on
};

struct command_condition {
  modifier_test test = modifier_test::any;
  uint8_t mask = 0;
  int key_held = 0;  // a physical key that must be down too (left Ctrl, right Shift); 0 = none
  command_state state = command_state::none;
};

using command_handler = void (*)(application& app, int index);

struct command_row {
  int phase;            // frame phase, for the help page
  command_group group;  // where in the frame the row is tested
  int key;              // key code (platform/keys.h)
  int key_last;         // last key of a range of consecutive codes (1 to 9), else == key
  key_query query;
  command_condition when;
  // What the row does; `index` is the key's place in its range. Null while the
  // command is not part of the program yet: its key is then left unread, and the
  // row is left off the help page.
  command_handler handler;
  const char* label;  // the key as the help page names it; null: the key's own name
  const char* help;   // what the command does, for the help page
};

// The program's rows, in the order the frame tests them.
const std::vector<command_row>& command_table();

// What a condition is tested against.
struct command_inputs {
  uint8_t modifier_keys = 0;
  std::function<bool(int key)> key_down;     // physical keys held now
  std::function<bool(command_state)> state;  // program state
};

bool condition_holds(const command_condition& c, const command_inputs& in);

// The first row of [first, last) whose condition holds, or null.
const command_row* first_matching_row(const command_row* first, const command_row* last,
                                      const command_inputs& in);

// One key's rows: consecutive rows of one group with the same key, range and query.
struct command_run {
  const command_row* first;
  const command_row* last;  // one past the end
  bool connected() const;   // any row has a handler
};
// The runs of a group in table order.
std::vector<command_run> command_runs(const std::vector<command_row>& table, command_group g);
