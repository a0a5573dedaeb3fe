#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "paint/random.h"
#include "platform/platform.h"
#include "run_tempa.h"
#include "ui/interface.h"

// The frames that skip unchanged work against frames that do all of it, on the
// same scripted session in the real frame loop: the last picture on screen must
// be the same pixel for pixel, and the optimised loop must really have rested.

namespace {

struct loop_run {
  bool ok = false;
  std::string error;
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;       // the last presented frame
  std::vector<frame_work> work;   // what each frame did
  std::vector<window_decision> plans; // how each frame drew the window
  std::vector<uint64_t> shown;    // a digest of the picture on screen after each frame
};

uint64_t digest(const std::vector<uint8_t>& rgb) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : rgb) h = (h ^ b) * 1099511628211ull;
  return h;
}

// With `glass_at_rest` the gadgets' glass starts where its easing ends (it
// otherwise eases for a couple of hundred frames after start-up), so that a
// session can begin with the loop at rest without playing those frames.
// `setup` changes the application's state after start-up, as a painter's
// keys would have.
loop_run run_loop(const std::string& script_path, int frames, bool full_frames,
                  bool every_frame = false, bool glass_at_rest = false,
                  const std::function<void(application&)>& setup = nullptr) {
  loop_run r;
  platform_options o;
  o.replay_path = script_path;
  o.frames = frames;
  o.screenshot_path = script_path + ".png";  // keeps every presented frame
  platform plat;
  if (!plat.load_script(o, r.error)) return r;
  seed_random(1);
  application app(plat);
  app.full_frames_ = full_frames;
  if (!app.start("", r.error)) return r;
  if (glass_at_rest) rest_glass(app.gadgets_);
  if (setup) setup(app);
  bool more = true;
  while (more) {
    more = app.frame();
    r.work.push_back(app.last_work());
    r.plans.push_back(app.last_window_plan());
    if (every_frame) r.shown.push_back(digest(plat.last_frame_rgb(r.w, r.h)));
  }
  r.rgb = plat.last_frame_rgb(r.w, r.h);
  r.ok = !r.rgb.empty();
  if (!r.ok) r.error = "no frame was presented";
  return r;
}

// A stroke with the left button along (x0, y) to (x1, y1) over frames
// [from, from + n], released one frame later.
std::string stroke(int from, int n, int x0, int y0, int x1, int y1) {
  std::string s = std::to_string(from) + " move " + std::to_string(x0) + " " + std::to_string(y0) +
                  "\n" + std::to_string(from) + " down left\n";
  for (int i = 1; i <= n; ++i)
    s += std::to_string(from + i) + " move " + std::to_string(x0 + (x1 - x0) * i / n) + " " +
         std::to_string(y0 + (y1 - y0) * i / n) + "\n";
  return s + std::to_string(from + n + 1) + " up left\n";
}

std::string press(int frame, const std::string& name, int held = 1) {
  return std::to_string(frame) + " keydown " + name + "\n" + std::to_string(frame + held) +
         " keyup " + name + "\n";
}

int differing_bytes(const loop_run& a, const loop_run& b) {
  if (a.w != b.w || a.h != b.h || a.rgb.size() != b.rgb.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) n += a.rgb[i] != b.rgb[i];
  return n;
}

// Pixels with a channel more than two levels apart (every pixel for pictures
// of different sizes).
int pixels_beyond_two_levels(const loop_run& a, const loop_run& b) {
  if (a.w != b.w || a.h != b.h || a.rgb.size() != b.rgb.size()) return std::max(a.w * a.h, 1);
  int n = 0;
  for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
    bool far = false;
    for (size_t k = 0; k < 3; ++k) far = far || std::abs(int(a.rgb[i + k]) - int(b.rgb[i + k])) > 2;
    n += far;
  }
  return n;
}

// The frames of a script in which a pointer move comes while the left button
// is held down.
std::vector<int> painting_frames(const std::string& script) {
  std::vector<int> out;
  bool down = false;
  for (const std::string& line : script_lines(script)) {
    const int f = std::stoi(line);
    const std::string event = line.substr(line.find(' ') + 1);
    if (event == "down left") down = true;
    else if (event == "up left") down = false;
    else if (down && event.compare(0, 5, "move ") == 0) out.push_back(f);
  }
  return out;
}

int count(const std::vector<frame_work>& w, frame_work kind) {
  int n = 0;
  for (frame_work k : w) n += k == kind;
  return n;
}

// The script's events `by` frames later.
std::string later(const std::string& script, int by) {
  std::string out;
  size_t at = 0;
  while (at < script.size()) {
    size_t end = script.find('\n', at);
    if (end == std::string::npos) end = script.size();
    const std::string line = script.substr(at, end - at);
    const size_t space = line.find(' ');
    out += std::to_string(std::stoi(line.substr(0, space)) + by) + line.substr(space) + "\n";
    at = end + 1;
  }
  return out;
}

}  // namespace

TEST(frame_skip, optimised_frames_show_what_full_frames_show) {
  const std::string dir = test_dir("frame_skip");
  struct row {
    const char* name;
    std::string script;
    int frames;
    bool rests;          // the optimised loop ends the row drawing nothing
    bool window_frames;  // some frames draw only the window
    std::string after = "";  // puts back what the row changed, in `after_frames`
    int after_frames = 0;
  };
  // The rows play one after the other in one session, each from where the
  // one before left the program: the full and the optimised loop each start
  // once. The glass starts at rest (run_loop), so the loop can rest soon after
  // the first stroke.
  const row rows[] = {
      {"stroke then rest", stroke(4, 12, 300, 450, 700, 470), 30, true, true},
      {"pointer over canvas and panel",
       "2 move 300 400\n4 move 500 300\n6 move 900 150\n8 move 1100 80\n10 move 1200 60\n"
       "12 move 1230 200\n14 move 700 500\n",
       20, false, true},
      {"light moved", stroke(2, 6, 300, 450, 600, 450) + "12 keydown Left Shift\n" +
                          press(13, "Left", 4) + "18 keyup Left Shift\n",
       26, false, false},
      {"view zoomed and turned", stroke(2, 6, 300, 450, 600, 450) + "11 move 640 360\n" +
                                     "12 wheel 1\n" + press(14, "=", 2) + press(20, "Home"),
       30, false, false},
      // F5 goes round off, left half, right half.
      {"mirror mode", press(2, "F5") + stroke(4, 8, 200, 400, 500, 500), 22, false, false,
       press(0, "F5") + press(2, "F5"), 5},
      // Ctrl+W again leaves warp mode and applies the warp.
      {"warp mode", stroke(2, 6, 300, 450, 600, 450) + "10 keydown Left Ctrl\n" + press(11, "W") +
                        "13 keyup Left Ctrl\n" + stroke(14, 6, 350, 420, 500, 520),
       30, false, false, "0 keydown Left Ctrl\n" + press(1, "W") + "3 keyup Left Ctrl\n", 5},
      {"edge mode, stroke over the edges",
       press(2, "F4") + stroke(4, 8, 1100, 600, 1279, 719) + stroke(15, 6, 150, 120, 0, 0), 31,
       false, false},
      {"panel hidden", press(3, "Tab") + stroke(6, 6, 200, 300, 400, 320), 23, false, false},
  };
  struct span {
    int from, to;  // the row's frames [from, to)
  };
  std::string script;
  std::vector<span> spans;
  int at = 0;
  for (const row& r : rows) {
    script += later(r.script, at);
    spans.push_back({at, at + r.frames});
    at += r.frames;
    if (!r.after.empty()) script += later(r.after, at);
    at += r.after_frames;
  }
  const int frames = at;
  const std::string path = dir + "/rows.txt";
  write_text(path, script);
  const loop_run full = run_loop(path, frames, true, true, true);
  const loop_run fast = run_loop(path, frames, false, true, true);
  ASSERT_TRUE(full.ok) << full.error;
  ASSERT_TRUE(fast.ok) << fast.error;
  // The reference did all of its work in every frame: else the comparison
  // below would prove nothing.
  ASSERT_EQ(count(full.work, frame_work::full), frames);
  ASSERT_EQ(int(fast.work.size()), frames);
  ASSERT_EQ(int(full.shown.size()), frames);
  ASSERT_EQ(int(fast.shown.size()), frames);
  EXPECT_EQ(differing_bytes(full, fast), 0);
  // Every frame in which the left button is held down and the pointer moves
  // paints: the optimised loop must make the picture again in each.
  for (int f : painting_frames(script)) {
    if (f < frames) {
      EXPECT_EQ(fast.work[size_t(f)], frame_work::full) << "frame " << f;
    }
  }
  for (size_t i = 0; i < spans.size(); ++i) {
    const row& r = rows[i];
    const span s = spans[i];
    SCOPED_TRACE(r.name);
    // The picture on screen at the row's end.
    EXPECT_EQ(full.shown[size_t(s.to - 1)], fast.shown[size_t(s.to - 1)]);
    const std::vector<frame_work> work(fast.work.begin() + s.from, fast.work.begin() + s.to);
    if (r.rests) {
      EXPECT_EQ(work.back(), frame_work::none);
    }
    // The composite is reused from the frames after the last change on.
    EXPECT_LT(count(work, frame_work::full), r.frames);
    if (r.window_frames) {
      EXPECT_GT(count(work, frame_work::window), 0);
    }
  }
}

// Flowing paint's passes run on the moving field only: the picture may differ
// by at most 2/255 for 99.9 % of the pixels. Every frame composes again.
TEST(frame_skip, optimised_frames_of_flowing_paint_stay_close_to_full_frames) {
  const std::string dir = test_dir("frame_skip_flow");
  const int frames = 20;
  const std::string script = stroke(2, 6, 300, 450, 600, 450);
  const std::string path = dir + "/flow.txt";
  write_text(path, script);
  // FLUIDITY at 0, where holding Right for twenty frames would take it.
  const auto flowing = [](application& app) { app.settings_.fluidity = 0; };
  const loop_run full = run_loop(path, frames, true, false, true, flowing);
  const loop_run fast = run_loop(path, frames, false, false, true, flowing);
  ASSERT_TRUE(full.ok) << full.error;
  ASSERT_TRUE(fast.ok) << fast.error;
  ASSERT_EQ(count(full.work, frame_work::full), frames);
  EXPECT_EQ(int(fast.work.size()), frames);
  EXPECT_LE(pixels_beyond_two_levels(full, fast) * 1000, full.w * full.h);
  EXPECT_EQ(count(fast.work, frame_work::full), frames);
}

// The window keeps its picture under the pointer's marks and draws again only
// what changed: every frame on screen must be the one the full frames show.
TEST(frame_skip, kept_window_picture_shows_every_frame_as_full_frames_do) {
  const std::string dir = test_dir("frame_skip_window");
  // The gadgets ease their glass for some seventy frames after start-up,
  // drawing the panels every frame; the sessions begin with the glass at rest
  // (run_loop), except the one that follows the easing. Each stroke starts
  // where the pointer already is.
  const std::string wander =
      "1 move 200 500\n3 move 400 520\n5 move 650 560\n7 move 760 600\n9 move 900 300\n"
      "11 move 1150 40\n13 move 1100 200\n15 move 600 400\n17 move 300 300\n";
  struct row {
    const char* name;
    std::string script;
    int frames;
    bool by_glass = false;        // the glass is drawn only where it reads a change
    bool marks_on_panel = false;  // the marks are drawn again under a panel
    bool rests = true;            // some frame only the pointer moved
    std::string after = "";       // puts back what the row changed, in `after_frames`
    int after_frames = 0;
  };
  // With the glass at rest from the start, these rows play one after the
  // other in one session, each from where the one before left the program.
  const std::string home = press(0, "Home") + "2 move 300 300\n";
  const row rested[] = {
      {"pointer over the canvas, near and over the panel, and back",
       "0 move 300 400\n" + stroke(1, 1, 300, 400, 301, 400) + later(wander, 3) + "22 move 320 310\n",
       24},
      {"strokes away from and close to the panel, the pointer moving between",
       "0 move 200 400\n" + stroke(1, 6, 200, 400, 500, 450) + "9 move 520 460\n11 move 560 470\n" +
           stroke(13, 6, 600, 200, 700, 120) + stroke(21, 6, 1000, 600, 1100, 650) +
           "29 move 500 500\n31 move 480 500\n",
       33, true, true},
      {"strokes under the panels' edges, the brush outline over them",
       "0 move 700 650\n" + stroke(1, 8, 700, 650, 1130, 600) + "11 move 1000 300\n" +
           stroke(13, 6, 1000, 300, 1060, 120) + "21 move 300 650\n" +
           stroke(23, 6, 300, 650, 160, 560) + "31 move 700 400\n33 move 720 400\n",
       35, true, true},
      {"zoomed out", "1 move 640 360\n2 wheel -1\n4 wheel -1\n" +
                         stroke(6, 6, 500, 300, 700, 420) + "14 move 300 300\n16 move 320 300\n",
       18, false, false, true, home, 4},
      // The view turns while "=" is held and for a few frames after, until
      // "-" stops the spin: the frames of the still, turned view reuse the
      // kept picture.
      {"turned", press(1, "=", 2) + press(8, "-", 2) + stroke(11, 6, 300, 300, 600, 420) +
                     "19 move 300 300\n21 move 320 300\n",
       24, false, false, true, home, 4},
      // Each layer row's thumbnail is drawn again when its layer is: strokes
      // on a new top layer and on the one below it, then on that one hidden,
      // each ending beside the rows, whose glass reads it.
      {"layers", press(1, "F9") + press(4, "F9") + stroke(7, 6, 700, 600, 1130, 690) +
                     press(15, "F10") + stroke(18, 6, 1130, 650, 800, 700) + press(26, "F12") +
                     stroke(29, 6, 800, 640, 1130, 660) + "37 move 300 300\n39 move 320 300\n",
       41, true, true},
      // The stroke crosses the left edge and comes back in at the right,
      // under the panel.
      {"edge mode", press(1, "F4") + stroke(4, 6, 100, 300, 0, 400) + "12 move 300 300\n" +
                        "14 move 320 300\n",
       17},
  };
  const row easing = {
      "the gadgets' glass easing after start-up",
      "0 move 300 400\n" + stroke(5, 6, 300, 400, 500, 450) + "14 move 520 460\n16 move 540 470\n",
      30, true, false, false};
  struct session {
    std::vector<const row*> rows;
    bool glass_at_rest;
  };
  std::vector<session> sessions(2);
  for (const row& r : rested) sessions[0].rows.push_back(&r);
  sessions[0].glass_at_rest = true;
  sessions[1] = {{&easing}, false};
  int n = 0;
  for (const session& ses : sessions) {
    std::string script;
    std::vector<int> from;
    int at = 0;
    for (const row* r : ses.rows) {
      script += later(r->script, at);
      from.push_back(at);
      at += r->frames;
      if (!r->after.empty()) script += later(r->after, at);
      at += r->after_frames;
    }
    const int frames = at;
    const std::string path = dir + "/session" + std::to_string(n++) + ".txt";
    write_text(path, script);
    const loop_run full = run_loop(path, frames, true, true, ses.glass_at_rest);
    const loop_run fast = run_loop(path, frames, false, true, ses.glass_at_rest);
    ASSERT_TRUE(full.ok) << full.error;
    ASSERT_TRUE(fast.ok) << fast.error;
    ASSERT_EQ(int(full.shown.size()), frames);
    ASSERT_EQ(full.shown.size(), fast.shown.size());
    // The reference drew every frame whole, in the usual order, keeping
    // nothing: else the comparison below would prove nothing.
    for (const window_decision& p : full.plans) ASSERT_EQ(p.plan, window_plan::direct);
    for (size_t k = 0; k < ses.rows.size(); ++k) {
      const row& r = *ses.rows[k];
      SCOPED_TRACE(r.name);
      // Every frame of the row, and of what puts its changes back.
      const int end = k + 1 < ses.rows.size() ? from[k + 1] : frames;
      int differing = 0, first = -1;
      for (int f = from[k]; f < end; ++f)
        if (full.shown[size_t(f)] != fast.shown[size_t(f)]) {
          ++differing;
          if (first < 0) first = f - from[k];
        }
      EXPECT_EQ(differing, 0) << "first at the row's frame " << first;
      int plans[4] = {}, masked = 0, marks_under = 0;
      for (int f = from[k]; f < from[k] + r.frames; ++f) {
        const window_decision& p = fast.plans[size_t(f)];
        plans[int(p.plan)]++;
        masked += p.masked;
        marks_under += !p.marks_under.empty();
      }
      if (r.rests) {
        EXPECT_GT(plans[int(window_plan::reuse)], 0);
      }
      EXPECT_GT(plans[int(window_plan::whole)] + plans[int(window_plan::partial)], 0);
      if (r.by_glass) {
        EXPECT_GT(masked, 0);
      }
      if (r.marks_on_panel) {
        EXPECT_GT(marks_under, 0);
      }
    }
  }
}

// A live session (no script) in which nothing happens comes to rest: after the
// start-up picture, and the few frames in which the mouse's pressure eases up
// from nothing and the brush outline grows with it, the frames draw and
// present nothing, and each waits for input instead; no later frame draws
// anything again while nothing happens.
TEST(frame_skip, a_live_session_rests_when_nothing_changes) {
  const std::string state = test_dir("live_rest");
  const char* old_state = std::getenv("XDG_STATE_HOME");
  const std::string kept = old_state ? old_state : "";
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  std::vector<frame_work> work;
  int first_rest = -1;
  {
    platform plat;
    std::string error;
    ASSERT_TRUE(plat.load_script(platform_options{}, error)) << error;
    ASSERT_FALSE(plat.scripted());
    application app(plat);
    app.set_autosave_interval(0);
    ASSERT_TRUE(app.start("", error)) << error;
    rest_glass(app.gadgets_);
    // Each resting frame waits up to a quarter of a second for input, so the
    // session stops a few frames after it first rests.
    for (int f = 0; f < 60 && (first_rest < 0 || f < first_rest + 6); ++f) {
      ASSERT_TRUE(app.frame()) << "a live session goes on";
      work.push_back(app.last_work());
      if (first_rest < 0 && work.back() == frame_work::none) first_rest = f;
    }
  }
  if (old_state) setenv("XDG_STATE_HOME", kept.c_str(), 1);
  else unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(work.front(), frame_work::full);  // the start-up picture
  // No frame after the first few makes the picture again.
  for (size_t f = 4; f < work.size(); ++f) EXPECT_NE(work[f], frame_work::full) << "frame " << f;
  // The window is drawn again only while the pressure settles (a dozen frames,
  // each change drawn for three frames more), then the loop rests for good.
  ASSERT_GE(first_rest, 0) << "no frame of the first 60 drew nothing";
  EXPECT_LE(first_rest, 24);
  for (size_t f = size_t(first_rest); f < work.size(); ++f)
    EXPECT_EQ(work[f], frame_work::none) << "frame " << f;
}

// The gadgets' glass eases for a while after start-up and after a gadget lets
// the pointer go; its easing ends once the rest of it cannot move a pixel of
// the window by half a step. Played with and without that early end, every
// frame shows the same picture but for pixels whose exact value lies that
// close to a rounding edge (one step at most), and the loop rests long before
// the easing would have stopped on its own.
TEST(frame_skip, glass_easing_ends_early_without_changing_the_window) {
  const std::string dir = test_dir("frame_skip_glass_rest");
  const std::string path = dir + "/session.txt";
  // A stroke, the pointer over the FLUIDITY dial (its glass lights up) and
  // away again.
  write_text(path, "0 move 300 400\n" + stroke(5, 6, 300, 400, 500, 450) +
                       "14 move 1027 40\n16 move 1030 42\n20 move 700 300\n");
  const int frames = 130;
  const std::vector<int> looked_at = {10, 30, 50, 60, 70, 80, 90, 100, 129};
  struct run {
    std::vector<frame_work> work;
    std::vector<std::vector<uint8_t>> shown;  // the frames of `looked_at`
    int w = 0, h = 0;
  };
  auto play = [&](bool ends_early, run& r) {
    platform_options o;
    o.replay_path = path;
    o.frames = frames;
    o.screenshot_path = path + ".png";  // keeps every presented frame
    platform plat;
    std::string error;
    ASSERT_TRUE(plat.load_script(o, error)) << error;
    seed_random(1);
    application app(plat);
    app.glass_ends_early_ = ends_early;
    ASSERT_TRUE(app.start("", error)) << error;
    for (bool more = true; more;) {
      more = app.frame();
      r.work.push_back(app.last_work());
      const int f = int(r.work.size()) - 1;
      if (std::find(looked_at.begin(), looked_at.end(), f) != looked_at.end())
        r.shown.push_back(plat.last_frame_rgb(r.w, r.h));
    }
  };
  run early, on;
  play(true, early);
  play(false, on);
  ASSERT_EQ(int(early.work.size()), frames);
  ASSERT_EQ(early.shown.size(), looked_at.size());
  ASSERT_EQ(on.shown.size(), looked_at.size());
  for (size_t i = 0; i < looked_at.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(looked_at[i]));
    const std::vector<uint8_t>& a = early.shown[i];
    const std::vector<uint8_t>& b = on.shown[i];
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    int off_by_one = 0, off_by_more = 0;
    for (size_t k = 0; k < a.size(); ++k) {
      const int d = std::abs(int(a[k]) - int(b[k]));
      off_by_one += d == 1;
      off_by_more += d > 1;
    }
    EXPECT_EQ(off_by_more, 0);
    // Rounding edges that close are rare: a few pixels of the panels at most.
    EXPECT_LT(off_by_one, int(a.size()) / 1000);
  }
  // With the early end the loop draws nothing once the pointer's last moves
  // are drawn and the glass is at rest; without it the glass still eases (and
  // is drawn) frames later.
  for (int f = 100; f < frames; ++f) EXPECT_EQ(early.work[size_t(f)], frame_work::none) << f;
  EXPECT_NE(on.work[120], frame_work::none);
}
