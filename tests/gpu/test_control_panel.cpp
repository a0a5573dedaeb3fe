#include <algorithm>
#include <cmath>
#include <vector>

#include "gl_test.h"
#include "gpu/catalogue.h"
#include "gpu/gl_state.h"
#include "ui/color_wheel.h"
#include "ui/control_panel.h"

using namespace gpu_test;

namespace {

// An 8-bit target like the window: blending clamps its inputs as the window's
// framebuffer does.
render_target window_like(int w, int h) {
  glClearColor(0, 0, 0, 0);
  render_target t(vec2d::Create(float(w), float(h)), GL_RGBA8, GL_RGBA, GL_CLAMP_TO_EDGE);
  t.bind();
  glClear(GL_COLOR_BUFFER_BIT);
  return t;
}

constexpr double pi = 3.14159265358979;

// The wheel's picture where it is opaque: the hue disc and the brightness arc.
// (x, y) is relative to the wheel centre in pixels, y down; `paint` the colour.
rgba wheel_reference(double x, double y, const std::array<float, 3>& paint) {
  const double vx = x / 80, vy = y / 80;
  const double R = std::sqrt(vx * vx + vy * vy), a = std::atan2(vy, vx) / pi;
  auto wgt = [](double e) { return std::sqrt(std::max(1 - std::abs(e) / 0.6666667, 0.0)); };
  if (R < 0.82) {
    double w[3] = {wgt(a), wgt(a < -0.333 ? (a + 2) - 0.6666667 : a - 0.6666667),
                   wgt(a > 0.333 ? (a - 2) + 0.6666667 : a + 0.6666)};
    const double mx = std::max({w[0], w[1], w[2]});
    const double lift = std::sqrt(1 - std::min(1.0, R / 0.8));
    rgba o{};
    for (int i = 0; i < 3; ++i) o[i] = float(w[i] / mx + (1 - w[i] / mx) * lift);
    o[3] = 1;
    return o;
  }
  const double k = 1 + a;  // brightness ramp over the top, a < 0
  const double top = std::max({paint[0], paint[1], paint[2]});
  return {float(paint[0] * k / top), float(paint[1] * k / top), float(paint[2] * k / top), 1};
}

class panel_gpu : public gl_test {};

}  // namespace

// The wheel as drawn: 160 pixels across, the hue disc with red to the right,
// green lower left and blue upper left (where a press picks them), the
// brightness ramp over the top, and the marker on the paint colour.
TEST_F(panel_gpu, wheel_draws_its_formula_the_way_up_the_pointer_picks) {
  render_target t = window_like(200, 200);
  stroke_state st;
  st.paint_color = {0.6f, 0.3f, 0.15f, 1};
  st.color_value = 0.6f;
  wheel_look look;
  draw_wheel(shaders(), vec2d::Create(100, 100), st, look);
  const image im = read_target(t);
  const std::array<float, 3> paint{0.6f, 0.3f, 0.15f};
  const vec2d m = marker_offset(paint, 0.6f);
  int checked = 0;
  for (double deg = -175; deg < 180; deg += 12.5) {
    for (double r : {12.0, 30.0, 50.0, 62.0, 75.0}) {
      if (r > 64 && deg > -3) continue;  // the opacity arc below, and the ramp's ends
      if (r > 64 && std::abs(1 + deg / 180 - 0.6) < 0.03) continue;  // the red midpoint mark
      const double x = r * std::cos(deg * pi / 180), y = r * std::sin(deg * pi / 180);
      const int px = int(std::floor(100 + x)), py = int(std::floor(100 + y));
      if (std::hypot(px + 0.5 - 100 - m.x, py + 0.5 - 100 - m.y) < 10) continue;  // the marker
      const rgba want = wheel_reference(px + 0.5 - 100, py + 0.5 - 100, paint);
      const rgba got = im.at(px, py);
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], want[c], 3.0 / 255) << deg << " deg, r " << r << ", channel " << c;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
  // The dominant primary where a press at that angle would pick it.
  for (double deg : {0.0, 120.0, -120.0}) {
    const hue_pick h = hue_at(float(deg), 56);
    const rgba got = im.at(int(100 + 56 * std::cos(deg * pi / 180)),
                           int(100 + 56 * std::sin(deg * pi / 180)));
    const int want = int(std::max_element(h.rgb.begin(), h.rgb.end()) - h.rgb.begin());
    EXPECT_EQ(int(std::max_element(got.begin(), got.begin() + 3) - got.begin()), want) << deg;
  }
  // The marker's dot in the paint colour.
  const rgba dot = im.at(int(100 + m.x), int(100 + m.y));
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(dot[c], paint[c], 0.05) << c;
  // Nothing beyond the wheel's square.
  EXPECT_EQ(im.at(15, 100)[3], 0);
  EXPECT_EQ(im.at(100, 185)[3], 0);
}

// Every backdrop is a white plate with exactly its holes punched out.
TEST_F(panel_gpu, backdrop_holes_are_the_recipes_discs_cut_and_rectangle) {
  for (const backdrop_recipe& r : backdrop_recipes()) {
    render_target plate = backdrop_holes(r, shaders());
    const image im = read_target(plate);
    int holes = 0, mismatches = 0;
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) {
        // Distance (in pixels, roughly) from the nearest hole edge; negative inside.
        double inside = 1e9;
        for (const backdrop_hole& h : r.holes) {
          const double cx = x + 0.5, cy = y + 0.5;
          double d;
          if (h.falloff > 0) {
            const double ex = (cx - (h.x + h.w / 2)) / (h.w / 2), ey = (cy - (h.y + h.h / 2)) / (h.h / 2);
            d = (std::sqrt(ex * ex + ey * ey) - 1) * std::min(h.w, h.h) / 2;
          } else {
            d = std::max({h.x - cx, cx - (h.x + h.w), h.y - cy, cy - (h.y + h.h)});
          }
          inside = std::min(inside, d);
        }
        if (std::abs(inside) < 1.5) continue;  // the edge itself
        const float want = inside < 0 ? 0.0f : 1.0f;
        if (want == 0) ++holes;
        if (std::abs(im.at(x, y)[3] - want) > 1e-3) ++mismatches;
      }
    EXPECT_EQ(mismatches, 0) << r.w << " x " << r.h;
    EXPECT_GT(holes, 1000);
  }
}

// After smoothing and the normal conversion the plate is glass (coverage) and
// the holes stay clear.
TEST_F(panel_gpu, backdrop_images_are_glass_around_clear_holes) {
  panel_images images;
  make_panel_images(images, shaders());
  struct probe {
    int image, x, y;
    bool glass;
  } probes[] = {
      {0, 500, 4, true},    {0, 422, 110, false},  // top: plate, panel wheel hole
      {0, 259, 40, false},  {0, 175, 17, false},   // FLUIDITY, behind the menu buttons
      {1, 150, 125, true},  {1, 44, 91, false},    // colour: plate, COLOR:RED
      {2, 65, 120, true},   {2, 22, 44, false},    // brush: plate, BRUSH:SIZE
  };
  for (const probe& p : probes) {
    const image im = read_target(images.backdrops[size_t(p.image)]);
    const float a = im.at(p.x, p.y)[3];
    if (p.glass) {
      EXPECT_GT(a, 0.5f) << p.image << ": " << p.x << ", " << p.y;
    } else {
      EXPECT_EQ(a, 0) << p.image << ": " << p.x << ", " << p.y;
    }
  }
}

// Every preset shows its tip inside the dark spot behind BRUSH:BIAS, and
// nothing outside it, whichever way the brush is turned: the window redraws
// only the spot's bounds when the tip turns.
TEST_F(panel_gpu, brush_preview_shows_every_preset_inside_its_spot) {
  const float sw = 100, sh = 400;
  const float cx = sw - 44, cy = 315;
  const texel_rect bounds = brush_preview_bounds(sw, sh);
  std::vector<image> shots;
  const vec2d dirs[] = {vec2d::Create(0, 0), vec2d::Create(1, 0), vec2d::Create(0.6f, -0.8f),
                        vec2d::Create(-0.707f, 0.707f), vec2d::Create(0, -1)};
  for (int preset = 0; preset < preset_count; ++preset) {
    for (const vec2d dir : dirs) {
      render_target t = window_like(int(sw), int(sh));
      settings s;
      s.brush_preset = uint8_t(preset);
      brush_presets presets;
      s.brush_bias = presets.preset_bias[size_t(preset)];
      brush_state brush;
      init_brush(brush);
      if (dir.length() > 0) brush.stroke_dir = dir;
      brush.bristle_density =
          presets.preset_bristles[size_t(preset)] * presets.preset_bristles[size_t(preset)];
      brush.bristle_scale =
          presets.preset_bri_size[size_t(preset)] * presets.preset_bri_size[size_t(preset)];
      view_state v;
      v.screen_width = sw;
      v.screen_height = sh;
      canvas_size canvas;
      light_state light;
      stroke_state st;
      panel_images backdrops;
      gadget_draw_context gadgets{shaders(), 0, sw, sh, nullptr};
      panel_draw_context ctx{shaders(), backdrops, gadgets, v, canvas, light, 0, false, 0, s,
                             brush, st, 0, true, 1};
      draw_brush_preview(ctx);
      const image im = read_target(t);
      int bright = 0, outside = 0, out_of_bounds = 0;
      for (int y = 0; y < int(sh); ++y)
        for (int x = 0; x < int(sw); ++x) {
          const rgba p = im.at(x, y);
          const bool in_square = std::abs(x + 0.5f - cx) < 24 && std::abs(y + 0.5f - cy) < 24;
          if (!in_square && p[3] > 0) ++outside;
          if (in_square && p[0] > 0.1f) ++bright;
          if (p[3] > 0 && !(x >= bounds.x0 && x < bounds.x1 && y >= bounds.y0 && y < bounds.y1))
            ++out_of_bounds;
        }
      EXPECT_EQ(outside, 0) << "preset " << preset << " dir " << dir.x << ", " << dir.y;
      EXPECT_EQ(out_of_bounds, 0) << "preset " << preset << " dir " << dir.x << ", " << dir.y;
      EXPECT_GT(bright, 20) << "preset " << preset;
      if (dir.length() == 0) shots.push_back(im);
    }
  }
  // The ribbons (6 and 8) show a band across, brightest along the middle row.
  const image& ribbon = shots[6];
  EXPECT_GT(ribbon.at(int(cx), int(cy))[0], ribbon.at(int(cx), int(cy) - 15)[0] + 0.1f);
  EXPECT_GT(ribbon.at(int(cx) - 14, int(cy))[0], 0.2f);
  // Different brushes, different previews: the smooth dab against the bristles.
  int differ = 0;
  for (int y = int(cy) - 24; y < int(cy) + 24; ++y)
    for (int x = int(cx) - 24; x < int(cx) + 24; ++x)
      if (std::abs(shots[0].at(x, y)[0] - shots[1].at(x, y)[0]) > 0.05f) ++differ;
  EXPECT_GT(differ, 100);
}
