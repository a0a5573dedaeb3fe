/*
 * Checks how the undo history's memory limit is chosen, from the command line option and from the
 * machine's physical memory when no option is given.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "app/command_line.h"
#include "canvas/history.h"

TEST(history_options, the_command_line_sets_the_memory_in_mib) {
  command_line cl;
  std::string err;
  ASSERT_TRUE(parse_command_line({"tempa"}, cl, err));
  EXPECT_EQ(cl.history_memory_mb, 0) << "0: the default budget";
  ASSERT_TRUE(parse_command_line({"tempa", "--history-memory", "256", "a.tpj"}, cl, err));
  EXPECT_EQ(cl.history_memory_mb, 256);
  EXPECT_EQ(cl.project_path, "a.tpj");
  // Zero, negative, non-numeric, empty and huge values all fail, and the error must name the
  // option.
  for (const char* bad : {"0", "-5", "x", "", "nan", "1e99"}) {
    command_line c;
    EXPECT_FALSE(parse_command_line({"tempa", "--history-memory", bad}, c, err)) << bad;
    EXPECT_NE(err.find("--history-memory"), std::string::npos) << bad;
  }
  command_line c;
  EXPECT_FALSE(parse_command_line({"tempa", "--history-memory"}, c, err));
}

TEST(history_options, the_default_budget_is_a_gib_or_a_quarter_of_the_memory) {
  const uint64_t gib = uint64_t(1) << 30;
  // The quarter applies below 4 GiB of memory: 2 GiB gives a 512 MiB budget.
  const uint64_t physical = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGE_SIZE));
  EXPECT_EQ(painting_history::default_budget(), std::min(gib, physical / 4));
}
