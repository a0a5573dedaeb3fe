/*
 * Checks the decisions behind the drawn overlays as plain values, without drawing anything: which
 * arrows, crosshair and colour a cursor kind gets, which bands shade the area around a crop
 * rectangle, what its labels say, and when the brush outline or crosshair appears. Each test calls
 * free functions with literal inputs, so the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "ui/overlays.h"

TEST(cursor_glyphs, every_kind_of_the_table) {
  // Kinds 7 and 255 stand for values without a glyph of their own: they give no arrows and no
  // crosshair, in white.
  struct row {
    uint8_t kind;
    size_t arrows;
    bool crosshair;
    float r, g, b;
  } rows[] = {
      {0, 0, false, 1, 1, 1},  {1, 1, false, 1, 1, 1},        {2, 0, true, 1, 1, 1},
      {3, 4, false, 1, 1, 1},  {4, 4, false, 1, 1, 1},        {5, 2, false, 1, 1, 1},
      {6, 2, false, 1, 1, 1},  {10, 1, false, 1, 0.9f, 0.6f}, {20, 1, false, 0.6f, 0.9f, 1},
      {7, 0, false, 1, 1, 1},  {255, 0, false, 1, 1, 1},
  };
  for (const row& r : rows) {
    cursor_glyph g = glyph_of(r.kind);
    // The cast makes a failure print the kind as a number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(g.arrows.size(), r.arrows) << int(r.kind);
    EXPECT_EQ(g.crosshair, r.crosshair) << int(r.kind);
    EXPECT_FLOAT_EQ(g.color[0], r.r);
    EXPECT_FLOAT_EQ(g.color[1], r.g);
    EXPECT_FLOAT_EQ(g.color[2], r.b);
  }
  // The dial glyph: up and right large, down and left small.
  cursor_glyph dial = glyph_of(3);
  // Negative dy is up, and a negative scale flips the arrow. The order is up, down, then the two
  // sideways ones.
  EXPECT_EQ(dial.arrows[0].dy, -17);
  EXPECT_FLOAT_EQ(dial.arrows[0].sx, 0.7f);
  EXPECT_FLOAT_EQ(dial.arrows[1].sy, -0.5f);
  EXPECT_TRUE(dial.arrows[2].sideways);
  EXPECT_EQ(dial.arrows[3].dx, 16);
  EXPECT_FLOAT_EQ(dial.arrows[3].sx, -0.7f);
  // The single arrow has its tip at the point, pointing up.
  cursor_glyph one = glyph_of(1);
  EXPECT_EQ(one.arrows[0].dx, 0);
  EXPECT_EQ(one.arrows[0].dy, 0);
  EXPECT_FALSE(one.arrows[0].sideways);
  // Left-right and up-down pairs.
  EXPECT_TRUE(glyph_of(5).arrows[0].sideways && glyph_of(5).arrows[1].sideways);
  EXPECT_FALSE(glyph_of(6).arrows[0].sideways || glyph_of(6).arrows[1].sideways);
}

TEST(crop_overlay, shade_bands_cover_everything_outside_the_rectangle) {
  const float W = 800, H = 600;
  auto bands = crop_shade_bands(vec2d::Create(100, 50), vec2d::Create(700, 500), W, H);
  float area = 0;
  for (const rect& r : bands) area += r.w * r.h;
  // 480000 - 270000 = 210000. Overlapping bands would count their common area twice and miss this
  // sum.
  EXPECT_FLOAT_EQ(area, W * H - 600 * 450);
  EXPECT_EQ(bands[1].y, 500);
  EXPECT_EQ(bands[1].h, 100);
  EXPECT_EQ(bands[3].x, 700);
  EXPECT_EQ(bands[3].w, 100);
}

TEST(crop_overlay, labels_give_positive_canvas_sizes_and_instructions_outside) {
  // An inverted rectangle still reads positive, in canvas pixels (truncated).
  auto lines = crop_label_lines(vec2d::Create(500, 400), vec2d::Create(100, 101), 2, 1);
  ASSERT_EQ(lines.size(), 2u);
  // The third argument divides the sizes: 400 / 2 = 200, and 299 / 2 = 149.5 is cut to 149. The
  // last argument adds the two instruction lines when it is 2, not when it is 1.
  EXPECT_EQ(lines[0], "w:200");
  EXPECT_EQ(lines[1], "h:149");
  lines = crop_label_lines(vec2d::Create(0, 0), vec2d::Create(99.9f, 50), 1, 2);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "w:99");
  EXPECT_EQ(lines[2], "[LMB]:confirm");
  EXPECT_EQ(lines[3], "[RMB]:cancel");
}

TEST(pointer_marks, outline_only_while_nothing_else_has_the_pointer) {
  pointer_marks_input in;
  EXPECT_TRUE(brush_outline_shown(in));
  for (int bit : {0x02, 0x04, 0x08, 0x10, 0x40}) {
    in.pointer_state = bit;
    EXPECT_FALSE(brush_outline_shown(in)) << bit;
  }
  in.pointer_state = 0x01;  // a stroke in progress keeps the outline
  EXPECT_TRUE(brush_outline_shown(in));
  // Each condition is reset before the next is set, so every refusal below has a single cause.
  in.pointer_state = 0;
  in.cursor_kind = 1;
  EXPECT_FALSE(brush_outline_shown(in));
  in.cursor_kind = 0;
  in.layer_move_mode = true;
  EXPECT_FALSE(brush_outline_shown(in));
  in.layer_move_mode = false;
  in.crop_mode = true;
  EXPECT_FALSE(brush_outline_shown(in));
}

TEST(pointer_marks, crosshair_for_brushes_too_small_or_too_large_to_aim) {
  EXPECT_TRUE(brush_needs_crosshair(9.99f));
  // Both limits, 10 and 200, still belong to the range without a crosshair.
  EXPECT_FALSE(brush_needs_crosshair(10));
  EXPECT_FALSE(brush_needs_crosshair(200));
  EXPECT_TRUE(brush_needs_crosshair(200.01f));
}
