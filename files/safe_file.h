#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writes a file so that it is never left half written: the bytes go to a
// temporary file in the target's folder, every write is checked, the file is
// flushed to the disk, and only then renamed over the target. A write that
// fails for any reason (no folder, no permission, disk full, the process
// killed on the way) leaves whatever was at the target before, byte for byte.
// A read-only target is refused. The temporary is named after the target, this
// program and its process (".NAME.tempa-save-PID-XXXXXX"); one left by a save
// that was killed is removed by the next save to its folder.
class safe_file {
 public:
  safe_file() = default;
  ~safe_file();  // an uncommitted file is removed
  safe_file(const safe_file&) = delete;
  safe_file& operator=(const safe_file&) = delete;

  // Creates the temporary file beside `path`. False with a reason.
  bool open(const std::string& path);
  // Appends bytes; after the first failure every call returns false.
  bool write(const void* data, size_t size);
  bool write(const std::vector<uint8_t>& b) { return write(b.data(), b.size()); }
  bool write(const std::string& s) { return write(s.data(), s.size()); }
  // Flushes, syncs and renames over the target. False with a reason; the
  // target is then untouched.
  bool commit();
  // Drops the temporary file.
  void abandon();

  const std::string& error() const { return error_; }
  const std::string& temp_path() const { return temp_; }

 private:
  bool fail(const std::string& what, int err);
  std::string target_, temp_, error_;
  int fd_ = -1;
  bool failed_ = false;
};

// False with a reason when `path` is an existing file that may not be
// replaced: one this user cannot write, or one without any write permission
// (which root could write but was plainly meant to stay).
bool target_writable(const std::string& path, std::string& error);

// Removes from `folder` the temporary files of saves that died mid-way: those
// of this program's naming whose process is gone and that nobody holds open
// for writing. Never one of this process, whose other saves may be under way.
// The number removed.
int remove_stale_temporaries(const std::string& folder);

// The whole of `bytes` written safely to `path`; false with a reason.
bool write_file_safely(const std::string& path, const std::vector<uint8_t>& bytes,
                       std::string& error);

// Reads a whole file; false with a reason (missing, unreadable, a folder, or
// larger than `max_size`).
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error,
                     uint64_t max_size = uint64_t(4) << 30);
