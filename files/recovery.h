#pragma once

#include <functional>
#include <string>
#include <vector>

// Recovery files: where the autosaves of a running program go, how they are
// named, and which of them a program that ended abnormally left behind.
//
// Every running program writes its own file, named after the machine, its
// process id and the process's start time (clock ticks since boot), so two
// programs never share a name, and a later program with a reused process id
// can still tell that the earlier one is gone.

struct recovery_id {
  std::string host;
  long pid = 0;
  unsigned long long start_ticks = 0;
};

// "$XDG_STATE_HOME/tempa", or "$HOME/.local/state/tempa" when that is unset or
// not absolute; empty when neither variable gives an absolute folder.
std::string recovery_dir(const char* xdg_state_home, const char* home);

// "tempa-<host>-<pid>-<ticks>.tpj"; the host name keeps only [A-Za-z0-9._]
// (anything else becomes '_'), so the name is always one plain path component.
std::string recovery_file_name(const recovery_id& id);
// The id a recovery file name stands for; false for any other name (including
// the "-declined" files, which are kept aside for good).
bool parse_recovery_file_name(const std::string& name, recovery_id& out);

// This program's id.
recovery_id this_process_recovery_id();

// Start time (ticks since boot) of a running process; false when there is none.
using start_time_query = std::function<bool(long pid, unsigned long long& ticks)>;
bool process_start_ticks(long pid, unsigned long long& ticks);
// The field of /proc/<pid>/stat that holds the start time; false when the text
// is not such a line.
bool parse_proc_stat_start_ticks(const std::string& stat_line, unsigned long long& ticks);

// Whether the program that wrote a recovery file may still be running. A file
// of another machine (a home folder shared between machines) counts as running,
// since nothing here can tell.
bool recovery_owner_running(const recovery_id& id, const std::string& this_host,
                            const start_time_query& start_time_of = process_start_ticks);

struct abandoned_recovery {
  std::string path;
  long long mtime = 0;  // seconds since the epoch: when the painting was last saved
};
// The recovery files in `dir` whose programs are no longer running, newest first.
std::vector<abandoned_recovery> abandoned_recovery_files(
    const std::string& dir, const std::string& this_host,
    const start_time_query& start_time_of = process_start_ticks);

// The name a declined recovery file is kept under: "<stem>-declined.tpj", or
// "<stem>-declined-2.tpj" and so on when that exists already.
std::string declined_recovery_path(const std::string& path,
                                   const std::function<bool(const std::string&)>& exists);

// Creates `dir` and its missing parents (mode 0700: paintings are private).
bool make_private_dirs(const std::string& dir);
