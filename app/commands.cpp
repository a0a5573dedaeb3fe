/*
 * Evaluates the command table: command_runs splits a group into runs of rows that share a key,
 * first_matching_row picks the row to fire within a run, and condition_holds decides each match.
 */
#include "app/commands.h"

bool condition_holds(const command_condition& c, const command_inputs& in) {
  const uint8_t m = in.modifier_keys;
  switch (c.test) {
    case modifier_test::any:
      break;
    case modifier_test::exactly:
      if (m != c.mask) return false;
      break;
    case modifier_test::held:
      if ((m & c.mask) != c.mask) return false;
      break;
    case modifier_test::not_held:
      if (m & c.mask) return false;
      break;
  }
  // An empty key_down or state function makes a condition that needs it fail instead of being
  // called.
  if (c.key_held != 0 && !(in.key_down && in.key_down(c.key_held))) return false;
  if (c.state != command_state::none && !(in.state && in.state(c.state))) return false;
  return true;
}

const command_row* first_matching_row(const command_row* first, const command_row* last,
                                      const command_inputs& in) {
  for (const command_row* r = first; r != last; ++r)
    if (condition_holds(r->when, in)) return r;
  return nullptr;
}

bool command_run::connected() const {
  for (const command_row* r = first; r != last; ++r)
    if (r->handler) return true;
  return false;
}

std::vector<command_run> command_runs(const std::vector<command_row>& table, command_group g) {
  std::vector<command_run> runs;
  const command_row* begin = table.data();
  const command_row* end = begin + table.size();
  for (const command_row* r = begin; r != end;) {
    const command_row* next = r + 1;
    // Only neighbouring rows join, so a key's rows must stand together in the table: a row of
    // another key between them splits the run, and each part then picks its own winner.
    while (next != end && next->group == r->group && next->key == r->key &&
           next->key_last == r->key_last && next->query == r->query)
      ++next;
    if (r->group == g) runs.push_back({r, next});
    r = next;
  }
  return runs;
}
