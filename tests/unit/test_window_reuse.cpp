/*
 * Exercises the planning that decides how much of a window frame must be drawn again. A table of
 * small changes to one settled frame goes through plan_window, and the resulting plan, redraw box,
 * mask and piece lists are compared with expected values. Two further tests check a neighbouring
 * step by itself: window_damage, which turns changed canvas texels into window pixels, and
 * separate, which splits overlapping rectangles into disjoint ones. The tests share only the
 * window size, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/window_reuse.h"

namespace {

// Rectangle ends are exclusive, so W and H also serve as the right and bottom edges in the
// expected boxes.
constexpr int W = 1280, H = 720;

// A kept copy of the same state, nothing changed, the pointer on the canvas
// away from the panel.
window_plan_facts settled() {
  // Facts not set here keep their defaults, so a table row names only what differs from a frame
  // that can be reused.
  window_plan_facts f;
  f.copy_valid = true;
  f.base_same = true;
  f.panels_same = true;
  f.glass_mapped = true;
  // The two panels meet at y = 400 but differ in width, which leaves a gap at x 1100 to 1150 below
  // the upper one. Rows that test single panels against their common box depend on that gap.
  f.panels = {{1100, 0, W, 400}, {1150, 400, W, H}};
  // Clear of both panels, so marks_under stays empty unless a row moves the marks.
  f.marks = {300, 300, 400, 400};
  f.screen_width = W;
  f.screen_height = H;
  return f;
}

}  // namespace

TEST(window_reuse, plans_what_changed) {
  const texel_rect whole = {0, 0, W, H};
  // The box around both panels, including the gap left of the lower one.
  const texel_rect panels = {1100, 0, W, H};
  struct row {
    const char* name;
    // A plain function pointer: the lambdas below must stay captureless, so they spell out
    // coordinates instead of using locals such as `panels`.
    void (*change)(window_plan_facts&);
    window_plan plan;
    texel_rect redraw;
    bool masked = false;
    std::vector<texel_rect> full = {};  // with `masked`
    texel_rect marks_under = {};  // marks drawn again under the panels
  } rows[] = {
      {"only the pointer moved", [](window_plan_facts&) {}, window_plan::reuse, {}},
      {"full frames", [](window_plan_facts& f) { f.enabled = false; }, window_plan::direct, {}},
      {"a gadget has the pointer", [](window_plan_facts& f) { f.pointer_on_ui = true; },
       window_plan::direct, {}},
      {"the marks touch a panel", [](window_plan_facts& f) { f.marks = {1090, 390, 1160, 420}; },
       window_plan::reuse, {}, false, {}, {1090, 390, 1160, 420}},
      {"the marks touch a panel as a dial moves",
       [](window_plan_facts& f) {
         // Crosses the upper panel above y = 400 and the lower one from x = 1150. The expected
         // marks_under is the full marks rectangle, including the columns left of both panels.
         f.marks = {1090, 390, 1160, 420};
         f.panels_same = false;
       },
       window_plan::partial, panels, false, {}, {1090, 390, 1160, 420}},
      {"the marks touch a panel, no copy yet",
       [](window_plan_facts& f) {
         // Reaches y = 760, below the window, so the expected marks_under is cut off at H = 720.
         f.marks = {1090, 690, 1160, 760};
         f.copy_valid = false;
       },
       window_plan::whole, whole, false, {}, {1090, 690, 1160, H}},
      {"the marks between the panels' rectangles",
       [](window_plan_facts& f) { f.marks = {1000, 500, 1140, 600}; }, window_plan::reuse, {}},
      {"no copy yet", [](window_plan_facts& f) { f.copy_valid = false; }, window_plan::whole,
       whole},
      {"the view or a layer changed", [](window_plan_facts& f) { f.base_same = false; },
       window_plan::whole, whole},
      {"a dial moved", [](window_plan_facts& f) { f.panels_same = false; }, window_plan::partial,
       panels},
      {"a dial moved, no panel shown",
       [](window_plan_facts& f) {
         // The panels are reported as changed, yet with none shown there is nothing to draw again
         // and the copy is reused.
         f.panels_same = false;
         f.panels.clear();
       },
       window_plan::reuse, {}},
      {"a dial's glass eased and the brush preview turned",
       [](window_plan_facts& f) { f.changed_pieces = {{1200, 50, 1260, 90}, {1180, 280, 1240, 340}}; },
       window_plan::partial, {1180, 50, 1260, 340}, true, {{1200, 50, 1260, 90}, {1180, 280, 1240, 340}}},
      {"the brush preview turned, no stencil",
       [](window_plan_facts& f) {
         // The expected box joins both pieces: x from 1180 to 1260, y from 50 to 340. Without the
         // glass map there is no mask, so `full` stays empty and the box alone says what is
         // redrawn.
         f.changed_pieces = {{1200, 50, 1260, 90}, {1180, 280, 1240, 340}};
         f.glass_mapped = false;
       },
       window_plan::partial, {1180, 50, 1260, 340}},
      // Easing changes a drop only where it is glass: its square is chosen
      // by the drop's shape (the caller's), alone or beside other parts.
      {"two dials' glass eased",
       [](window_plan_facts& f) {
         // The number after each square is its gadget, which must come back unchanged in the
         // decision. Eased drops widen the box but are not listed in `full`.
         f.changed_drops = {{{1200, 50, 1260, 90}, 3}, {{1180, 120, 1220, 160}, 7}};
       },
       window_plan::partial, {1180, 50, 1260, 160}, true, {}},
      {"a dial's glass eased and the brush preview turned, masked by shape",
       [](window_plan_facts& f) {
         f.changed_drops = {{{1200, 50, 1260, 90}, 3}};
         f.changed_pieces = {{1180, 280, 1240, 340}};
       },
       window_plan::partial, {1180, 50, 1260, 340}, true, {{1180, 280, 1240, 340}}},
      {"a dial's glass eased, no stencil: its square in full",
       [](window_plan_facts& f) {
         f.changed_drops = {{{1200, 50, 1260, 90}, 3}};
         f.glass_mapped = false;
       },
       window_plan::partial, {1200, 50, 1260, 90}},
      {"the brush preview turned alone",
       [](window_plan_facts& f) { f.changed_pieces = {{1180, 280, 1240, 340}}; },
       window_plan::partial, {1180, 280, 1240, 340}},
      {"paint, the panels hidden",
       [](window_plan_facts& f) {
         f.picture_changed = true;
         f.picture_damage = {200, 100, 300, 150};
         f.panels.clear();
       },
       window_plan::partial, {200, 100, 300, 150}},
      // The glass refracts a blurred picture: without its reach map it is drawn
      // again with any change.
      {"paint with the panels shown, no stencil",
       [](window_plan_facts& f) {
         // The damage joined with the panels' box {1100, 0, 1280, 720} gives {900, 0, 1280, 720}.
         f.picture_changed = true;
         f.picture_damage = {900, 100, 1000, 150};
         f.glass_mapped = false;
       },
       window_plan::partial, {900, 0, W, H}},
      {"paint with the glass mapped",
       [](window_plan_facts& f) {
         f.picture_changed = true;
         f.picture_damage = {900, 100, 1000, 150};
         // The glass areas stretch the box to y 32 to 416 and x up to 1264, but only the damage is
         // listed in `full`; the glass areas are expected in the decision's `glass`.
         f.glass_reached = {{1104, 32, 1264, 64}, {1152, 400, 1200, 416}};
       },
       window_plan::partial, {900, 32, 1264, 416}, true, {{900, 100, 1000, 150}}},
      {"paint with the glass mapped, where no glass reads it",
       [](window_plan_facts& f) {
         f.picture_changed = true;
         // glass_reached stays empty, so the damage is the only piece. It fills its own box and no
         // mask is expected.
         f.picture_damage = {900, 100, 1000, 150};
       },
       window_plan::partial, {900, 100, 1000, 150}},
      {"paint with the glass mapped as the brush preview turns",
       [](window_plan_facts& f) {
         f.picture_changed = true;
         f.picture_damage = {900, 100, 1000, 150};
         f.glass_reached = {{1104, 32, 1264, 64}};
         f.changed_pieces = {{1180, 280, 1240, 340}};
       },
       window_plan::partial, {900, 32, 1264, 340}, true, {{900, 100, 1000, 150}, {1180, 280, 1240, 340}}},
      {"paint with the glass mapped as a dial moves",
       [](window_plan_facts& f) {
         f.picture_changed = true;
         f.picture_damage = {900, 100, 1000, 150};
         f.glass_reached = {{1104, 32, 1264, 64}};
         // A moved dial outweighs the glass map: the panels' whole box joins the damage, unmasked,
         // and glass_reached no longer narrows it.
         f.panels_same = false;
       },
       window_plan::partial, {900, 0, W, H}},
      {"the picture made again unchanged",
       [](window_plan_facts& f) {
         f.picture_changed = true;
         // An empty damage rectangle counts as no change even though picture_changed is set.
         f.picture_damage = {};
       },
       window_plan::reuse, {}},
      {"paint off screen, the panels hidden",
       [](window_plan_facts& f) {
         f.picture_changed = true;
         f.picture_damage = {};
         f.panels.clear();
       },
       window_plan::reuse, {}},
      {"paint over most of the window",
       [](window_plan_facts& f) {
         f.picture_changed = true;
         // Covers 700,000 of 921,600 pixels, about 76 percent, without touching a panel. The
         // expected plan is a whole redraw, not a partial one.
         f.picture_damage = {0, 0, 1000, 700};
       },
       window_plan::whole, whole},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Built afresh for each row, so one row's change cannot leak into the next.
    window_plan_facts f = settled();
    r.change(f);
    const window_decision d = plan_window(f);
    // Compared as integers so that a failure prints readable numbers.
    EXPECT_EQ(int(d.plan), int(r.plan));
    EXPECT_EQ(d.redraw, r.redraw) << d.redraw.x0 << "," << d.redraw.y0 << " " << d.redraw.x1
                                  << "," << d.redraw.y1;
    EXPECT_EQ(d.masked, r.masked);
    EXPECT_EQ(d.full, r.full);
    // The glass is chosen by what it reads only when the picture changed.
    EXPECT_EQ(d.glass, d.masked && f.picture_changed ? f.glass_reached : std::vector<texel_rect>{});
    EXPECT_EQ(d.marks_under, r.marks_under);
    // Drops eased are chosen by shape only under the mask.
    std::vector<texel_rect> shaped;
    if (d.masked)
      for (const auto& p : f.changed_drops) shaped.push_back(p.square);
    EXPECT_EQ(d.drop_squares, shaped);
    // Must be an ASSERT, because the loop below indexes changed_drops by the size of d.drops. A
    // mismatch ends the test, leaving later rows unchecked.
    ASSERT_EQ(d.drops.size(), shaped.size());
    for (size_t i = 0; i < d.drops.size(); ++i) EXPECT_EQ(d.drops[i].gadget, f.changed_drops[i].gadget);
  }
}

TEST(window_reuse, canvas_damage_maps_to_the_window_pixels_it_can_reach) {
  canvas_size c;
  c.set(1000, 500);
  view_state v;
  v.screen_width = W;
  v.screen_height = H;
  v.view_center = vec2d::Create(W / 2.0f, H / 2.0f);
  const texel_rect damage{100, 50, 110, 60};

  // At zoom 2, placed at (40, 20): the texels and their filtering's reach.
  v.view_tl = vec2d::Create(40, 20);
  // 2000 window pixels for 1000 texels is zoom 2, so the damage itself covers x 240 to 260 and y
  // 120 to 140. The result must reach at least 2 pixels, one texel, further on each side.
  v.view_br = vec2d::Create(2040, 1020);
  texel_rect r = window_damage(damage, v, c, false);
  EXPECT_LE(r.x0, 40 + 2 * 100 - 2);
  EXPECT_LE(r.y0, 20 + 2 * 50 - 2);
  EXPECT_GE(r.x1, 40 + 2 * 110 + 2);
  EXPECT_GE(r.y1, 20 + 2 * 60 + 2);
  EXPECT_LT(r.width(), 2 * 10 + 2 * 2 * 16);  // no more than a small margin

  // Minified to a quarter: the mipmaps carry a texel several texels out.
  v.view_tl = vec2d::Create(0, 0);
  // 250 pixels for 1000 texels: the damage covers x 25 to 27.5, and a reach of 8 texels asks for
  // at least 23 to 30. Staying below 250 shows that the result has not grown to the canvas's full
  // width.
  v.view_br = vec2d::Create(250, 125);
  r = window_damage(damage, v, c, false);
  EXPECT_LE(r.x0, (100 - 8) / 4);
  EXPECT_GE(r.x1, (110 + 8) / 4 + 1);
  EXPECT_LT(r.x1, 250);

  // Turned a quarter about the window centre: x and y change places.
  v.view_tl = vec2d::Create(140, 110);
  // Zoom 1, with the canvas centred on the window centre (640, 360), so the turn leaves its middle
  // in place.
  v.view_br = vec2d::Create(1140, 610);
  v.view_angle = 90;
  r = window_damage({595, 245, 605, 255}, v, c, false);
  // (x, y) goes to (cx - (y - cy), cy + (x - cx)).
  const float cx = W / 2.0f, cy = H / 2.0f;
  // The damage's centre, texel (600, 250), lies at (740, 360) before the turn, 100 pixels right of
  // the window centre. The turn takes it to (640, 460), 100 pixels below.
  const float x = 140 + 600, y = 110 + 250;
  const float rx = cx - (y - cy), ry = cy + (x - cx);
  EXPECT_LE(float(r.x0), rx - 5);
  EXPECT_GE(float(r.x1), rx + 5);
  EXPECT_LE(float(r.y0), ry - 5);
  EXPECT_GE(float(r.y1), ry + 5);
  EXPECT_LT(r.width(), 40);

  // Repeated across the window, or nothing changed.
  EXPECT_EQ(window_damage(damage, v, c, true), texel_rect::whole(W, H));
  // The view is still turned here; the filtering margin must not make an empty rectangle grow into
  // a visible one.
  EXPECT_TRUE(window_damage({}, v, c, false).empty());
}

// The pieces cover exactly the pixels of the rectangles given, each once.
TEST(window_reuse, separate_covers_each_pixel_once) {
  struct row {
    const char* name;
    std::vector<texel_rect> rects;
  } rows[] = {
      {"apart", {{0, 0, 4, 4}, {10, 10, 12, 20}}},
      {"one inside another", {{0, 0, 20, 20}, {5, 5, 8, 8}}},
      {"inside, given first", {{5, 5, 8, 8}, {0, 0, 20, 20}}},
      {"crossing", {{0, 8, 30, 12}, {10, 0, 14, 30}}},
      {"overlapping corners and a repeat",
       {{0, 0, 10, 10}, {5, 5, 15, 15}, {8, 2, 20, 7}, {0, 0, 10, 10}, {3, 3, 3, 9}}},
  };
  // Must exceed the largest coordinate in the rows, now 30, because the loops write into the grids
  // without a bounds check.
  constexpr int S = 32;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    int want[S][S] = {}, got[S][S] = {};
    // Sets 1 where the loop below counts up, so a pixel covered by two returned pieces gives 2
    // against 1 and is caught, as is a missed one. The zero-width {3, 3, 3, 9} adds nothing here
    // and must not come back as a piece.
    for (const texel_rect& a : r.rects)
      for (int y = a.y0; y < a.y1; ++y)
        for (int x = a.x0; x < a.x1; ++x) want[y][x] = 1;
    for (const texel_rect& a : separate(r.rects)) {
      EXPECT_FALSE(a.empty());
      for (int y = a.y0; y < a.y1; ++y)
        for (int x = a.x0; x < a.x1; ++x) ++got[y][x];
    }
    // Mismatches are totalled so that a failure gives one count instead of up to 1024 messages.
    int wrong = 0;
    for (int y = 0; y < S; ++y)
      for (int x = 0; x < S; ++x) wrong += got[y][x] != want[y][x];
    EXPECT_EQ(wrong, 0);
  }
}
