/*
 * Checks that a string of description:extensions entries becomes glob patterns, and that entries
 * lacking a colon or any extension are dropped.
 */
#include <gtest/gtest.h>

#include "platform/dialogs.h"

TEST(file_dialog, filter_list_becomes_patterns) {
  std::vector<file_filter> f =
      parse_file_filters("Tempa Projects:tpj;Images:png,jpg;All Files:*;broken;Empty:");
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].description, "Tempa Projects");
  EXPECT_EQ(f[0].patterns, "*.tpj");
  EXPECT_EQ(f[1].patterns, "*.png;*.jpg");
  EXPECT_EQ(f[2].description, "All Files");
  EXPECT_EQ(f[2].patterns, "*");
}
