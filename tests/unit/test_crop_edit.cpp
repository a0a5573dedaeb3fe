#include <gtest/gtest.h>

#include <cmath>

#include "base/view.h"
#include "canvas/crop_edit.h"

namespace {

// A 400 x 200 canvas shown at zoom 2 with its top-left corner at (100, 50) of an
// 1000 x 600 window; crop mode started on the whole canvas: corners (100, 50)
// and (900, 450), handles 5 pixels right of and below them.
struct crop_fixture : ::testing::Test {
  canvas_size c;
  view_state v;
  crop_state crop;
  frame_state f;
  uint8_t menu_crop = 0;

  void SetUp() override {
    c.set(400, 200);
    v.screen_width = 1000;
    v.screen_height = 600;
    v.view_zoom = 2;
    v.view_pan_x = 100;
    v.view_pan_y = 600 - 200 - 50;  // view_tl.y = 50
    view_update(v, c);
    start_crop(crop, menu_crop, v);
  }

  // One crop frame with the pointer at (x, y).
  void frame(float x, float y, bool left = false, bool right = false, uint8_t mods = 0) {
    f.paint_button = left;
    f.right_button = right;
    f.modifier_keys = mods;
    crop_frame(crop, menu_crop, f, vec2d::Create(x, y), v);
  }

  // Presses at `from`, drags to `to` (one frame there), releases.
  void drag(vec2d from, vec2d to, bool right = false, uint8_t mods = 0) {
    frame(from.x, from.y, !right, right, mods);
    frame(to.x, to.y, !right, right, mods);
    frame(to.x, to.y, false, false, mods);
  }

  void expect_rect(float x0, float y0, float x1, float y1) {
    EXPECT_FLOAT_EQ(crop.crop_tl.x, x0);
    EXPECT_FLOAT_EQ(crop.crop_tl.y, y0);
    EXPECT_FLOAT_EQ(crop.crop_br.x, x1);
    EXPECT_FLOAT_EQ(crop.crop_br.y, y1);
    // The handles follow the corners.
    EXPECT_FLOAT_EQ(crop.crop_handles[0].x, crop.crop_tl.x + 5);
    EXPECT_FLOAT_EQ(crop.crop_handles[1].y, crop.crop_br.y + 5);
    EXPECT_FLOAT_EQ(crop.crop_handles[2].x, crop.crop_br.x + 5);
    EXPECT_FLOAT_EQ(crop.crop_handles[3].y, crop.crop_tl.y + 5);
  }
};

}  // namespace

TEST_F(crop_fixture, starts_on_the_canvas_as_shown) {
  EXPECT_EQ(menu_crop, 1);
  EXPECT_TRUE(crop.active);
  expect_rect(100, 50, 900, 450);
  end_crop(crop, menu_crop);
  EXPECT_EQ(menu_crop, 0);
  EXPECT_FALSE(crop.active);
}

TEST_F(crop_fixture, part_under_the_pointer_and_its_cursor) {
  struct row {
    float x, y;
    int part;
    uint8_t cursor;
  };
  const row rows[] = {
      {100, 50, 0, 4},   {103, 53, 0, 4},    // top-left corner, within sqrt(30)
      {100, 450, 1, 4},  {900, 450, 2, 4},  {900, 50, 3, 4},
      {105, 250, crop_part::left_edge, 5},   // on the line through handles 0 and 1
      {500, 455, crop_part::bottom_edge, 6}, {905, 250, crop_part::right_edge, 5},
      {500, 55, crop_part::top_edge, 6},     {500, 46, crop_part::top_edge, 6},
      {500, 250, crop_part::inside, 1},      {50, 250, crop_part::outside, 1},
      {500, 30, crop_part::outside, 1},      {950, 500, crop_part::outside, 1},
  };
  for (const row& r : rows) {
    const int part = crop_part_under(crop, vec2d::Create(r.x, r.y));
    EXPECT_EQ(part, r.part) << "at " << r.x << ", " << r.y;
    EXPECT_EQ(crop_cursor(part), r.cursor) << "at " << r.x << ", " << r.y;
  }
}

// At interface scale 2 the handles are drawn twice as large about the corners,
// and the corners and edges reach twice as far; each row is a point that scale
// 1 takes for something else.
TEST_F(crop_fixture, at_scale_two_corners_and_edges_reach_twice_as_far) {
  v.ui_scale = 2;
  struct row {
    float x, y;
    int part, part_at_one;
  };
  const row rows[] = {
      {107, 57, 0, crop_part::left_edge},  // 9.9 from the corner: within 2 x sqrt(30)
      {93, 43, 0, crop_part::outside},     // up and left of the corner, on its box
      {907, 457, 2, crop_part::outside},
      {92, 250, crop_part::left_edge, crop_part::outside},
      {500, 42, crop_part::top_edge, crop_part::outside},
      {908, 250, crop_part::right_edge, crop_part::outside},
      {500, 250, crop_part::inside, crop_part::inside},
      {86, 36, crop_part::outside, crop_part::outside},  // beyond the box's corner
  };
  for (const row& r : rows) {
    EXPECT_EQ(crop_part_under(crop, vec2d::Create(r.x, r.y), 2), r.part) << r.x << ", " << r.y;
    EXPECT_EQ(crop_part_under(crop, vec2d::Create(r.x, r.y), 1), r.part_at_one)
        << r.x << ", " << r.y;
  }
  // Grabbed on its box 7 pixels up and left of the corner, the top-left corner
  // moves with the pointer.
  drag({93, 43}, {153, 83});
  expect_rect(160, 90, 900, 450);
}

TEST_F(crop_fixture, corner_edge_and_move_drags) {
  struct row {
    const char* what;
    vec2d from, to;
    bool right;
    uint8_t mods;
    float x0, y0, x1, y1;
  };
  const row rows[] = {
      {"top-left corner", {100, 50}, {160, 90}, false, 0, 160, 90, 900, 450},
      {"bottom-right corner", {900, 450}, {700, 400}, false, 0, 100, 50, 700, 400},
      {"bottom-left corner", {100, 450}, {120, 300}, false, 0, 120, 50, 900, 300},
      {"left edge", {105, 250}, {205, 999}, false, 0, 200, 50, 900, 450},
      {"bottom edge", {500, 455}, {0, 355}, false, 0, 100, 50, 900, 350},
      {"right edge", {905, 250}, {805, 0}, false, 0, 100, 50, 800, 450},
      {"top edge", {500, 55}, {0, 155}, false, 0, 100, 150, 900, 450},
      {"move", {500, 250}, {530, 230}, false, 0, 130, 30, 930, 430},
      // Right button: the corner slides along the diagonal, 2:1 like the rectangle.
      {"proportional corner", {900, 450}, {500, 450}, true, 0, 100, 50, 580, 290},
      // Alt: the opposite side mirrors about the canvas centre (500, 250).
      {"centred corner", {100, 50}, {200, 100}, false, modifier::alt, 200, 100, 800, 400},
      {"centred edge", {905, 250}, {805, 250}, false, modifier::alt, 200, 50, 800, 450},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    start_crop(crop, menu_crop, v);
    drag(r.from, r.to, r.right, r.mods);
    expect_rect(r.x0, r.y0, r.x1, r.y1);
    EXPECT_EQ(crop.crop_drag, -1);
    EXPECT_EQ(f.pointer_state & crop_drag_bit, 0);
    EXPECT_EQ(crop.crop_request, 0);
  }
}

TEST_F(crop_fixture, a_drag_holds_the_pointer_until_release) {
  frame(500, 250, true);
  EXPECT_EQ(crop.crop_drag, crop_part::inside);
  EXPECT_NE(f.pointer_state & crop_drag_bit, 0);
  // Moving outside the rectangle while dragging is still the drag, not a click.
  frame(20, 20, true);
  EXPECT_EQ(crop.crop_request, 0);
  EXPECT_EQ(menu_crop, 1);
  frame(20, 20);
  EXPECT_EQ(crop.crop_drag, -1);
  EXPECT_EQ(f.pointer_state, 0);
}

TEST_F(crop_fixture, dragging_past_the_opposite_corner_flips_the_rectangle) {
  drag({100, 50}, {950, 500});
  frame(0, 0);  // normalised on the next frame
  expect_rect(900, 450, 950, 500);
  const crop_resize r = crop_geometry(crop, v);
  EXPECT_EQ(r.w, 25);
  EXPECT_EQ(r.h, 25);
}

TEST_F(crop_fixture, clicks_outside_ask_to_apply_or_cancel) {
  frame(20, 20);
  EXPECT_EQ(menu_crop, 2);
  EXPECT_EQ(crop.crop_request, 0);
  frame(20, 20, true);
  EXPECT_EQ(crop.crop_request, 2);
  crop.crop_request = 0;
  frame(20, 20, false, true);
  EXPECT_EQ(crop.crop_request, 1);
  frame(500, 250);
  EXPECT_EQ(menu_crop, 1);
}

TEST_F(crop_fixture, nothing_happens_while_something_else_has_the_pointer) {
  f.pointer_state = 0x10;  // over a gadget
  frame(500, 250, true);
  EXPECT_EQ(crop.crop_drag, -1);
  frame(20, 20, true);
  EXPECT_EQ(crop.crop_request, 0);
}

TEST_F(crop_fixture, apply_geometry) {
  // The rectangle (300, 150)-(701, 351) at zoom 2: 200 x 100 canvas pixels (the
  // half pixel is dropped), the old top-left corner 100 x 50 pixels up and left.
  set_crop_rect(crop, vec2d::Create(300, 150), vec2d::Create(701, 351));
  crop_resize r = crop_geometry(crop, v);
  EXPECT_EQ(r.w, 200);
  EXPECT_EQ(r.h, 100);
  EXPECT_FLOAT_EQ(r.off_x, -100);
  EXPECT_FLOAT_EQ(r.off_y, -50);
  EXPECT_EQ(r.sim_downscale, 1);
  // Beyond the canvas: it grows, and the old canvas lands inside.
  set_crop_rect(crop, vec2d::Create(0, 0), vec2d::Create(2400, 600));
  r = crop_geometry(crop, v);
  EXPECT_EQ(r.w, 1200);
  EXPECT_EQ(r.h, 300);
  EXPECT_FLOAT_EQ(r.off_x, 50);
  EXPECT_FLOAT_EQ(r.off_y, 25);
  EXPECT_EQ(r.sim_downscale, 2);
  // Collapsed: zero width, which the size check refuses.
  set_crop_rect(crop, vec2d::Create(300, 150), vec2d::Create(300, 351));
  EXPECT_EQ(crop_geometry(crop, v).w, 0);
}
