/*
 * Checks how an unsaved painting survives a crash: where recovery files are kept, how a file's
 * name ties it to one running program, and which files are offered at the next start. The later
 * tests cover the saving side, where a timer decides when, a signature decides whether anything
 * changed, and a background job does the writing. Process lookups and file checks are passed in as
 * lambdas where a test needs a fixed answer. Tests that need real files each work in their own
 * mkdtemp folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <future>
#include <set>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/autosave.h"
#include "app/command_line.h"
#include "canvas/layer_stack.h"
#include "files/project_format.h"
#include "files/project_io.h"
#include "files/recovery.h"

// An absolute state folder wins and only gets /tempa added. Null, empty and relative values all
// fall through to the home folder, where .local/state comes in between. With no usable home
// either, the result is an empty string instead of a path relative to the current folder.
TEST(recovery, folder_follows_xdg_state_home_then_home) {
  struct row {
    const char *state, *home, *want;
  } rows[] = {
      {"/x/state", "/home/p", "/x/state/tempa"},
      {nullptr, "/home/p", "/home/p/.local/state/tempa"},
      {"", "/home/p", "/home/p/.local/state/tempa"},
      {"relative/dir", "/home/p", "/home/p/.local/state/tempa"},  // not absolute: ignored
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  for (const row& r : rows) EXPECT_EQ(recovery_dir(r.state, r.home), r.want) << (r.state ? r.state : "-");
}

TEST(recovery, names_round_trip_and_other_names_are_not_recovery_files) {
  recovery_id id{"studio.local", 4321, 987654321ULL};
  const std::string name = recovery_file_name(id);
  EXPECT_EQ(name, "tempa-studio.local-4321-987654321.tpj");
  recovery_id back;
  ASSERT_TRUE(parse_recovery_file_name(name, back));
  EXPECT_EQ(back.host, id.host);
  EXPECT_EQ(back.pid, id.pid);
  EXPECT_EQ(back.start_ticks, id.start_ticks);

  // A host name with characters that could change the path or the parse.
  recovery_id odd{"../my-box/x", 7, 1};
  // Only the two numbers are compared after the round trip: the host has to change to lose its
  // slashes, so it need not come back equal.
  const std::string odd_name = recovery_file_name(odd);
  EXPECT_EQ(odd_name.find('/'), std::string::npos);
  ASSERT_TRUE(parse_recovery_file_name(odd_name, back));
  EXPECT_EQ(back.pid, 7);
  EXPECT_EQ(back.start_ticks, 1u);

  // Each name breaks one rule: a suffix after the numbers, a missing or non-numeric part, process
  // id 0, an empty host, a space in the host, or a start time too long for 64 bits. Refusing the
  // -declined form is what keeps a file the user turned down from being offered again.
  for (const char* other : {"tempa-host-12-34-declined.tpj", "tempa-host-12-34.tpj.tmp",
                            "painting.tpj", "tempa-host-12.tpj", "tempa-host-x-34.tpj",
                            "tempa-host-0-34.tpj", "tempa--12-34.tpj", "tempa-host-12-.tpj",
                            "tempa-a b-12-34.tpj", "tempa-host-12-99999999999999999999999.tpj"})
    EXPECT_FALSE(parse_recovery_file_name(other, back)) << other;
}

TEST(recovery, start_time_is_read_after_the_command_name) {
  unsigned long long t = 0;
  // A command name with spaces and a parenthesis must not shift the fields.
  std::string line = "1234 (we ird) name) S 1 1234 1234 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 "
                     "556677 1000000 200 18446744073709551615";
  // The command name ends at the last parenthesis. Counting words from there, S is the first and
  // 556677 the twentieth, which is field 22 of the stat line. Splitting the whole line at spaces
  // would give 1 as field 22, because this name fills three words and pushes the rest along by
  // two.
  ASSERT_TRUE(parse_proc_stat_start_ticks(line, t));
  EXPECT_EQ(t, 556677u);
  EXPECT_FALSE(parse_proc_stat_start_ticks("1234 (x) S 1 2", t));
  EXPECT_FALSE(parse_proc_stat_start_ticks("garbage", t));

  // This process is running, with the start time its id names.
  recovery_id self = this_process_recovery_id();
  EXPECT_EQ(self.pid, long(getpid()));
  EXPECT_GT(self.start_ticks, 0u);
  // Passing the id's own host matters: for a foreign host the answer is true without any match, so
  // this call would prove nothing about the real lookup.
  EXPECT_TRUE(recovery_owner_running(self, self.host));
}

TEST(recovery, a_program_counts_as_running_only_with_its_own_start_time) {
  auto alive = [](long pid, unsigned long long& ticks) {
    if (pid != 100) return false;
    ticks = 5000;
    return true;
  };
  struct row {
    recovery_id id;
    bool running;
  } rows[] = {
      {{"box", 100, 5000}, true},     // the same program
      {{"box", 100, 4000}, false},    // its process id was reused by another program
      {{"box", 200, 5000}, false},    // no such process
      {{"other", 200, 5000}, true},   // another machine's file: cannot tell, leave it alone
  };
  // The last row uses a process id the lookup denies, so its true can come only from the foreign
  // host name.
  for (const row& r : rows)
    EXPECT_EQ(recovery_owner_running(r.id, "box", alive), r.running) << r.id.host << r.id.pid;
}

TEST(recovery, abandoned_files_are_listed_newest_first) {
  char tmpl[] = "/tmp/tempa-recovery-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  auto touch = [&](const std::string& name, long long mtime) {
    // The unnamed stream closes at the end of this statement, so the byte is written before utime
    // sets the time. A write after utime would move the time to now.
    std::ofstream(dir + "/" + name) << "x";
    struct utimbuf t{time_t(mtime), time_t(mtime)};
    utime((dir + "/" + name).c_str(), &t);
  };
  // Every process gets start time 1, the number all the names below carry, so the process id alone
  // decides who is running.
  auto alive = [](long pid, unsigned long long& ticks) {
    ticks = 1;
    return pid == 10;
  };
  touch("tempa-box-10-1.tpj", 3000);          // still running
  touch("tempa-box-11-1.tpj", 1000);          // ended
  touch("tempa-box-12-1.tpj", 2000);          // ended, newer
  touch("tempa-box-13-1-declined.tpj", 4000); // kept aside by an earlier start
  touch("tempa-far-14-1.tpj", 5000);          // another machine
  touch("notes.txt", 6000);
  // Two of the six files remain. The four that must be skipped have the newest times, so one let
  // in by mistake would also take first place in the list.
  std::vector<abandoned_recovery> found = abandoned_recovery_files(dir, "box", alive);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].path, dir + "/tempa-box-12-1.tpj");
  EXPECT_EQ(found[0].mtime, 2000);
  EXPECT_EQ(found[1].path, dir + "/tempa-box-11-1.tpj");
  // A folder that does not exist yet, as before a first autosave, gives an empty list and no
  // failure.
  EXPECT_TRUE(abandoned_recovery_files(dir + "/missing", "box", alive).empty());
  std::system(("rm -rf " + dir).c_str());
}

TEST(recovery, declined_files_never_overwrite_each_other) {
  std::set<std::string> present;
  auto exists = [&](const std::string& p) { return present.count(p) > 0; };
  EXPECT_EQ(declined_recovery_path("/s/tempa-b-1-2.tpj", exists), "/s/tempa-b-1-2-declined.tpj");
  // Numbering starts at 2 after the plain -declined name, so with both of these taken the next
  // free name ends in -3.
  present = {"/s/tempa-b-1-2-declined.tpj", "/s/tempa-b-1-2-declined-2.tpj"};
  EXPECT_EQ(declined_recovery_path("/s/tempa-b-1-2.tpj", exists),
            "/s/tempa-b-1-2-declined-3.tpj");
}

TEST(recovery, private_folders_are_made_with_their_parents) {
  char tmpl[] = "/tmp/tempa-dirs-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = std::string(tmpl) + "/a/b/tempa";
  // Three levels are missing below the mkdtemp folder, so one call has to make a, then b, then
  // tempa.
  ASSERT_TRUE(make_private_dirs(dir));
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(make_private_dirs(dir));  // already there
  std::ofstream(std::string(tmpl) + "/file") << "x";
  // A plain file cannot be a parent folder, so this fails for root too, which a permission check
  // would not.
  EXPECT_FALSE(make_private_dirs(std::string(tmpl) + "/file/sub"));
  std::system((std::string("rm -rf ") + tmpl).c_str());
}

TEST(autosave_timer, saves_only_changes_and_changes_do_not_postpone_it) {
  // With an interval of 120, the change at 10 sets the deadline to 130, and the changes at 100 and
  // 129 leave it there. Counting from the latest change would move it to 249, and steady painting
  // would never be saved.
  autosave_timer t(120);
  EXPECT_FALSE(t.due(1e6));  // nothing changed: never
  t.changed(10);
  EXPECT_FALSE(t.due(129));
  t.changed(100);  // painting on does not move the deadline
  t.changed(129);
  EXPECT_TRUE(t.due(130));
  t.saved();
  EXPECT_FALSE(t.due(1000));
  t.changed(1000);  // the next change starts a new countdown
  EXPECT_FALSE(t.due(1119));
  EXPECT_TRUE(t.due(1120));

  // Interval 0 means off. Treated as an ordinary interval, it would make the change at time 0 due
  // at once.
  autosave_timer off(0);
  off.changed(0);
  EXPECT_FALSE(off.enabled());
  EXPECT_FALSE(off.due(1e9));
}

TEST(background_job, runs_one_job_at_a_time_and_hands_over_its_result_once) {
  background_job job;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // The gate holds the first job open, so the busy and refusal checks below do not depend on
  // timing. A shared future is used because the lambda can hold a copy of it.
  ASSERT_TRUE(job.start([gate] {
    gate.wait();
    return std::string("disk full");
  }));
  EXPECT_TRUE(job.busy());
  EXPECT_FALSE(job.start([] { return std::string(); }));  // refused while one runs
  EXPECT_FALSE(job.take_result().has_value());
  release.set_value();
  // Opening the gate only lets the job go on; without this wait, take_result could run before the
  // result is there.
  job.wait();
  std::optional<std::string> r = job.take_result();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "disk full");
  EXPECT_FALSE(job.take_result().has_value());
  ASSERT_TRUE(job.start([] { return std::string(); }));
  job.wait();
  r = job.take_result();
  // An empty text is still a result: the optional keeps a job that ended without an error apart
  // from one with nothing to hand over.
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "");
}

// Leaving the program stops an autosave that is still packing: the writer ends
// before its next layer, the old recovery file stays as it was and no
// temporary file is left; without the request the same snapshot is written.
TEST(background_job, a_stopped_autosave_writes_nothing_and_leaves_the_old_file) {
  char dir_template[] = "/tmp/tempa-stop-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template, path = dir + "/r.tpj";
  { std::ofstream(path) << "old"; }
  project_snapshot snap;
  snap.width = snap.height = 8;
  snap.layers.resize(3);
  for (layer_snapshot& l : snap.layers) {
    // Four halves for each of the 8 x 8 pixels, while the material below has one float per pixel.
    l.color.assign(8 * 8 * 4, 0x3c00);  // 1.0 as a half float
    l.material.assign(8 * 8, 0.5f);
  }
  auto file_text = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto entries = [&] {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
      closedir(d);
    }
    // The old file alone counts as 1, so a temporary left beside it would show as 2.
    return n;
  };

  background_job job;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  const std::atomic<bool>* stop = &job.stop_flag();
  // The path and the snapshot are captured by reference, so the job must have ended before this
  // function returns.
  ASSERT_TRUE(job.start([&, gate, stop] {
    gate.wait();  // the request arrives while the job is under way
    std::string error;
    return write_project_snapshot(path, snap, error, stop) ? std::string() : error;
  }));
  // The request comes before the gate opens, so the writer is sure to find the flag set. In the
  // other order it could finish first and replace the old file.
  job.request_stop();
  release.set_value();
  job.wait();
  std::optional<std::string> r = job.take_result();
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->empty());
  EXPECT_EQ(file_text(), "old");
  EXPECT_EQ(entries(), 1);

  // The next job starts with the request cleared.
  ASSERT_TRUE(job.start([&, stop] {
    std::string error;
    return write_project_snapshot(path, snap, error, stop) ? std::string() : error;
  }));
  job.wait();
  r = job.take_result();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "");
  // Path, snapshot and flag pointer are the same as before, so only the cleared request explains
  // why the write now goes through.
  EXPECT_NE(file_text(), "old");
  EXPECT_EQ(entries(), 1);
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

// Every setting a project file holds, and every layer-stack change, changes
// the signature; looking again without a change does not.
TEST(autosave, the_signature_follows_what_a_project_file_holds_besides_pixels) {
  layer_stack s;
  for (int i = 0; i < 2; ++i) s.layer_list.push_back(std::make_unique<layer>());
  project_header h;
  std::vector<uint8_t> before, after;
  painting_signature(h, s, before);
  painting_signature(h, s, after);
  EXPECT_EQ(before, after);

  struct change {
    const char* what;
    std::function<void(project_header&, layer_stack&)> apply;
  };
  // The two layers are made alike, so the "order" row passes only if the signature holds something
  // that differs between two fresh layers, not just their settings.
  const std::vector<change> changes = {
      {"brush size", [](project_header& h, layer_stack&) { h.brush_size += 1; }},
      {"grid cells", [](project_header& h, layer_stack&) { h.grid_cells += 1; }},
      {"canvas width", [](project_header& h, layer_stack&) { h.canvas_width = 640; }},
      {"opacity", [](project_header&, layer_stack& s) { s.layer_list[0]->opacity = 0.5f; }},
      {"hidden", [](project_header&, layer_stack& s) { s.layer_list[1]->hidden = 1; }},
      {"style", [](project_header&, layer_stack& s) { s.layer_list[1]->style = 2; }},
      {"undone", [](project_header&, layer_stack& s) { s.layer_list[0]->UNDO_GET = undo_bits::undone; }},
      {"moved", [](project_header&, layer_stack& s) { s.layer_list[0]->posx = 3; }},
      {"order", [](project_header&, layer_stack& s) { std::swap(s.layer_list[0], s.layer_list[1]); }},
      {"new layer", [](project_header&, layer_stack& s) { s.layer_list.push_back(std::make_unique<layer>()); }},
  };
  for (const change& c : changes) {
    // A fresh header and stack for each row keep one change from hiding or causing the difference
    // of the next.
    project_header h2;
    layer_stack s2;
    for (int i = 0; i < 2; ++i) s2.layer_list.push_back(std::make_unique<layer>());
    painting_signature(h2, s2, before);
    c.apply(h2, s2);
    painting_signature(h2, s2, after);
    EXPECT_NE(before, after) << c.what;
  }
  // The snapshot bit alone (a stroke in progress keeps its undo copy) is no change.
  painting_signature(h, s, before);
  // The undone value of this same field does count, as the table shows, so the signature can
  // neither copy the field whole nor leave it out.
  s.layer_list[0]->UNDO_GET = undo_bits::snapshot;
  painting_signature(h, s, after);
  EXPECT_EQ(before, after);
}

TEST(autosave, the_recovery_question_names_the_local_time) {
  const char* old = std::getenv("TZ");
  // The text is copied because setenv may invalidate the pointer getenv returned.
  const std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(recovery_question(1797191762), "Recover the painting from 2026-12-13 19:56:02?");
  // In a POSIX zone string the sign counts westward, so CET-1 is one hour ahead of UTC: 19:56:02
  // becomes 20:56:02.
  setenv("TZ", "CET-1", 1);
  tzset();
  EXPECT_EQ(local_time_text(1797191762), "2026-12-13 20:56:02");
  // An unset TZ must be removed again, since an empty one means UTC and not the system's zone.
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(autosave, the_command_line_sets_the_interval) {
  command_line cl;
  std::string err;
  ASSERT_TRUE(parse_command_line({"tempa"}, cl, err));
  EXPECT_EQ(cl.autosave_seconds, 120);
  ASSERT_TRUE(parse_command_line({"tempa", "--autosave", "0"}, cl, err));
  EXPECT_EQ(cl.autosave_seconds, 0);
  ASSERT_TRUE(parse_command_line({"tempa", "--autosave", "1.5", "a.tpj"}, cl, err));
  EXPECT_EQ(cl.autosave_seconds, 1.5);
  EXPECT_EQ(cl.project_path, "a.tpj");
  // A NaN compares false with every bound, so a check for values outside the range would let it
  // through; 1e99 is a proper number but too large.
  for (const char* bad : {"-1", "x", "", "nan", "1e99"}) {
    command_line c;
    EXPECT_FALSE(parse_command_line({"tempa", "--autosave", bad}, c, err)) << bad;
    EXPECT_NE(err.find("--autosave"), std::string::npos);
  }
  EXPECT_FALSE(parse_command_line({"tempa", "--autosave"}, cl, err));
}

// The read-back's half floats become the file's floats exactly, with or
// without the processor's conversion.
TEST(autosave, half_floats_convert_exactly) {
  // There are only 65536 halves, so every one is tried.
  std::vector<uint16_t> all(65536);
  for (size_t i = 0; i < all.size(); ++i) all[i] = uint16_t(i);
  std::vector<float> fast(all.size());
  halves_to_floats(all.data(), fast.data(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    const float portable = half_to_float(all[i]);
    // NaNs never compare equal, so only being NaN is checked. Past this point, exponent 31 can
    // only mean infinity.
    if (std::isnan(portable)) {
      EXPECT_TRUE(std::isnan(fast[i])) << i;
      continue;
    }
    // The half's value from its fields.
    const int e = int(i >> 10) & 31, m = int(i & 1023);
    const double sign = (i & 0x8000) ? -1 : 1;
    // For 0x3c00, e is 15 and m is 0, giving 1024 * 2^-10 = 1. With e at 0 there is no implied
    // leading bit, so m = 1 gives 2^-24.
    const double value = e == 31  ? sign * INFINITY
                         : e == 0 ? sign * std::ldexp(m, -24)
                                  : sign * std::ldexp(1024 + m, e - 25);
    ASSERT_EQ(double(portable), value) << i;
    // The bytes are compared because == above treats 0 and -0 as equal.
    ASSERT_EQ(std::memcmp(&portable, &fast[i], 4), 0) << i;
  }
}
