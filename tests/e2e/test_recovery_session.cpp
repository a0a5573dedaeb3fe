#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../files/project_fixtures.h"
#include "app/autosave.h"
#include "files/project_format.h"
#include "files/recovery.h"
#include "run_tempa.h"

namespace fs = std::filesystem;

namespace {

constexpr int frames = 50;
// File outcomes are shown in a strip at the bottom of the window; the
// comparisons of the painting leave it out.
constexpr int message_top = 720 - 60;

std::string stroke_script() {
  // The pointer goes back to where the other sessions keep it, so its marks match.
  return file_session_stroke() + "26 move 640 360\n";
}

// The names in a state folder's recovery folder, sorted.
std::vector<std::string> recovery_folder(const std::string& state_home) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(state_home + "/tempa", ec))
    if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Whether the project at `path` holds exactly the layers of `reference`.
bool same_layers(const std::string& path, const project_data& reference) {
  std::vector<uint8_t> bytes = project_fixtures::read_file(path);
  project_data d;
  std::string error;
  if (bytes.empty() || !parse_project(bytes.data(), bytes.size(), d, error)) return false;
  if (d.layers.size() != reference.layers.size()) return false;
  for (size_t i = 0; i < d.layers.size(); ++i)
    if (d.layers[i].color != reference.layers[i].color ||
        d.layers[i].material != reference.layers[i].material)
      return false;
  return true;
}

// Paints under a script that goes on until it is killed, with an autosave
// every second; once the recovery file holds the finished painting (the
// layers of `painting`, saved by the same strokes), kills the program with
// SIGKILL. The recovery file's path, or "" when it did not come within three
// minutes.
std::string paint_and_kill(const std::string& dir, const std::string& state_home,
                           const project_data& painting) {
  write_text(dir + "/crash.txt", stroke_script());
  const int pid =
      start_tempa({"--replay", dir + "/crash.txt", "--frames", "10000000", "--autosave", "1"},
                  state_home, dir + "/crash.log");
  using clock = std::chrono::steady_clock;
  const auto give_up = clock::now() + std::chrono::minutes(3);
  std::string found;
  while (found.empty() && clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<std::string> names = recovery_folder(state_home);
    if (names.size() == 1 && same_layers(state_home + "/tempa/" + names[0], painting))
      found = state_home + "/tempa/" + names[0];
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the painting session ended before it was killed";
  return found;
}

long long mtime_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (long long)st.st_mtime : 0;
}

rgb_image run_with_answer(const std::string& dir, const std::string& name,
                          const std::string& state_home, const std::string& script, tempa_run& run,
                          const std::string& autosave = "120") {
  write_text(dir + "/" + name + ".txt", script);
  run = run_tempa({"--replay", dir + "/" + name + ".txt", "--frames", std::to_string(frames),
                   "--screenshot", dir + "/" + name + ".png", "--autosave", autosave},
                  state_home);
  EXPECT_EQ(run.status, 0) << run.errors;
  rgb_image img;
  EXPECT_TRUE(img.load(dir + "/" + name + ".png")) << name;
  return img;
}

}  // namespace

// A painting session killed after its autosave: the next start asks about
// it; OK brings the painting back (and the next save asks for a name),
// Cancel starts empty and keeps the file aside. A start with nothing to
// recover asks nothing, and an unchanged painting is never autosaved.
TEST(recovery_session, a_killed_session_is_recovered_or_kept_aside) {
  const std::string dir = test_dir("recovery_session");
  tempa_run run;
  // The painting, and its layers saved as a project by the same session.
  const std::string reference = dir + "/painting.tpj";
  const rgb_image painted = replay_screenshot(
      dir, "painted", stroke_script() + "30 file " + reference + "\n31 keydown S\n32 keyup S\n",
      frames);
  project_data painting;
  {
    std::vector<uint8_t> bytes = project_fixtures::read_file(reference);
    std::string error;
    ASSERT_TRUE(parse_project(bytes.data(), bytes.size(), painting, error)) << error;
  }
  const std::string fresh = dir + "/fresh";
  mkdir(fresh.c_str(), 0700);
  // Nothing to recover: no question. Nothing changed: no autosave, however
  // often it may happen (nothing, not even the folder, is written).
  const rgb_image blank = run_with_answer(dir, "blank", fresh, "0 move 640 360\n", run, "0.05");
  EXPECT_EQ(run.errors.find("Recover"), std::string::npos) << run.errors;
  EXPECT_FALSE(fs::exists(fresh + "/tempa"));
  ASSERT_GT(changed_pixels(blank, painted, 0, 0, 1280, message_top), 2000);

  const std::string state = dir + "/state";
  mkdir(state.c_str(), 0700);
  const std::string file = paint_and_kill(dir, state, painting);
  ASSERT_FALSE(file.empty()) << read_text(dir + "/crash.log");
  const std::string name = fs::path(file).filename().string();
  recovery_id id;
  EXPECT_TRUE(parse_recovery_file_name(name, id)) << name;
  const long long written = mtime_of(file);
  const std::vector<uint8_t> autosaved = project_fixtures::read_file(file);
  // The same file for a second start that declines it.
  const std::string state2 = dir + "/state2";
  fs::create_directories(state2 + "/tempa");
  fs::copy_file(file, state2 + "/tempa/" + name);

  // OK, then S: the file dialog (not the overwrite question) names the file.
  const std::string saved = dir + "/saved.tpj";
  const rgb_image recovered = run_with_answer(
      dir, "ok", state,
      "0 answer ok\n0 move 640 360\n30 file " + saved + "\n31 keydown S\n32 keyup S\n", run);
  EXPECT_NE(run.errors.find("Recovered the painting from " + local_time_text(written)),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(changed_pixels(painted, recovered, 0, 0, 1280, message_top), 0);
  std::vector<uint8_t> bytes = project_fixtures::read_file(saved);
  project_data d;
  std::string error;
  EXPECT_TRUE(parse_project(bytes.data(), bytes.size(), d, error)) << error;
  // Recovered, then saved and ended normally: nothing is left to recover.
  EXPECT_EQ(recovery_folder(state), std::vector<std::string>{});

  const rgb_image declined =
      run_with_answer(dir, "cancel", state2, "0 answer cancel\n0 move 640 360\n", run);
  EXPECT_EQ(changed_pixels(blank, declined, 0, 0, 1280, 720), 0);
  EXPECT_EQ(recovery_folder(state2),
            std::vector<std::string>{name.substr(0, name.size() - 4) + "-declined.tpj"});
  EXPECT_EQ(project_fixtures::read_file(state2 + "/tempa/" + name.substr(0, name.size() - 4) +
                                        "-declined.tpj"),
            autosaved);
}

// A damaged recovery file is reported and stays as it is; the program starts
// with an empty canvas.
TEST(recovery_session, a_damaged_recovery_file_is_reported_and_kept) {
  const std::string dir = test_dir("recovery_damaged");
  tempa_run run;
  const rgb_image blank = replay_screenshot(dir, "blank", "0 move 640 360\n", frames);
  const std::string state = dir + "/state";
  fs::create_directories(state + "/tempa");
  // Written by a program that is gone: this test's process id with another start time.
  recovery_id gone = this_process_recovery_id();
  gone.start_ticks += 1;
  const std::string name = recovery_file_name(gone);
  write_text(state + "/tempa/" + name, "Tempa Painter version, but nothing after it");

  const rgb_image shown =
      run_with_answer(dir, "damaged", state, "0 answer ok\n0 move 640 360\n", run);
  EXPECT_NE(run.errors.find("Cannot recover " + state + "/tempa/" + name), std::string::npos)
      << run.errors;
  EXPECT_EQ(changed_pixels(blank, shown, 0, 0, 1280, message_top), 0);
  EXPECT_GT(changed_pixels(blank, shown, 0, message_top, 1280, 720), 100);
  EXPECT_EQ(recovery_folder(state), std::vector<std::string>{name});
  EXPECT_EQ(read_text(state + "/tempa/" + name), "Tempa Painter version, but nothing after it");
}

// An autosave that cannot be written (the recovery folder's place is taken by
// a plain file) is reported once, on standard error and in the message strip;
// the painting goes on as before.
TEST(recovery_session, a_failed_autosave_is_reported_once) {
  const std::string dir = test_dir("recovery_failed");
  tempa_run run;
  const rgb_image painted = replay_screenshot(dir, "painted", stroke_script(), frames);
  const std::string state = dir + "/state";
  fs::create_directories(state);
  write_text(state + "/tempa", "a file where the recovery folder should be");

  const rgb_image shown = run_with_answer(dir, "failed", state, stroke_script(), run, "0.05");
  const std::string report = "Autosave failed: ";
  const size_t at = run.errors.find(report);
  ASSERT_NE(at, std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find(report, at + 1), std::string::npos) << "reported again:\n"
                                                                  << run.errors;
  EXPECT_EQ(changed_pixels(painted, shown, 0, 0, 1280, message_top), 0);
  EXPECT_GT(changed_pixels(painted, shown, 0, message_top, 1280, 720), 100);
  EXPECT_EQ(read_text(state + "/tempa"), "a file where the recovery folder should be");
}

// The left edge of the paint in a project's first layer: the first column with
// paint in it (-1 when there is none).
int paint_left_edge(const std::string& path) {
  const std::vector<uint8_t> bytes = project_fixtures::read_file(path);
  project_data d;
  std::string error;
  if (bytes.empty() || !parse_project(bytes.data(), bytes.size(), d, error) || d.layers.empty())
    return -1;
  const int w = int(d.header.canvas_width);
  const std::vector<float>& m = d.layers[0].material;
  int left = -1;
  for (size_t i = 0; i < m.size(); ++i)
    if (m[i] > 0 && (left < 0 || int(i % size_t(w)) < left)) left = int(i % size_t(w));
  return left;
}

// A layer being moved (Shift+V) shows at an offset its images do not hold yet:
// the autosave waits until layer-move mode ends instead of writing the layer
// where it was. Here the painting is saved, a layer is moved 120 pixels to the
// right, and the mode is left long after an autosave fell due: the first
// recovery file written holds the paint where it was moved to.
TEST(recovery_session, the_autosave_waits_while_a_layer_is_being_moved) {
  const std::string dir = test_dir("recovery_layer_move");
  const std::string state = dir + "/state";
  fs::create_directories(state);
  const std::string saved = dir + "/saved.tpj";
  write_text(dir + "/move.txt",
             stroke_script() + "28 file " + saved + "\n28 keydown S\n29 keyup S\n" +
                 "34 keydown Left Shift\n34 keydown V\n35 keyup V\n35 keyup Left Shift\n"
                 "37 move 640 360\n38 down left\n39 move 680 390\n40 move 720 420\n"
                 "41 move 760 450\n43 up left\n150 keydown V\n151 keyup V\n");
  const int pid = start_tempa({"--replay", dir + "/move.txt", "--frames", "10000000",
                               "--autosave", "0.5"},
                              state, dir + "/move.log");
  using clock = std::chrono::steady_clock;
  const auto give_up = clock::now() + std::chrono::minutes(3);
  auto wait_for = [&](const std::function<bool()>& done) {
    while (!done() && clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  // An autosave of the stroke may come before the save, which removes it.
  wait_for([&] { return fs::exists(saved) && recovery_folder(state).empty(); });
  std::vector<std::string> written;
  wait_for([&] { return !(written = recovery_folder(state)).empty(); });
  // The first recovery file after the save, as it was when it appeared.
  const int recovered = written.size() == 1 ? paint_left_edge(state + "/tempa/" + written[0]) : -1;
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the session ended before it was killed";
  ASSERT_EQ(written.size(), 1u) << "no recovery file within three minutes";
  const int before = paint_left_edge(saved);
  ASSERT_GT(before, 0);
  EXPECT_GT(recovered, before + 60) << "the paint was saved from x " << before;
}
