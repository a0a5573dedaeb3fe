#include <gtest/gtest.h>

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
    int frames, w, h;
  } rows[] = {{8, 1280, 720}, {12, 1920, 1080}, {20, 1280, 720}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.frames);
    std::string shot = dir + "/o" + std::to_string(r.frames) + ".png";
    tempa_run run = run_tempa(
        {"--replay", dir + "/s.txt", "--frames", std::to_string(r.frames), "--screenshot", shot});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    rgb_image img;
    ASSERT_TRUE(img.load(shot));
    EXPECT_EQ(img.w, r.w);
    EXPECT_EQ(img.h, r.h);
  }
}
