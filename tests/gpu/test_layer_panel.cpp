#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "canvas/layer_stack.h"
#include "gl_test.h"
#include "ui/interface.h"
#include "ui/layer_panel.h"

using namespace gpu_test;

namespace {

constexpr float sw = 1000, sh = 700;  // the window the panel sits in
constexpr float tol = 2e-3f;

rgba mat(float m) { return {m, 0, 0, 1}; }

bool same(const rgba& a, const rgba& b) {
  for (int i = 0; i < 4; ++i)
    if (std::fabs(a[i] - b[i]) > tol) return false;
  return true;
}

// Every texel of a target holds v.
void expect_uniform(const render_target& t, rgba v, const char* what) {
  image im = read_target(t);
  int bad = 0;
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x) bad += !same(im.at(x, y), v);
  EXPECT_EQ(bad, 0) << what << ": first texel " << im.at(0, 0)[0] << " " << im.at(0, 0)[1] << " "
                    << im.at(0, 0)[2] << " " << im.at(0, 0)[3];
}

// A layer stack with the LAYER gadget and a LAYER:BUMP dial, driven through the
// gadget's press and drag like the frame loop does, with scripted answers to the
// prompts.
struct panel_rig {
  canvas_size canvas = small_canvas(4, 4);
  layer_stack layers;
  retint_state retint;
  gadget_list gadgets;
  gadget_hooks hooks;
  interface* panel = nullptr;
  interface* bump_dial = nullptr;
  std::vector<std::pair<std::string, std::string>> questions;
  std::vector<bool> answers;  // consumed front first; none left means Cancel
  int mouse_discards = 0, key_discards = 0;
  uint8_t mods = 0;
  layer_move_state move;
  float unrelated = 0;

  explicit panel_rig(int n) {
    const float tint[4] = {0.56f, 0.65f, 0.72f, 0.1f};
    panel = &interface::Create(gadgets, "LAYER", kind_layer_panel, vec2d::Create(128, 380),
                               vec2d::Create(130, 32), 0, 1, 0, tint, nullptr, nullptr, 4, sw);
    bump_dial = &interface::Create(gadgets, "LAYER:BUMP", kind_dial, vec2d::Create(122, 377),
                                   vec2d::Create(17, 17), 0, 1, 0, tint, &unrelated, nullptr, 3,
                                   sw);
    for (int i = 0; i < n; ++i)
      layers.active_layer = create_layer(layers, nullptr, canvas, 0, 0, 4, 4, 0);
    sync_layer_settings(gadgets, *layers.active_layer);
    hooks.layer_press = [this](interface& g, vec2d p) {
      layer_panel_env env = this->env();
      layer_panel_press(g, p, env);
    };
    hooks.layer_drag = [this](interface& g, vec2d p) {
      layer_panel_env env = this->env();
      layer_panel_drag(g, p, env);
    };
  }

  layer_panel_env env() {
    layer_panel_env e(layers, canvas, shaders(), retint, gadgets);
    e.screen_width = sw;
    e.screen_height = sh;
    e.modifier_keys = mods;
    e.layer_move = &move;
    e.confirm = [this](const std::string& caption, const std::string& question,
                       bool destructive) {
      questions.emplace_back(caption, question);
      EXPECT_TRUE(destructive) << question;
      if (answers.empty()) return false;
      bool a = answers.front();
      answers.erase(answers.begin());
      return a;
    };
    e.discard_mouse = [this] { ++mouse_discards; };
    e.discard_keys = [this] { ++key_discards; };
    return e;
  }

  gadget_context ctx() { return gadget_context{sw, sh, mods, &hooks}; }

  // The first frame of a press at p (press, then the first drag step).
  void press(vec2d p) {
    panel->trap_pos.x = 0;
    panel->init_adjustment(p, ctx());
    panel->adjust_value(p, ctx());
  }
  void drag(vec2d p) { panel->adjust_value(p, ctx()); }

  layer* at(size_t i) { return layers.layer_list[i].get(); }
  size_t index_of_active() { return size_t(layers.index_of(layers.active_layer)); }
};

// Screen points of row r's parts in the 1000 x 700 window.
float top_of(int r) { return sh - 32.0f * float(r + 1); }
vec2d add_above(int r, bool hidden = false) { return vec2d::Create(936 + (hidden ? 4 : 0), top_of(r) + 1); }
vec2d add_below(int r) { return vec2d::Create(936, top_of(r) + 31); }
vec2d mode_point(int r) { return vec2d::Create(956, top_of(r) + 16); }
vec2d mode_back(int r) { return vec2d::Create(956, top_of(r) + 30); }
vec2d visibility(int r) { return vec2d::Create(975, top_of(r) + 16); }
vec2d plain(int r) { return vec2d::Create(900, top_of(r) + 16); }

using layer_panel_test = gl_test;

const char* merge_caption = "Merge Layers...";
const char* merge_question = "Merge down this layer? (no undo)";

}  // namespace

// ---- the layer commands behind the panel --------------------------------------------------

// A copy shows what the user sees: the undo copies of an undone layer, not the
// hidden redo state; zero-alpha texels keep their colour.
TEST_F(layer_panel_test, copy_of_an_undone_layer_copies_what_is_on_screen) {
  canvas_size c = small_canvas(4, 4);
  layer_stack s;
  retint_state r;
  layer* a = s.active_layer = create_layer(s, nullptr, c, 0, 0, 4, 4, 0);
  fill(a->fbo_col, {1, 0, 0, 1});  // the redo state
  fill(a->fbo_mat, mat(2));
  fill(a->undo_col, {0.3f, 0.6f, 0.9f, 0});  // on screen after Ctrl+Z
  fill(a->undo_mat, mat(0.5f));
  a->UNDO_GET = undo_bits::undone;
  a->bump = 0.9f;
  a->glossiness = 3;
  a->diffusion = 0.7f;
  a->metallic = 0.4f;
  a->opacity = 0.6f;
  a->style = 2;
  r.retint_pending = false;

  ASSERT_TRUE(add_layer_above(s, c, true, r));
  ASSERT_EQ(s.size(), 2u);
  layer* n = s.layer_list[1].get();
  EXPECT_EQ(s.active_layer, n);
  EXPECT_TRUE(r.retint_pending);
  expect_uniform(n->fbo_col, {0.3f, 0.6f, 0.9f, 0}, "copied colour");
  expect_uniform(n->fbo_mat, mat(0.5f), "copied material");
  expect_uniform(n->undo_col, {0.3f, 0.6f, 0.9f, 0}, "the copy's undo colour");
  expect_uniform(n->undo_mat, mat(0.5f), "the copy's undo material");
  EXPECT_EQ(n->UNDO_GET, 0);
  EXPECT_FLOAT_EQ(n->bump, 0.9f);
  EXPECT_FLOAT_EQ(n->glossiness, 3);
  EXPECT_FLOAT_EQ(n->diffusion, 0.7f);
  EXPECT_FLOAT_EQ(n->metallic, 0.4f);
  EXPECT_FLOAT_EQ(n->opacity, 0.6f);
  EXPECT_EQ(n->style, 2);
  // The source is left as it was.
  EXPECT_EQ(a->UNDO_GET, undo_bits::undone);
  expect_uniform(a->fbo_col, {1, 0, 0, 1}, "source's redo state");

  // Without the undone state the live images are copied; a plain add copies none.
  a->UNDO_GET = 0;
  s.active_layer = a;
  ASSERT_TRUE(add_layer_below(s, c, true, r));
  expect_uniform(s.layer_list[0]->fbo_col, {1, 0, 0, 1}, "live colour copied");
  s.active_layer = a;
  ASSERT_TRUE(add_layer_above(s, c, false, r));
  expect_uniform(s.active_layer->fbo_mat, mat(0), "a new layer starts empty");
  EXPECT_EQ(s.active_layer->style, 2);  // but takes the settings
}

TEST_F(layer_panel_test, adding_below_the_bottom_layer_makes_a_new_bottom_layer) {
  canvas_size c = small_canvas(4, 4);
  layer_stack s;
  retint_state r;
  layer* bottom = create_layer(s, nullptr, c, 0, 0, 4, 4, 0);
  layer* top = create_layer(s, nullptr, c, 0, 0, 4, 4, 0);
  s.active_layer = bottom;
  ASSERT_TRUE(add_layer_below(s, c, false, r));
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s.layer_list[1].get(), bottom);
  EXPECT_EQ(s.layer_list[2].get(), top);
  EXPECT_EQ(s.active_layer, s.layer_list[0].get());
  // Between two layers it goes directly under the active one.
  s.active_layer = top;
  ASSERT_TRUE(add_layer_below(s, c, false, r));
  EXPECT_EQ(s.layer_list[3].get(), top);
  EXPECT_EQ(s.active_layer, s.layer_list[2].get());
  EXPECT_EQ(s.layer_list[1].get(), bottom);
}

// ---- presses ----------------------------------------------------------------------------------

TEST_F(layer_panel_test, a_press_selects_a_row_and_only_the_active_row_has_buttons) {
  panel_rig rig(2);
  layer* bottom = rig.at(0);
  rig.retint.retint_pending = false;
  rig.press(add_above(0));  // the bottom row is not active: the press only selects it
  EXPECT_EQ(rig.layers.size(), 2u);
  EXPECT_EQ(rig.layers.active_layer, bottom);
  EXPECT_EQ(rig.bump_dial->value, &bottom->bump);
  EXPECT_FALSE(rig.retint.retint_pending);

  rig.press(add_above(0));  // now it is: a new layer between the two
  ASSERT_EQ(rig.layers.size(), 3u);
  EXPECT_EQ(rig.index_of_active(), 1u);
  EXPECT_EQ(rig.bump_dial->value, &rig.layers.active_layer->bump);
  EXPECT_TRUE(rig.retint.retint_pending);
  EXPECT_EQ(rig.mouse_discards, 1);
  EXPECT_TRUE(rig.questions.empty());
  EXPECT_EQ(rig.panel->trap_pos.x, add_above(0).x);  // the press point is the drag anchor

  // A press on the row away from the buttons changes nothing.
  rig.press(plain(1));
  EXPECT_EQ(rig.layers.size(), 3u);
  EXPECT_EQ(rig.index_of_active(), 1u);
}

TEST_F(layer_panel_test, visibility_works_on_any_row_without_selecting_it) {
  panel_rig rig(3);
  layer* active = rig.layers.active_layer;
  rig.press(visibility(0));
  EXPECT_EQ(rig.at(0)->hidden, 1);
  EXPECT_EQ(rig.layers.active_layer, active);
  EXPECT_EQ(rig.mouse_discards, 1);
  rig.press(visibility(0));
  EXPECT_EQ(rig.at(0)->hidden, 0);
  // The active row's own button; its buttons then sit 4 pixels further right,
  // and this click does nothing else.
  rig.press(visibility(2));
  EXPECT_EQ(active->hidden, 1);
  EXPECT_EQ(active->style, 0);
  EXPECT_EQ(rig.layers.size(), 3u);
  rig.press(add_above(2, true));
  EXPECT_EQ(rig.layers.size(), 4u);
}

TEST_F(layer_panel_test, shift_copies_the_active_layer_below_it) {
  panel_rig rig(1);
  layer* a = rig.layers.active_layer;
  fill(a->fbo_col, {0, 1, 0, 1});
  fill(a->fbo_mat, mat(1.5f));
  a->opacity = 0.3f;
  rig.mods = 1;
  rig.press(add_below(0));
  ASSERT_EQ(rig.layers.size(), 2u);
  layer* copy = rig.at(0);
  EXPECT_EQ(rig.layers.active_layer, copy);
  expect_uniform(copy->fbo_col, {0, 1, 0, 1}, "copied colour");
  expect_uniform(copy->fbo_mat, mat(1.5f), "copied material");
  EXPECT_FLOAT_EQ(copy->opacity, 0.3f);
  EXPECT_EQ(rig.key_discards, 1);
}

TEST_F(layer_panel_test, ctrl_merges_after_the_question_and_cancel_changes_nothing) {
  panel_rig rig(2);
  layer* lower = rig.at(0);
  layer* upper = rig.at(1);
  fill(lower->fbo_col, {0, 0, 1, 1});
  fill(lower->fbo_mat, mat(1));
  fill(upper->fbo_col, {1, 0, 0, 1});
  fill(upper->fbo_mat, mat(1));
  rig.mods = 2;

  // Nothing above the active top layer: no question, nothing changes.
  rig.press(add_above(1));
  EXPECT_TRUE(rig.questions.empty());
  EXPECT_EQ(rig.layers.size(), 2u);

  // Merge down, cancelled.
  rig.press(add_below(1));
  ASSERT_EQ(rig.questions.size(), 1u);
  EXPECT_EQ(rig.questions[0].first, merge_caption);
  EXPECT_EQ(rig.questions[0].second, merge_question);
  EXPECT_EQ(rig.layers.size(), 2u);
  EXPECT_EQ(rig.layers.active_layer, upper);
  expect_uniform(lower->fbo_col, {0, 0, 1, 1}, "lower untouched");

  // Merge down, confirmed: the upper layer goes into the lower one.
  rig.answers = {true};
  rig.press(add_below(1));
  ASSERT_EQ(rig.layers.size(), 1u);
  EXPECT_EQ(rig.layers.active_layer, lower);
  EXPECT_EQ(rig.bump_dial->value, &lower->bump);
  expect_uniform(lower->fbo_col, {1, 0, 0, 1}, "upper merged over lower");

  // The bottom layer: the lower button asks, then finds nothing to merge with.
  rig.answers = {true};
  rig.press(add_below(0));
  EXPECT_EQ(rig.questions.size(), 3u);
  EXPECT_EQ(rig.layers.size(), 1u);

  // Merge up from the lower of two layers.
  rig.mods = 0;
  rig.press(add_above(0));
  layer* added = rig.layers.active_layer;
  fill(added->fbo_col, {0, 1, 0, 1});
  fill(added->fbo_mat, mat(1));
  rig.press(plain(0));  // select the lower one
  ASSERT_EQ(rig.layers.active_layer, lower);
  rig.mods = 2;
  rig.answers = {true};
  rig.press(add_above(0));
  ASSERT_EQ(rig.layers.size(), 1u);
  EXPECT_EQ(rig.layers.active_layer, lower);
  expect_uniform(lower->fbo_col, {0, 1, 0, 1}, "upper merged up into the active layer");
}

TEST_F(layer_panel_test, mode_points_cycle_the_blend_mode) {
  panel_rig rig(1);
  layer* a = rig.layers.active_layer;
  const uint8_t forward[] = {1, 2, 0};
  for (uint8_t want : forward) {
    rig.press(mode_point(0));
    EXPECT_EQ(a->style, want);
  }
  rig.press(mode_back(0));
  EXPECT_EQ(a->style, 2);
  rig.press(mode_back(0));
  EXPECT_EQ(a->style, 1);
}

// ---- drags ----------------------------------------------------------------------------------------

TEST_F(layer_panel_test, a_sideways_drag_asks_to_delete_and_the_question_ends_the_drag) {
  panel_rig rig(3);
  rig.press(plain(1));
  rig.press(plain(1));
  layer* middle = rig.at(1);
  ASSERT_EQ(rig.layers.active_layer, middle);
  const vec2d start = plain(1);
  rig.panel->name = "LAYERADD ABOVE";
  rig.panel->hover = 1;
  rig.drag(vec2d::Create(start.x + 100, start.y));  // not yet
  EXPECT_TRUE(rig.questions.empty());
  // Vertical motion raises the threshold (this also moves nothing: 5 pixels).
  rig.drag(vec2d::Create(start.x + 200, start.y + 5));
  EXPECT_TRUE(rig.questions.empty());
  const int discards = rig.mouse_discards;
  rig.drag(vec2d::Create(start.x + 101, start.y));  // cancelled
  ASSERT_EQ(rig.questions.size(), 1u);
  EXPECT_EQ(rig.questions[0].first, "Delete Layer...");
  EXPECT_EQ(rig.questions[0].second, "Delete this layer?");
  EXPECT_EQ(rig.layers.size(), 3u);
  EXPECT_EQ(rig.panel->name, "LAYER");
  EXPECT_EQ(rig.panel->hover, 0);
  EXPECT_EQ(rig.mouse_discards, discards + 1);

  layer* above = rig.at(2);
  rig.answers = {true};
  rig.press(plain(1));
  rig.drag(vec2d::Create(start.x + 150, start.y));
  ASSERT_EQ(rig.layers.size(), 2u);
  EXPECT_EQ(rig.layers.active_layer, above);  // the layer above takes over
  EXPECT_EQ(rig.bump_dial->value, &above->bump);
  // 150 pixels right and 32 up: the divisor 7.4 leaves 20, no question.
  rig.press(plain(1));
  rig.drag(vec2d::Create(start.x + 150, start.y - 32));
  EXPECT_EQ(rig.questions.size(), 2u);
  // The top layer: the one below takes over.
  rig.answers = {true};
  rig.press(plain(1));
  rig.drag(vec2d::Create(start.x + 150, start.y));
  ASSERT_EQ(rig.layers.size(), 1u);
  EXPECT_EQ(rig.layers.active_layer, rig.at(0));
  // The last layer is never deleted, and nothing is asked.
  const size_t asked = rig.questions.size();
  rig.press(plain(0));
  rig.drag(vec2d::Create(start.x + 300, start.y));
  EXPECT_EQ(rig.layers.size(), 1u);
  EXPECT_EQ(rig.questions.size(), asked);
}

TEST_F(layer_panel_test, dragging_the_active_row_moves_it_one_row_per_32_pixels) {
  panel_rig rig(4);
  layer* moving = rig.at(3);
  const vec2d start = plain(3);
  rig.press(start);
  // 70 pixels down in steps of 5: the anchor follows each step, two rows.
  for (int d = 5; d <= 70; d += 5) rig.drag(vec2d::Create(start.x, start.y + float(d)));
  EXPECT_EQ(rig.layers.index_of(moving), 1);
  EXPECT_EQ(rig.layers.active_layer, moving);
  // A jump of 100 pixels in one frame is still one row.
  rig.press(plain(1));
  rig.drag(vec2d::Create(start.x, plain(1).y - 100));
  EXPECT_EQ(rig.layers.index_of(moving), 2);
  // At the bottom there is nowhere to go; the anchor still follows.
  rig.press(plain(2));
  for (int d = 5; d <= 200; d += 5) rig.drag(vec2d::Create(start.x, plain(2).y + float(d)));
  EXPECT_EQ(rig.layers.index_of(moving), 0);
  EXPECT_TRUE(rig.questions.empty());
}

// ---- layer-move mode ---------------------------------------------------------------------------

// A gesture that changes the active layer or the stack first leaves layer-move
// mode, as the layer keys do: the moved layer's pixels end up where they were
// shown, and the next layer is not moved by the old offset.
TEST_F(layer_panel_test, gestures_that_change_the_active_layer_or_the_stack_end_layer_move_mode) {
  enum class check { moved_layer, merged_into_lower, merged_into_active, none };
  struct row {
    const char* name;
    int moved;  // the row whose layer is active and moved
    uint8_t mods;
    bool answer;
    vec2d (*where)(int);
    int at_row;
    bool delete_drag;
    check result;
  } rows[] = {
      {"select another row", 1, 0, false, plain, 0, false, check::moved_layer},
      {"add above", 1, 0, false, [](int r) { return add_above(r); }, 1, false, check::moved_layer},
      {"add below", 1, 0, false, add_below, 1, false, check::moved_layer},
      {"copy above", 1, 1, false, [](int r) { return add_above(r); }, 1, false, check::moved_layer},
      {"copy below", 1, 1, false, add_below, 1, false, check::moved_layer},
      {"merge down", 1, 2, true, add_below, 1, false, check::merged_into_lower},
      {"merge up", 0, 2, true, [](int r) { return add_above(r); }, 0, false,
       check::merged_into_active},
      {"delete", 1, 0, true, plain, 1, true, check::none},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.name);
    panel_rig rig(2);
    layer* moved = rig.at(size_t(w.moved));
    layer* other = rig.at(size_t(1 - w.moved));
    rig.layers.active_layer = moved;
    // One red texel at (0, 1) on the moved layer; the other layer is clear.
    for (layer* l : {moved, other}) {
      upload(l->fbo_col, [&](int x, int y) {
        return l == moved && x == 0 && y == 1 ? rgba{1, 0, 0, 1} : rgba{0, 0, 0, 0};
      });
      upload(l->fbo_mat,
             [&](int x, int y) { return l == moved && x == 0 && y == 1 ? mat(1) : mat(0); });
    }
    enter_layer_move(rig.move, *moved, rig.retint);
    moved->posx = 2;  // dragged two canvas pixels right
    moved->posy = 1;  // and one down

    rig.mods = w.mods;
    rig.answers = {w.answer};
    rig.press(w.where(w.at_row));
    if (w.delete_drag) rig.drag(vec2d::Create(w.where(w.at_row).x + 150, w.where(w.at_row).y));
    EXPECT_FALSE(rig.move.layer_move_mode);

    layer* holder = nullptr;
    switch (w.result) {
      case check::moved_layer:
        holder = moved;
        EXPECT_GE(rig.layers.index_of(moved), 0);
        break;
      case check::merged_into_lower:
      case check::merged_into_active:
        ASSERT_EQ(rig.layers.size(), 1u);
        holder = rig.at(0);
        break;
      case check::none:
        EXPECT_EQ(rig.layers.size(), 1u);
        break;
    }
    if (!holder) continue;
    EXPECT_EQ(holder->posx, 0);
    EXPECT_EQ(holder->posy, 0);
    const image col = read_target(holder->fbo_col);
    EXPECT_TRUE(same(col.at(2, 2), {1, 0, 0, 1})) << col.at(2, 2)[0] << " " << col.at(2, 2)[3];
    EXPECT_TRUE(same(col.at(0, 1), {0, 0, 0, 0})) << col.at(0, 1)[0] << " " << col.at(0, 1)[3];
  }
}
