/*
 * Checks the text script that stands in for live input, and the command line that starts the
 * program. A script line holds a frame number, an event word and its arguments; parsing gives a
 * list ordered by frame, and format_event turns each event back into its line. Failures are
 * matched by a few key words of the message, so the rest of the wording is free to change. The
 * command-line tests cover window options and the separate --render job, which do not mix.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/command_line.h"
#include "platform/keys.h"
#include "platform/script.h"

namespace {
bool parse(const std::string& text, std::vector<script_event>& ev, script_error& err) {
  std::istringstream in(text);
  return parse_script(in, ev, err);
}
}  // namespace

TEST(script, parses_every_event_kind) {
  std::vector<script_event> ev;
  script_error err;
  // Key names and paths run to the end of the line, so "Left Shift" and "/tmp/a b.tpj" need no
  // quotes.
  ASSERT_TRUE(parse(
      "# a session\n"
      "\n"
      "0 move 10.5 20\n"
      "1 down left   # paint\n"
      "1 up middle\n"
      "2 wheel -3\n"
      "3 keydown Left Shift\n"
      "3 keyup Keypad +\n"
      "4 answer ok\n"
      "4 answer cancel\n"
      "5 file /tmp/a b.tpj\n"
      "5 file -\n"
      "6 pen 0.5 10 -20\n"
      "7 keydown =\n"
      "8 screenshot /tmp/at 8.png\n",
      ev, err))
      << err.line << ": " << err.message;
  // Of the 15 lines, the comment and the blank one give no event; the comment after "down left" is
  // cut off.
  ASSERT_EQ(ev.size(), 13u);
  EXPECT_EQ(ev[0].kind, script_event::move);
  EXPECT_FLOAT_EQ(ev[0].x, 10.5f);
  EXPECT_EQ(ev[1].kind, script_event::down);
  // The one value field is read by kind: a button here, then wheel steps, a key, or 1 for ok and 0
  // for cancel.
  EXPECT_EQ(ev[1].value, input_state::left);
  EXPECT_EQ(ev[2].value, input_state::middle);
  EXPECT_EQ(ev[3].value, -3);
  EXPECT_EQ(ev[4].value, key::left_shift);
  EXPECT_EQ(ev[5].kind, script_event::keyup);
  EXPECT_EQ(ev[5].value, key::keypad_plus);
  EXPECT_EQ(ev[6].value, 1);
  EXPECT_EQ(ev[7].value, 0);
  EXPECT_EQ(ev[8].path, "/tmp/a b.tpj");
  // A lone dash stands for an empty path, while a file event with nothing after it is an error.
  EXPECT_EQ(ev[9].path, "");
  EXPECT_FLOAT_EQ(ev[10].pressure, 0.5f);
  // Pen arguments come as pressure, x, y, and a position may be negative even though pressure is
  // held to 0..1.
  EXPECT_FLOAT_EQ(ev[10].y, -20);
  EXPECT_EQ(ev[11].value, key::equals);
  EXPECT_EQ(ev[12].kind, script_event::screenshot);
  EXPECT_EQ(ev[12].path, "/tmp/at 8.png");
}

TEST(script, events_are_ordered_by_frame_keeping_file_order) {
  std::vector<script_event> ev;
  script_error err;
  // The two moves of frame 2 come first, in written order, then the key press and release of frame
  // 5. An unstable sort could put the release before its press.
  ASSERT_TRUE(parse("5 keydown A\n2 move 1 1\n5 keyup A\n2 move 2 2\n", ev, err));
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].x, 1);
  EXPECT_EQ(ev[1].x, 2);
  EXPECT_EQ(ev[2].kind, script_event::keydown);
  EXPECT_EQ(ev[3].kind, script_event::keyup);
}

TEST(script, bad_lines_name_their_line) {
  // Missing, unreadable and surplus arguments share one message per event, so "3 move 1 2 3" fails
  // just as "3 move 1" does.
  struct row { const char* text; const char* words; } rows[] = {
      {"jump 1 2", "frame number"},
      {"-1 move 1 2", "frame number"},
      {"3", "missing event"},
      {"3 fly 1 2", "unknown event"},
      {"3 move 1", "two numbers"},
      {"3 move 1 x", "two numbers"},
      {"3 move 1 2 3", "two numbers"},
      {"3 down thumb", "left, right or middle"},
      {"3 wheel 1.5", "whole number"},
      {"3 keydown NoSuchKey", "unknown key name"},
      {"3 keydown", "unknown key name"},
      {"3 answer maybe", "ok or cancel"},
      {"3 file", "needs a path"},
      {"3 pen 2 0 0", "0..1"},
      {"3 pen 0.5 0", "three numbers"},
      {"3 screenshot", "needs a path"},
  };
  for (const row& r : rows) {
    std::vector<script_event> ev;
    script_error err;
    EXPECT_FALSE(parse(std::string("0 move 1 1\n\n") + r.text + "\n", ev, err)) << r.text;
    EXPECT_EQ(err.line, 3) << r.text;
    EXPECT_NE(err.message.find(r.words), std::string::npos) << r.text << " -> " << err.message;
  }
}

TEST(script, formatted_events_parse_back_to_the_same_events) {
  std::vector<script_event> ev;
  script_error err;
  // The texts are compared exactly, so this script is already in frame order, without comments,
  // and its numbers are in their shortest form.
  const char* text =
      "0 move 12 34\n0 down right\n1 wheel 2\n2 keydown Right Ctrl\n2 keyup PageUp\n"
      "3 answer ok\n3 file -\n3 file /x/y.tpj\n4 pen 0.25 1 2\n5 screenshot /x/s.png\n";
  ASSERT_TRUE(parse(text, ev, err));
  std::string again;
  for (const script_event& e : ev) again += format_event(e) + "\n";
  EXPECT_EQ(again, text);
}

TEST(command_line, options_and_project_path) {
  command_line cl;
  std::string err;
  ASSERT_TRUE(parse_command_line({"tempa", "--replay", "s.txt", "--frames", "30", "--screenshot",
                                  "o.png", "--record", "r.txt", "a.tpj", "b.tpj"},
                                 cl, err));
  EXPECT_EQ(cl.options.replay_path, "s.txt");
  EXPECT_EQ(cl.options.frames, 30);
  EXPECT_EQ(cl.options.screenshot_path, "o.png");
  EXPECT_EQ(cl.options.record_path, "r.txt");
  EXPECT_EQ(cl.project_path, "b.tpj");  // the last plain argument

  // Zero frames is refused like a word that is no number, and an option in last place has no value
  // to take.
  for (auto bad : std::vector<std::vector<std::string>>{
           {"tempa", "--frames", "0"}, {"tempa", "--frames", "x"}, {"tempa", "--replay"},
           {"tempa", "--fast"}}) {
    command_line c;
    EXPECT_FALSE(parse_command_line(bad, c, err)) << bad[1];
    EXPECT_FALSE(err.empty());
  }
}

TEST(command_line, render_takes_a_project_an_output_and_a_size) {
  command_line cl;
  std::string err;
  ASSERT_TRUE(parse_command_line({"tempa", "--render", "a.tpj", "a.png", "--size", "128"}, cl,
                                 err))
      << err;
  EXPECT_TRUE(cl.render);
  EXPECT_EQ(cl.project_path, "a.tpj");
  EXPECT_EQ(cl.render_output, "a.png");
  EXPECT_EQ(cl.render_size, 128);
  // Here --size comes before --render, so whether a size is allowed can be judged only once all
  // the arguments are read.
  ASSERT_TRUE(parse_command_line({"tempa", "--size", "64", "--render", "a.tpj", "b.ora"}, cl, err));
  EXPECT_EQ(cl.render_output, "b.ora");

  for (auto bad : std::vector<std::vector<std::string>>{
           {"tempa", "--render", "a.tpj"},                            // no output
           {"tempa", "--render", "a.tpj", "a.png", "b.tpj"},          // a second project
           {"tempa", "--render", "a.tpj", "a.png", "--replay", "s"},  // a window option
           {"tempa", "--render", "a.tpj", "a.png", "--size", "0"},
           {"tempa", "--size", "64", "a.tpj"}}) {                     // --size alone
    command_line c;
    // Cleared in each round so that a message left by the previous row cannot pass for this one's.
    err.clear();
    EXPECT_FALSE(parse_command_line(bad, c, err)) << bad.back();
    EXPECT_FALSE(err.empty());
  }
}
