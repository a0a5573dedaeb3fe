// The history of the painting on a real OpenGL: every state of a sequence of
// changes comes back bit for bit, going back and forward again; how the
// one-step toggle and the history meet; the memory budget.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "canvas/canvas_ops.h"
#include "canvas/history.h"
#include "gl_test.h"
#include "gpu/primitives.h"
#include "paint/canvas_ops.h"

using namespace gpu_test;

namespace {

class history_test : public gl_test {
 protected:
  canvas_size c;
  layer_stack layers;
  canvas_pixels pixels;
  sim_buffers b;
  sim_state sim;
  light_state light;
  view_state view;
  frame_state frame;
  retint_state retint;
  canvas_limits limits;
  std::optional<canvas_parts> parts;
  std::optional<painting_history> history;

  void SetUp() override {
    gl_test::SetUp();
    parts.emplace(canvas_parts{c, layers, pixels, b, sim, light, view, frame, retint, shaders(),
                               limits});
    limits = query_canvas_limits();
    view.screen_width = 300;
    view.screen_height = 200;
    canvas_refusal error;
    // Not a multiple of the tile: the last tiles are cut by the canvas edge.
    ASSERT_TRUE(create_canvas(*parts, 150, 100, 0, error)) << error.message;
    history.emplace();
    history->attach(layers, c);
  }
  void TearDown() override {
    history.reset();
    layers.layer_list.clear();
    release_sim_buffers(b);
  }

  layer& active() { return *layers.active_layer; }

  // A stroke as the frame loop makes one: its start takes the snapshot, it
  // paints (here: a rectangle of a colour and a thickness), its end clears the
  // snapshot bit, and the history records it from the undo copy.
  void stroke(const texel_rect& r, rgba color, float thickness) {
    layer& l = active();
    stroke_start_undo(l);
    paint_rect(l, r, color, thickness);
    stroke_end_undo(l);
    history->capture_undo_copy(l, r);
    history->record("stroke");
  }
  static void paint_rect(layer& l, const texel_rect& r, rgba color, float thickness) {
    glUseProgram(0);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    l.fbo_col.bind();
    glColor4f(color[0], color[1], color[2], color[3]);
    rect_quad(vec2d::Create(float(r.x0), float(r.y0)), vec2d::Create(float(r.x1), float(r.y1)));
    l.fbo_mat.bind();
    glColor4f(thickness, 0, 0, 1);
    rect_quad(vec2d::Create(float(r.x0), float(r.y0)), vec2d::Create(float(r.x1), float(r.y1)));
    glEnable(GL_BLEND);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  }

  // What a state is: the canvas size, the stack (which layers, their order,
  // visibility, style, the active one) and every layer's images, exactly.
  struct layer_state {
    const layer* which;
    uint8_t hidden, style;
    std::vector<float> col, mat;
  };
  struct state {
    int w = 0, h = 0;
    const layer* active = nullptr;
    std::vector<layer_state> layers;
  };
  state snapshot() {
    state s;
    s.w = c.canvas_width;
    s.h = c.canvas_height;
    s.active = layers.active_layer;
    for (const auto& l : layers.layer_list) {
      // What is shown: the undo copy while the layer is undone.
      const bool undone = l->UNDO_GET & undo_bits::undone;
      s.layers.push_back({l.get(), l->hidden, l->style,
                          read_target(undone ? l->undo_col : l->fbo_col).px,
                          read_target(undone ? l->undo_mat : l->fbo_mat).px});
    }
    return s;
  }
  // Bit for bit, with the first difference named.
  void expect_state(const state& want, const std::string& what) {
    const state got = snapshot();
    ASSERT_EQ(got.w, want.w) << what;
    ASSERT_EQ(got.h, want.h) << what;
    EXPECT_EQ(got.active, want.active) << what;
    ASSERT_EQ(got.layers.size(), want.layers.size()) << what;
    for (size_t i = 0; i < want.layers.size(); ++i) {
      const layer_state &g = got.layers[i], &w = want.layers[i];
      EXPECT_EQ(g.which, w.which) << what << ", layer " << i;
      EXPECT_EQ(g.hidden, w.hidden) << what << ", layer " << i;
      EXPECT_EQ(g.style, w.style) << what << ", layer " << i;
      ASSERT_EQ(g.col.size(), w.col.size()) << what;
      EXPECT_TRUE(std::memcmp(g.col.data(), w.col.data(), g.col.size() * sizeof(float)) == 0)
          << what << ": colour of layer " << i << " differs";
      EXPECT_TRUE(std::memcmp(g.mat.data(), w.mat.data(), g.mat.size() * sizeof(float)) == 0)
          << what << ": material of layer " << i << " differs";
    }
  }
  // After a step every layer's undo copy equals its live images and no layer
  // is undone.
  void expect_settled(const std::string& what) {
    for (const auto& l : layers.layer_list) {
      EXPECT_EQ(l->UNDO_GET, 0) << what;
      EXPECT_EQ(read_target(l->undo_col).px, read_target(l->fbo_col).px) << what;
      EXPECT_EQ(read_target(l->undo_mat).px, read_target(l->fbo_mat).px) << what;
    }
  }
  void follow(const painting_history::move_result& r) {
    if (r.canvas_resized) {
      if (r.sim_downscale > 0) b.sim_downscale = r.sim_downscale;
      remake_canvas_work(*parts);
    }
  }
};

const rgba red{0.9f, 0.1f, 0.1f, 1}, green{0.1f, 0.8f, 0.2f, 0.75f}, blue{0.2f, 0.3f, 0.9f, 1},
    amber{0.9f, 0.6f, 0.1f, 0.5f};

}  // namespace

TEST_F(history_test, every_state_of_a_sequence_comes_back_bit_for_bit_both_ways) {
  std::vector<state> states{snapshot()};
  std::vector<std::string> names{"the empty canvas"};
  auto done = [&](const char* what) {
    states.push_back(snapshot());
    names.push_back(what);
    EXPECT_EQ(history->count(), states.size() - 1) << what;
  };
  // Strokes on two layers (the second crossing a tile border and the edge).
  stroke({10, 10, 70, 40}, red, 1.5f);
  done("a stroke on the bottom layer");
  new_layer_above(layers, c, retint);
  done("a new layer");
  stroke({50, 30, 150, 90}, green, 0.6f);
  done("a stroke on the new layer");
  select_below(layers);
  stroke({0, 60, 40, 100}, blue, 2.0f);
  done("a second stroke on the bottom layer");
  select_above(layers);
  layers.active_layer->style = 2;
  history->sync();
  done("a blend style");
  ASSERT_TRUE(merge_down(layers, shaders()));
  done("a merge");
  new_layer_above(layers, c, retint);
  done("a third layer");
  stroke({100, 0, 130, 20}, amber, 3.0f);
  done("a stroke on a third layer");
  toggle_hidden(*layers.active_layer);
  history->sync();
  done("hidden");
  ASSERT_TRUE(delete_active(layers));
  done("a delete");
  canvas_refusal error;
  ASSERT_TRUE(resize_canvas(*parts, 90, 70, -20, -10, 0, error)) << error.message;
  done("a crop");
  stroke({5, 5, 80, 60}, red, 0.25f);
  done("a stroke after the crop");

  for (size_t i = states.size() - 1; i > 0; --i) {
    const painting_history::move_result r = history->step(true);
    ASSERT_TRUE(r.moved) << "back to " << names[i - 1];
    follow(r);
    expect_state(states[i - 1], "back to " + names[i - 1]);
    expect_settled("back to " + names[i - 1]);
    EXPECT_EQ(history->position(), i - 1);
  }
  EXPECT_FALSE(history->step(true).moved) << "nothing before the first state";
  for (size_t i = 1; i < states.size(); ++i) {
    const painting_history::move_result r = history->step(false);
    ASSERT_TRUE(r.moved) << "forward to " << names[i];
    follow(r);
    expect_state(states[i], "forward to " + names[i]);
    expect_settled("forward to " + names[i]);
  }
  EXPECT_FALSE(history->step(false).moved) << "nothing after the last state";
  EXPECT_EQ(history->count(), states.size() - 1);
}

TEST_F(history_test, a_new_change_after_stepping_back_drops_the_steps_ahead) {
  stroke({0, 0, 20, 20}, red, 1);
  new_layer_above(layers, c, retint);
  layer* added = layers.active_layer;
  stroke({0, 0, 20, 20}, green, 1);
  ASSERT_EQ(history->count(), 3u);
  history->step(true);
  history->step(true);
  const state s1 = snapshot();
  EXPECT_EQ(layers.size(), 1u) << "the new layer went with its step";
  stroke({30, 30, 60, 60}, blue, 1);
  EXPECT_EQ(history->count(), 2u);
  EXPECT_FALSE(history->can_step_forward());
  history->step(true);
  expect_state(s1, "the state before the new stroke");
  // The layer of the dropped steps is gone for good: the stack never holds it.
  history->step(false);
  for (const auto& l : layers.layer_list) EXPECT_NE(l.get(), added);
}

// How the one-step toggle (Ctrl+Z) and the history meet. Each row starts from
// two strokes on one layer: S0 empty, S1 one stroke, S2 both.
TEST_F(history_test, toggle_and_history_table) {
  struct row {
    const char* name;
    std::vector<char> keys;  // z: Ctrl+Z, b: step back, f: step forward, s: a stroke
    int shown;               // the state shown at the end (3: S1 with the third stroke)
    size_t position, count;
  };
  const std::vector<row> rows = {
      {"toggle then step back: the toggle was the step back", {'z', 'b'}, 1, 1, 2},
      {"toggle, step back, step back again", {'z', 'b', 'b'}, 0, 0, 2},
      {"toggle then step forward: the change comes back", {'z', 'f'}, 2, 2, 2},
      {"step back then stroke: the step ahead is dropped", {'b', 's'}, 3, 2, 2},
      {"step back, stroke, toggle", {'b', 's', 'z'}, 1, 2, 2},
      {"step back, stroke, toggle, step back", {'b', 's', 'z', 'b'}, 1, 1, 2},
      {"step back then toggle: nothing to toggle", {'b', 'z'}, 1, 1, 2},
      {"step back, toggle, step back", {'b', 'z', 'b'}, 0, 0, 2},
      {"step back, toggle, step forward", {'b', 'z', 'f'}, 2, 2, 2},
      {"toggle twice: the change shows again", {'z', 'z'}, 2, 2, 2},
      {"toggle then stroke: the toggled step is dropped", {'z', 's'}, 3, 2, 2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    history->clear();
    canvas_refusal error;
    ASSERT_TRUE(create_canvas(*parts, 150, 100, 0, error));
    std::vector<state> s{snapshot()};
    stroke({10, 10, 80, 50}, red, 1);
    s.push_back(snapshot());
    stroke({40, 30, 120, 90}, green, 2);
    s.push_back(snapshot());
    for (char k : r.keys) {
      if (k == 'z') undo_toggle(active());
      if (k == 'b') follow(history->step(true));
      if (k == 'f') follow(history->step(false));
      if (k == 's') {
        // A stroke starting on a layer shown undone commits it first.
        if (active().UNDO_GET & undo_bits::undone) follow(history->commit_toggles());
        stroke({0, 60, 50, 100}, blue, 0.5f);
      }
    }
    if (r.shown == 3) {
      // S1 with the third stroke: built the same way on a fresh canvas.
      const state got = snapshot();
      const size_t pos = history->position(), n = history->count();
      history->clear();
      ASSERT_TRUE(create_canvas(*parts, 150, 100, 0, error));
      stroke({10, 10, 80, 50}, red, 1);
      stroke({0, 60, 50, 100}, blue, 0.5f);
      const state want = snapshot();
      ASSERT_EQ(got.layers.size(), want.layers.size());
      EXPECT_EQ(got.layers[0].col, want.layers[0].col);
      EXPECT_EQ(got.layers[0].mat, want.layers[0].mat);
      EXPECT_EQ(pos, r.position);
      EXPECT_EQ(n, r.count);
      continue;
    }
    expect_state(s[size_t(r.shown)], r.name);
    EXPECT_EQ(history->position(), r.position);
    EXPECT_EQ(history->count(), r.count);
  }
}

TEST_F(history_test, toggling_an_older_change_off_and_stepping_commits_it_as_a_step) {
  stroke({10, 10, 80, 50}, red, 1);
  layer& bottom = active();
  new_layer_above(layers, c, retint);
  stroke({40, 30, 120, 90}, green, 2);
  select_below(layers);
  undo_toggle(bottom);  // shows the bottom layer before its stroke
  const state shown = snapshot();
  const painting_history::move_result r = history->step(true);
  EXPECT_TRUE(r.committed);
  EXPECT_FALSE(r.moved);
  expect_state(shown, "what the toggle showed is kept");
  EXPECT_EQ(bottom.UNDO_GET, 0);
  EXPECT_EQ(history->count(), 4u);
  EXPECT_EQ(history->position(), 4u);
  // The commit is a step like any other.
  history->step(true);
  EXPECT_EQ(history->position(), 3u);
  EXPECT_NE(read_target(bottom.fbo_mat).px, shown.layers[0].mat) << "the stroke is back";
}

TEST_F(history_test, the_budget_drops_the_oldest_steps_and_keeps_the_newest) {
  // A full-canvas step of 150 x 100 texels holds 180000 bytes; a small stroke
  // rounded to one tile 64 x 64 x 12 = 49152.
  history->set_budget(200000);
  stroke({0, 0, 150, 100}, red, 1);
  EXPECT_EQ(history->count(), 1u);
  EXPECT_EQ(history->bytes(), 180000u);
  stroke({1, 1, 10, 10}, green, 1);
  EXPECT_EQ(history->count(), 1u) << "the whole-canvas step went over the budget";
  EXPECT_EQ(history->bytes(), 49152u);
  for (int i = 0; i < 5; ++i) stroke({1, 1, 10 + i, 10}, blue, float(i));
  EXPECT_EQ(history->count(), 4u) << "four tiles fit in 200000 bytes";
  EXPECT_LE(history->bytes(), 200000u);
  const state newest = snapshot();
  history->step(true);
  history->step(false);
  expect_state(newest, "the newest step still goes back and forth");
  // A budget below one step keeps that one step.
  history->set_budget(1);
  EXPECT_EQ(history->count(), 1u);
  stroke({0, 0, 150, 100}, amber, 2);
  EXPECT_EQ(history->count(), 1u);
  const state last = snapshot();
  EXPECT_TRUE(history->step(true).moved);
  EXPECT_FALSE(history->step(true).moved);
  history->step(false);
  expect_state(last, "the one step kept");
}

TEST_F(history_test, a_deleted_layer_lives_in_the_history_until_no_step_needs_it) {
  new_layer_above(layers, c, retint);
  stroke({0, 0, 64, 64}, red, 1);
  ASSERT_TRUE(delete_active(layers));
  EXPECT_EQ(history->bytes(), 64u * 64u * 12u + 150u * 100u * 12u) << "the stroke and the kept layer";
  history->set_budget(1);  // only the delete step stays, and it needs the layer
  EXPECT_EQ(history->count(), 1u);
  EXPECT_EQ(history->bytes(), 150u * 100u * 12u);
  history->step(true);
  EXPECT_EQ(layers.size(), 2u);
  // A new change drops the step ahead; the layer is in the stack, not kept.
  stroke({0, 0, 10, 10}, blue, 1);
  EXPECT_EQ(history->count(), 1u);
  EXPECT_EQ(history->bytes(), 64u * 64u * 12u);
  history->clear();
  EXPECT_EQ(history->bytes(), 0u);
  EXPECT_EQ(history->count(), 0u);
}

TEST_F(history_test, a_new_canvas_clears_the_history) {
  stroke({0, 0, 20, 20}, red, 1);
  new_layer_above(layers, c, retint);
  ASSERT_EQ(history->count(), 2u);
  canvas_refusal error;
  ASSERT_TRUE(create_canvas(*parts, 150, 100, 0, error));
  EXPECT_EQ(history->count(), 0u);
  EXPECT_EQ(history->bytes(), 0u);
  EXPECT_FALSE(history->step(true).moved);
  stroke({0, 0, 20, 20}, red, 1);
  EXPECT_EQ(history->count(), 1u);
}
