#include <gtest/gtest.h>

#include "ui/interface.h"
#include "ui/layer_panel.h"

using namespace layer_panel;

namespace {
constexpr float W = 1000, H = 700;
}

TEST(layer_panel_geometry, rows_stack_up_from_the_bottom_edge) {
  EXPECT_EQ(row_top(H, 0), 668);
  EXPECT_EQ(row_top(H, 2), 604);
  // The row under the pointer: the bottom row reaches from 668 (exclusive of the
  // next row's 668 boundary) down to the edge.
  struct row {
    float y;
    int index;
  } rows[] = {{699, 0}, {669, 0}, {668, 1}, {637, 1}, {636, 2}, {605, 2}, {604, 3}};
  for (const row& r : rows) EXPECT_EQ(row_under(H, r.y), r.index) << r.y;
  // A hidden layer's row sits 4 pixels further right.
  EXPECT_EQ(row_left(W, false), 872);
  EXPECT_EQ(row_left(W, true), 876);
}

TEST(layer_panel_geometry, the_panel_grows_with_the_layers_up_to_y_386) {
  struct row {
    size_t n;
    float top, height;
  } rows[] = {
      {1, 668, 32},
      {9, 412, 288},
      // (700 - 386) / 32 = 9.8: nine rows fit; the tenth and later are not shown,
      // and the panel is exactly the nine rows drawn from the bottom edge up.
      {10, 412, 288},
      {40, 412, 288},
  };
  for (const row& r : rows) {
    extent e = panel_extent(H, r.n);
    EXPECT_EQ(e.top, r.top) << r.n;
    EXPECT_EQ(e.height, r.height) << r.n;
    EXPECT_EQ(e.top, row_top(H, int(e.height / row_height) - 1)) << r.n;
  }
}

// The gadget's hit rectangle is the rows that are drawn: a press just above the
// top row finds nothing, and the bottom row's add-below button, on the window's
// lower edge, is reachable.
TEST(layer_panel_geometry, the_hit_rectangle_is_exactly_the_drawn_rows) {
  for (float h : {700.0f, 720.0f, 1000.0f}) {
    for (size_t n : {size_t(1), size_t(3), size_t(40)}) {
      gadget_list list;
      const float tint[4] = {0.56f, 0.65f, 0.72f, 0.1f};
      interface& g = interface::Create(
          list, "LAYER", kind_layer_panel, vec2d::Create(panel_inset, 380),
          vec2d::Create(row_width, row_height), 0, 1, 0, tint, nullptr, nullptr, 4, W);
      const extent e = panel_extent(h, n);
      g.pos.y = e.top;
      g.size.y = e.height;
      const int shown = int(e.height / row_height);
      const float top_row = row_top(h, shown - 1);
      SCOPED_TRACE(testing::Message() << "height " << h << ", " << n << " layers");
      struct probe {
        float y;
        bool inside;
      } probes[] = {
          {top_row - 1, false}, {top_row - 31, false}, {top_row + 1, true}, {h - 1, true}};
      for (const probe& p : probes) EXPECT_EQ(g.mouse(vec2d::Create(936, p.y), W), p.inside) << p.y;
      // A point inside always lies on a drawn row.
      for (float y = top_row + 0.5f; y < h; y += 1) {
        if (!g.mouse(vec2d::Create(936, y), W)) continue;
        const int r = row_under(h, y);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, shown) << y;
      }
      // The bottom row's add-below button, at the window's lower edge.
      const vec2d bottom_edge = vec2d::Create(W - panel_inset + 64, h - 1);
      EXPECT_TRUE(g.mouse(bottom_edge, W));
      EXPECT_EQ(int(button_at(local_point(bottom_edge, W, h, row_under(h, h - 1)), false)),
                int(button::add_below));
    }
  }
}

TEST(layer_panel_geometry, buttons_by_distance_from_their_centres) {
  struct row {
    float x, y;
    bool hidden;
    button b;
  } rows[] = {
      {64, 0, false, button::add_above},       {64, 6.9f, false, button::add_above},
      {70.9f, 0, false, button::add_above},    {64, 7.1f, false, button::none},
      {64, 32, false, button::add_below},      {64, 25.1f, false, button::add_below},
      {64, 24.9f, false, button::none},        {84, 0, false, button::mode_forward},
      {84, 16, false, button::mode_forward},   {93.9f, 16, false, button::mode_forward},
      {84, 32, false, button::mode_backward},  {84, 25.9f, false, button::mode_forward},
      {95, 16, false, button::none},           {95.1f, 16, false, button::visibility},
      {129, 5, false, button::visibility},     {20, 16, false, button::none},
      // The active layer's hidden state shifts every button 4 pixels right.
      {60, 0, false, button::add_above},       {60, 0, true, button::none},
      {68, 0, true, button::add_above},        {68, 32, true, button::add_below},
      {77, 16, false, button::mode_forward},   {77, 16, true, button::none},
      {96, 16, true, button::visibility},
  };
  for (const row& r : rows)
    EXPECT_EQ(int(button_at(vec2d::Create(r.x, r.y), r.hidden)), int(r.b))
        << r.x << "," << r.y << " hidden " << r.hidden;
  // The local point of a pointer on row 1 of a 1000 x 700 window.
  vec2d q = local_point(vec2d::Create(936, 640), W, H, 1);
  EXPECT_EQ(q.x, 64);
  EXPECT_EQ(q.y, 4);
}

TEST(layer_panel_hover, names_and_cursors_by_button_and_modifier) {
  struct row {
    button b;
    uint8_t mods, style;
    const char* name;
    int mc;
  } rows[] = {
      {button::visibility, 0, 0, "LAYERVISIBILITY", 1},
      {button::visibility, 2, 0, "LAYERVISIBILITY", 1},
      {button::add_above, 0, 0, "LAYERADD ABOVE", 1},
      {button::add_above, 1, 0, "LAYERCOPY ABOVE", 10},
      {button::add_above, 2, 0, "LAYERMERGE UP", 20},
      {button::add_above, 3, 0, "LAYERADD ABOVE", 1},  // Shift with Ctrl is neither
      {button::add_below, 1, 0, "LAYERCOPY BELOW", 10},
      {button::add_below, 2, 0, "LAYERMERGE DOWN", 20},
      {button::add_below, 4, 0, "LAYERADD BELOW", 1},
      {button::mode_forward, 0, 0, "LAYERMODE [=]", 1},
      {button::mode_backward, 0, 1, "LAYERMODE [+]", 1},
      {button::mode_forward, 2, 2, "LAYERMODE [*]", 1},
      {button::none, 1, 0, "LAYER", 4},
  };
  for (const row& r : rows) {
    hover_info h = hover_label(r.b, r.mods, r.style);
    EXPECT_EQ(h.name, r.name);
    EXPECT_EQ(h.mc, r.mc) << r.name;
  }
}

TEST(layer_panel_gestures, delete_needs_more_sideways_distance_the_more_the_pointer_drops) {
  const vec2d anchor = vec2d::Create(900, 650);
  struct row {
    float dx, dy;
    bool deletes;
  } rows[] = {
      {100, 0, false}, {101, 0, true},   {-300, 0, false},
      // At 10 pixels of vertical movement the divisor is 3: 300 pixels are needed.
      {299, 10, false}, {301, 10, true}, {301, -10, true}, {150, 2, true}, {150, 3.5f, false},
  };
  for (const row& r : rows) {
    const float d = delete_distance(vec2d::Create(anchor.x + r.dx, anchor.y + r.dy), anchor);
    EXPECT_EQ(d > delete_distance_needed, r.deletes) << r.dx << "," << r.dy;
  }
}

TEST(layer_panel_gestures, reorder_takes_one_step_beyond_32_pixels) {
  EXPECT_EQ(reorder_step(632, 600), 0);
  EXPECT_EQ(reorder_step(633, 600), 1);   // below the anchor: one row down
  EXPECT_EQ(reorder_step(700, 600), 1);   // never more than one step at a time
  EXPECT_EQ(reorder_step(568, 600), 0);
  EXPECT_EQ(reorder_step(567, 600), -1);  // above: one row up
  EXPECT_EQ(reorder_step(400, 600), -1);
}

TEST(layer_panel_modes, symbols_of_the_styles) {
  EXPECT_STREQ(mode_symbol(0), "=");
  EXPECT_STREQ(mode_symbol(1), "+");
  EXPECT_STREQ(mode_symbol(2), "*");
}

// A thumbnail keeps the canvas proportions inside its box, clear of the row's
// buttons, whatever the canvas shape.
TEST(layer_panel_thumbnails, fit_in_a_fixed_box_within_the_row) {
  struct row {
    int w, h;
    float x, y, tw, th;
  } rows[] = {
      {1280, 720, 0, 0, 24 * 1280.0f / 720, 24},
      {600, 600, 0, 0, 24, 24},
      {96, 48, 0, 0, 48, 24},
      {1200, 20, 0, 11.5f, 48, 1},  // was 1440 pixels wide; at least a pixel high
      {480, 20, 0, 11, 48, 2},
      {20, 1200, 0, 0, 1, 24},
      {16384, 1, 0, 11.5f, 48, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.w << " x " << r.h);
    canvas_size c;
    c.set(r.w, r.h);
    const thumbnail_rect t = thumbnail_in_box(c.canvas_aspect);
    EXPECT_NEAR(t.x, r.x, 1e-4f);
    EXPECT_NEAR(t.y, r.y, 1e-4f);
    EXPECT_NEAR(t.w, r.tw, 1e-4f);
    EXPECT_NEAR(t.h, r.th, 1e-4f);
    // The box lies between the row's left edge and its "+" buttons.
    const float box_left = W - thumbnail_left, button_left = row_left(W, false) + 59;
    EXPECT_GE(box_left, row_left(W, false));
    EXPECT_LE(box_left + thumbnail_box_w, button_left);
    // And what the window redraws for the thumbnails stays in the box's column.
    const texel_rect b = thumbnails_bounds(3, c, W, H);
    EXPECT_GE(b.x0, int(box_left) - 1);
    EXPECT_LE(b.x1, int(box_left + thumbnail_box_w) + 1);
    EXPECT_LE(b.y1, int(H));
  }
}
