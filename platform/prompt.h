#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// OK/Cancel questions, and what an unanswerable one means.

// What kind of question is asked decides what happens when no message box can
// be shown at all: the exit question then ends the program (the user asked to
// leave, and must be able to), a question whose OK destroys work is refused.
enum class question_kind { exit, destructive };

// One way of showing the question: 1 for OK, 0 for Cancel (or the box closed),
// -1 when the box could not be shown.
using prompt_way = std::function<int(const std::string& caption, const std::string& question)>;

// Tries each way in turn until one can show the question. When none can, the
// question goes to `err` with what is done instead, and the kind's answer is
// returned: true (OK) for the exit question, false for a destructive one.
bool ask_ok_cancel(const std::string& caption, const std::string& question, question_kind kind,
                   const std::vector<prompt_way>& ways, std::ostream& err);
