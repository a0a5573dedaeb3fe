/*
 * Stops at the first way that gives an answer of 0 or more, where only 1 counts as OK; an empty
 * list goes straight to the fallback.
 */
#include "platform/prompt.h"

bool ask_ok_cancel(const std::string& caption, const std::string& question, question_kind kind,
                   const std::vector<prompt_way>& ways, std::ostream& err) {
  for (const prompt_way& way : ways) {
    const int answer = way(caption, question);
    if (answer >= 0) return answer == 1;
  }
  const bool ok = kind == question_kind::exit;
  err << "tempa: no message box can be shown: \"" << caption << ": " << question << "\": "
      << (ok ? "leaving" : "refused") << "\n";
  return ok;
}
