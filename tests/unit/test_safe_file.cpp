#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The process killed in the middle of a save: the target is untouched.
TEST(safe_file, a_kill_mid_way_keeps_the_old_file) {
  const std::string dir = fresh_dir("killed");
  const std::string path = dir + "/picture.tpj";
  write_file(path, old_bytes);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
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
  ASSERT_TRUE(WIFSIGNALED(status));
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
