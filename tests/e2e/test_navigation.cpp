#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_tempa.h"

// A session that zooms with the keypad and the wheel, pans, spins, goes to the
// full window and back, returns home, adds a layer, hides it and undoes. Cut at different frames, the
// screenshot shows the window's size at that moment: the desktop in full-window
// mode, the canvas size before and after.
TEST(navigation, keypad_zoom_full_window_and_home) {
  std::string dir = test_dir("navigation");
  write_text(dir + "/s.txt",
             "0 move 400 300\n"
             "1 keydown Keypad +\n"
             "2 keyup Keypad +\n"
             "2 keydown Keypad -\n"
             "3 keyup Keypad -\n"
             "3 wheel 2\n"
             "4 down middle\n"
             "5 move 450 280\n"
             "6 up middle\n"
             "6 keydown =\n"
             "8 keyup =\n"
             "8 keydown F3\n"
             "9 keyup F3\n"
             "10 move 900 500\n"
             "11 wheel -1\n"
             "13 keydown F3\n"
             "14 keyup F3\n"
             "15 keydown Home\n"
             "16 keyup Home\n"
             "16 keydown F9\n"
             "17 keyup F9\n"
             "17 keydown F12\n"
             "18 keyup F12\n"
             "18 keydown Left Ctrl\n"
             "18 keydown Z\n"
             "19 keyup Z\n"
             "19 keyup Left Ctrl\n"
             "17 keydown Left Shift\n"
             "17 keydown Home\n"
             "18 keyup Home\n"
             "18 keyup Left Shift\n");
  struct row {
    int frame, w, h;
  } rows[] = {{7, 1280, 720}, {11, 1920, 1080}, {19, 1280, 720}};
  // One session, a screenshot at each row's frame.
  std::string shots;
  for (const row& r : rows)
    shots += std::to_string(r.frame) + " screenshot " + dir + "/o" + std::to_string(r.frame) +
             ".png\n";
  write_text(dir + "/s.txt", read_text(dir + "/s.txt") + shots);
  tempa_run run = run_tempa({"--replay", dir + "/s.txt", "--frames", "20"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  for (const row& r : rows) {
    SCOPED_TRACE(r.frame);
    rgb_image img;
    ASSERT_TRUE(img.load(dir + "/o" + std::to_string(r.frame) + ".png"));
    EXPECT_EQ(img.w, r.w);
    EXPECT_EQ(img.h, r.h);
  }
}

// Shift+Home in full-window mode ends the mode: the window is fitted to the
// canvas with its frame, and the next F3 goes to the full window again.
TEST(navigation, shift_home_leaves_full_window_mode) {
  std::string dir = test_dir("shift_home");
  const std::string script =
      "0 move 400 300\n2 keydown F3\n3 keyup F3\n"
      "6 keydown Left Shift\n7 keydown Home\n8 keyup Home\n8 keyup Left Shift\n"
      "12 keydown F3\n13 keyup F3\n";
  struct row {
    int frame, w, h;
  } rows[] = {{10, 1280, 720}, {17, 1920, 1080}};
  // One session, a screenshot at each row's frame.
  const std::vector<rgb_image> shots = replay_screenshots(dir, "o", script, 18, {10, 17});
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(rows[i].frame);
    EXPECT_EQ(shots[i].w, rows[i].w);
    EXPECT_EQ(shots[i].h, rows[i].h);
  }
}

// Holding Alt+Ctrl+Shift shows the view-gesture marker at the window centre: a
// soft dark dab with a light crosshair, and nothing else changes.
TEST(navigation, gesture_marker_at_the_window_centre) {
  std::string dir = test_dir("marker");
  const std::string hover = "0 move 200 600\n";
  const std::string chord =
      hover + "2 keydown Left Alt\n2 keydown Left Ctrl\n2 keydown Left Shift\n";
  rgb_image plain = replay_screenshot(dir, "plain", hover, 5);
  rgb_image marked = replay_screenshot(dir, "marked", chord, 5);
  ASSERT_EQ(plain.w, 1280);
  const int cx = 640, cy = 360;
  // The dab darkens the ring around the centre; the crosshair's bar right of the
  // centre is lighter than the dab around it.
  EXPECT_LT(marked.at(cx + 20, cy)[0], plain.at(cx + 20, cy)[0]);
  EXPECT_GT(marked.at(cx + 6, cy)[0], marked.at(cx + 6, cy + 6)[0]);
  EXPECT_GT(changed_pixels(plain, marked, cx - 30, cy - 30, cx + 30, cy + 30), 500);
  EXPECT_EQ(changed_pixels(plain, marked, 0, 0, 1280, cy - 31), 0);
  EXPECT_EQ(changed_pixels(plain, marked, 0, cy + 31, 1280, 720), 0);
}
