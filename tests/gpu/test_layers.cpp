/*
 * The tests run layer operations on a real OpenGL context and compare the pixels read back with
 * values worked out on the CPU. Most build a small stack with make_stack(), put known paint into
 * the colour and material targets with fill() or upload(), call the operation and then check
 * pixels, flags and stack order. A layer holds a live pair of images and an undo pair, and the
 * bits in UNDO_GET tell which pair counts as shown. Operations that free a layer leave its pointer
 * dangling, so expectations after them use the survivors. Blend function, current program and
 * texture bindings are global GL state, which several tests put back before they end.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "app/layer_keys.h"
#include "canvas/layer.h"
#include "canvas/layer_stack.h"
#include "gl_test.h"
#include "gpu/catalogue.h"
#include "gpu/primitives.h"
#include "platform/keys.h"
#include "platform/platform.h"

using namespace gpu_test;

namespace {

// The canvas from small_canvas() has to be this size, since the creation test compares the targets
// with W and H. With 8 pixels a side, colours such as x / 8.0f are exact in a half float.
constexpr int W = 8, H = 8;
// A half float has 11 significant bits, so values just below 1 lie about 0.0005 apart, and this
// allows roughly four such steps.
constexpr float tol = 2e-3f;  // half-float colour after blending

// The expected material pixel carries its value in red and has alpha 1, even for a cleared
// material, whereas a cleared colour is expected with alpha 0.
rgba mat(float m) { return {m, 0, 0, 1}; }

// The shared comparison at this file's tolerance.
void expect_image(const image& im, const std::function<rgba(int, int)>& want, const char* what) {
  // This forwards to the four-argument function. Tests that pass their own tolerance, such as
  // 1e-4f for materials, use that function directly.
  gpu_test::expect_image(im, want, what, tol);
}

void expect_uniform(const image& im, rgba v, const char* what) {
  expect_image(im, [&](int, int) { return v; }, what);
}

// The colour the composite would show: the undo copy while the layer is undone.
image shown_color(const layer& l) {
  // This is a test of one bit, so the value 3, with snapshot and undone both set, selects the undo
  // copy as well.
  return read_target(l.UNDO_GET & undo_bits::undone ? l.undo_col : l.fbo_col);
}

// A stack of n layers on the small canvas, the top one active.
layer_stack make_stack(int n, const canvas_size& c = small_canvas()) {
  // Passing nullptr puts each new layer on top, so the last assignment leaves the top layer
  // active. The list holds smart pointers, so active_layer still points at the same layer after
  // the stack is returned.
  layer_stack s;
  for (int i = 0; i < n; ++i)
    s.active_layer = create_layer(s, nullptr, c, 0, 0, float(c.canvas_width),
                                  float(c.canvas_height), 0);
  return s;
}

using layer_test = gl_test;

}  // namespace

// ---- creation and ownership ----------------------------------------------------------------

TEST_F(layer_test, create_inserts_above_and_starts_clear_with_defaults) {
  canvas_size c = small_canvas();
  layer_stack s;
  layer* bottom = create_layer(s, nullptr, c, 0, 0, 640, 480, 0);
  layer* top = create_layer(s, nullptr, c, 0, 0, 640, 480, 2);
  // Naming bottom as the layer to insert above puts this third layer at index 1, between the two
  // that were each added on top.
  layer* middle = create_layer(s, bottom, c, 0, 0, 640, 480, 1);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s.layer_list[0].get(), bottom);
  EXPECT_EQ(s.layer_list[1].get(), middle);
  EXPECT_EQ(s.layer_list[2].get(), top);

  EXPECT_EQ(middle->style, 1);
  EXPECT_EQ(middle->UNDO_GET, 0);
  EXPECT_EQ(middle->hidden, 0);
  EXPECT_FLOAT_EQ(middle->bump, 0.5f);
  EXPECT_FLOAT_EQ(middle->glossiness, 0.5f);
  EXPECT_FLOAT_EQ(middle->diffusion, 0.1f);
  EXPECT_FLOAT_EQ(middle->metallic, 0.0f);
  EXPECT_FLOAT_EQ(middle->opacity, 1.0f);
  EXPECT_FLOAT_EQ(middle->size.x, 640);  // informational only: targets take the canvas size
  EXPECT_FLOAT_EQ(middle->width, W);
  EXPECT_FLOAT_EQ(middle->height, H);
  for (const render_target* t : {&middle->fbo_col, &middle->fbo_mat, &middle->undo_col,
                                 &middle->undo_mat}) {
    EXPECT_EQ(t->width(), W);
    EXPECT_EQ(t->height(), H);
  }
  // OpenGL leaves new texture storage undefined when no data is given, so clear pixels here mean
  // that creation cleared the targets explicitly.
  expect_uniform(read_target(middle->fbo_col), {0, 0, 0, 0}, "new colour");
  expect_uniform(read_target(middle->fbo_mat), mat(0), "new material");

  GLint wrap = 0;
  // The wrap mode belongs to the texture object and is queried through the binding, so the texture
  // has to be bound first.
  glBindTexture(GL_TEXTURE_2D, middle->fbo_col.texture());
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(wrap, GL_MIRRORED_REPEAT);
}

TEST_F(layer_test, removing_a_layer_frees_its_four_targets) {
  layer_stack s = make_stack(2);
  layer* l = s.layer_list[1].get();
  // The GL names are copied now because l dangles once remove_layer() has run.
  GLuint tex[4] = {l->fbo_col.texture(), l->fbo_mat.texture(), l->undo_col.texture(),
                   l->undo_mat.texture()};
  GLuint fbo[4] = {l->fbo_col.framebuffer(), l->fbo_mat.framebuffer(),
                   l->undo_col.framebuffer(), l->undo_mat.framebuffer()};
  // The active layer is moved off l first, so that the stack does not keep a pointer to a freed
  // layer.
  s.active_layer = s.layer_list[0].get();
  remove_layer(s, l);
  EXPECT_EQ(s.size(), 1u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(glIsTexture(tex[i])) << i;
    EXPECT_FALSE(glIsFramebufferEXT(fbo[i])) << i;
  }
}

// ---- undo protocol -------------------------------------------------------------------------

namespace {
// One stroke: the first frame runs the stroke-start step, the paint lands in the
// live colour, and the next frame without a stroke runs the stroke-end step.
void stroke(layer& l, rgba paint) {
  // The start step has to come before the fill: it copies the live colour to the undo copy, which
  // would otherwise already contain the paint. The material is left as it was.
  stroke_start_undo(l);
  fill(l.fbo_col, paint);
  stroke_end_undo(l);
}
// The value of before is the clear colour of a new layer, so it is the expected undo result where
// a test paints its first stroke on a fresh layer.
const rgba before = {0, 0, 0, 0}, red = {1, 0, 0, 1}, blue = {0, 0, 1, 1};
}  // namespace

// Undo changes which image is shown and leaves the pixels alone. After the stroke the live colour
// is red and the undo copy is clear. The first toggle sets the undone bit and shows the clear
// copy, and the second removes the bit and shows red again.
TEST_F(layer_test, undo_twice_shows_the_stroke_again) {
  layer_stack s = make_stack(1);
  layer& l = *s.active_layer;
  stroke(l, red);
  EXPECT_EQ(l.UNDO_GET, 0);
  undo_toggle(l);
  EXPECT_EQ(l.UNDO_GET, undo_bits::undone);
  expect_uniform(shown_color(l), before, "undone");
  expect_uniform(read_target(l.fbo_col), red, "redo state kept live");
  undo_toggle(l);
  EXPECT_EQ(l.UNDO_GET, 0);
  expect_uniform(shown_color(l), red, "redone");
}

// Starting a stroke on an undone layer first copies the undo image into the live one and then
// takes the snapshot. The red stroke is lost at that point, both images are clear, and from then
// on toggling switches between clear and blue.
TEST_F(layer_test, stroke_after_undo_commits_and_undo_reaches_only_the_new_stroke) {
  layer_stack s = make_stack(1);
  layer& l = *s.active_layer;
  stroke(l, red);
  undo_toggle(l);
  stroke_start_undo(l);
  // The undone state became the content before the snapshot was taken.
  EXPECT_EQ(l.UNDO_GET, undo_bits::snapshot);
  expect_uniform(read_target(l.fbo_col), before, "committed");
  expect_uniform(read_target(l.undo_col), before, "snapshot");
  fill(l.fbo_col, blue);
  stroke_end_undo(l);
  undo_toggle(l);
  expect_uniform(shown_color(l), before, "before the new stroke");
  undo_toggle(l);
  expect_uniform(shown_color(l), blue, "new stroke");
}

// UNDO_GET goes 0, 1, 3, 2 here: the stroke start sets the snapshot bit, the toggle adds the
// undone bit, and the stroke end drops the snapshot bit. A second snapshot on a later frame would
// put half-painted red into the undo copy and lose the state from before the stroke.
TEST_F(layer_test, snapshot_is_taken_once_per_stroke_and_undo_mid_stroke_settles_at_two) {
  layer_stack s = make_stack(1);
  layer& l = *s.active_layer;
  stroke_start_undo(l);
  fill(l.fbo_col, red);
  stroke_start_undo(l);  // later frames of the same stroke copy nothing
  expect_uniform(read_target(l.undo_col), before, "snapshot from the first frame");
  undo_toggle(l);  // Ctrl+Z while the stroke lasts
  EXPECT_EQ(l.UNDO_GET, 3);
  stroke_start_undo(l);  // 3 is not a committed undo: nothing happens
  EXPECT_EQ(l.UNDO_GET, 3);
  expect_uniform(read_target(l.fbo_col), red, "stroke kept");
  stroke_end_undo(l);
  EXPECT_EQ(l.UNDO_GET, undo_bits::undone);
}

// ---- display ------------------------------------------------------------------------------

// A layer drawn with sh_layer_flat under its display() blend state over a known
// destination gives the blend formula of its style.
TEST_F(layer_test, display_blends_by_style_and_binds_the_shown_images) {
  // The expected red values with m = 0.5 are 0.8 * 0.5 + 0.2 * 0.5 = 0.5 for style 0, 0.4 + 0.2 =
  // 0.6 for style 1, and 0.8 * 0.2 + 0.2 * 0.5 = 0.26 for style 2. They lie far enough apart that
  // one style cannot pass for another.
  const rgba dst = {0.2f, 0.4f, 0.6f, 0.5f};
  const rgba src = {0.8f, 0.5f, 0.25f, 1};
  const float m = 0.5f;  // coverage alpha = min(m, 1)
  struct row {
    uint8_t style;
    rgba want;
  } rows[] = {
      {0, {src[0] * m + dst[0] * (1 - m), src[1] * m + dst[1] * (1 - m),
           src[2] * m + dst[2] * (1 - m), m * m + dst[3] * (1 - m)}},
      {1, {src[0] * m + dst[0], src[1] * m + dst[1], src[2] * m + dst[2], m * m + dst[3]}},
      {2, {src[0] * dst[0] + dst[0] * (1 - m), src[1] * dst[1] + dst[1] * (1 - m),
           src[2] * dst[2] + dst[2] * (1 - m), m * m + dst[3] * (1 - m)}},
  };
  canvas_size c = small_canvas();
  for (const row& r : rows) {
    SCOPED_TRACE(int(r.style));
    layer_stack s = make_stack(1);
    layer& l = *s.active_layer;
    l.style = r.style;
    fill(l.fbo_col, src);
    fill(l.fbo_mat, mat(m));
    render_target out(vec2d::Create(W, H), GL_RGBA16F_ARB, GL_RGBA, GL_CLAMP_TO_BORDER);
    fill(out, dst);
    out.bind();
    // The program is made current before display(), because display() also sets a uniform when the
    // lighting program is the current one. The quad comes last, since it draws with the textures
    // and blend function that display() has set.
    shaders().use(prog::sh_layer_flat);
    glColor4f(1, 1, 1, 1);
    l.display(0, shaders());
    canvas_quad(c);
    glUseProgram(0);
    // The blend function of the row's style is still set after the draw, so the normal one is put
    // back for whatever draws next.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    expect_uniform(read_target(out), r.want, "composite");
  }

  layer_stack s = make_stack(1);
  layer& l = *s.active_layer;
  GLint unit0 = 0, unit1 = 0;
  // The argument alone picks the images: the layer's own UNDO_GET is still 0, yet the undo pair
  // has to be bound, colour on unit 0 and material on unit 1.
  l.display(undo_bits::undone, shaders());
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit0);
  // GL_TEXTURE_BINDING_2D reports the active unit, so unit 1 has to be active for the second
  // query. Unit 0 is made active again because the later calls expect it.
  glActiveTexture(GL_TEXTURE1);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit1);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(GLuint(unit0), l.undo_col.texture());
  EXPECT_EQ(GLuint(unit1), l.undo_mat.texture());
  l.display_mat(0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit0);
  EXPECT_EQ(GLuint(unit0), l.fbo_mat.texture());
  glBindTexture(GL_TEXTURE_2D, 0);
}

// `premul` is set on the lighting program, and nothing is written into another
// program that happens to be current (its sampler units stay as they were).
TEST_F(layer_test, display_sets_premul_only_on_the_lighting_program) {
  layer_stack s = make_stack(1);
  layer& l = *s.active_layer;
  l.style = 2;
  const program_record& light = shaders()[prog::sh_light_layer];
  ASSERT_TRUE(light.built);
  shaders().use(prog::sh_light_layer);
  l.display(0, shaders());
  // A failed query leaves the variable untouched, so starting at -1 keeps a missing uniform from
  // looking like a valid 0 or 1.
  GLint premul = -1;
  glGetUniformiv(light.program, light.loc("premul"), &premul);
  EXPECT_EQ(premul, 1);
  // Uniform values persist in the program object, so going back to style 0 must write 0
  // explicitly, or the 1 from style 2 would remain.
  l.style = 0;
  l.display(0, shaders());
  glGetUniformiv(light.program, light.loc("premul"), &premul);
  EXPECT_EQ(premul, 0);

  const program_record& flat = shaders()[prog::sh_layer_flat];
  shaders().use(prog::sh_layer_flat);
  // The sampler units are recorded before display() runs. A location from the lighting program may
  // belong to a sampler in this program, and writing premul there would change the unit it reads.
  std::vector<GLint> units_before, units_after;
  for (const char* name : {"colbuffer", "matbuffer"}) {
    GLint v = -1;
    glGetUniformiv(flat.program, glGetUniformLocation(flat.program, name), &v);
    units_before.push_back(v);
  }
  l.style = 2;
  // OpenGL keeps error flags until they are read. Draining them first means that an error found
  // below comes from display().
  while (glGetError() != GL_NO_ERROR) {
  }
  l.display(0, shaders());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));  // no uniform written with a foreign location
  for (const char* name : {"colbuffer", "matbuffer"}) {
    GLint v = -1;
    glGetUniformiv(flat.program, glGetUniformLocation(flat.program, name), &v);
    units_after.push_back(v);
  }
  EXPECT_EQ(units_before, units_after);
  // These units match the ones display() binds to: colour on 0 and material on 1.
  EXPECT_EQ(units_after, (std::vector<GLint>{0, 1}));
  glUseProgram(0);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// ---- merge --------------------------------------------------------------------------------

TEST_F(layer_test, merge_down_composites_normally_and_removes_the_upper_layer) {
  layer_stack s = make_stack(2);
  layer* lower = s.layer_list[0].get();
  layer* upper = s.layer_list[1].get();
  const rgba lc = {0, 0, 1, 1}, uc = {1, 0.5f, 0, 1};
  fill(lower->fbo_col, lc);
  fill(lower->fbo_mat, mat(0.5f));
  fill(upper->fbo_col, uc);
  // Left half thin paint, right half thick paint (coverage clamps at 1).
  upload(upper->fbo_mat, [](int x, int) { return mat(x < W / 2 ? 0.5f : 2.0f); });
  upper->style = 2;  // ignored by the key's merge
  // An opacity other than 1 would show up in the result if the merge used it; the expected values
  // below leave it out.
  upper->opacity = 0.25f;
  lower->bump = 0.9f;

  // A successful merge frees the upper layer, so from here on the checks use lower and the local
  // colours.
  ASSERT_TRUE(merge_down(s, shaders()));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s.active_layer, lower);
  EXPECT_FLOAT_EQ(lower->bump, 0.9f);
  EXPECT_EQ(lower->UNDO_GET, 0);
  auto a_of = [](int x) { return x < W / 2 ? 0.5f : 1.0f; };
  // On the left half, orange over blue at coverage 0.5 gives {0.5, 0.25, 0.5, 1}. On the right
  // half the upper colour replaces the lower one completely.
  expect_image(read_target(lower->fbo_col), [&](int x, int) -> rgba {
    float a = a_of(x);
    return {uc[0] * a + lc[0] * (1 - a), uc[1] * a + lc[1] * (1 - a),
            uc[2] * a + lc[2] * (1 - a), a + lc[3] * (1 - a)};
  }, "merged colour");
  expect_image(read_target(lower->fbo_mat), [&](int x, int) {
    // The upper thickness is weighted by its own coverage before it is added: 0.5 + 0.5 * 0.5 =
    // 0.75 on the left and 0.5 + 2 * 1 = 2.5 on the right.
    float mu = x < W / 2 ? 0.5f : 2.0f;
    return mat(0.5f + mu * a_of(x));
  }, "merged material");
  // The lower layer's undo copy still has its clear state from creation, so the merge has not
  // stored the former content there.
  expect_uniform(read_target(lower->undo_col), {0, 0, 0, 0}, "no snapshot");
}

TEST_F(layer_test, merge_down_of_an_empty_layer_and_at_the_bottom) {
  layer_stack s = make_stack(2);
  layer* lower = s.layer_list[0].get();
  const rgba lc = {0.3f, 0.6f, 0.9f, 1};
  fill(lower->fbo_col, lc);
  fill(lower->fbo_mat, mat(0.75f));
  // Coverage comes from the material, so red with thickness 0 has alpha 0 and must leave both
  // lower images as they are.
  fill(s.layer_list[1]->fbo_col, {1, 0, 0, 1});  // colour without paint thickness
  ASSERT_TRUE(merge_down(s, shaders()));
  expect_uniform(read_target(lower->fbo_col), lc, "unchanged colour");
  expect_uniform(read_target(lower->fbo_mat), mat(0.75f), "unchanged material");

  // With the bottom layer active the call returns false and changes neither the stack nor the
  // active layer.
  EXPECT_FALSE(merge_down(s, shaders()));  // nothing below the bottom layer
  EXPECT_EQ(s.size(), 1u);
  EXPECT_EQ(s.active_layer, lower);
}

// The panel's merge uses the upper layer's style and opacity.
TEST_F(layer_test, merge_layers_blends_by_the_upper_style) {
  const rgba lc = {0.2f, 0.4f, 0.8f, 0.5f}, uc = {0.5f, 1.0f, 0.25f, 1};
  // The source alpha here is 0.5 * 0.5 = 0.25. The expected red is 0.125 + 0.15 = 0.275 for style
  // 0, 0.125 + 0.2 = 0.325 for style 1 and 0.1 + 0.15 = 0.25 for style 2, whose product term is
  // not scaled by the alpha.
  const float mu = 0.5f, op = 0.5f, a = mu * op;  // source alpha
  struct row {
    uint8_t style;
    rgba want;
  } rows[] = {
      {0, {uc[0] * a + lc[0] * (1 - a), uc[1] * a + lc[1] * (1 - a), uc[2] * a + lc[2] * (1 - a),
           a + lc[3] * (1 - a)}},
      {1, {uc[0] * a + lc[0], uc[1] * a + lc[1], uc[2] * a + lc[2], a + lc[3] * (1 - a)}},
      {2, {uc[0] * lc[0] + lc[0] * (1 - a), uc[1] * lc[1] + lc[1] * (1 - a),
           uc[2] * lc[2] + lc[2] * (1 - a), a * a + lc[3] * (1 - a)}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(int(r.style));
    layer_stack s = make_stack(2);
    layer* lower = s.layer_list[0].get();
    layer* upper = s.layer_list[1].get();
    fill(lower->fbo_col, lc);
    fill(lower->fbo_mat, mat(1));
    fill(upper->fbo_col, uc);
    fill(upper->fbo_mat, mat(mu));
    upper->style = r.style;
    upper->opacity = op;
    // The lower layer gets a style that differs from the upper one in rows 0 and 2. It must
    // neither steer the blend nor be overwritten by it.
    lower->style = 1;
    ASSERT_TRUE(merge_layers(s, upper, lower, shaders()));
    EXPECT_EQ(s.active_layer, lower);
    EXPECT_EQ(lower->style, 1);
    ASSERT_EQ(s.size(), 1u);
    expect_uniform(read_target(lower->fbo_col), r.want, "merged colour");
    // The material grows by mu * min(mu, 1) whatever the style and opacity.
    expect_uniform(read_target(lower->fbo_mat), mat(1 + mu * mu), "merged material");
  }
}

// What the panel merges is what the user sees: undone layers are committed first.
TEST_F(layer_test, merge_layers_commits_undone_states) {
  layer_stack s = make_stack(2);
  layer* lower = s.layer_list[0].get();
  layer* upper = s.layer_list[1].get();
  fill(upper->fbo_col, {1, 0, 0, 1});
  fill(upper->fbo_mat, mat(1));  // the redo state
  // Setting the bit directly, without a stroke and a toggle, lets the live and undo images be
  // filled independently.
  upper->UNDO_GET = undo_bits::undone;  // the undo copies (empty) are shown
  fill(lower->fbo_col, {0, 1, 0, 1});
  fill(lower->fbo_mat, mat(1));
  fill(lower->undo_col, {0, 0, 1, 1});
  fill(lower->undo_mat, mat(0.5f));
  lower->UNDO_GET = undo_bits::undone;
  // Each layer's undo pair has to replace its live pair before blending. The upper one is then
  // empty and adds nothing, so lower's blue with thickness 0.5 remains; blending the live images
  // would give red instead.
  ASSERT_TRUE(merge_layers(s, upper, lower, shaders()));
  EXPECT_EQ(lower->UNDO_GET, 0);
  expect_uniform(read_target(lower->fbo_col), {0, 0, 1, 1}, "lower's shown state, upper empty");
  expect_uniform(read_target(lower->fbo_mat), mat(0.5f), "material");
}

// ---- stack navigation ----------------------------------------------------------------------

TEST_F(layer_test, select_and_move_stop_at_the_ends) {
  layer_stack s = make_stack(3);
  layer* a = s.layer_list[0].get();
  layer* b = s.layer_list[1].get();
  layer* c = s.layer_list[2].get();
  // The lambda returns a fresh list of raw pointers, bottom first, so each call describes the
  // stack at that moment.
  auto order = [&] {
    std::vector<layer*> v;
    for (auto& l : s.layer_list) v.push_back(l.get());
    return v;
  };

  EXPECT_EQ(s.active_layer, c);
  EXPECT_FALSE(select_above(s));
  EXPECT_FALSE(move_up(s));
  EXPECT_EQ(s.active_layer, c);
  EXPECT_EQ(order(), (std::vector<layer*>{a, b, c}));

  // Moving swaps the active layer with its neighbour and keeps it active: c goes from index 2 to 1
  // and then to 0, where a further move or a selection below returns false and changes nothing.
  EXPECT_TRUE(move_down(s));
  EXPECT_EQ(order(), (std::vector<layer*>{a, c, b}));
  EXPECT_EQ(s.active_layer, c);
  EXPECT_TRUE(move_down(s));
  EXPECT_EQ(order(), (std::vector<layer*>{c, a, b}));
  EXPECT_FALSE(move_down(s));
  EXPECT_FALSE(select_below(s));
  EXPECT_EQ(order(), (std::vector<layer*>{c, a, b}));

  // From the order c, a, b the selection moves up from c to a. Moving a up gives c, b, a, so the
  // layer below a is then b.
  EXPECT_TRUE(select_above(s));
  EXPECT_EQ(s.active_layer, a);
  EXPECT_TRUE(move_up(s));
  EXPECT_EQ(order(), (std::vector<layer*>{c, b, a}));
  EXPECT_TRUE(select_below(s));
  EXPECT_EQ(s.active_layer, b);
}

TEST_F(layer_test, new_layer_goes_directly_above_the_active_one) {
  canvas_size c = small_canvas();
  layer_stack s = make_stack(2);
  layer* bottom = s.layer_list[0].get();
  s.active_layer = bottom;
  retint_state r;
  // The flag is cleared first, so that a true value afterwards can only come from the call.
  r.retint_pending = false;
  EXPECT_TRUE(new_layer_above(s, c, r));
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s.layer_list[1].get(), s.active_layer);
  // The new layer sits at index 1 although another layer was already on top, so it is placed
  // relative to the active layer and not at the end.
  EXPECT_EQ(s.below(s.active_layer), bottom);
  EXPECT_TRUE(r.retint_pending);
}

TEST_F(layer_test, delete_activates_the_layer_above_or_else_below) {
  layer_stack s = make_stack(3);
  layer* a = s.layer_list[0].get();
  layer* c = s.layer_list[2].get();
  // Deleting the middle layer activates c above it. Deleting c, which has nothing above, falls
  // back to a. When a is the last one, the call refuses, so the stack is not left without an
  // active layer.
  s.active_layer = s.layer_list[1].get();
  EXPECT_TRUE(delete_active(s));
  EXPECT_EQ(s.active_layer, c);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_TRUE(delete_active(s));  // the top one: the layer below
  EXPECT_EQ(s.active_layer, a);
  EXPECT_EQ(s.size(), 1u);
  EXPECT_FALSE(delete_active(s));  // the only layer stays
  EXPECT_EQ(s.size(), 1u);
  EXPECT_EQ(s.active_layer, a);
}

TEST_F(layer_test, clear_floods_the_colour_and_keeps_the_undo_state) {
  layer_stack s = make_stack(1);
  layer& l = *s.active_layer;
  stroke(l, red);
  fill(l.fbo_mat, mat(1.5f));
  undo_toggle(l);
  retint_state r;
  r.retint_pending = false;
  const float paint[3] = {0.25f, 0.5f, 0.75f};
  clear_layer(l, paint, r);
  // The colour is flooded with the paint at alpha 1 while the material goes to 0, so the layer has
  // a colour but no paint thickness.
  expect_uniform(read_target(l.fbo_col), {0.25f, 0.5f, 0.75f, 1}, "cleared colour");
  expect_uniform(read_target(l.fbo_mat), mat(0), "cleared material");
  expect_uniform(read_target(l.undo_col), before, "undo copy untouched");
  // The undone bit survives the clear, so shown_color() would still pick the undo copy, which the
  // clear has not touched.
  EXPECT_EQ(l.UNDO_GET, undo_bits::undone);
  EXPECT_TRUE(r.retint_pending);
  GLboolean blend = GL_FALSE;
  // Blending is global GL state, so clear_layer() has to return with it switched on.
  glGetBooleanv(GL_BLEND, &blend);
  EXPECT_TRUE(blend);
}

// ---- layer-move mode -----------------------------------------------------------------------

TEST_F(layer_test, layer_move_bakes_the_offset_and_can_be_undone) {
  layer_stack s = make_stack(1);
  layer& l = *s.active_layer;
  // Each pixel gets its own colour and material, so a shift by a wrong amount or along the wrong
  // axis shows up. The material values are whole numbers from 1 to 78, which a float target stores
  // exactly; that is why their tolerance can be 1e-4.
  auto colour_at = [](int x, int y) -> rgba { return {x / 8.0f, y / 8.0f, 0.5f, 1}; };
  auto material_at = [](int x, int y) { return mat(1 + x + 10.0f * y); };
  upload(l.fbo_col, colour_at);
  upload(l.fbo_mat, material_at);
  retint_state r;
  r.retint_pending = false;
  layer_move_state m;

  enter_layer_move(m, l, r);
  EXPECT_TRUE(m.layer_move_mode);
  // The layer was not undone on entry, so its content did not change and no retint is requested.
  // The next test covers the other case.
  EXPECT_FALSE(r.retint_pending);
  // The press at (4, 4) only sets the reference point. The steps to (5, 4) and (6, 5) add (1, 0)
  // and (1, 1), which makes (2, 1). After the release, the press at (6, 5) sets a new reference
  // and adds nothing.
  drag_layer_move(m, l, true, 4, 4);  // the press: no motion yet
  drag_layer_move(m, l, true, 5, 4);
  drag_layer_move(m, l, true, 6, 5);
  drag_layer_move(m, l, false, 0, 0);  // released: the jump is not counted
  drag_layer_move(m, l, true, 6, 5);
  EXPECT_FLOAT_EQ(l.posx, 2);
  EXPECT_FLOAT_EQ(l.posy, 1);
  // The undo copy taken on entry has to survive this call, because the undo at the end of the test
  // restores the layer from it.
  stroke_end_undo(l);  // frames without a stroke pass while moving
  leave_layer_move(m, l, r);
  EXPECT_FALSE(m.layer_move_mode);
  EXPECT_FLOAT_EQ(l.posx, 0);
  EXPECT_FLOAT_EQ(l.posy, 0);

  // With the offset (2, 1), pixel (2, 1) now has what was at (0, 0). The uncovered strip must be
  // empty, although the layer texture's wrap mode would mirror the picture into it.
  expect_image(read_target(l.fbo_col), [&](int x, int y) -> rgba {
    if (x < 2 || y < 1) return {0, 0, 0, 0};
    return colour_at(x - 2, y - 1);
  }, "moved colour");
  expect_image(read_target(l.fbo_mat), [&](int x, int y) {
    return x < 2 || y < 1 ? mat(0) : material_at(x - 2, y - 1);
  }, "moved material", 1e-4f);
  undo_toggle(l);
  expect_image(shown_color(l), colour_at, "undo shows the layer before the move");
  expect_image(read_target(l.undo_mat), material_at, "material before the move", 1e-4f);
}

TEST_F(layer_test, entering_layer_move_commits_an_undone_state) {
  layer_stack s = make_stack(1);
  layer& l = *s.active_layer;
  stroke(l, red);
  undo_toggle(l);
  retint_state r;
  r.retint_pending = false;
  layer_move_state m;
  // Entering commits the clear undo image to the live one, so the red stroke is gone. That changes
  // the content, hence the retint request, and the snapshot bit then marks the copy that an undo
  // of the move returns to.
  enter_layer_move(m, l, r);
  EXPECT_TRUE(r.retint_pending);
  EXPECT_EQ(l.UNDO_GET, undo_bits::snapshot);
  expect_uniform(read_target(l.fbo_col), before, "undone state is the content");
  leave_layer_move(m, l, r);
  expect_uniform(read_target(l.fbo_col), before, "nothing moved");
}

// A key that changes, merges, clears or deletes the active layer first ends
// layer-move mode, baking the moved layer's offset into its images; moving the
// layer in the stack keeps it active and the mode on.
TEST_F(layer_test, layer_keys_end_layer_move_before_the_active_layer_changes) {
  // Each value names the state a command must leave behind; the switch at the end of the loop
  // turns it into checks.
  enum class check { top_baked, merged_into_bottom, cleared, mode_stays, deleted };
  using command = std::function<void(layer_stack&, retint_state&, layer_move_state&)>;
  const float paint[3] = {0, 0, 1};
  struct row {
    const char* what;
    command run;
    check want;
  } rows[] = {
      {"F9 new layer",
       [](layer_stack& s, retint_state& r, layer_move_state& m) {
         layer_command_new_above(s, small_canvas(), r, m);
       },
       check::top_baked},
      {"F10 select below",
       [](layer_stack& s, retint_state& r, layer_move_state& m) {
         layer_command_select_below(s, r, m);
       },
       check::top_baked},
      {"Shift+F9 merge",
       [](layer_stack& s, retint_state& r, layer_move_state& m) {
         layer_command_merge_down(s, shaders(), r, m);
       },
       check::merged_into_bottom},
      {"Delete clears",
       [&](layer_stack& s, retint_state& r, layer_move_state& m) {
         layer_command_clear(s, paint, r, m);
       },
       check::cleared},
      {"Shift+Delete deletes",
       [](layer_stack& s, retint_state& r, layer_move_state& m) { layer_command_delete(s, r, m); },
       check::deleted},
      {"Shift+F10 moves down",
       [](layer_stack& s, retint_state&, layer_move_state&) { move_down(s); }, check::mode_stays},
  };
  auto red_right_half = [](int x, int) -> rgba {
    return x >= 4 ? rgba{1, 0, 0, 1} : rgba{0, 0, 0, 0};
  };
  for (const row& rw : rows) {
    SCOPED_TRACE(rw.what);
    layer_stack s = make_stack(2);
    layer* top = s.active_layer;
    layer* bottom = s.below(top);
    upload(top->fbo_col, red_right_half);
    upload(top->fbo_mat, [](int x, int) { return mat(x >= 4 ? 1 : 0); });
    retint_state r;
    layer_move_state m;
    enter_layer_move(m, *top, r);
    drag_layer_move(m, *top, true, 4, 4);
    // The drag leaves an offset of -2 that is not yet in the pixels, so a command that skips the
    // baking gives a picture two pixels off.
    drag_layer_move(m, *top, true, 2, 4);  // two pixels to the left
    ASSERT_FLOAT_EQ(top->posx, -2);

    rw.run(s, r, m);

    EXPECT_EQ(m.layer_move_mode, rw.want == check::mode_stays);
    // Two pixels to the left; nothing comes in at the right edge.
    const auto moved = [&](int x, int y) {
      // The red columns 4 to 7 move to 2 to 5. Columns 6 and 7 would read from beyond the right
      // edge, so they are expected empty.
      return x + 2 < W ? red_right_half(x + 2, y) : rgba{0, 0, 0, 0};
    };
    switch (rw.want) {
      case check::top_baked:
        EXPECT_NE(s.active_layer, top);
        EXPECT_FLOAT_EQ(top->posx, 0);
        expect_image(read_target(top->fbo_col), moved, "moved layer");
        break;
      case check::merged_into_bottom:
        EXPECT_EQ(s.active_layer, bottom);
        // The bottom layer was empty and the red has thickness 1, so the merged picture equals the
        // moved one. The top layer is freed by then and must not be read here, nor in the deleted
        // case.
        expect_image(read_target(bottom->fbo_col), moved, "merged layer");
        break;
      case check::cleared:
        EXPECT_FLOAT_EQ(top->posx, 0);
        expect_uniform(read_target(top->fbo_col), {0, 0, 1, 1}, "cleared layer");
        break;
      case check::deleted:
        EXPECT_EQ(s.active_layer, bottom);
        EXPECT_EQ(s.size(), 1u);
        break;
      case check::mode_stays:
        EXPECT_EQ(s.active_layer, top);
        // Moving the layer within the stack leaves the offset pending, so it still reads -2.
        EXPECT_FLOAT_EQ(top->posx, -2);
        break;
    }
  }
}

// ---- resample -----------------------------------------------------------------------------

TEST_F(layer_test, resample_grows_with_an_offset_and_crops) {
  layer_stack s = make_stack(1);
  layer& l = *s.active_layer;
  auto colour_at = [](int x, int y) -> rgba { return {x / 8.0f, y / 8.0f, 0.25f, 1}; };
  auto material_at = [](int x, int y) { return mat(1 + x + 10.0f * y); };
  upload(l.fbo_col, colour_at);
  upload(l.fbo_mat, material_at);

  // Grow to 12 x 10 with the old picture at (3, 2).
  l.resample(12, 10, 3, 2);
  EXPECT_FLOAT_EQ(l.width, 12);
  EXPECT_FLOAT_EQ(l.height, 10);
  for (const render_target* t : {&l.fbo_col, &l.fbo_mat, &l.undo_col, &l.undo_mat}) {
    EXPECT_EQ(t->width(), 12);
    EXPECT_EQ(t->height(), 10);
  }
  // Canvas pixel (3, 2) shows the old pixel (0, 0), and whatever lies outside the old 8 x 8
  // picture is empty. The crop check below reuses this function as its source.
  auto grown_col = [&](int x, int y) -> rgba {
    bool inside = x >= 3 && x < 3 + W && y >= 2 && y < 2 + H;
    return inside ? colour_at(x - 3, y - 2) : rgba{0, 0, 0, 0};
  };
  auto grown_mat = [&](int x, int y) {
    bool inside = x >= 3 && x < 3 + W && y >= 2 && y < 2 + H;
    return inside ? material_at(x - 3, y - 2) : mat(0);
  };
  expect_image(read_target(l.fbo_col), grown_col, "grown colour");
  expect_image(read_target(l.fbo_mat), grown_mat, "grown material", 1e-4f);
  // The undo pair was clear before the call, as only the live images were uploaded. Afterwards it
  // holds the same resized content as the live pair.
  expect_image(read_target(l.undo_col), grown_col, "undo copy follows");
  expect_image(read_target(l.undo_mat), grown_mat, "undo material follows", 1e-4f);

  // Crop to 4 x 4 starting at canvas pixel (5, 4) of the grown layer.
  l.resample(4, 4, -5, -4);
  // Pixel (0, 0) of the crop is (5, 4) of the grown layer and so (2, 2) of the original. The
  // negative offsets move the picture left and down in index terms.
  expect_image(read_target(l.fbo_col), [&](int x, int y) { return grown_col(x + 5, y + 4); },
               "cropped colour");
  expect_image(read_target(l.fbo_mat), [&](int x, int y) { return grown_mat(x + 5, y + 4); },
               "cropped material", 1e-4f);
}

TEST_F(layer_test, resample_keeps_what_an_undone_layer_shows) {
  layer_stack s = make_stack(1);
  layer& l = *s.active_layer;
  // The blue is laid down before the stroke, so the stroke's snapshot holds blue while the live
  // image turns red.
  fill(l.fbo_col, blue);
  stroke(l, red);
  undo_toggle(l);  // shows blue
  l.resample(W, H, 0, 0);
  // The shown image becomes the content of both pairs and the undone bit is dropped, so the red
  // redo state does not survive a resample, even at the same size and offset 0.
  EXPECT_EQ(l.UNDO_GET, 0);
  expect_uniform(read_target(l.fbo_col), blue, "content");
  expect_uniform(read_target(l.undo_col), blue, "undo copy");
}
