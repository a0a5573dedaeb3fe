#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frame_work.h"

namespace {

// One frame of a sequence: what happened and what the frame must do.
struct step {
  frame_facts facts;
  int picture = 0;  // stand-ins for the state the composite and the window read
  int window = 0;
  frame_work want;
};

frame_facts quiet() {
  frame_facts f;
  f.sim_settled = true;
  return f;
}

frame_facts with(bool frame_facts::*field, bool value = true) {
  frame_facts f = quiet();
  f.*field = value;
  return f;
}

std::string name(frame_work w) {
  return w == frame_work::full ? "full" : w == frame_work::window ? "window" : "none";
}

void play(const std::vector<step>& steps) {
  frame_change_tracker t;
  for (size_t i = 0; i < steps.size(); ++i) {
    state_bytes picture, window;
    picture.add(steps[i].picture);
    window.add(steps[i].window);
    EXPECT_EQ(name(t.decide(steps[i].facts, picture, window)), name(steps[i].want))
        << "frame " << i;
  }
}

constexpr frame_work F = frame_work::full, W = frame_work::window, N = frame_work::none;

}  // namespace

// The first frame and every change do the full work, and so do the few frames
// after it; then the window is drawn a few times more, then nothing.
TEST(frame_change_tracker, a_change_settles_through_full_and_window_frames_to_none) {
  const frame_facts q = quiet();
  play({{q, 0, 0, F}, {q, 0, 0, F}, {q, 0, 0, F}, {q, 0, 0, W}, {q, 0, 0, W}, {q, 0, 0, W},
        {q, 0, 0, N}, {q, 0, 0, N},
        // A key: full again from this frame.
        {with(&frame_facts::input_events), 0, 0, F}, {q, 0, 0, F}, {q, 0, 0, F},
        {q, 0, 0, W}, {q, 0, 0, W}, {q, 0, 0, W}, {q, 0, 0, N}});
}

// Each fact or state that makes a frame draw, starting from a rested loop.
TEST(frame_change_tracker, what_each_change_redraws) {
  struct row {
    const char* what;
    frame_facts facts;
    int picture, window;
    frame_work want;
  } rows[] = {
      {"nothing", quiet(), 0, 0, N},
      {"key or button event", with(&frame_facts::input_events), 0, 0, F},
      {"key held", with(&frame_facts::held), 0, 0, F},
      {"paint still moving", with(&frame_facts::sim_settled, false), 0, 0, F},
      {"canvas made", with(&frame_facts::canvas_changed), 0, 0, F},
      {"forced", with(&frame_facts::force_full), 0, 0, F},
      {"layer, light or setting", quiet(), 1, 0, F},
      {"pointer moved", with(&frame_facts::pointer_moved), 0, 0, W},
      {"window exposed", with(&frame_facts::window_events), 0, 0, W},
      {"view or panel", quiet(), 0, 1, W},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    frame_change_tracker t;
    state_bytes rest_picture, rest_window;
    rest_picture.add(0);
    rest_window.add(0);
    for (int i = 0; i < 8; ++i) t.decide(quiet(), rest_picture, rest_window);
    ASSERT_EQ(name(t.decide(quiet(), rest_picture, rest_window)), "none");
    state_bytes picture, window;
    picture.add(r.picture);
    window.add(r.window);
    EXPECT_EQ(name(t.decide(r.facts, picture, window)), name(r.want));
  }
}

// Paint that keeps flowing, a held key or forced full frames never let the
// loop rest; a pointer that keeps moving keeps the window drawn, no more.
TEST(frame_change_tracker, lasting_causes_keep_their_work_going) {
  struct row {
    const char* what;
    frame_facts facts;
    frame_work want;
  } rows[] = {
      {"flowing", with(&frame_facts::sim_settled, false), F},
      {"held", with(&frame_facts::held), F},
      {"forced", with(&frame_facts::force_full), F},
      {"pointer", with(&frame_facts::pointer_moved), W},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    frame_change_tracker t;
    state_bytes s;
    for (int i = 0; i < 10; ++i) t.decide(r.facts, s, s);
    EXPECT_EQ(name(t.decide(r.facts, s, s)), name(r.want));
  }
}

// A picture lost to the window system (a prompt over the window) is drawn again.
TEST(frame_change_tracker, a_lost_window_is_drawn_again) {
  frame_change_tracker t;
  state_bytes s;
  for (int i = 0; i < 10; ++i) t.decide(quiet(), s, s);
  t.window_lost();
  EXPECT_EQ(name(t.decide(quiet(), s, s)), "window");
}

TEST(state_bytes, compares_the_values_added) {
  state_bytes a, b;
  a.add(1.5f);
  a.add(uint8_t(2));
  b.add(1.5f);
  b.add(uint8_t(2));
  EXPECT_TRUE(a == b);
  b.clear();
  b.add(1.5f);
  b.add(uint8_t(3));
  EXPECT_TRUE(a != b);
}
