#include <gtest/gtest.h>

#include <sstream>

#include "platform/prompt.h"

namespace {
// A way of asking that gives a fixed answer and counts how often it was asked.
struct fake_box {
  int answer;
  int asked = 0;
  prompt_way way() {
    return [this](const std::string&, const std::string&) {
      ++asked;
      return answer;
    };
  }
};
}  // namespace

// The first box that can be shown answers; the next ones are not tried.
TEST(prompt, the_first_box_that_can_be_shown_answers) {
  struct row {
    int first, second;
    bool want;
    int second_asked;
  } rows[] = {{1, 0, true, 0}, {0, 1, false, 0}, {-1, 1, true, 1}, {-1, 0, false, 1}};
  for (const row& r : rows) {
    for (question_kind kind : {question_kind::exit, question_kind::destructive}) {
      fake_box a{r.first}, b{r.second};
      std::ostringstream err;
      EXPECT_EQ(ask_ok_cancel("Tempa", "Sure?", kind, {a.way(), b.way()}, err), r.want);
      EXPECT_EQ(a.asked, 1);
      EXPECT_EQ(b.asked, r.second_asked);
      EXPECT_EQ(err.str(), "");
    }
  }
}

// With no box at all the question is printed; leaving is never trapped and
// nothing is destroyed unasked.
TEST(prompt, an_unanswerable_question_exits_or_is_refused_by_its_kind) {
  for (question_kind kind : {question_kind::exit, question_kind::destructive}) {
    fake_box gtk{-1}, sdl{-1};
    std::ostringstream err;
    const bool ok = ask_ok_cancel("Exit Tempa...", "Are you sure you want to leave?", kind,
                                  {gtk.way(), sdl.way()}, err);
    EXPECT_EQ(ok, kind == question_kind::exit);
    EXPECT_EQ(gtk.asked + sdl.asked, 2);
    EXPECT_NE(err.str().find("Are you sure you want to leave?"), std::string::npos) << err.str();
  }
}
