/*
 * Checks the keyboard command table at three levels: single conditions, the choice of a row among
 * several, and the program's real table with the help page written from it. Each case builds a
 * command_inputs from plain values in place of a keyboard and a running program, asks for the
 * first matching row, and compares that row's help text, so the help text serves as the row's
 * identity and changing its wording in the table means changing it here too. The help page is read
 * from disk and compared with the table row by row in table order. The last test covers turning a
 * file path into a URL.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/help.h"
#include "base/frame_state.h"
#include "platform/keys.h"

namespace {

using namespace modifier;

void handled(application&, int) {}

// The key is passed twice so that the row's key range holds just that one key. What varies between
// rows built here is the key, the condition and the help text by which a test recognises the row.
command_row row(int key, command_condition when, const char* help) {
  return {10, command_group::paint, key, key, key_query::hit, when, handled, nullptr, help};
}

// Inputs with the given modifier mask, physical keys held and program states.
command_inputs inputs(uint8_t mods, std::vector<int> down = {},
                      std::vector<command_state> states = {}) {
  // The mask and the held keys are set independently: passing ctrl does not mark a Ctrl key as
  // down. A test of a row that asks for a physical key must give both, as the Ctrl+Z cases do.
  command_inputs in;
  in.modifier_keys = mods;
  // Both lambdas capture their vector by value because they are called after this function has
  // returned, when its parameters are gone.
  in.key_down = [down](int k) { return std::find(down.begin(), down.end(), k) != down.end(); };
  in.state = [states](command_state s) {
    return std::find(states.begin(), states.end(), s) != states.end();
  };
  return in;
}

// The result points at the help text itself and not into the rows, so it stays valid when a
// temporary vector is passed, since the texts used here are string literals.
const char* match(const std::vector<command_row>& rows, const command_inputs& in) {
  const command_row* r = first_matching_row(rows.data(), rows.data() + rows.size(), in);
  return r ? r->help : "none";
}

// The row of the program's table that `key` runs under these inputs, by its
// help text ("none" when no row matches).
const char* program_row(int key, const command_inputs& in, command_group g) {
  // The first run whose key range covers the key decides the answer, even when none of its rows
  // match. That keeps "none" (the key is in the group but its conditions fail) apart from "no such
  // key" (a wrong group or a key missing from the table).
  for (const command_run& run : command_runs(command_table(), g))
    if (run.first->key <= key && key <= run.first->key_last) {
      const command_row* r = first_matching_row(run.first, run.last, in);
      return r ? r->help : "none";
    }
  return "no such key";
}

TEST(command_conditions, modifier_tests_states_and_physical_keys) {
  // An empty condition holds under whatever modifiers are down. Of the tests, exactly compares the
  // whole mask, so Ctrl+Shift fails once Alt is added, while held ignores extra modifiers, so
  // Shift still passes with Ctrl and Alt down. A physical key or a state in the condition must
  // hold in addition to the modifier test, as the last three cases show for mirror_on.
  const struct {
    command_condition when;
    uint8_t mods;
    std::vector<int> down;
    std::vector<command_state> states;
    bool holds;
  } cases[] = {
      {{}, ctrl | alt, {}, {}, true},
      {{modifier_test::exactly, 0, 0, command_state::none}, 0, {}, {}, true},
      {{modifier_test::exactly, 0, 0, command_state::none}, shift, {}, {}, false},
      {{modifier_test::exactly, ctrl | shift, 0, command_state::none}, ctrl | shift, {}, {}, true},
      {{modifier_test::exactly, ctrl | shift, 0, command_state::none},
       ctrl | shift | alt,
       {},
       {},
       false},
      {{modifier_test::exactly, ctrl, 0, command_state::none}, ctrl | shift, {}, {}, false},
      {{modifier_test::held, shift, 0, command_state::none}, shift | ctrl | alt, {}, {}, true},
      {{modifier_test::held, shift, 0, command_state::none}, ctrl, {}, {}, false},
      {{modifier_test::not_held, ctrl, 0, command_state::none}, shift | alt, {}, {}, true},
      {{modifier_test::not_held, ctrl, 0, command_state::none}, ctrl | alt, {}, {}, false},
      {{modifier_test::any, 0, key::left_ctrl, command_state::none},
       ctrl,
       {key::left_ctrl},
       {},
       true},
      {{modifier_test::any, 0, key::left_ctrl, command_state::none},
       ctrl,
       {key::right_ctrl},
       {},
       false},
      {{modifier_test::held, shift, 0, command_state::mirror_on},
       shift,
       {},
       {command_state::mirror_on},
       true},
      {{modifier_test::held, shift, 0, command_state::mirror_on},
       shift,
       {},
       {command_state::mask_mode},
       false},
      {{modifier_test::held, shift, 0, command_state::mirror_on},
       0,
       {},
       {command_state::mirror_on},
       false},
  };
  // The conditions have no readable printed form, so a failure is reported by its position in the
  // list, counted from 0.
  int i = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(condition_holds(c.when, inputs(c.mods, c.down, c.states)), c.holds) << "case " << i;
    ++i;
  }
}

TEST(command_conditions, first_matching_row_wins) {
  const std::vector<command_row> rows = {
      row(key::D, {modifier_test::exactly, shift, 0, command_state::none}, "shift"),
      row(key::D, {modifier_test::held, shift, 0, command_state::none}, "shift held"),
      row(key::D, {}, "otherwise"),
      row(key::D, {modifier_test::exactly, 0, 0, command_state::none}, "never reached"),
  };
  // Shift alone satisfies the first three rows, and the earliest is taken. Adding Alt breaks the
  // exact test, so the second row answers. With no modifier both Shift rows fail and the
  // unconditional third row answers, which also hides the fourth although its condition holds.
  EXPECT_STREQ(match(rows, inputs(shift)), "shift");
  EXPECT_STREQ(match(rows, inputs(shift | alt)), "shift held");
  EXPECT_STREQ(match(rows, inputs(0)), "otherwise");
  // With the unconditional row cut off, both remaining rows need Shift, so Ctrl alone finds
  // nothing.
  EXPECT_STREQ(match(std::vector<command_row>(rows.begin(), rows.begin() + 2), inputs(ctrl)),
               "none");
}

// Combinations without a row of their own fall back to the key's plain command: Ctrl+Shift+D is
// neither the Shift nor the Ctrl command but toggles DRYING. The mask is cast to int in the
// messages because a uint8_t would print as a character.
TEST(command_table, d_and_w_by_exact_modifier_mask) {
  const struct {
    uint8_t mods;
    const char *d, *w;
  } cases[] = {
      {0, "DRYING on or off", "PEN:SIZE on or off"},
      {shift, "DITHER on or off", "PEN:SIZE on or off"},
      {ctrl, "all paint wet again", "warp mode on or off"},
      {ctrl | shift, "DRYING on or off", "apply the warp to the layer (one Ctrl+Z takes it back)"},
      {alt, "DRYING on or off", "PEN:SIZE on or off"},
      {ctrl | alt, "DRYING on or off", "PEN:SIZE on or off"},
      {ctrl | shift | alt, "DRYING on or off", "PEN:SIZE on or off"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(program_row(key::D, inputs(c.mods), command_group::paint), c.d) << int(c.mods);
    EXPECT_STREQ(program_row(key::W, inputs(c.mods), command_group::paint), c.w) << int(c.mods);
  }
}

TEST(command_table, z_needs_the_left_ctrl_key_and_p_tests_the_right_shift_key) {
  const char* undo = "undo or redo the last change of the active layer";
  EXPECT_STREQ(program_row(key::Z, inputs(ctrl, {key::left_ctrl}), command_group::layer), undo);
  // With all three modifiers down neither exact history row fits, so the key falls through to the
  // undo row, which asks for the left Ctrl key and tolerates the others.
  EXPECT_STREQ(program_row(key::Z, inputs(ctrl | shift | alt, {key::left_ctrl, key::left_shift,
                                                                 key::left_alt}),
                           command_group::layer),
               undo);
  EXPECT_STREQ(program_row(key::Z, inputs(ctrl, {key::right_ctrl}), command_group::layer), "none");
  // The history's rows come first: exactly Ctrl+Alt and exactly Ctrl+Shift,
  // with either Ctrl key.
  const char* back = "one step back in the history of the painting (repeats while held)";
  const char* forward = "one step forward in the history of the painting (repeats while held)";
  // With the left Ctrl key down the undo row would fit too, so these passes depend on the history
  // rows standing before it. With the right Ctrl key the undo row does not fit at all.
  for (int ctrl_key : {key::left_ctrl, key::right_ctrl}) {
    EXPECT_STREQ(program_row(key::Z, inputs(ctrl | alt, {ctrl_key, key::left_alt}),
                             command_group::layer),
                 back);
    EXPECT_STREQ(program_row(key::Z, inputs(ctrl | shift, {ctrl_key, key::left_shift}),
                             command_group::layer),
                 forward);
  }
  EXPECT_STREQ(program_row(key::Z, inputs(0), command_group::layer), "none");

  const char* with_layer = "the ground takes the paint colour, with the active layer laid onto it";
  const char* plain = "the ground takes the paint colour";
  // The modifier mask is the same in the first two checks; just the physical key differs, so a
  // test of the mask alone could not tell them apart.
  EXPECT_STREQ(program_row(key::P, inputs(shift, {key::right_shift}), command_group::letters),
               with_layer);
  EXPECT_STREQ(program_row(key::P, inputs(shift, {key::left_shift}), command_group::letters),
               plain);
  EXPECT_STREQ(program_row(key::P, inputs(0), command_group::letters), plain);
}

TEST(command_table, delete_home_f5_and_g_by_state_then_modifiers) {
  using st = command_state;
  struct c {
    int key;
    command_group g;
    uint8_t mods;
    std::vector<st> states;
    const char* help;
  };
  // Several entries repeat a key and mask with a different state to show that the state's row wins
  // while the state is on: Shift+Home resets the grid's translation with grid_edit_captures, and
  // otherwise resets the zoom and centres the canvas.
  const c cases[] = {
      {key::delete_, command_group::layer, ctrl, {st::mask_mode}, "clear the mask"},
      {key::delete_, command_group::layer, 0, {}, "clear the active layer"},
      {key::delete_,
       command_group::layer,
       shift | alt,
       {},
       "delete the active layer (not the last one)"},
      {key::delete_,
       command_group::layer,
       ctrl | shift,
       {},
       "new project, then the question to reset the settings"},
      {key::home,
       command_group::view,
       shift,
       {st::grid_edit_captures},
       "the grid's translation back to 0"},
      {key::home,
       command_group::view,
       shift,
       {},
       "zoom 1, canvas centred, window fitted to the canvas; the rotation stays"},
      {key::home, command_group::view, ctrl, {}, "rotation and spin 0, zoom 1, canvas centred"},
      {key::f5,
       command_group::paint,
       shift | ctrl,
       {st::mirror_on},
       "paint the mirrored half into the layer; mirror off"},
      {key::f5, command_group::paint, shift, {}, "mirror: off, left half, right half"},
      {key::G,
       command_group::grid,
       shift,
       {st::grid_key_edits},
       "the perspective grid wobbles, or stops"},
      {key::G,
       command_group::grid,
       ctrl,
       {st::grid_key_edits},
       "grid edit on or off: the pointer moves the grid instead of painting"},
      {key::G, command_group::grid, ctrl, {}, "show or hide the perspective grid"},
  };
  for (const c& x : cases)
    EXPECT_STREQ(program_row(x.key, inputs(x.mods, {}, x.states), x.g), x.help)
        << "key " << x.key << " mods " << int(x.mods);
}

// The frame tests the key rows group by group in frame order, and within the
// simulation, layer and pen keys in this order: D before the layer stack, W
// before Ctrl+Z (which decides what Ctrl+Shift+W with Ctrl+Z in one frame does).
TEST(command_table, rows_are_in_frame_order) {
  const std::vector<command_row>& t = command_table();
  // Comparing neighbours is enough to prove the whole table sorted. Equal values are allowed,
  // since many rows share a group or phase.
  for (size_t i = 1; i < t.size(); ++i) {
    EXPECT_LE(int(t[i - 1].group), int(t[i].group)) << "row " << i;
    EXPECT_LE(t[i - 1].phase, t[i].phase) << "row " << i;
  }
  // Consecutive runs of the same key collapse into one entry. A key that came back later, after
  // another key, would be listed twice and fail the comparison, so a new or moved key in these two
  // groups has to be entered in the expected list.
  std::vector<int> keys;
  for (command_group g : {command_group::paint, command_group::layer})
    for (const command_run& r : command_runs(t, g))
      if (keys.empty() || keys.back() != r.first->key) keys.push_back(r.first->key);
  const std::vector<int> expected = {key::D,  key::f9,      key::f10,  key::f11, key::f12,
                                     key::f4, key::f5,      key::f6,   key::f7,  key::space,
                                     key::W,  key::E,       key::R,    key::B,   key::F,
                                     key::Z,  key::delete_, key::num_1};
  EXPECT_EQ(keys, expected);
}

// The help page shipped with the program is written from the table: every row
// with a handler is on it, no row without one is.
TEST(help_page, lists_every_handled_row_and_nothing_else) {
  std::string page;
  {
    FILE* f = std::fopen(TEMPA_HELP_PAGE, "rb");
    // A fatal check, because the reads below need an open file.
    ASSERT_NE(f, nullptr) << TEMPA_HELP_PAGE;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) page.append(buf, n);
    std::fclose(f);
  }
  // HTML text as the page must carry it.
  const auto escaped = [](const std::string& text) {
    std::string out;
    for (char ch : text) {
      // Each input character is translated once, so the ampersand that begins an inserted entity
      // is not escaped again.
      if (ch == '&') out += "&amp;";
      else if (ch == '<') out += "&lt;";
      else if (ch == '>') out += "&gt;";
      else if (ch == '"') out += "&quot;";
      else out += ch;
    }
    return out;
  };
  // The key rows of the page in order: a key cell, then the effect cell.
  std::vector<std::pair<std::string, std::string>> page_rows;
  const std::string row_start = "<tr><td><kbd>";
  for (size_t at = page.find(row_start); at != std::string::npos;
       at = page.find(row_start, at + 1)) {
    const size_t keys_end = page.find("</kbd>", at);
    const size_t row_end = page.find("</tr>", at);
    // Both ends must be found before the arithmetic below, since npos would yield meaningless
    // lengths.
    ASSERT_NE(keys_end, std::string::npos);
    ASSERT_NE(row_end, std::string::npos);
    // Searching backwards from the row's end finds its last cell, and the 4 skips the opening tag
    // itself. The search cannot come up empty because the row's own start contains a cell tag. For
    // the keys, the row start is 13 characters long, so with the closing tag at at + 14 the text
    // is 14 - 13 = 1 character, such as D.
    const size_t effect_start = page.rfind("<td>", row_end) + 4;
    page_rows.emplace_back(page.substr(at + row_start.size(), keys_end - at - row_start.size()),
                           page.substr(effect_start, page.rfind("</td>", row_end) - effect_start));
  }
  // Every row with a handler, in table order, with its keys and effect.
  size_t next = 0;
  int listed = 0;
  for (const command_row& r : command_table()) {
    const std::string effect = r.help;
    // The search covers the whole page, so the text of a row without a handler must not occur even
    // as part of another row's text.
    if (!r.handler) {
      EXPECT_EQ(page.find(escaped(effect)), std::string::npos) << effect;
      continue;
    }
    ++listed;
    // Fatal, so that the indexing below stays in range when the page has fewer rows than the
    // table. Page and table advance in step, so one row missing in the middle makes the rows after
    // it mismatch as well.
    ASSERT_LT(next, page_rows.size()) << "missing from the page: " << effect;
    EXPECT_EQ(page_rows[next].first, escaped(row_keys_text(r))) << "row " << next;
    const std::string held = r.query == key_query::down ? " (while held)" : "";
    EXPECT_EQ(page_rows[next].second, escaped(effect + held)) << "row " << next;
    ++next;
  }
  EXPECT_EQ(next, page_rows.size()) << "rows on the page that the table does not have";
  // Without a lower bound, an empty table and an empty page would agree and pass.
  EXPECT_GT(listed, 50);
  // These texts are written out by hand instead of coming from row_keys_text, so they also pin
  // down how key names are spelled.
  EXPECT_NE(page.find("Left Ctrl+Z"), std::string::npos);
  EXPECT_NE(page.find("Ctrl+Shift+W"), std::string::npos);
  EXPECT_NE(page.find("Wheel in grid edit"), std::string::npos);
}

TEST(help_page, file_url_escapes_what_is_not_a_plain_path_character) {
  EXPECT_EQ(file_url("/usr/share/doc/tempa/tempa-help.html"),
            "file:///usr/share/doc/tempa/tempa-help.html");
  // Slashes stay as they are, while a space becomes %20, # becomes %23, % becomes %25 and ?
  // becomes %3F. Left alone, # or ? would end the path part of the URL, and a bare % would be read
  // as the start of an escape.
  EXPECT_EQ(file_url("/home/a b/#x%?.html"), "file:///home/a%20b/%23x%25%3F.html");
}

}  // namespace
