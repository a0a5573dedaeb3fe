// The composite of several layers, which keeps the layers below the active one
// composited and copies them each frame, against the whole-canvas composite
// that draws every layer every frame: two complete set-ups in one context get
// the same strokes and layer commands, and their pictures must agree bit for bit.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/paint_keys.h"
#include "canvas/layer_stack.h"
#include "gl_test.h"
#include "gpu/catalogue.h"
#include "gpu/gl_state.h"
#include "paint/composite.h"
#include "paint/random.h"
#include "paint/simulation.h"
#include "paint/stroke.h"

using namespace gpu_test;

namespace {

// Both set-ups use this canvas size. The scripted strokes stay inside it, with x from 10 to 80 and
// y from 12 to 50.
constexpr int W = 96, H = 64;

// One layer of the stack as a scenario sets it up.
struct layer_setup {
  uint8_t style = 0;
  float opacity = 1;
  bool hidden = false;
  float bump = 0.5f, glossiness = 0.5f, diffusion = 0.1f, metallic = 0;
};

// The test builds two worlds from one scenario, so whatever is set here reaches both alike. The
// constructor indexes the stack with active unchecked, so it must be below stack.size(). An empty
// between leaves out the third stroke.
struct scenario {
  std::string name;
  std::vector<layer_setup> stack;  // bottom first
  int active = 0;                  // index of the active layer at the start
  bool high_quality = false;
  bool dither = false;
  bool warp = false;
  uint8_t mirror_mode = 0;
  int edge_presses = 0;
  // Between the strokes: a change the next stroke is painted after.
  std::function<void(struct world&)> between;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const scenario& s, std::ostream* os) { *os << s.name; }

// A painting set-up as the frame loop keeps it.
struct world {
  canvas_size c;
  layer_stack layers;
  sim_buffers buffers;
  sim_state sim;
  settings set;
  brush_state brush;
  ribbon_state ribbon;
  stroke_state stroke;
  frame_state f;
  pen_state pen;
  view_state view;
  retint_state retint;
  light_state light;
  bool full = false;

  // The layers are made first and given their settings and paint afterwards, by index from the
  // bottom. full_passes is the one thing that differs between the two worlds.
  world(const scenario& sc, bool full_passes) : full(full_passes) {
    c.set(W, H);
    layers.active_layer = create_layer(layers, nullptr, c, 0, 0, W, H, 0);
    while (layers.size() < sc.stack.size()) new_layer_above(layers, c, retint);
    create_sim_buffers(buffers, c);
    fill_background(buffers, light, c);
    set_ortho_target(W, H);
    init_brush(brush);
    view.view_tl = vec2d::Create(0, 0);
    view.view_br = vec2d::Create(float(W), float(H));
    set.brush_size = 8;
    set.fluidity = 1;
    set.high_quality = sc.high_quality ? 1 : 0;
    set.dither = sc.dither ? 1 : 0;
    set.pen_opacity = 0;
    // Drops any request left by making the layers, so the first frame starts with none pending.
    retint.retint_pending = false;
    stroke.paint_color = {0.9f, 0.3f, 0.2f, 1};
    stroke.mirror_mode = sc.mirror_mode;
    // The simulation is switched to full passes along with the composite, which gets the same flag
    // in frame().
    sim.full_passes = full_passes;
    for (size_t i = 0; i < sc.stack.size(); ++i) {
      layer& l = *layers.layer_list[i];
      const layer_setup& ls = sc.stack[i];
      l.style = ls.style;
      l.opacity = ls.opacity;
      l.hidden = ls.hidden ? 1 : 0;
      l.bump = ls.bump;
      l.glossiness = ls.glossiness;
      l.diffusion = ls.diffusion;
      l.metallic = ls.metallic;
      // Each layer its own colour and a band of paint of its own, the bands
      // crossing one another, some of it thick enough to show relief.
      const float k = float(i + 1) / float(sc.stack.size() + 1);
      // With five layers k runs from 1/6 to 5/6, so the bottom layer is about (0.17, 0.83, 0.57)
      // and the top one (0.83, 0.17, 0.83).
      fill(l.fbo_col, {k, 1 - k, 0.5f + 0.4f * k, 1});
      const int ii = int(i);
      upload(l.fbo_mat, [ii](int x, int y) {
        // Odd layers get upright bands and even ones level bands. Layer 1 has paint at x 0 to 10,
        // 33 to 50 and 73 to 90; layer 0 at y 0 to 13, 30 to 43 and 60 to 63. Thickness in a band
        // steps from 0.4 to 1.9.
        const bool band = ii % 2 ? (x + ii * 7) % 40 < 18 : (y + ii * 5) % 30 < 14;
        return rgba{band ? 0.4f + 0.25f * float((x + y + ii) % 7) : 0.0f, 0, 0, 1};
      });
    }
    // Replaces whichever layer was active after the stack was made. It has to come before
    // toggle_warp, which is handed the active layer.
    layers.active_layer = layers.layer_list[size_t(sc.active)].get();
    for (int i = 0; i < sc.edge_presses; ++i) cycle_edge_mode(sim, buffers, layers);
    if (sc.warp) toggle_warp(sim, buffers, *layers.active_layer, shaders(), c);
  }

  // One frame of the loop's off-screen work with the pointer at (x, y).
  void frame(int n, float x, float y, bool button, uint8_t mods) {
    // Both worlds run frame n one after the other, so each reseeds with the same number. Without
    // this the second would draw on from where the first stopped, and the pictures would differ by
    // chance.
    seed_random(uint32_t(n + 1));
    f.pointer_x = x;
    f.pointer_y = y;
    f.paint_button = button;
    f.modifier_keys = mods;
    // Previous and current pressure are equal, so no frame sees a pressure change.
    f.pen_pressure_prev = f.pen_pressure = 1;
    f.opacity_pressure = 1;
    f.dir_updated = false;
    update_diameter(brush, set, f.pen_pressure);
    update_seed(brush, button, set.brush_preset);
    // Takes the stroke's movement as it stands before this frame's paint_frame.
    update_flow_terms(sim, set, stroke.move_x, stroke.move_y);
    paint_context ctx{stroke, brush,  ribbon, set,     f,         pen,   0,
                      view,   c,      layers, retint,  buffers,   shaders(), false,
                      sim.warp_mode, {0.7f, 0.68f, 0.65f, 0.4f}};
    paint_frame(ctx);
    // Runs on each frame with the button up, which includes the hover frame before a stroke as
    // well as the two after it.
    if (!button) stroke_end_undo(*layers.active_layer);
    sim_stroke_input in;
    stroke_to_simulation(stroke, brush, f, in);
    simulate_frame(sim, in, set, *layers.active_layer, buffers, shaders(), c);
    composite_modes m;
    m.high_quality = set.high_quality != 0;
    m.warp_mode = sim.warp_mode;
    m.mirror_mode = stroke.mirror_mode;
    m.dither = set.dither != 0;
    m.full_passes = full;
    composite_frame(buffers, layers, light, c, shaders(), m);
    present_frame(buffers, light, c, shaders(), set.dither != 0);
  }
};

// Counts pixels, not channels: four floats are compared as raw bytes, so 0 and -0 differ while
// NaNs with equal bits match. The loop follows the size of a, so b must be at least as large.
int differing(const image& a, const image& b) {
  int n = 0;
  for (size_t i = 0; i < a.px.size(); i += 4)
    if (std::memcmp(&a.px[i], &b.px[i], 4 * sizeof(float)) != 0) ++n;
  return n;
}

class layer_composite : public gl_test, public ::testing::WithParamInterface<scenario> {};

TEST_P(layer_composite, gives_the_picture_of_the_whole_composite) {
  const scenario& sc = GetParam();
  world part(sc, false), full(sc, true);
  int n = 0;
  auto same_picture = [&](const char* when) {
    EXPECT_EQ(differing(read_target(part.buffers.presentation_buffer()),
                        read_target(full.buffers.presentation_buffer())),
              0)
        << when << ", frame " << n;
    // The layers painted are the same too, so a difference is the composite's.
    for (size_t i = 0; i < part.layers.size(); ++i)
      EXPECT_EQ(differing(read_target(part.layers.layer_list[i]->fbo_mat),
                          read_target(full.layers.layer_list[i]->fbo_mat)),
                0)
          << "thickness of layer " << i << ", " << when;
  };
  // n goes up only after both worlds have run, so they share the frame number and with it the
  // random seed.
  auto both = [&](float x, float y, bool button, uint8_t mods) {
    part.frame(n, x, y, button, mods);
    full.frame(n, x, y, button, mods);
    ++n;
  };
  // Ten frames: one hovering at the start, seven painting at t = 0, 1/6 up to 1, and two released
  // at the end. For the first stroke i = 3 gives the midpoint (40, 30).
  auto stroke = [&](float x0, float y0, float x1, float y1, uint8_t mods) {
    both(x0, y0, false, mods);
    for (int i = 0; i <= 6; ++i) {
      const float t = float(i) / 6;
      both(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, true, mods);
      same_picture("painting");
      if (HasFailure()) return;
    }
    both(x1, y1, false, 0);
    both(x1, y1, false, 0);
    same_picture("after the stroke");
  };

  stroke(20, 20, 60, 40, 0);
  // The return inside the stroke lambda leaves only the lambda, so the test has to check for
  // failure again here.
  if (HasFailure()) return;
  // Read after the first stroke, when a kept composite that is needed has already been made. The
  // second stroke changes no layer below the active one, so below_count must stay put while
  // part_count grows.
  const int parts_before = part.buffers.composite.part_count;
  const int below_made = part.buffers.composite.below_count;
  stroke(70, 50, 30, 14, modifier::shift);  // a smear
  if (HasFailure()) return;
  // Painting on, the kept composite of the layers below served every frame.
  EXPECT_GT(part.buffers.composite.part_count, parts_before);
  EXPECT_EQ(part.buffers.composite.below_count, below_made);
  // The change is made in both worlds, then one frame with the button up compares its effect
  // before any new paint covers it.
  if (sc.between) {
    sc.between(part);
    sc.between(full);
    both(50, 30, false, 0);
    same_picture("after the change between the strokes");
    stroke(10, 50, 80, 12, 0);
  }
  // The kept composite exists just while a visible layer lies below the
  // active one, and never in the reference.
  bool shown_below = false;
  // The list runs bottom first, so the walk stops at the active layer and sees just those below
  // it. This uses the stack as it is after the change, not as the scenario began.
  for (const auto& l : part.layers.layer_list) {
    if (l.get() == part.layers.active_layer) break;
    shown_below = shown_below || !l->hidden;
  }
  EXPECT_EQ(bool(part.buffers.composite_below), shown_below);
  EXPECT_EQ(full.buffers.composite.part_count, 0);
  EXPECT_EQ(full.buffers.composite.below_count, 0);
  EXPECT_FALSE(full.buffers.composite_below);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Layer 3 is hidden but has the additive style and full opacity. Scenarios that start with active
// = 3 therefore have a hidden active layer.
std::vector<layer_setup> five_styles() {
  std::vector<layer_setup> v(5);
  v[0].bump = 0.9f;
  v[1].style = 2;  // multiply
  v[1].opacity = 0.7f;
  v[1].metallic = 0.6f;
  v[2].style = 1;  // additive
  v[2].opacity = 0.4f;
  v[2].glossiness = 0.9f;
  v[3].hidden = true;
  v[3].style = 1;
  v[4].opacity = 0.55f;
  v[4].diffusion = 0.4f;
  return v;
}

// The name becomes part of the GoogleTest test name, so it must be unique and hold only letters,
// digits and underscores.
scenario make(const std::string& name, int active) {
  scenario s;
  s.name = name;
  s.stack = five_styles();
  s.active = active;
  return s;
}

// Runs while the tests are being registered, before a fixture is set up, so it only fills in plain
// values and lambdas. GL work waits for the world constructor or for between.
std::vector<scenario> scenarios() {
  std::vector<scenario> v;
  v.push_back(make("active_on_top", 4));
  v.push_back(make("active_in_the_middle", 2));
  {
    // Nothing shows below the active layer: there is nothing to keep.
    scenario s = make("only_a_hidden_layer_below", 1);
    s.stack[0].hidden = true;
    v.push_back(s);
  }
  {
    scenario s = make("active_at_the_bottom_then_above", 0);
    // Starts with nothing below the active layer, so the kept composite has to come into being
    // between the strokes.
    s.between = [](world& w) { select_above(w.layers); };
    v.push_back(s);
  }
  {
    scenario s = make("active_changes_to_the_one_below", 3);
    // The new active layer was part of the kept composite, which must now leave it out.
    s.between = [](world& w) { select_below(w.layers); };
    v.push_back(s);
  }
  {
    scenario s = make("a_layer_below_hidden_then_shown", 4);
    // Layer 1 starts visible and layer 3 hidden, so one call hides the first and shows the other.
    s.between = [](world& w) {
      toggle_hidden(*w.layers.layer_list[1]);
      toggle_hidden(*w.layers.layer_list[3]);
    };
    v.push_back(s);
  }
  {
    scenario s = make("opacity_and_style_of_a_layer_below", 3);
    // The fields are written directly with no call to announce it, so the composite has to notice
    // changed settings by itself.
    s.between = [](world& w) {
      w.layers.layer_list[0]->opacity = 0.3f;
      w.layers.layer_list[2]->style = 0;
    };
    v.push_back(s);
  }
  {
    scenario s = make("a_layer_below_cleared", 4);
    // Here the pixels of a layer below change while its settings and place in the stack stay the
    // same.
    s.between = [](world& w) {
      const float grey[3] = {0.5f, 0.5f, 0.5f};
      clear_layer(*w.layers.layer_list[2], grey, w.retint);
      w.retint.retint_pending = false;
    };
    v.push_back(s);
  }
  {
    scenario s = make("moved_to_the_bottom", 2);
    // Two steps take the active layer from index 2 to 0, so nothing is left below it and the kept
    // composite must be gone at the end.
    s.between = [](world& w) {
      move_down(w.layers);
      move_down(w.layers);
    };
    v.push_back(s);
  }
  {
    scenario s = make("merged_down", 3);
    s.between = [](world& w) { merge_down(w.layers, shaders()); };
    v.push_back(s);
  }
  {
    scenario s = make("the_light_moves", 4);
    s.between = [](world& w) { w.light.light_pos[0] = 0.2f; };
    v.push_back(s);
  }
  {
    scenario s = make("high_quality", 3);
    s.high_quality = true;
    // The first two strokes run in high quality and the third without it, so one run covers both
    // and the switch between them.
    s.between = [](world& w) { w.set.high_quality = 0; };
    v.push_back(s);
  }
  {
    scenario s = make("dither", 4);
    s.dither = true;
    v.push_back(s);
  }
  {
    scenario s = make("warp", 3);
    s.warp = true;
    v.push_back(s);
  }
  // std::to_string takes the uint8_t as an int, so the names end in 1 and 12 rather than in raw
  // characters.
  for (uint8_t mode : {uint8_t(1), uint8_t(12)}) {
    scenario s = make("mirror_mode_" + std::to_string(mode), 2);
    s.mirror_mode = mode;
    v.push_back(s);
  }
  {
    scenario s = make("tiled", 4);
    s.edge_presses = 1;
    v.push_back(s);
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(stacks, layer_composite, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<scenario>& i) {
                           return i.param.name;
                         });

}  // namespace
