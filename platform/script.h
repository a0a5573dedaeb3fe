#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// A scripted session: the input of a run written as plain text, one event a line.
//
//   F move X Y | F down B | F up B | F wheel N | F keydown NAME | F keyup NAME
//   F answer ok|cancel | F file PATH | F pen P TX TY [eraser]
//
// F is the 0-based frame before whose input polling the event is delivered; B is
// left, right or middle; NAME is a key name as key_from_name() knows it; a file
// PATH of "-" is a cancelled dialog. '#' starts a comment.
struct script_event {
  enum kind_t { move, down, up, wheel, keydown, keyup, answer, file, pen };
  int frame = 0;
  kind_t kind = move;
  float x = 0, y = 0;         // move: pointer; pen: tilt x, y
  float pressure = 0;         // pen
  int value = 0;              // down/up: button; wheel: notches; key*: key; answer: 1 ok;
                              // pen: 1 the eraser end
  std::string path;           // file: chosen path, "" when cancelled
};

struct script_error {
  int line = 0;
  std::string message;
};

// Parses a whole script. Events come back ordered by frame, file order within a
// frame. On the first bad line returns false and fills `error`.
bool parse_script(std::istream& in, std::vector<script_event>& events, script_error& error);

// One event as a script line (without the newline); parse_script reads it back.
std::string format_event(const script_event& e);

// Key names are the keyboard's scancode names ("A", "Left Shift", "Keypad +").
// key_from_name gives 0 for an unknown name.
int key_from_name(const std::string& name);
std::string key_name(int k);
