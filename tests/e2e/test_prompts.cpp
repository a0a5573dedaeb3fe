#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "run_tempa.h"

namespace {

const std::string app_title = "Tempa V0.99t.06 [F1]help";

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

// Whether a window with exactly this title exists on the display.
bool window_named(const std::string& name) {
  return command_output("xwininfo -name '" + name + "' 2>/dev/null").find("Width") !=
         std::string::npos;
}

}  // namespace

// A prompt's caption is the message box's own: after the question (answered
// Cancel, as none is queued) the main window still has the application title.
TEST(prompt_session, a_prompt_leaves_the_window_title_as_it_was) {
  struct row {
    const char* name;
    const char* script;
    const char* question;  // the last question the script asks
    const char* caption;
  } rows[] = {
      {"exit", "2 keydown Escape\n3 keyup Escape\n", "Are you sure you want to leave?",
       "Exit Tempa..."},
      {"defaults", "2 keydown Left Ctrl\n3 keydown Delete\n4 keyup Delete\n5 keyup Left Ctrl\n",
       "Reset Default Settings?", "Defaults"},
      // Ctrl on the bottom row's lower "+" asks even without a layer below.
      {"merge", "2 keydown Left Ctrl\n3 move 1216 717\n5 down left\n7 up left\n9 keyup Left Ctrl\n",
       "Merge down this layer? (no undo)", "Merge Layers..."},
      // A new layer from the bottom row's upper "+", then its row dragged right.
      {"delete",
       "2 move 1216 689\n4 down left\n6 up left\n10 move 1160 672\n12 down left\n"
       "14 move 1200 672\n16 move 1275 672\n18 up left\n",
       "Delete this layer?", "Delete Layer..."},
  };
  const std::string dir = test_dir("prompt_caption");
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string script = dir + "/" + r.name + ".txt";
    const std::string log = dir + "/" + r.name + ".log";
    write_text(script, std::string("0 move 600 400\n") + r.script);
    const std::string state = dir + "/state-" + r.name;
    mkdir(state.c_str(), 0700);
    const pid_t pid = start_tempa({"--replay", script, "--frames", "100000000"}, state, log);
    const std::string asked = std::string("no answer queued for \"") + r.question + "\"";
    bool was_asked = false;
    for (int i = 0; i < 1200 && !was_asked; ++i) {
      usleep(50000);
      was_asked = read_text(log).find(asked) != std::string::npos;
    }
    // The title has had time to reach the window system.
    usleep(300000);
    bool titled = false;
    for (int i = 0; i < 20 && !titled; ++i) {
      titled = window_named(app_title);
      if (!titled) usleep(100000);
    }
    const bool captioned = window_named(r.caption);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(was_asked) << read_text(log);
    EXPECT_TRUE(titled);
    EXPECT_FALSE(captioned);
  }
}
