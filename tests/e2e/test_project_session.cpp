#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../files/project_fixtures.h"
#include "files/project_format.h"
#include "run_tempa.h"

namespace {

constexpr int frames = 50;
// The outcome of a file command is shown for a while in a strip at the bottom
// of the window; the comparisons leave it out.
constexpr int message_top = 720 - 60;

std::string stroke_script() { return file_session_stroke(); }

std::string key_at(int f, const std::string& k) {
  return std::to_string(f) + " keydown " + k + "\n" + std::to_string(f + 1) + " keyup " + k + "\n";
}

}  // namespace

// Paint, save with S into a new file, then in a fresh program open it with O
// (and, again, from the command line): the picture is the one that was saved.
TEST(project_session, save_then_open_shows_the_same_picture) {
  const std::string dir = test_dir("project_session");
  const std::string path = dir + "/painting.tpj";
  const rgb_image blank = replay_screenshot(dir, "blank", "0 move 640 360\n", frames);
  const rgb_image saved = replay_screenshot(
      dir, "saved",
      // The pointer goes back to where the other sessions keep it, so its marks match.
      stroke_script() + "26 move 640 360\n30 file " + path + "\n" + key_at(31, "S"), frames);
  // The stroke is there to be saved.
  EXPECT_GT(changed_pixels(blank, saved, 0, 0, 1280, message_top), 2000);

  std::vector<uint8_t> bytes = project_fixtures::read_file(path);
  project_data d;
  std::string error;
  ASSERT_TRUE(parse_project(bytes.data(), bytes.size(), d, error)) << error;
  EXPECT_EQ(d.header.canvas_width, 1280);
  EXPECT_EQ(d.layers.size(), 1u);

  const rgb_image opened = replay_screenshot(
      dir, "opened", "0 move 640 360\n5 file " + path + "\n" + key_at(6, "O"), frames);
  EXPECT_EQ(changed_pixels(saved, opened, 0, 0, 1280, message_top), 0);

  write_text(dir + "/start.txt", "0 move 640 360\n");
  tempa_run run = run_tempa({"--replay", dir + "/start.txt", "--frames", std::to_string(frames),
                             "--screenshot", dir + "/start.png", path});
  EXPECT_EQ(run.status, 0) << run.errors;
  rgb_image started;
  ASSERT_TRUE(started.load(dir + "/start.png"));
  EXPECT_EQ(changed_pixels(saved, started, 0, 0, 1280, message_top), 0);

}

// The MENU:SAVE and MENU:LOAD buttons open the save and open dialogs as S and
// O do: the painting goes to the file the save dialog names, and a fresh
// program shows it again from the file the open dialog names.
TEST(project_session, menu_buttons_open_the_save_and_open_dialogs) {
  const std::string dir = test_dir("project_session_menu");
  const std::string path = dir + "/button.tpj";
  // A click of the left button at (x, y) from frame f.
  const auto click = [](int f, int x, int y) {
    return std::to_string(f) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n" +
           std::to_string(f + 1) + " down left\n" + std::to_string(f + 2) + " up left\n";
  };
  const rgb_image saved = replay_screenshot(
      dir, "saved", stroke_script() + "28 file " + path + "\n" + click(28, 981, 17) +
                        "34 move 640 360\n",
      frames);
  std::vector<uint8_t> bytes = project_fixtures::read_file(path);
  project_data d;
  std::string error;
  ASSERT_TRUE(parse_project(bytes.data(), bytes.size(), d, error)) << error;
  EXPECT_EQ(d.layers.size(), 1u);

  const rgb_image opened = replay_screenshot(
      dir, "opened", "0 move 640 360\n5 file " + path + "\n" + click(5, 937, 17) +
                         "12 move 640 360\n",
      frames);
  // The buttons' glass may still be easing from the click; below them the
  // picture is the saved one, stroke and all.
  EXPECT_EQ(changed_pixels(saved, opened, 0, 40, 1280, message_top), 0);
}

// A file that is not a project opens nothing: the blank canvas stays, and the
// reason is shown and written to standard error.
TEST(project_session, a_file_that_is_not_a_project_opens_nothing) {
  const std::string dir = test_dir("project_session_bad");
  const rgb_image blank = replay_screenshot(dir, "blank", "0 move 640 360\n", frames);
  write_text(dir + "/notes.tpj", "just some words, not a painting");
  write_text(dir + "/bad.txt", "0 move 640 360\n5 file " + dir + "/notes.tpj\n" + key_at(6, "O"));
  tempa_run run = run_tempa({"--replay", dir + "/bad.txt", "--frames", std::to_string(frames),
                             "--screenshot", dir + "/bad.png"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("Cannot open"), std::string::npos) << run.errors;
  rgb_image bad;
  ASSERT_TRUE(bad.load(dir + "/bad.png"));
  EXPECT_EQ(changed_pixels(blank, bad, 0, 0, 1280, message_top), 0);
  // ...while the message strip shows something.
  EXPECT_GT(changed_pixels(blank, bad, 0, message_top, 1280, 720), 100);
}
