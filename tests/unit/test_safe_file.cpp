#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../files/file_size_limit.h"
#include "../files/project_fixtures.h"
#include "files/safe_file.h"

namespace fs = std::filesystem;
using project_fixtures::read_file;
using project_fixtures::write_file;

namespace {

std::string fresh_dir(const std::string& name) {
  const fs::path d = fs::temp_directory_path() / ("tempa_safe_file_" + name);
  fs::remove_all(d);
  fs::create_directories(d);
  return d.string();
}

size_t entries(const std::string& dir) {
  return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

const std::vector<uint8_t> old_bytes = {'o', 'l', 'd', 0, 1, 2, 3};

}  // namespace

TEST(safe_file, replaces_the_file_and_keeps_its_permissions) {
  const std::string dir = fresh_dir("replace");
  const std::string path = dir + "/picture.tpj";
  write_file(path, old_bytes);
  chmod(path.c_str(), 0640);
  std::vector<uint8_t> fresh(300000);
  for (size_t i = 0; i < fresh.size(); ++i) fresh[i] = uint8_t(i * 31);
  std::string error;
  ASSERT_TRUE(write_file_safely(path, fresh, error)) << error;
  EXPECT_EQ(read_file(path), fresh);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(entries(dir), 1u);  // no temporary file left behind
}

// Targets that cannot be written, even by root: a missing folder, a "folder"
// that is a file, a target that is a folder. Each fails with a reason and
// leaves everything as it was.
TEST(safe_file, unwritable_targets_fail_with_a_reason) {
  const std::string dir = fresh_dir("unwritable");
  write_file(dir + "/plain_file", old_bytes);
  fs::create_directories(dir + "/a_folder.tpj");
  for (const std::string& path : {dir + "/missing/picture.tpj", dir + "/plain_file/picture.tpj",
                                  dir + "/a_folder.tpj", std::string()}) {
    std::string error;
    EXPECT_FALSE(write_file_safely(path, {1, 2, 3}, error)) << path;
    EXPECT_FALSE(error.empty()) << path;
  }
  EXPECT_EQ(read_file(dir + "/plain_file"), old_bytes);
  EXPECT_TRUE(fs::is_directory(dir + "/a_folder.tpj"));
  EXPECT_EQ(entries(dir), 2u);
}

// A full disk, simulated with the file-size limit (which binds root too): the
// write fails part-way, the old file stays byte for byte, no temporary is left.
TEST(safe_file, a_full_disk_keeps_the_old_file) {
  const std::string dir = fresh_dir("full");
  const std::string path = dir + "/picture.tpj";
  write_file(path, old_bytes);
  std::string error;
  bool ok = true;
  ASSERT_TRUE(with_file_size_limit(
      4096, [&] { ok = write_file_safely(path, std::vector<uint8_t>(100000, 7), error); }));
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_EQ(read_file(path), old_bytes);
  EXPECT_EQ(entries(dir), 1u);
}

// A child process starts a save to `path`, writes part of it and is killed:
// its process id when it died by the signal, else -1.
pid_t kill_a_save_mid_way(const std::string& path) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    safe_file f;
    if (f.open(path)) {
      f.write(std::vector<uint8_t>(50000, 9));
      raise(SIGKILL);
    }
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? child : -1;
}

// The process killed in the middle of a save: the target is untouched.
TEST(safe_file, a_kill_mid_way_keeps_the_old_file) {
  const std::string dir = fresh_dir("killed");
  const std::string path = dir + "/picture.tpj";
  write_file(path, old_bytes);
  ASSERT_GT(kill_a_save_mid_way(path), 0);
  EXPECT_EQ(read_file(path), old_bytes);
}

TEST(safe_file, reading_missing_and_folder_paths_fails) {
  const std::string dir = fresh_dir("read");
  std::vector<uint8_t> b;
  std::string error;
  EXPECT_FALSE(read_whole_file(dir + "/none.tpj", b, error));
  EXPECT_FALSE(read_whole_file(dir, b, error));
  write_file(dir + "/f", old_bytes);
  EXPECT_FALSE(read_whole_file(dir + "/f", b, error, 3));
  ASSERT_TRUE(read_whole_file(dir + "/f", b, error)) << error;
  EXPECT_EQ(b, old_bytes);
}

// A read-only file is not replaced, also by root (who could write it): the
// save fails with a reason and the file keeps its bytes and mode.
TEST(safe_file, a_read_only_target_is_refused) {
  const std::string dir = fresh_dir("read_only");
  const std::string path = dir + "/picture.tpj";
  for (const mode_t mode : {mode_t(0444), mode_t(0400), mode_t(0)}) {
    write_file(path, old_bytes);
    chmod(path.c_str(), mode);
    std::string error;
    EXPECT_FALSE(target_writable(path, error)) << std::oct << mode;
    error.clear();
    EXPECT_FALSE(write_file_safely(path, {1, 2, 3}, error)) << std::oct << mode;
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    chmod(path.c_str(), 0644);
    EXPECT_EQ(read_file(path), old_bytes);
    EXPECT_EQ(entries(dir), 1u);
    fs::remove(path);
  }
  // A link to a read-only file is judged by the file.
  write_file(dir + "/real.tpj", old_bytes);
  chmod((dir + "/real.tpj").c_str(), 0444);
  fs::create_symlink(dir + "/real.tpj", dir + "/link.tpj");
  std::string error;
  EXPECT_FALSE(write_file_safely(dir + "/link.tpj", {1, 2, 3}, error));
  chmod((dir + "/real.tpj").c_str(), 0644);
  EXPECT_EQ(read_file(dir + "/real.tpj"), old_bytes);
  // Writable and new targets are fine.
  EXPECT_TRUE(target_writable(dir + "/real.tpj", error));
  EXPECT_TRUE(target_writable(dir + "/new.tpj", error));
}

namespace {

// The process id of a process that has ended.
pid_t ended_process() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> n;
  for (const auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
  std::sort(n.begin(), n.end());
  return n;
}

}  // namespace

// A save killed mid-way leaves its temporary, named plainly as this program's;
// the next save to that folder removes it, and nothing else.
TEST(safe_file, a_killed_save_s_temporary_goes_with_the_next_save) {
  const std::string dir = fresh_dir("stale");
  const std::string path = dir + "/picture.tpj";
  write_file(path, old_bytes);
  const pid_t child = kill_a_save_mid_way(path);
  ASSERT_GT(child, 0);
  std::vector<std::string> left = names_in(dir);
  ASSERT_EQ(left.size(), 2u);
  const std::string temp = left[0];
  EXPECT_EQ(temp.rfind(".picture.tpj.tempa-save-" + std::to_string(child) + "-", 0), 0u) << temp;

  // Names that are not a dead save's temporary stay.
  const std::string dead = std::to_string(ended_process());
  const std::vector<std::string> kept = {
      ".picture.tpj.Ab12Cd",                           // no mark of this program
      "picture.tpj.tempa-save-" + dead + "-Ab12Cd",    // not hidden
      ".picture.tpj.tempa-save-" + dead + "-Ab12",     // not the whole pattern
      ".picture.tpj.tempa-save-" + std::to_string(getpid()) + "-Ab12Cd",  // this process
      ".picture.tpj.tempa-save-1-Ab12Cd",              // a living process (init)
  };
  for (const std::string& k : kept) write_file(dir + "/" + k, old_bytes);
  const std::string stale2 = ".other.png.tempa-save-" + dead + "-xY9zQ1";
  write_file(dir + "/" + stale2, old_bytes);

  std::string error;
  ASSERT_TRUE(write_file_safely(dir + "/another.png", {1, 2, 3}, error)) << error;
  std::vector<std::string> expect = kept;
  expect.push_back("another.png");
  expect.push_back("picture.tpj");
  std::sort(expect.begin(), expect.end());
  EXPECT_EQ(names_in(dir), expect);
  EXPECT_EQ(read_file(path), old_bytes);
}

// A save under way in another process, or a temporary held open where its
// process id means nothing (another machine, another process space), stays.
TEST(safe_file, a_temporary_being_written_is_never_removed) {
  const std::string dir = fresh_dir("busy");
  const std::string path = dir + "/picture.tpj";
  const std::string held = dir + "/.held.tpj.tempa-save-" + std::to_string(ended_process()) + "-AbCdEf";
  write_file(held, old_bytes);
  int go[2], ready[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(ready), 0);
  const std::vector<uint8_t> fresh(70000, 5);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // A save in another process, and a lock such as a writer elsewhere holds.
    const int fd = ::open(held.c_str(), O_RDONLY);
    char c = 0;
    safe_file f;
    const bool ok = fd >= 0 && flock(fd, LOCK_EX) == 0 && f.open(path) &&
                    f.write(fresh.data(), 1000) && ::write(ready[1], "r", 1) == 1 &&
                    ::read(go[0], &c, 1) == 1 && f.write(fresh.data() + 1000, fresh.size() - 1000) &&
                    f.commit();
    _exit(ok ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(entries(dir), 2u);  // the writer's temporary and the held one
  std::string error;
  ASSERT_TRUE(write_file_safely(dir + "/other.tpj", {1, 2, 3}, error)) << error;
  EXPECT_EQ(entries(dir), 3u);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  int status = 0;
  waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // its save completed
  EXPECT_EQ(read_file(path), fresh);
  // Once nobody holds it, it is a dead save's temporary like any other.
  ASSERT_TRUE(write_file_safely(dir + "/other.tpj", {4}, error)) << error;
  EXPECT_FALSE(fs::exists(held));
  EXPECT_EQ(entries(dir), 2u);
  for (int fd : {go[0], go[1], ready[0], ready[1]}) close(fd);
}
