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

// A layer moved with Shift+V and saved while layer-move mode is still on: the
// save ends the mode first, so the file holds the layer where it is shown, and
// opening it shows the same picture as leaving the mode with V does.
TEST(project_session, a_layer_being_moved_is_saved_where_it_is_shown) {
  const std::string dir = test_dir("project_session_move");
  const std::string path = dir + "/moved.tpj";
  const std::string start =
      "0 move 640 360\n" + stroke_script() + "26 keydown Left Shift\n26 keydown V\n" +
      "27 keyup V\n27 keyup Left Shift\n"
      "29 move 640 360\n30 down left\n31 move 680 390\n32 move 720 420\n33 move 760 450\n"
      "34 move 800 480\n36 up left\n";
  const std::string back = "44 move 640 360\n";
  const rgb_image before_move = replay_screenshot(dir, "unmoved", stroke_script() + back, frames);
  const rgb_image left = replay_screenshot(dir, "left", start + key_at(38, "V") + back, frames);
  const rgb_image saved = replay_screenshot(
      dir, "saved", start + "38 file " + path + "\n" + key_at(38, "S") + back, frames);
  // The layer moved...
  EXPECT_GT(changed_pixels(before_move, left, 0, 0, 1280, message_top), 2000);
  // ...and saving ended the move as V does.
  EXPECT_EQ(changed_pixels(left, saved, 0, 0, 1280, message_top), 0);

  const rgb_image opened = replay_screenshot(
      dir, "opened", "0 move 640 360\n5 file " + path + "\n" + key_at(6, "O"), frames);
  EXPECT_EQ(changed_pixels(left, opened, 0, 0, 1280, message_top), 0);
}

// A project of another size, opened with O or from the command line, shows as a
// canvas of that size made in the program does: the window fitted to it (never
// smaller than the panels need) and the canvas centred in it.
TEST(project_session, a_project_of_another_size_opens_in_a_window_fitted_to_it) {
  const std::string dir = test_dir("project_session_size");
  const std::string path = dir + "/half.tpj";
  // Halved to 640 x 360, painted and saved.
  const std::string halve =
      "0 move 10 10\n1 keydown Left Ctrl\n1 keydown Left Shift\n2 keydown F2\n3 keyup F2\n"
      "4 keyup Left Shift\n4 keyup Left Ctrl\n";
  std::string stroke = "8 move 200 200\n9 down left\n";
  for (int i = 1; i <= 10; ++i)
    stroke += std::to_string(9 + i) + " move " + std::to_string(200 + 25 * i) + " " +
              std::to_string(200 - 5 * i) + "\n";
  stroke += "21 up left\n";
  const std::string rest = "40 move 320 400\n";
  const rgb_image made = replay_screenshot(
      dir, "made", halve + stroke + "26 file " + path + "\n" + key_at(26, "S") + rest, frames);
  ASSERT_EQ(made.w, 640);
  ASSERT_EQ(made.h, 386 + 32);  // the panels' least height; the canvas is 360 high
  const int bottom = made.h - 60;  // above the message strip

  const rgb_image opened = replay_screenshot(
      dir, "opened", "0 move 10 10\n5 file " + path + "\n" + key_at(6, "O") + rest, frames);
  ASSERT_EQ(opened.w, made.w);
  ASSERT_EQ(opened.h, made.h);
  EXPECT_EQ(changed_pixels(made, opened, 0, 0, made.w, bottom), 0);

  write_text(dir + "/start.txt", "0 move 10 10\n" + rest);
  tempa_run run = run_tempa({"--replay", dir + "/start.txt", "--frames", std::to_string(frames),
                             "--screenshot", dir + "/start.png", path});
  EXPECT_EQ(run.status, 0) << run.errors;
  rgb_image started;
  ASSERT_TRUE(started.load(dir + "/start.png"));
  ASSERT_EQ(started.w, made.w);
  ASSERT_EQ(started.h, made.h);
  EXPECT_EQ(changed_pixels(made, started, 0, 0, made.w, bottom), 0);
}

// A project whose last layer is cut off: OK to the question opens the layers
// before it, and the next S asks for a new name instead of replacing the file.
TEST(project_session, the_sound_layers_of_a_damaged_project_open_and_save_under_a_new_name) {
  const std::string dir = test_dir("project_session_damaged");
  const std::string path = dir + "/cut.tpj", again = dir + "/again.tpj";
  std::vector<uint8_t> whole;
  ASSERT_TRUE(encode_project(project_fixtures::sample_header(11, 64, 48, 2),
                             {project_fixtures::sample_layer(0, 64, 48),
                              project_fixtures::sample_layer(1, 64, 48)},
                             64, 48, whole));
  const std::vector<uint8_t> cut(whole.begin(), whole.end() - 40);
  project_fixtures::write_file(path, cut);
  write_text(dir + "/open.txt", "0 move 10 10\n5 file " + path + "\n5 answer ok\n" +
                                    key_at(6, "O") + "12 file " + again + "\n" + key_at(12, "S"));
  const tempa_run run = run_tempa({"--replay", dir + "/open.txt", "--frames", "20"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("Opened 1 layer of the damaged file"), std::string::npos) << run.errors;
  EXPECT_EQ(project_fixtures::read_file(path), cut);
  const std::vector<uint8_t> bytes = project_fixtures::read_file(again);
  project_data d;
  std::string error;
  ASSERT_TRUE(parse_project(bytes.data(), bytes.size(), d, error)) << error;
  EXPECT_EQ(d.layers.size(), 1u);
  EXPECT_EQ(d.header.canvas_width, 64);
}
