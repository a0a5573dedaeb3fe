#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "run_tempa.h"

namespace {
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// The output of a command, or "" when it fails.
std::string command_output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}
}  // namespace

// The window's caption is the application title and its client area the canvas size.
TEST(session, window_has_the_title_and_canvas_sized_client_area) {
  std::string dir = test_dir("caption");
  write_text(dir + "/s.txt", "0 move 10 10\n");
  const std::string state = dir + "/state";
  mkdir(state.c_str(), 0700);
  const pid_t pid = start_tempa({"--replay", dir + "/s.txt", "--frames", "100000000"}, state,
                                dir + "/s.log");
  std::string info;
  for (int i = 0; i < 100 && info.find("Width") == std::string::npos; ++i) {
    usleep(100000);
    info = command_output("xwininfo -name 'Tempa V0.99t.06 [F1]help' 2>/dev/null");
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_NE(info.find("Width: 1280"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 720"), std::string::npos) << info;
}

// Escape asks; Cancel goes on with the next frame, OK ends the run at once with status 0.
TEST(session, escape_asks_before_leaving) {
  std::string dir = test_dir("escape");
  struct row { const char* answer; bool reaches_frame_8; } rows[] = {
      {"cancel", true}, {"ok", false}, {nullptr, true}};
  for (const row& r : rows) {
    std::string script = "0 move 5 5\n2 keydown Escape\n3 keyup Escape\n8 move 6 6\n";
    if (r.answer) script += std::string("1 answer ") + r.answer + "\n";
    write_text(dir + "/s.txt", script);
    tempa_run run = run_tempa({"--replay", dir + "/s.txt", "--record", dir + "/r.txt"});
    SCOPED_TRACE(r.answer ? r.answer : "no answer");
    EXPECT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> rec = script_lines(read_text(dir + "/r.txt"));
    EXPECT_TRUE(has_line(rec, "2 keydown Escape"));
    EXPECT_EQ(has_line(rec, "8 move 6 6"), r.reaches_frame_8);
    if (!r.answer) {
      EXPECT_NE(run.errors.find("Cancel"), std::string::npos) << run.errors;
    }
  }
}

// A session that ends through the exit question, before the last frame of its
// script, still leaves the screenshot of the last presented frame.
TEST(session, leaving_through_the_exit_question_writes_the_screenshot) {
  std::string dir = test_dir("escape_shot");
  write_text(dir + "/s.txt",
             "0 move 5 5\n1 answer ok\n2 keydown Escape\n3 keyup Escape\n20 move 6 6\n");
  for (const char* frames : {"", "40"}) {
    SCOPED_TRACE(frames);
    std::remove((dir + "/o.png").c_str());
    std::vector<std::string> args = {"--replay", dir + "/s.txt", "--screenshot", dir + "/o.png"};
    if (*frames) args.insert(args.end(), {"--frames", frames});
    tempa_run run = run_tempa(args);
    EXPECT_EQ(run.status, 0) << run.errors;
    rgb_image img;
    ASSERT_TRUE(img.load(dir + "/o.png"));
    EXPECT_EQ(img.w, 1280);
    EXPECT_EQ(img.h, 720);
  }
}

// The screenshot has the window's size and shows what was presented.
TEST(session, screenshot_has_the_window_size) {
  std::string dir = test_dir("shot");
  write_text(dir + "/s.txt", "0 move 100 100\n");
  tempa_run run =
      run_tempa({"--replay", dir + "/s.txt", "--frames", "3", "--screenshot", dir + "/o.png"});
  ASSERT_EQ(run.status, 0) << run.errors;
  rgb_image img;
  ASSERT_TRUE(img.load(dir + "/o.png"));
  EXPECT_EQ(img.w, 1280);
  EXPECT_EQ(img.h, 720);
  // an empty canvas fills the window and shows the lit ground
  const uint8_t* p = img.at(640, 360);
  EXPECT_NEAR(p[0], 163, 2);
  EXPECT_NEAR(p[1], 157, 2);
  EXPECT_NEAR(p[2], 149, 2);
}

// Recording a replayed session and replaying the recording gives the same
// input and the same picture.
TEST(session, record_then_replay_round_trip) {
  std::string dir = test_dir("roundtrip");
  write_text(dir + "/s.txt",
             "0 move 100 100\n1 down left\n2 move 200 150\n3 up left\n4 wheel 1\n"
             "5 keydown Left Shift\n6 keyup Left Shift\n7 pen 0.5 0 0\n");
  tempa_run a = run_tempa({"--replay", dir + "/s.txt", "--record", dir + "/r1.txt",
                           "--screenshot", dir + "/a.png", "--frames", "10"});
  ASSERT_EQ(a.status, 0) << a.errors;
  tempa_run b = run_tempa({"--replay", dir + "/r1.txt", "--record", dir + "/r2.txt",
                           "--screenshot", dir + "/b.png", "--frames", "10"});
  ASSERT_EQ(b.status, 0) << b.errors;
  std::vector<std::string> r1 = script_lines(read_text(dir + "/r1.txt"));
  EXPECT_EQ(r1, script_lines(read_text(dir + "/s.txt")));
  EXPECT_EQ(r1, script_lines(read_text(dir + "/r2.txt")));
  rgb_image ia, ib;
  ASSERT_TRUE(ia.load(dir + "/a.png"));
  ASSERT_TRUE(ib.load(dir + "/b.png"));
  EXPECT_EQ(ia.px, ib.px);
}

// A malformed script stops before the window opens, naming the line, with status 2.
TEST(session, malformed_script_is_refused) {
  std::string dir = test_dir("bad");
  write_text(dir + "/s.txt", "0 move 1 1\n# fine so far\n4 keydown NotAKey\n");
  tempa_run run = run_tempa({"--replay", dir + "/s.txt", "--screenshot", dir + "/o.png"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.errors.find("s.txt:3"), std::string::npos) << run.errors;
  EXPECT_EQ(access((dir + "/o.png").c_str(), F_OK), -1);
  tempa_run opt = run_tempa({"--frames", "zero"});
  EXPECT_EQ(opt.status, 2);
}
