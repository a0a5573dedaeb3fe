/*
 * Binds each key to a small handler that passes the application's parts on to the subsystem that
 * does the work. Rows are grouped by the place in the frame where they are tested. Where several
 * rows share a key, the first whose condition holds wins, so narrow conditions stand above the
 * catch-all. Open, save and exit only set a flag on the application. A key may appear in two
 * groups, as S does: held, it keeps the grid from being drawn in phase 12, and its press asks for
 * a save in phase 13.
 */
#include "app/app.h"
#include "app/canvas_keys.h"
#include "app/commands.h"
#include "app/grid.h"
#include "app/help.h"
#include "app/layer_keys.h"
#include "app/light_keys.h"
#include "app/navigation.h"
#include "app/panel_keys.h"
#include "app/sim_keys.h"
#include "app/window.h"
#include "platform/keys.h"
#include "platform/platform.h"

namespace {

using namespace modifier;
using q = key_query;
using g = command_group;
using s = command_state;
using app = application;

// Holds whatever the modifiers and the state, so it belongs last among the rows of a key: a row
// below it in the same run would never be reached.
constexpr command_condition any{};
// Compares the whole modifier byte, so an extra modifier makes it fail: exactly(shift) wants 1,
// and Ctrl+Shift gives 3. Ctrl+Shift+F9 therefore skips the merge row and makes a new layer.
constexpr command_condition exactly(uint8_t mask) {
  return {modifier_test::exactly, mask, 0, s::none};
}
constexpr command_condition no_modifier = {modifier_test::exactly, 0, 0, s::none};
// Lets extra modifiers through: held(shift) holds for 1 and for 3, so Ctrl+Shift+Q adds the layer
// to the mask just as Shift+Q does.
constexpr command_condition held(uint8_t mask) {
  return {modifier_test::held, mask, 0, s::none};
}
// Fails as soon as one bit of the mask is set: not_held(ctrl) holds for Shift (1 & 2 is 0) but not
// for Ctrl+Shift (3 & 2 is 2).
constexpr command_condition not_held(uint8_t mask) {
  return {modifier_test::not_held, mask, 0, s::none};
}
// Leaves the modifiers untested. A row that needs both a modifier and a state spells its condition
// out, as the Shift+F5 row does.
constexpr command_condition in_state(command_state st) {
  return {modifier_test::any, 0, 0, st};
}
// For commands that tell the left key from the right one, which the modifier bits cannot: left
// Ctrl for Z, right Shift for P. Other modifiers may be down too.
constexpr command_condition key_held(int k) {
  return {modifier_test::any, 0, k, s::none};
}

// --- handlers: each calls into the subsystem that owns the work ----------------

void layer_changed(app& a) {
  // Brings the gadgets into step with the layer that is active after a command, so it has to run
  // after the layer command. The handlers call it only when that command returned true.
  sync_layer_settings(a.gadgets_, *a.layers_.active_layer);
}

// Gives every simulation command the same parts of the application, so a row names only the
// command. The active layer is looked up at the call, so the command works on the layer active at
// that moment.
void sim(app& a, sim_command cmd) {
  run_sim_command(cmd, a.settings_, a.sim_, a.buffers_, *a.layers_.active_layer, a.shaders_,
                  a.canvas_);
}

// The Shift+Home and plain Home rows both pass false for grid_edit; home_command tells them apart
// by the modifiers it is given. They are separate rows so that each has its own help text.
void home(app& a, bool grid_edit) {
  home_effect e = home_command(a.view_, a.crop_, a.canvas_, a.settings_.menu_crop != 0,
                               a.frame_.modifier_keys, grid_edit);
  // home_command is given neither the window nor the grid, so it returns what is left to do with
  // them and the work is done here.
  if (e == home_effect::fit_window) fit_window_to_canvas(a.plat(), a.view_, a.canvas_);
  if (e == home_effect::reset_grid_translation) reset_grid_translation(a.grid_);
}

// For settings kept as bytes: any nonzero value becomes 0 and 0 becomes 1, so a byte holding 2
// goes to 0, then to 1.
void toggle(uint8_t& b) {
  b = b ? 0 : 1;
}

// clang-format off
const std::vector<command_row> rows = {
// phase group  key                 last               query   condition                         handler                                         label          help
{2,  g::window, key::f3,            key::f3,           q::hit, any,                              [](app& a, int) {
    toggle_fullwindow(a.plat(), a.view_, a.crop_, a.canvas_, a.settings_.menu_crop != 0); },   nullptr,       "full-window mode on or off"},
{5,  g::global, key::f1,            key::f1,           q::hit, any,                              [](app& a, int) { open_help_page(a.plat()); }, nullptr,       "this help page"},
{5,  g::global, key::f2,            key::f2,           q::poll, any,                             [](app& a, int) {
    // The row is polled, so this runs every frame, pressed or not. canvas_size_keys picks the
    // action from the modifiers, which lets one row cover the four chords in the help text.
    canvas_command_context ctx = a.canvas_commands();
    canvas_size_keys(ctx, a.frame_.modifier_keys); },                                           "F2",
    "plain: leave crop mode; Shift+F2: crop mode on, or apply the crop; Ctrl+F2: double the canvas; Ctrl+Shift+F2: halve it"},
{7,  g::view,   key::H,             key::H,            q::hit, any,                              [](app& a, int) { toggle(a.settings_.high_quality); }, nullptr, "HIGH QUALITY on or off"},
{7,  g::view,   key::home,          key::home,         q::hit, in_state(s::grid_edit_captures),  [](app& a, int) { home(a, true); },             nullptr,       "the grid's translation back to 0"},
{7,  g::view,   key::home,          key::home,         q::hit, exactly(shift),                   [](app& a, int) { home(a, false); },            nullptr,       "zoom 1, canvas centred, window fitted to the canvas; the rotation stays"},
{7,  g::view,   key::home,          key::home,         q::hit, any,                              [](app& a, int) { home(a, false); },            nullptr,       "rotation and spin 0, zoom 1, canvas centred"},
{7,  g::view,   key::keypad_plus,   key::keypad_plus,  q::hit, any,                              [](app& a, int) { keypad_zoom_in(a.view_, a.canvas_); }, nullptr, "zoom in x 2 about the canvas centre"},
{7,  g::view,   key::keypad_minus,  key::keypad_minus, q::hit, any,                              [](app& a, int) { keypad_zoom_out(a.view_, a.canvas_); }, nullptr, "zoom out x 0.5 about the canvas centre"},
{8,  g::spin,   key::minus,         key::minus,        q::down, in_state(s::crop_off),           [](app& a, int) { spin_keys(a.view_, true, false); }, "Minus", "the view turns faster to the left"},
{8,  g::spin,   key::equals,        key::equals,       q::down, in_state(s::crop_off),           [](app& a, int) { spin_keys(a.view_, false, true); }, "Equals", "the view turns faster to the right"},
{10, g::paint,  key::D,             key::D,            q::hit, exactly(shift),                   [](app& a, int) { sim(a, sim_command::toggle_dither); }, nullptr, "DITHER on or off"},
{10, g::paint,  key::D,             key::D,            q::hit, exactly(ctrl),                    [](app& a, int) { sim(a, sim_command::rewet_all); }, nullptr, "all paint wet again"},
{10, g::paint,  key::D,             key::D,            q::hit, any,                              [](app& a, int) { sim(a, sim_command::toggle_drying); }, nullptr, "DRYING on or off"},
{10, g::paint,  key::f9,            key::f9,           q::hit, exactly(shift),                   [](app& a, int) {
    // This row has to stand above the plain F9 row, whose condition also holds with Shift down and
    // would make a new layer instead.
    if (layer_command_merge_down(a.layers_, a.shaders_, a.retint_, a.layer_move_)) layer_changed(a); }, nullptr, "merge the active layer down"},
{10, g::paint,  key::f9,            key::f9,           q::hit, any,                              [](app& a, int) {
    if (layer_command_new_above(a.layers_, a.canvas_, a.retint_, a.layer_move_)) layer_changed(a); }, nullptr, "new layer above the active one"},
{10, g::paint,  key::f10,           key::f10,          q::hit, exactly(shift),                   [](app& a, int) { if (move_down(a.layers_)) layer_changed(a); }, nullptr, "move the active layer one place down"},
{10, g::paint,  key::f10,           key::f10,          q::hit, any,                              [](app& a, int) {
    if (layer_command_select_below(a.layers_, a.retint_, a.layer_move_)) layer_changed(a); }, nullptr, "make the layer below active"},
{10, g::paint,  key::f11,           key::f11,          q::hit, exactly(shift),                   [](app& a, int) { if (move_up(a.layers_)) layer_changed(a); }, nullptr, "move the active layer one place up"},
{10, g::paint,  key::f11,           key::f11,          q::hit, any,                              [](app& a, int) {
    if (layer_command_select_above(a.layers_, a.retint_, a.layer_move_)) layer_changed(a); }, nullptr, "make the layer above active"},
{10, g::paint,  key::f12,           key::f12,          q::hit, any,                              [](app& a, int) { toggle_hidden(*a.layers_.active_layer); }, nullptr, "hide or show the active layer"},
{10, g::paint,  key::f4,            key::f4,           q::hit, any,                              [](app& a, int) { cycle_edge_mode(a.sim_, a.buffers_, a.layers_); }, nullptr, "next edge mode of the canvas"},
{10, g::paint,  key::f5,            key::f5,           q::hit, {modifier_test::held, shift, 0, s::mirror_on}, [](app& a, int) {
    // Reached only with Shift down and a mirror half set. With the mirror off, Shift+F5 falls
    // through to the next row and cycles the mode like plain F5.
    a.active_layer_step("mirror", [&a] { apply_mirror(a.stroke_, *a.layers_.active_layer, a.buffers_, a.canvas_); }, false); }, nullptr, "paint the mirrored half into the layer; mirror off"},
{10, g::paint,  key::f5,            key::f5,           q::hit, any,                              [](app& a, int) { cycle_mirror_mode(a.stroke_); }, nullptr,    "mirror: off, left half, right half"},
{10, g::paint,  key::f6,            key::f6,           q::hit, any,                              [](app& a, int) { toggle_flip_x(a.stroke_); },   nullptr,       "flip the view left to right"},
{10, g::paint,  key::f7,            key::f7,           q::hit, any,                              [](app& a, int) { toggle_flip_y(a.stroke_); },   nullptr,       "flip the view top to bottom"},
{10, g::paint,  key::space,         key::space,        q::poll, any,                             [](app& a, int) {
    // Polled because Ctrl with the right button starts the same drag, which a query of Space alone
    // would miss.
    size_drag_chord_key(a.plat(), a.frame_, a.brush_, a.gadgets_); },                           nullptr,       "held (or Ctrl with the right button): drag to change BRUSH:SIZE, with Shift BRUSH:MIN SIZE"},
{10, g::paint,  key::W,             key::W,            q::hit, exactly(ctrl),                    [](app& a, int) {
    // Leaving warp mode applies the warp to the layer.
    if (a.sim_.warp_mode) a.active_layer_step("warp", [&a] { sim(a, sim_command::toggle_warp); });
    else sim(a, sim_command::toggle_warp); },                                                   nullptr,       "warp mode on or off"},
{10, g::paint,  key::W,             key::W,            q::hit, exactly(ctrl | shift),            [](app& a, int) {
    // The exactly(ctrl) row above fails for Ctrl+Shift (3 is not 2), so the two warp chords cannot
    // take each other's press. Shift+W matches neither and switches PEN:SIZE.
    a.active_layer_step("warp", [&a] { sim(a, sim_command::apply_warp_with_undo); }); },     nullptr,       "apply the warp to the layer (one Ctrl+Z takes it back)"},
{10, g::paint,  key::W,             key::W,            q::hit, any,                              [](app& a, int) { sim(a, sim_command::toggle_pen_size); }, nullptr, "PEN:SIZE on or off"},
{10, g::paint,  key::E,             key::E,            q::hit, any,                              [](app& a, int) { toggle(a.settings_.pen_opacity); }, nullptr, "PEN:OPACITY on or off"},
{10, g::paint,  key::R,             key::R,            q::hit, any,                              [](app& a, int) { toggle(a.settings_.pen_blur); }, nullptr,    "PEN:BLUR on or off"},
{10, g::paint,  key::B,             key::B,            q::poll, any,                             [](app& a, int) {
    // One polled row serves both keys, since the handler reads B and F itself. The row's key is
    // only B, so the label has to name the two for the help page.
    pop_up_dial_keys(a.plat(), a.frame_, a.gadgets_, a.panel_, a.settings_, a.gadget_images_, a.view_); }, "B, F",
    "held B: BRUSH:BUILD UP dial at the pointer (Shift+B swaps the two build-up values); held F: FLUIDITY dial "
    "(Shift: FLUID:SMUDGE, Ctrl: FLUID:SHARPNESS)"},
{10, g::paint,  key::F,             key::F,            q::down, exactly(ctrl | shift),           [](app& a, int) {
    a.active_layer_step("fill", [&a] {
      fill_with_paint(a.stroke_, *a.layers_.active_layer, a.buffers_, a.canvas_, a.retint_); });
    // The down query fires in every frame while F is held. Discarding the keys after a fill holds
    // the next one back until the key repeats.
    a.plat().discard_keys(); },                                                                 nullptr,       "fill the active layer with the paint colour (again when the key repeats)"},
{10, g::layer,  key::Z,             key::Z,            q::hit, exactly(ctrl | alt),              [](app& a, int) { a.history_step(true); }, nullptr, "one step back in the history of the painting (repeats while held)"},
{10, g::layer,  key::Z,             key::Z,            q::hit, exactly(ctrl | shift),            [](app& a, int) { a.history_step(false); }, nullptr, "one step forward in the history of the painting (repeats while held)"},
{10, g::layer,  key::Z,             key::Z,            q::hit, key_held(key::left_ctrl),         [](app& a, int) {
    // The condition tests the physical left Ctrl and no modifier bits, so Ctrl+Alt+Z and
    // Ctrl+Shift+Z could match it as well. The two history rows must stay above it to get those
    // chords first.
    undo_toggle(*a.layers_.active_layer);
    // undo_toggle is given only the layer, so the retint is requested here; the layer_command
    // functions are handed retint_ themselves.
    a.retint_.retint_pending = true; },                                                         nullptr,       "undo or redo the last change of the active layer"},
{10, g::layer,  key::delete_,       key::delete_,      q::hit, in_state(s::mask_mode),           [](app& a, int) { clear_mask(a.buffers_); },     nullptr,       "clear the mask"},
{10, g::layer,  key::delete_,       key::delete_,      q::hit, no_modifier,                      [](app& a, int) {
    // In mask mode the row above takes Delete whatever the modifiers, so this key cannot clear or
    // delete a layer, or start a new project, until that mode is left.
    layer_command_clear(a.layers_, a.stroke_.paint_color.data(), a.retint_, a.layer_move_); },           nullptr,       "clear the active layer"},
{10, g::layer,  key::delete_,       key::delete_,      q::hit, not_held(ctrl),                   [](app& a, int) {
    // Plain Delete is already taken by the row above, which leaves Shift, Alt or both for this
    // one.
    if (layer_command_delete(a.layers_, a.retint_, a.layer_move_)) layer_changed(a); }, nullptr, "delete the active layer (not the last one)"},
{10, g::layer,  key::delete_,       key::delete_,      q::hit, held(ctrl),                       [](app& a, int) {
    // Ctrl+Shift+Delete ends up here too: 3 & 2 is 2, so the not_held(ctrl) row fails and
    // held(ctrl) holds.
    canvas_command_context ctx = a.canvas_commands();
    defaults_targets defaults = a.defaults_ctx();
    new_project_and_defaults(ctx, defaults); },                                                 nullptr,       "new project, then the question to reset the settings"},
{10, g::layer,  key::num_1,         key::num_9,        q::hit, any,                              [](app& a, int i) { select_preset(a.settings_, a.presets_, i); }, "1 to 9", "brush style 1 to 9"},
{11, g::size,   key::left_bracket,  key::left_bracket, q::hit, any,                              [](app& a, int) { a.settings_.brush_size -= 0.5f * a.settings_.brush_size; }, nullptr, "BRUSH:SIZE x 0.5"},
{11, g::size,   key::right_bracket, key::right_bracket, q::hit, any,                             [](app& a, int) { a.settings_.brush_size += 0.5f * a.settings_.brush_size; }, nullptr, "BRUSH:SIZE x 1.5"},
{11, g::size,   key::left,          key::left,         q::poll, any,                             [](app& a, int) {
    // Keyed on Left but polled for all the arrows, PgUp and PgDn. The handler chooses by the
    // modifiers itself, so a row added for another of these keys would act besides this one, not
    // instead of it.
    arrow_and_page_keys(a.plat(), a.frame_.modifier_keys, a.light_, a.settings_, a.layers_); },  "Arrows, PgUp, PgDn",
    "held: Shift moves the light (PgUp and PgDn its height); Ctrl changes the active layer's diffusion (Left, Right), gloss (Up, Down) "
    "and metal (PgUp, PgDn); Ctrl+Shift those of every layer; otherwise Left and Right change FLUIDITY and Up and Down the active layer's bump"},
{11, g::size,   key::tab,           key::tab,          q::poll, any,                             [](app& a, int) {
    panel_toggle_key(a.plat(), a.ui_shown_, a.panel_, a.frame_); },                             "Tab",         "hide or show the panels"},
{11, g::size,   key::C,             key::C,            q::poll, any,                             [](app& a, int) {
    // Polled so that the handler can follow the key over several frames and tell a tap from a long
    // press; a hit query would report only the press.
    color_wheel_key(a.plat(), a.color_ctx(), a.frame_, a.brush_, a.view_); },                   "C",           "colour wheel at the pointer (a tap keeps it, a long press shows it while held)"},
{11, g::letters, key::P,            key::P,            q::hit, key_held(key::right_shift),       [](app& a, int) {
    // Asks for the physical right Shift: left Shift+P fails here and gets the plain ground colour
    // from the next row.
    set_background_from_paint_with_layer(a.light_, a.buffers_, a.stroke_.paint_color.data(),
                                         *a.layers_.active_layer, a.canvas_, a.shaders_); },    nullptr,       "the ground takes the paint colour, with the active layer laid onto it"},
{11, g::letters, key::P,            key::P,            q::hit, any,                              [](app& a, int) {
    set_background_from_paint(a.light_, a.buffers_, a.stroke_.paint_color.data(), a.canvas_); }, nullptr,     "the ground takes the paint colour"},
{11, g::letters, key::L,            key::L,            q::hit, held(shift),                      [](app& a, int) { set_ambient_from_paint(a.light_, a.stroke_.paint_color.data()); }, nullptr, "the ambient light takes the paint colour"},
{11, g::letters, key::L,            key::L,            q::hit, any,                              [](app& a, int) { set_light_color_from_paint(a.light_, a.stroke_.paint_color.data()); }, nullptr, "the light takes the paint colour"},
{11, g::letters, key::Q,            key::Q,            q::hit, held(shift),                      [](app& a, int) {
    add_layer_to_mask(a.buffers_, *a.layers_.active_layer, a.canvas_, a.shaders_); },           nullptr,       "add the active layer to the mask"},
{11, g::letters, key::Q,            key::Q,            q::hit, any,                              [](app& a, int) { toggle_mask_mode(a.stroke_); }, nullptr,     "mask mode on or off: strokes paint the mask"},
{12, g::grid,   key::G,             key::G,            q::hit, exactly(shift),                   [](app& a, int) { toggle_grid_spin(a.grid_); },  nullptr,       "the perspective grid wobbles, or stops"},
{12, g::grid,   key::G,             key::G,            q::hit, in_state(s::grid_key_edits),      [](app& a, int) { toggle_grid_edit(a.grid_, a.frame_); }, nullptr, "grid edit on or off: the pointer moves the grid instead of painting"},
{12, g::grid,   key::G,             key::G,            q::hit, any,                              [](app& a, int) { toggle_grid_visible(a.grid_); }, nullptr,    "show or hide the perspective grid"},
{12, g::grid,   key::V,             key::V,            q::hit, in_state(s::layer_move_on),       [](app& a, int) {
    // Tested before the Shift row and without regard to modifiers, so V leaves the mode with or
    // without Shift. With the mode off, V without Shift matches no row and does nothing.
    leave_layer_move(a.layer_move_, *a.layers_.active_layer, a.retint_); },                     nullptr,       "leave layer-move mode"},
{12, g::grid,   key::V,             key::V,            q::hit, held(shift),                      [](app& a, int) {
    enter_layer_move(a.layer_move_, *a.layers_.active_layer, a.retint_); },                     nullptr,       "layer-move mode: drag the active layer"},
{12, g::grid,   key::S,             key::S,            q::down, any,                             [](app& a, int) { a.grid_held_back_ = true; },  nullptr,       "the perspective grid is not drawn"},
{12, g::grid,   key::O,             key::O,            q::hit, any,                              [](app& a, int) { a.open_asked_ = true; },      nullptr,       "open a project"},
{13, g::save,   key::S,             key::S,            q::hit, any,                              [](app& a, int) { a.save_asked_ = true; },      nullptr,       "save (the modifiers choose the kind of file)"},
{15, g::exit,   key::escape,        key::escape,       q::hit, any,                              [](app& a, int) { a.exit_asked_ = true; },      nullptr,       "leave the program (after a question)"},
};
// clang-format on

}  // namespace

// The table is built once at static initialisation and never changes, so pointers to its rows,
// such as those in a command_run, stay valid while the program runs. Call this only after static
// initialisation.
const std::vector<command_row>& command_table() {
  return rows;
}
