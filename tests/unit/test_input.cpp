#include <gtest/gtest.h>

#include "platform/input.h"

TEST(input, hits_count_until_that_key_is_read) {
  input_state in;
  in.press(key::A);
  in.press(key::A);
  in.press(key::B);
  EXPECT_EQ(in.take_hits(key::A), 2);
  EXPECT_EQ(in.take_hits(key::A), 0);  // cleared when read
  EXPECT_TRUE(in.is_down(key::A));     // still held
  in.release(key::A);
  EXPECT_FALSE(in.is_down(key::A));
  EXPECT_EQ(in.take_hits(key::B), 1);  // B stayed pending while A was read
}

TEST(input, discard_keys_clears_hits_and_held_keys_but_not_held_modifiers) {
  input_state in;
  in.press(key::S);
  in.press(key::F);
  in.press(key::left_ctrl);
  in.press(key::right_shift);
  in.discard_keys();
  EXPECT_EQ(in.take_hits(key::S), 0);
  EXPECT_EQ(in.take_hits(key::left_ctrl), 0);
  EXPECT_FALSE(in.is_down(key::F));  // reads as up until reported again
  in.press(key::F);                  // auto-repeat
  EXPECT_TRUE(in.is_down(key::F));
  // The modifiers are still held: a chord goes on working after a discard.
  EXPECT_TRUE(in.is_down(key::left_ctrl));
  EXPECT_TRUE(in.is_down(key::right_shift));
  EXPECT_FALSE(in.is_down(key::left_alt));
}

TEST(input, discard_mouse_resets_wheel_and_buttons_not_keys) {
  input_state in;
  in.scroll(3);
  in.scroll(-1);
  EXPECT_EQ(in.wheel, 2);
  in.button_down(input_state::left);
  in.button_down(input_state::middle);
  in.press(key::Z);
  in.move(10, 20);
  in.discard_mouse();
  EXPECT_EQ(in.wheel, 0);
  EXPECT_FALSE(in.buttons[input_state::left]);
  EXPECT_FALSE(in.buttons[input_state::middle]);
  EXPECT_EQ(in.button_hits[input_state::left], 0);
  EXPECT_EQ(in.mouse_x, 10);
  EXPECT_EQ(in.take_hits(key::Z), 1);
}

TEST(input, close_request_is_taken_once_and_bad_keys_are_ignored) {
  input_state in;
  in.close_requested = true;
  EXPECT_TRUE(in.take_close_request());
  EXPECT_FALSE(in.take_close_request());
  in.press(0);
  in.press(key::count);
  EXPECT_EQ(in.take_hits(key::count), 0);
  EXPECT_FALSE(in.is_down(-3));
}

// A held button or key keeps its commands acting every frame; a modifier alone
// does not.
TEST(input, held_means_a_button_or_a_key_other_than_a_modifier) {
  input_state in;
  EXPECT_FALSE(in.held());
  in.press(key::left_shift);
  EXPECT_FALSE(in.held());
  in.press(key::left);
  EXPECT_TRUE(in.held());
  in.release(key::left);
  EXPECT_FALSE(in.held());
  in.button_down(input_state::middle);
  EXPECT_TRUE(in.held());
}
