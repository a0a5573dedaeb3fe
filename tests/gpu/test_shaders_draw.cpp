// The drawing, lighting and display programs, each compared on small fixtures with
// a CPU reference of its per-pixel formula.
//
// Fixture images are RGBA32F textures read with nearest filtering (or linear, for
// the coordinate images that reveal where a program samples); results are drawn
// into RGBA32F targets and read back as floats. The alpha test and blending are
// off, and every target starts filled with a sentinel, so that a written zero and
// a discarded fragment can be told apart.

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gl_test.h"
#include "gpu/catalogue.h"

namespace {

// ---- small CPU vector math for the references --------------------------------

struct d2 {
  double x = 0, y = 0;
};
struct d3 {
  double x = 0, y = 0, z = 0;
};
struct d4 {
  double r = 0, g = 0, b = 0, a = 0;
};

d3 operator+(d3 a, d3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
d3 operator-(d3 a, d3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
d3 operator*(d3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
d3 operator*(d3 a, d3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
double dot(d3 a, d3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(d3 a) { return std::sqrt(dot(a, a)); }
d3 normalize(d3 a) { return a * (1.0 / length(a)); }
d3 reflect(d3 i, d3 n) { return i - n * (2.0 * dot(n, i)); }
double mix(double a, double b, double m) { return a + (b - a) * m; }
double clamp(double x, double a, double b) { return std::min(std::max(x, a), b); }
d3 rgb(d4 c) { return {c.r, c.g, c.b}; }

// x^y with 0^0 = 1, as the lighting programs take it.
double pow0(double x, double y) { return x > 0 ? std::pow(x, y) : (y == 0 ? 1.0 : 0.0); }

// The shared colour map, per channel.
double imap(double f, double g) {
  double dta = 0.24 + 0.32 * f;
  double av = dta - dta / (1 + 40 * f);
  double bv = 1 + (f - 0.8) * (1.25 - 0.875 / (1.7 - f));
  double fm = av + (bv - av) * f;
  return std::pow(std::max(fm, 0.0), 4 / g);
}
d3 imap(d3 f, double g) { return {imap(f.x, g), imap(f.y, g), imap(f.z, g)}; }

// The shared hash, computed in single precision the way the GPU does.
float hash_ref(float x, float y) {
  float d = x * 12.9898f + y * 78.233f;
  float t = std::sin(d) * 43758.5453f;
  return t - std::floor(t);
}

// ---- GL helpers ------------------------------------------------------------------

const shader_catalogue& catalogue() {
  // Built once per test process, on the test window's context, which outlives it.
  static shader_catalogue* cat = [] {
    auto* c = new shader_catalogue();
    c->build();
    return c;
  }();
  return *cat;
}

const d4 sentinel = {0.125, 0.25, 0.375, -7};

bool is_sentinel(const d4& p) {
  return p.r == sentinel.r && p.g == sentinel.g && p.b == sentinel.b && p.a == sentinel.a;
}

// A float image with chosen texels, bottom row first.
struct fixture_texture {
  GLuint id = 0;
  fixture_texture(int w, int h, const std::vector<d4>& texels, GLint filter = GL_NEAREST) {
    std::vector<float> data;
    for (const d4& t : texels) data.insert(data.end(), {float(t.r), float(t.g), float(t.b), float(t.a)});
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, w, h, 0, GL_RGBA, GL_FLOAT, data.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~fixture_texture() { glDeleteTextures(1, &id); }
  fixture_texture(const fixture_texture&) = delete;
  fixture_texture& operator=(const fixture_texture&) = delete;
  void bind(int unit) const {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, id);
    glActiveTexture(GL_TEXTURE0);
  }
};

// An n x n image whose red and green are the texture coordinates of the texel
// centres; read with linear filtering it returns the coordinate it is sampled at
// (inside the outer half texels).
std::vector<d4> coordinate_texels(int n, double blue) {
  std::vector<d4> t;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) t.push_back({(i + 0.5) / n, (j + 0.5) / n, blue, 1});
  return t;
}

std::vector<d4> read_target(int w, int h) {
  std::vector<float> px = read_rgba(w, h);
  std::vector<d4> out;
  for (size_t i = 0; i < px.size(); i += 4) out.push_back({px[i], px[i + 1], px[i + 2], px[i + 3]});
  return out;
}

void clear_to_sentinel() {
  glClearColor(float(sentinel.r), float(sentinel.g), float(sentinel.b), float(sentinel.a));
  glClear(GL_COLOR_BUFFER_BIT);
}

// One pixel per case: pixel i is drawn with the constant texture coordinate
// uv[i] and vertex colour vc[i] (or the shared vc).
struct uv_case {
  double u, v;
};
using textures = std::vector<const fixture_texture*>;

// Binds textures[i] to unit i (after the target, whose creation unbinds unit 0).
void bind_all(const textures& t) {
  for (size_t i = 0; i < t.size(); ++i) t[i]->bind(int(i));
}

std::vector<d4> draw_uv_cases(const std::vector<uv_case>& cases, const std::vector<d4>& vcs,
                              const textures& tex = {}) {
  int n = int(cases.size());
  test_target target(n, 1);
  bind_all(tex);
  clear_to_sentinel();
  glBegin(GL_QUADS);
  for (int i = 0; i < n; ++i) {
    const d4& c = vcs.size() == 1 ? vcs[0] : vcs[size_t(i)];
    glColor4f(float(c.r), float(c.g), float(c.b), float(c.a));
    glTexCoord2f(float(cases[size_t(i)].u), float(cases[size_t(i)].v));
    glVertex2f(float(i), 0);
    glVertex2f(float(i + 1), 0);
    glVertex2f(float(i + 1), 1);
    glVertex2f(float(i), 1);
  }
  glEnd();
  return read_target(n, 1);
}

// A w x h target covered by one quad whose texture coordinates run from 0 at the
// bottom-left to 1 at the top-right, so pixel (i, j) (rows bottom first) sees the
// centre of texel (i, j) of a w x h fixture.
std::vector<d4> draw_grid(int w, int h, d4 vc, const textures& tex = {}) {
  test_target target(w, h);
  bind_all(tex);
  clear_to_sentinel();
  glColor4f(float(vc.r), float(vc.g), float(vc.b), float(vc.a));
  glBegin(GL_QUADS);
  glTexCoord2f(0, 1);
  glVertex2f(0, 0);
  glTexCoord2f(1, 1);
  glVertex2f(float(w), 0);
  glTexCoord2f(1, 0);
  glVertex2f(float(w), float(h));
  glTexCoord2f(0, 0);
  glVertex2f(0, float(h));
  glEnd();
  return read_target(w, h);
}

::testing::AssertionResult near4(const d4& got, const d4& want, double tol, double rel = 0) {
  auto ok = [&](double g, double w) {
    return std::isfinite(g) && std::abs(g - w) <= tol + rel * std::abs(w);
  };
  if (ok(got.r, want.r) && ok(got.g, want.g) && ok(got.b, want.b) && ok(got.a, want.a))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a << ") want ("
         << want.r << ", " << want.g << ", " << want.b << ", " << want.a << ")";
}

class draw_shaders : public gl_test {
 protected:
  void SetUp() override {
    gl_test::SetUp();
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
  }
  void TearDown() override {
    glUseProgram(0);
    for (int u = 0; u < 3; ++u) {
      glActiveTexture(GL_TEXTURE0 + u);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
  }
  const program_record& use(prog p) {
    const program_record& r = catalogue().use(p);
    EXPECT_TRUE(r.built) << program_name(p);
    return r;
  }
};

// ---- dabs and rings --------------------------------------------------------------

double smootherstep(double k) { return k * k * k * (k * (6 * k - 15) + 10); }

d4 dab_ref(double dx, double dy, double falloff, d4 vc) {
  double k = 1 - std::sqrt(dx * dx + dy * dy);
  if (k <= 0) return {0, 0, 0, 0};
  if (falloff > 0) k = std::pow(k, falloff);
  return {vc.r, vc.g, vc.b, vc.a * smootherstep(k)};
}

TEST_F(draw_shaders, dab_is_a_smooth_disc_inside_the_quad) {
  const d4 vc = {0.9, 0.4, 0.2, 0.8};
  const std::vector<uv_case> uvs = {
      {0.5, 0.5},     // the exact centre: alpha = vc.a
      {0.5, 1.0},     // on the inscribed circle: nothing
      {0.0, 0.5},     // on the circle, other side
      {0.95, 0.95},   // in the corner, outside
      {0.6, 0.45},  {0.3, 0.7}, {0.5, 0.12}, {0.81, 0.52},
  };
  for (double falloff : {0.0, 1.0, 2.5, 0.4, -3.0}) {
    const program_record& r = use(prog::sh_dab);
    shader_catalogue::set(r.loc("falloff"), float(falloff));
    std::vector<d4> px = draw_uv_cases(uvs, {vc});
    for (size_t i = 0; i < uvs.size(); ++i) {
      d4 want = dab_ref(2 * (uvs[i].u - 0.5), 2 * (uvs[i].v - 0.5), falloff, vc);
      EXPECT_TRUE(near4(px[i], want, 1e-4)) << "falloff " << falloff << " case " << i;
    }
    EXPECT_NEAR(px[0].a, vc.a, 1e-6);
    EXPECT_EQ(px[1].a, 0.0);
    EXPECT_EQ(px[2].a, 0.0);
    EXPECT_EQ(px[3].a, 0.0);
  }
}

TEST_F(draw_shaders, dab_uv_fits_the_disc_to_a_sub_rectangle) {
  const d4 vc = {0.1, 0.7, 0.3, 0.6};
  struct row {
    double x0, y0, x1, y1;
    double falloff;
  };
  const std::vector<row> rows = {{0.2, 0.4, 0.6, 1.0, 1.5}, {0.0, 0.0, 1.0, 0.5, 0.0},
                                 {0.5, 0.5, 0.75, 0.625, 3.0}};
  for (const row& rw : rows) {
    double hx = (rw.x1 - rw.x0) / 2, hy = (rw.y1 - rw.y0) / 2;
    double cx = rw.x0 + hx, cy = rw.y0 + hy;
    std::vector<uv_case> uvs = {{cx, cy},                       // centre
                                {rw.x1, cy},                    // on the rim
                                {cx, rw.y0},                    // on the rim
                                {cx + 0.3 * hx, cy - 0.5 * hy}, // inside
                                {cx - 0.7 * hx, cy + 0.2 * hy}, // inside
                                {cx + 0.8 * hx, cy + 0.8 * hy}, // outside, in the corner
                                {0.99, 0.01}};
    const program_record& r = use(prog::sh_dab_uv);
    shader_catalogue::set(r.loc("falloff"), float(rw.falloff));
    shader_catalogue::set(r.loc("uv_coords"), float(rw.x0), float(rw.y0), float(rw.x1), float(rw.y1));
    std::vector<d4> px = draw_uv_cases(uvs, {vc});
    for (size_t i = 0; i < uvs.size(); ++i) {
      d4 want = dab_ref((uvs[i].u - cx) / hx, (uvs[i].v - cy) / hy, rw.falloff, vc);
      if (i == 1 || i == 2)  // on the rim, where rounding decides: nothing to see
        EXPECT_NEAR(px[i].a, 0.0, 1e-6) << "rect " << rw.x0 << "," << rw.y0 << " case " << i;
      else
        EXPECT_TRUE(near4(px[i], want, 1e-4)) << "rect " << rw.x0 << "," << rw.y0 << " case " << i;
    }
    EXPECT_NEAR(px[0].a, vc.a, 1e-5);
  }
}

// An empty rectangle has no disc: nothing is drawn, and nothing undefined either.
TEST_F(draw_shaders, dab_uv_with_an_empty_rectangle_draws_nothing) {
  const program_record& r = use(prog::sh_dab_uv);
  shader_catalogue::set(r.loc("falloff"), 1.0f);
  shader_catalogue::set(r.loc("uv_coords"), 0.25f, 0.25f, 0.25f, 0.25f);
  std::vector<d4> px = draw_uv_cases({{0.25, 0.25}, {0.5, 0.25}, {0.1, 0.9}}, {{1, 1, 1, 1}});
  for (const d4& p : px) EXPECT_TRUE(near4(p, {0, 0, 0, 0}, 0));
}

TEST_F(draw_shaders, ring_is_a_soft_band_inside_the_rim) {
  const d4 vc = {0.3, 0.6, 0.9, 0.7};
  for (double thickness : {0.3, 0.08, 1.0}) {
    // Points along a diagonal at chosen distances k from the rim.
    std::vector<double> ks = {-0.2, 0.0, 0.5 * thickness, 0.2 * thickness, 0.9 * thickness,
                              std::min(thickness * 1.2, 0.999)};
    std::vector<uv_case> uvs;
    for (double k : ks) {
      double rad = (1 - k) / 2;
      uvs.push_back({0.5 + rad * 0.6, 0.5 - rad * 0.8});
    }
    const program_record& r = use(prog::sh_ring);
    shader_catalogue::set(r.loc("thickness"), float(thickness));
    std::vector<d4> px = draw_uv_cases(uvs, {vc});
    for (size_t i = 0; i < ks.size(); ++i) {
      double k = ks[i];
      d4 want = {0, 0, 0, 0};
      if (k > 0 && k <= thickness) {
        double h = 0.5 * thickness, t = (k - h) / h;
        want = {vc.r, vc.g, vc.b, vc.a * (1 - t * t)};
      }
      // Points on the edges of the band are left to rounding.
      if (std::abs(k) < 1e-9 || std::abs(k - thickness) < 1e-9) continue;
      EXPECT_TRUE(near4(px[i], want, 2e-4)) << "thickness " << thickness << " k " << k;
    }
    EXPECT_NEAR(px[2].a, vc.a, 1e-4);  // the middle of the band is full strength
  }
}

// ---- sampling programs -------------------------------------------------------------

TEST_F(draw_shaders, circle_clamp_repeats_the_rim_outside_the_ellipse) {
  const int n = 16;
  fixture_texture coords(n, n, coordinate_texels(n, 0.5), GL_LINEAR);
  struct row {
    double cx, cy, radius, ratio;
  };
  const std::vector<row> rows = {{0.5, 0.5, 0.25, 1.0}, {0.45, 0.55, 0.2, 1.6}, {0.6, 0.4, 0.15, 0.7}};
  const std::vector<uv_case> uvs = {{0.5, 0.5}, {0.52, 0.61}, {0.9, 0.5},  {0.1, 0.2},
                                    {0.6, 0.9}, {0.35, 0.4},  {0.7, 0.08}, {0.2, 0.85}};
  for (const row& rw : rows) {
    const program_record& r = use(prog::sh_circle_clamp);
    shader_catalogue::set(r.loc("center"), float(rw.cx), float(rw.cy));
    shader_catalogue::set(r.loc("radius"), float(rw.radius));
    shader_catalogue::set(r.loc("ratio"), float(rw.ratio));
    std::vector<d4> px = draw_uv_cases(uvs, {{1, 1, 1, 1}}, {&coords});
    int outside = 0;
    for (size_t i = 0; i < uvs.size(); ++i) {
      double rx = uvs[i].u - rw.cx, ry = (uvs[i].v - rw.cy) * rw.ratio;
      double len = std::sqrt(rx * rx + ry * ry);
      d2 p = {uvs[i].u, uvs[i].v};
      if (len > rw.radius) {
        ++outside;
        p = {rw.cx + rx / len * rw.radius, rw.cy + ry / len * rw.radius / rw.ratio};
      }
      EXPECT_TRUE(near4(px[i], {p.x, p.y, 0.5, 1}, 1e-3)) << "centre " << rw.cx << " case " << i;
    }
    EXPECT_GT(outside, 2);
  }
}

// Colour and material fixtures for the layer programs: 4 x 4, bottom row first.
std::vector<d4> layer_colours() {
  std::vector<d4> t;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i)
      t.push_back({0.1 + 0.2 * i, 0.9 - 0.15 * j, 0.05 * (i + j), 0.3 + 0.05 * ((i * 3 + j) % 5)});
  return t;
}
std::vector<d4> layer_material() {
  // Thickness: none, thin, exactly 1, thick, very thick, a flat plateau at 1.5.
  const double m[16] = {0.0, 0.4, 1.0,  1.8,  //
                        2.6, 0.0, 1.25, 1.6,  //
                        1.5, 1.5, 0.7,  3.2,  //
                        1.5, 1.5, 0.05, 1.1};
  std::vector<d4> t;
  for (double v : m) t.push_back({v, 0, 0, 1});
  return t;
}

TEST_F(draw_shaders, layer_flat_and_mat_view_show_colour_and_thickness) {
  fixture_texture col(4, 4, layer_colours()), mat(4, 4, layer_material());
  const d4 vc = {0.2, 0.3, 0.4, 0.75};
  std::vector<d4> c = layer_colours(), m = layer_material();

  use(prog::sh_layer_flat);
  std::vector<d4> flat = draw_grid(4, 4, vc, {&col, &mat});
  use(prog::sh_mat_view);
  std::vector<d4> grey = draw_grid(4, 4, vc, {&mat});
  for (size_t i = 0; i < 16; ++i) {
    double mm = m[i].r;
    EXPECT_TRUE(near4(flat[i], {c[i].r, c[i].g, c[i].b, std::min(mm, 1.0) * vc.a}, 1e-6)) << i;
    EXPECT_TRUE(near4(grey[i], {mm, mm, mm, std::min(mm, 1.0) * vc.a}, 1e-6)) << i;
  }
}

struct light_params {
  double glossiness, diffusion, metallic, depth, ratio, gamma;
  d3 lpos, lcol, ambcol;
  int premul;
};

// CPU reference of the layer lighting at texel (i, j) of the 4 x 4 fixtures
// (neighbours beyond the edge repeat the edge, as the clamped texture does).
// Returns false where the fragment is discarded.
bool light_layer_ref(const std::vector<d4>& col, const std::vector<d4>& mat, int i, int j,
                     const light_params& p, double vc_a, d4& out) {
  auto at = [](const std::vector<d4>& t, int x, int y) {
    return t[size_t(std::min(y, 3) * 4 + std::min(x, 3))];
  };
  double u = (i + 0.5) / 4, v = (j + 0.5) / 4;
  d3 pc = {u, v * p.ratio, 0};
  d4 c = at(col, i, j);
  double m = at(mat, i, j).r;
  if (m == 0) return false;
  d3 ic = rgb(c);
  if (p.gamma > 0) ic = imap(ic, p.gamma);
  double gm = std::min(1.0, m);
  double gl = gm * gm * p.glossiness * (1 + p.metallic);
  d3 e = normalize(pc - d3{0.5, 0.5, 125});
  d3 l = normalize(p.lpos - pc);
  d3 n = {(at(mat, i + 1, j).r - m) * p.depth, (at(mat, i, j + 1).r - m) * p.depth, -(1 - p.depth)};
  double relief = clamp(m - 1, 0, 1);
  n.x *= relief;
  n.y *= relief;
  n = dot(n, n) > 0 ? normalize(n) * -1.0 : d3{0, 0, 1};
  double sp = std::max(dot(reflect(e, n), l), 0.0);
  d3 amb = ic * p.ambcol * pow0(n.z, p.metallic * 4);
  d3 tint = d3{1, 1, 1} + (ic - d3{1, 1, 1}) * p.metallic;
  d3 o = ic * p.lcol * std::max(dot(n, l), 0.0) + tint * p.lcol * (gl * pow0(sp, gl * p.diffusion)) + amb;
  out = {o.x, o.y, o.z, vc_a * std::min(1.0, m)};
  if (p.premul == 1) {
    double s = out.a * out.a;
    out = {out.r * s, out.g * s, out.b * s, out.a * s};
  }
  return true;
}

TEST_F(draw_shaders, light_layer_matches_its_formula) {
  fixture_texture col(4, 4, layer_colours()), mat(4, 4, layer_material());
  std::vector<d4> c = layer_colours(), m = layer_material();
  const std::vector<light_params> rows = {
      // plain diffuse light with relief
      {0.5, 20, 0.0, 0.3, 1.0, 0.0, {0.2, 0.9, 2.0}, {1, 0.95, 0.9}, {0.2, 0.2, 0.25}, 0},
      // display gamma, metallic, a wide canvas
      {0.8, 40, 0.7, 0.6, 0.5625, 2.2, {-0.5, 0.3, 1.0}, {0.9, 0.9, 1}, {0.3, 0.25, 0.2}, 0},
      // premultiplied output
      {0.3, 10, 0.2, 0.45, 1.25, 1.8, {1.2, 1.1, 0.8}, {1, 1, 1}, {0.1, 0.1, 0.1}, 1},
      // full depth: flat paint has no normal of its own and faces the viewer
      {0.4, 30, 0.0, 1.0, 1.0, 0.0, {0.5, 0.5, 1.5}, {1, 1, 1}, {0.2, 0.2, 0.2}, 0},
      // no gloss, light from below: a zero highlight weight on a zero highlight
      {0.0, 0, 0.0, 0.2, 1.0, 0.0, {0.1, 0.1, -0.3}, {0.8, 0.8, 0.8}, {0.3, 0.3, 0.3}, 0},
  };
  for (size_t row = 0; row < rows.size(); ++row) {
    const light_params& p = rows[row];
    const program_record& r = use(prog::sh_light_layer);
    shader_catalogue::set(r.loc("glossiness"), float(p.glossiness));
    shader_catalogue::set(r.loc("diffusion"), float(p.diffusion));
    shader_catalogue::set(r.loc("metallic"), float(p.metallic));
    shader_catalogue::set(r.loc("depth"), float(p.depth));
    shader_catalogue::set(r.loc("ratio"), float(p.ratio));
    shader_catalogue::set(r.loc("gamma"), float(p.gamma));
    shader_catalogue::set(r.loc("offset"), 0.25f, 0.25f);
    shader_catalogue::set(r.loc("lpos"), float(p.lpos.x), float(p.lpos.y), float(p.lpos.z));
    shader_catalogue::set(r.loc("lcol"), float(p.lcol.x), float(p.lcol.y), float(p.lcol.z));
    shader_catalogue::set(r.loc("ambcol"), float(p.ambcol.x), float(p.ambcol.y), float(p.ambcol.z));
    shader_catalogue::set_int(r.loc("premul"), p.premul);
    // Only the vertex colour's alpha counts: two colours, same alpha, same picture.
    std::vector<d4> px = draw_grid(4, 4, {0.9, 0.1, 0.5, 0.8}, {&col, &mat});
    std::vector<d4> px2 = draw_grid(4, 4, {0.0, 1.0, 0.0, 0.8}, {&col, &mat});
    int lit = 0;
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        size_t k = size_t(j * 4 + i);
        d4 want;
        if (!light_layer_ref(c, m, i, j, p, 0.8, want)) {
          EXPECT_TRUE(is_sentinel(px[k])) << "row " << row << " texel " << i << "," << j;
          continue;
        }
        ++lit;
        EXPECT_TRUE(near4(px[k], want, 1e-3, 2e-3)) << "row " << row << " texel " << i << "," << j;
        EXPECT_TRUE(near4(px2[k], px[k], 0)) << "row " << row << " texel " << i << "," << j;
      }
    EXPECT_EQ(lit, 14);
  }
}

TEST_F(draw_shaders, light_alpha_lights_the_alpha_as_height) {
  // Alpha as a height field with slopes both ways and a flat corner (top right).
  std::vector<d4> c;
  const double a[16] = {0.2, 0.5, 0.9, 0.9,  //
                        0.4, 0.6, 0.3, 0.9,  //
                        0.8, 0.1, 0.7, 0.9,  //
                        1.4, 1.2, 0.9, 0.9};
  for (int k = 0; k < 16; ++k) c.push_back({0.15 + 0.05 * k, 0.8 - 0.04 * k, 0.5, a[k]});
  fixture_texture tex(4, 4, c);
  struct row {
    double glossiness, depth, ratio;
    d3 lpos, lcol, ambcol;
  };
  const std::vector<row> rows = {
      {0.02, 0.3, 1.0, {0.3, 0.8, 1.5}, {1, 1, 0.9}, {0.2, 0.2, 0.3}},
      {0.004, 0.1, 0.5625, {-1.0, 0.2, 0.7}, {0.7, 0.8, 1}, {0.4, 0.3, 0.2}},
      // No depth: flat texels have no normal of their own and face the viewer.
      {0.01, 0.0, 1.0, {0.5, 0.5, 1.0}, {1, 1, 1}, {0.1, 0.1, 0.1}},
      // No gloss, light from below: a zero highlight weight on a zero highlight.
      {0.0, 0.4, 1.0, {0.5, 0.5, -1.0}, {1, 1, 1}, {0.3, 0.2, 0.1}},
  };
  for (const row& p : rows) {
    const program_record& r = use(prog::sh_light_alpha);
    shader_catalogue::set(r.loc("glossiness"), float(p.glossiness));
    shader_catalogue::set(r.loc("depth"), float(p.depth));
    shader_catalogue::set(r.loc("ratio"), float(p.ratio));
    shader_catalogue::set(r.loc("offset"), 0.25f, 0.25f);
    shader_catalogue::set(r.loc("lpos"), float(p.lpos.x), float(p.lpos.y), float(p.lpos.z));
    shader_catalogue::set(r.loc("lcol"), float(p.lcol.x), float(p.lcol.y), float(p.lcol.z));
    shader_catalogue::set(r.loc("ambcol"), float(p.ambcol.x), float(p.ambcol.y), float(p.ambcol.z));
    std::vector<d4> px = draw_grid(4, 4, {1, 1, 1, 1}, {&tex});
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        auto at = [&](int x, int y) { return c[size_t(std::min(y, 3) * 4 + std::min(x, 3))]; };
        double u = (i + 0.5) / 4, v = (j + 0.5) / 4;
        d3 pc = {u, v * p.ratio, 0};
        d4 cc = at(i, j);
        d3 n = {at(i + 1, j).a - cc.a, at(i, j + 1).a - cc.a, -p.depth};
        n = dot(n, n) > 0 ? normalize(n) * -1.0 : d3{0, 0, 1};
        d3 l = normalize(p.lpos - pc);
        d3 e = normalize(pc - d3{0.5, 0.5, 125});
        double sp = std::max(dot(reflect(e, n), l), 0.0);
        double gl = (1 - p.depth) * cc.a * cc.a * p.glossiness;
        d3 o = rgb(cc) * p.lcol * std::max(dot(n, l), 0.0) + p.lcol * (gl * pow0(sp, gl * 2000)) +
               rgb(cc) * p.ambcol * std::max(n.z * 0.66 + 0.34, 0.0);
        d4 want = {o.x, o.y, o.z, std::min(1.0, cc.a)};
        EXPECT_TRUE(near4(px[size_t(j * 4 + i)], want, 1e-3, 2e-3))
            << "depth " << p.depth << " texel " << i << "," << j;
      }
  }
}

TEST_F(draw_shaders, normal_from_alpha_gives_unit_normals_and_coverage) {
  // Heights with gentle slopes, a step steeper than 1, and texels too thin to count.
  std::vector<d4> t;
  const double a[16] = {0.005, 0.3,  0.32, 0.35,  //
                        0.2,   0.25, 2.5,  0.4,   //
                        0.5,   0.02, 0.6,  0.65,  //
                        0.009, 0.1,  0.2,  0.3};
  for (double v : a) t.push_back({0.5, 0.5, 0.5, v});
  fixture_texture tex(4, 4, t);
  const program_record& r = use(prog::sh_normal_from_alpha);
  shader_catalogue::set(r.loc("offset"), 0.25f, 0.25f);
  std::vector<d4> px = draw_grid(4, 4, {1, 1, 1, 1}, {&tex});
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      auto h = [&](int x, int y) { return a[std::min(y, 3) * 4 + std::min(x, 3)]; };
      const d4& got = px[size_t(j * 4 + i)];
      double c = h(i, j);
      if (c < 0.01) {
        EXPECT_TRUE(is_sentinel(got)) << i << "," << j;
        continue;
      }
      d3 n = {h(i + 1, j) - c, h(i, j + 1) - c, 0};
      n.z = std::sqrt(std::max(1 - (n.x * n.x + n.y * n.y), 0.0)) * 0.02;
      n = normalize(n);
      double cov = (c - 0.01) * 1.0101;
      d4 want = {n.x, n.y, n.z, std::min(10 * cov, std::min(3 * cov, 1.0))};
      EXPECT_TRUE(near4(got, want, 1e-4)) << i << "," << j;
    }
}

// ---- bristle noise -------------------------------------------------------------------

double bristle_acc_ref(float u, float v, float size) {
  double acc = 0;
  float frq = 1, px = u, py = v;
  for (int o = 0; o < 8; ++o) {
    float qx = px * size, qy = py * size;
    float fx = qx - std::floor(qx), fy = qy - std::floor(qy);
    qx -= fx;
    qy -= fy;
    double n = mix(mix(hash_ref(qx, qy), hash_ref(qx + 1, qy), fx),
                   mix(hash_ref(qx, qy + 1), hash_ref(qx + 1, qy + 1), fx), fy);
    acc += std::abs(n * std::pow(double(frq), -0.597));
    frq *= 2.399f;
    px *= 2.399f;
    py *= 2.399f;
  }
  return acc;
}

std::vector<uv_case> bristle_points() {
  std::vector<uv_case> uvs;
  for (int k = 0; k < 24; ++k) uvs.push_back({0.04 + 0.041 * k, 0.1 + 0.035 * k});
  return uvs;
}

void set_bristle(const program_record& r, float size, float brisize, float cmp) {
  shader_catalogue::set(r.loc("size"), size);
  shader_catalogue::set(r.loc("brisize"), brisize);
  shader_catalogue::set(r.loc("brisize_cmp"), cmp);
  shader_catalogue::set(r.loc("octaves"), 3.0f);  // has no effect: eight octaves always
}

// At a noise scale where every octave stays within the first lattice cells, the
// hash's arguments are exact in single precision and the CPU reproduces the sum
// (the finest octaves carry most of it there).
TEST_F(draw_shaders, bristle_noise_sums_eight_octaves_of_value_noise) {
  const float size = 0.0042f;
  const float brisize = 0.12f, cmp = 8.0f;  // keeps the alpha off its clamps
  const d4 vc = {0.2, 0.5, 0.7, 0.9};
  std::vector<uv_case> uvs = bristle_points();
  const program_record& r = use(prog::sh_bristle_noise);
  set_bristle(r, size, brisize, cmp);
  std::vector<d4> px = draw_uv_cases(uvs, {vc});
  double lo = 1, hi = 0;
  for (size_t i = 0; i < uvs.size(); ++i) {
    double acc = bristle_acc_ref(float(uvs[i].u), float(uvs[i].v), size);
    double across = 2 * (uvs[i].v - 0.5);
    double a = clamp(clamp(cmp * std::max(0.0, brisize - acc), 0, 1) * (1 - across * across), 0, 1);
    EXPECT_TRUE(near4(px[i], {vc.r, vc.g, vc.b, vc.a * a}, 0.02)) << "case " << i << " acc " << acc;
    lo = std::min(lo, a);
    hi = std::max(hi, a);
  }
  EXPECT_GT(hi - lo, 0.3);  // the fixture does exercise the noise
}

// Properties that do not depend on the hash's bits: bristles taller than any
// octave sum leave only the profile across the stroke, and no bristle height
// leaves nothing.
TEST_F(draw_shaders, bristle_noise_profile_across_the_stroke) {
  const d4 vc = {0.9, 0.3, 0.1, 0.6};
  std::vector<uv_case> uvs = bristle_points();
  uvs.push_back({0.3, 0.0});
  uvs.push_back({0.3, 1.0});
  const program_record& r = use(prog::sh_bristle_noise);
  set_bristle(r, 37.0f, 3.0f, 1000.0f);  // the octave sum stays below 2.5
  std::vector<d4> full = draw_uv_cases(uvs, {vc});
  set_bristle(r, 37.0f, 0.0f, 1000.0f);
  std::vector<d4> none = draw_uv_cases(uvs, {vc});
  for (size_t i = 0; i < uvs.size(); ++i) {
    double across = 2 * (uvs[i].v - 0.5);
    EXPECT_TRUE(near4(full[i], {vc.r, vc.g, vc.b, vc.a * (1 - across * across)}, 1e-4)) << i;
    EXPECT_TRUE(near4(none[i], {vc.r, vc.g, vc.b, 0}, 1e-6)) << i;
  }
}

// ---- colour wheel ----------------------------------------------------------------------

struct wheel_params {
  double midpoint, gamma, alpha;
};

d4 color_wheel_ref(double u, double v, const wheel_params& p, d4 vc) {
  double x = 2 * u - 1, y = 2 * v - 1;
  double R = std::sqrt(x * x + y * y);
  if (R > 1) return {0, 0, 0, 0};
  double a = R > 0 ? std::atan2(y, x) / M_PI : 0;
  auto wgt = [](double e) { return std::sqrt(std::max(1 - std::abs(e) / 0.6666667, 0.0)); };
  if (R < 0.82) {
    double alpha = std::max(1 - (R - 0.8) / 0.02, 0.0) * p.alpha;
    d3 w = {wgt(a), wgt(a < -0.333 ? (a + 2) - 0.6666667 : a - 0.6666667),
            wgt(a > 0.333 ? (a - 2) + 0.6666667 : a + 0.6666)};
    w = w * (1 / std::max(w.x, std::max(w.y, w.z)));
    double lift = std::sqrt(1 - std::min(1.0, R / 0.8));
    w = w + (d3{1, 1, 1} - w) * lift;
    if (p.gamma > 0) w = imap(w, p.gamma);
    return {w.x, w.y, w.z, alpha};
  }
  double fade = std::max(1 - (R - 0.98) / 0.02, 0.0) * clamp((R - 0.82) / 0.1, 0, 1);
  if (a < 0) {
    double k = 1 + a;
    double top = std::max(vc.r, std::max(vc.g, vc.b));
    d3 cg = top > 0 ? rgb(vc) * (k / top) : d3{k, k, k};
    if (p.gamma > 0) cg = imap(cg, p.gamma);
    double ind = 1 - std::max(1 - std::abs(k - p.midpoint) / 0.01, 0.0);
    d3 o = cg * ind + d3{1, 0, 0} * (1 - ind);
    return {o.x, o.y, o.z, fade * p.alpha};
  }
  double k = 1 - a;
  double ck = 1;
  if (std::fmod(10 * u, 1.0) > 0.5) ck = 1 - ck;
  if (std::fmod(10 * v, 1.0) > 0.5) ck = 1 - ck;
  ck = ck * 0.2 + 0.4;
  double hnd = std::max(1 - std::abs(k - std::sqrt(vc.a)) / 0.01, 0.0);
  double hc = vc.g > vc.r ? 0 : 1;
  auto ch = [&](double c, double mark) { return mix(c + (ck - c) * a, mark, hnd); };
  return {ch(vc.r, 1 - hc), ch(vc.g, hc), ch(vc.b, hc), (fade + ((1 - k) - k) * hnd) * p.alpha};
}

uv_case wheel_point(double R, double a) {
  return {0.5 + 0.5 * R * std::cos(a * M_PI), 0.5 + 0.5 * R * std::sin(a * M_PI)};
}

TEST_F(draw_shaders, color_wheel_matches_its_formula) {
  const std::vector<wheel_params> rows = {{0.5, 0.0, 1.0}, {0.8, 2.2, 0.7}, {0.25, 1.6, 0.4}};
  const std::vector<d4> colours = {{0.8, 0.4, 0.2, 0.64}, {0.1, 0.6, 0.3, 0.25}, {0, 0, 0, 1}};
  std::vector<uv_case> uvs = {
      {0.5, 0.5},                                  // centre: white
      {0.5 + 0.5 * 0.79, 0.5},                     // a = 0 exactly: the blue term's 0.6666 shows
      wheel_point(0.3, 0.1),  wheel_point(0.6, 0.45), wheel_point(0.75, -0.2),
      wheel_point(0.5, -0.8), wheel_point(0.81, 0.9), wheel_point(0.2, -0.55),
      wheel_point(0.9, -0.3), wheel_point(0.99, -0.7), wheel_point(0.85, -0.93),  // brightness arc
      wheel_point(0.9, 0.3),  wheel_point(0.95, 0.62), wheel_point(0.87, 0.11),   // alpha arc
      {0.02, 0.03},           {0.98, 0.9},                            // outside
  };
  for (const wheel_params& p : rows)
    for (const d4& vc : colours) {
      const program_record& r = use(prog::sh_color_wheel);
      shader_catalogue::set(r.loc("midpoint"), float(p.midpoint));
      shader_catalogue::set(r.loc("gamma"), float(p.gamma));
      shader_catalogue::set(r.loc("alpha"), float(p.alpha));
      shader_catalogue::set(r.loc("tint"), 0.3f);
      shader_catalogue::set(r.loc("saturaton"), 0.6f);
      std::vector<d4> px = draw_uv_cases(uvs, {vc});
      for (size_t i = 0; i < uvs.size(); ++i)
        EXPECT_TRUE(near4(px[i], color_wheel_ref(uvs[i].u, uvs[i].v, p, vc), 2e-3))
            << "midpoint " << p.midpoint << " vc.r " << vc.r << " case " << i;
      EXPECT_TRUE(near4(px[px.size() - 1], {0, 0, 0, 0}, 0));
      EXPECT_TRUE(near4(px[px.size() - 2], {0, 0, 0, 0}, 0));
    }
}

// The red marker sits where 1 + a equals the midpoint, within 0.01 of it.
TEST_F(draw_shaders, color_wheel_marks_the_midpoint_in_red) {
  const d4 vc = {0.2, 0.4, 0.8, 1};
  for (double midpoint : {0.3, 0.5, 0.72}) {
    const wheel_params p = {midpoint, 0.0, 1.0};
    const program_record& r = use(prog::sh_color_wheel);
    shader_catalogue::set(r.loc("midpoint"), float(midpoint));
    shader_catalogue::set(r.loc("gamma"), float(p.gamma));
    shader_catalogue::set(r.loc("alpha"), float(p.alpha));
    const double a = midpoint - 1;
    const double offsets[] = {0.0, 0.005, 0.012, -0.02};
    std::vector<uv_case> uvs;
    for (double o : offsets) uvs.push_back(wheel_point(0.93, a + o));
    std::vector<d4> px = draw_uv_cases(uvs, {vc});
    for (size_t i = 0; i < uvs.size(); ++i)
      EXPECT_TRUE(near4(px[i], color_wheel_ref(uvs[i].u, uvs[i].v, p, vc), 3e-3)) << midpoint;
    // On the marker: pure red. Half way out: half red. Beyond it: the colour ramp.
    const double k_scale = 1 / 0.8;  // vc.rgb / its largest channel
    EXPECT_TRUE(near4({px[0].r, px[0].g, px[0].b, 0}, {1, 0, 0, 0}, 2e-3)) << midpoint;
    double k1 = 1 + a + 0.005;
    EXPECT_NEAR(px[1].r, 0.5 * vc.r * k1 * k_scale + 0.5, 3e-3);
    EXPECT_NEAR(px[1].b, 0.5 * vc.b * k1 * k_scale, 3e-3);
    for (size_t i : {size_t(2), size_t(3)}) {
      double k = 1 + a + offsets[i];
      EXPECT_TRUE(near4({px[i].r, px[i].g, px[i].b, 0},
                        {vc.r * k * k_scale, vc.g * k * k_scale, vc.b * k * k_scale, 0}, 2e-3))
          << midpoint << " case " << i;
    }
  }
}

// ---- glass -----------------------------------------------------------------------------

struct glass_params {
  double ri, ratio, spec, transparency;
  d2 wh_relative, eye;
  d3 lpos, pos;
  double zoompan[4];
};

void set_glass(const program_record& r, const glass_params& g) {
  shader_catalogue::set(r.loc("ri"), float(g.ri));
  shader_catalogue::set(r.loc("ratio"), float(g.ratio));
  shader_catalogue::set(r.loc("spec"), float(g.spec));
  shader_catalogue::set(r.loc("transparency"), float(g.transparency));
  shader_catalogue::set(r.loc("wh_relative"), float(g.wh_relative.x), float(g.wh_relative.y));
  shader_catalogue::set(r.loc("eye"), float(g.eye.x), float(g.eye.y));
  shader_catalogue::set(r.loc("lpos"), float(g.lpos.x), float(g.lpos.y), float(g.lpos.z));
  shader_catalogue::set(r.loc("pos"), float(g.pos.x), float(g.pos.y), float(g.pos.z));
  shader_catalogue::set(r.loc("zoompan"), float(g.zoompan[0]), float(g.zoompan[1]),
                        float(g.zoompan[2]), float(g.zoompan[3]));
}

// A drop's normals on a 4 x 4 map; the alpha is the drop's coverage, with a few
// texels below the 0.25 threshold.
std::vector<d4> drop_normals() {
  std::vector<d4> t;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      d3 n = normalize({0.15 * (i - 1.5), -0.1 * (j - 1.5), 1.0});
      double cover = (i + j == 0 || (i == 3 && j == 1)) ? 0.2 : 0.3 + 0.1 * ((i + 2 * j) % 7);
      t.push_back({n.x, n.y, n.z, cover});
    }
  return t;
}

// Everything of the glass but the refracted average, which the caller gives.
d4 glass_ref(const d4& N, double u, double v, const glass_params& g, d4 vc, d3 behind) {
  d2 vn = {u * g.wh_relative.x, v * g.wh_relative.y};
  d2 iv = {vn.x + g.pos.x, vn.y + g.pos.y};
  d3 l = normalize(d3{iv.x, iv.y, 1.5 + 0.5 * N.a} - g.lpos);
  l.z = -l.z;
  d3 ed = normalize({iv.x - g.eye.x, iv.y - g.eye.y, -10});
  double s = g.spec * std::pow(std::max(dot(reflect(ed, rgb(N)), l), 0.0), 5);
  double t = 0.25 + std::pow(std::max(N.b, 0.0), 0.25) * g.transparency;
  return {mix(vc.r, behind.x, t) + s, mix(vc.g, behind.y, t) + s, mix(vc.b, behind.z, t) + s,
          vc.a * N.a + s};
}

// With a refractive index of 0 every ray leaves along -N, so all 36 samples land
// on one point: the coordinate image shows exactly where the drop looks.
TEST_F(draw_shaders, glass_looks_through_the_drop_at_the_picture_behind) {
  std::vector<d4> nrm = drop_normals();
  fixture_texture normals(4, 4, nrm);
  const int n = 32;
  fixture_texture behind(n, n, coordinate_texels(n, 0.25), GL_LINEAR);
  const d4 vc = {0.9, 0.8, 0.1, 0.7};
  const std::vector<glass_params> rows = {
      {0.0, 1.0, 0.3, 0.5, {0.25, 0.25}, {0.4, 0.6}, {0.2, 0.3, 4.0}, {0.3, 0.35, 0}, {0.1, 0.05, 1.2, 1.1}},
      {0.0, 0.5625, 0.0, 1.5, {0.3, 0.2}, {0.7, 0.1}, {0.9, 0.1, 2.0}, {0.2, 0.4, 0}, {0.0, 0.1, 1.0, 1.3}},
  };
  for (const glass_params& g : rows) {
    const program_record& r = use(prog::sh_glass);
    set_glass(r, g);
    std::vector<d4> px = draw_grid(4, 4, vc, {&normals, &behind});
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const d4& N = nrm[size_t(j * 4 + i)];
        const d4& got = px[size_t(j * 4 + i)];
        if (N.a < 0.25) {
          EXPECT_TRUE(is_sentinel(got)) << i << "," << j;
          continue;
        }
        double u = (i + 0.5) / 4, v = (j + 0.5) / 4;
        d2 iv = {u * g.wh_relative.x + g.pos.x, v * g.wh_relative.y + g.pos.y};
        d2 pv = {(iv.x - g.zoompan[0]) * g.zoompan[2], (iv.y - g.zoompan[1]) * g.zoompan[3]};
        d3 look = {pv.x + N.r * g.wh_relative.x, pv.y + N.g * g.wh_relative.y, 0.25};
        ASSERT_GT(std::min(look.x, look.y), 0.5 / n);
        ASSERT_LT(std::max(look.x, look.y), 1 - 0.5 / n);
        EXPECT_TRUE(near4(got, glass_ref(N, u, v, g, vc, look), 2e-3)) << i << "," << j;
      }
  }
}

// With a refractive index that bends the rays, the 36 samples spread around; over
// a plain picture they all agree, whatever the hash starts them at.
TEST_F(draw_shaders, glass_over_a_plain_picture_mixes_in_its_colour) {
  std::vector<d4> nrm = drop_normals();
  fixture_texture normals(4, 4, nrm);
  const d3 plain = {0.2, 0.45, 0.7};
  fixture_texture behind(1, 1, {{plain.x, plain.y, plain.z, 1}});
  const d4 vc = {0.6, 0.1, 0.3, 1};
  glass_params g = {0.75, 1.0, 0.5, 0.8, {0.25, 0.25}, {0.5, 0.5}, {0.5, 0.5, 3.0}, {0.3, 0.3, 0}, {0, 0, 1, 1}};
  const program_record& r = use(prog::sh_glass);
  set_glass(r, g);
  std::vector<d4> px = draw_grid(4, 4, vc, {&normals, &behind});
  int drawn = 0;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const d4& N = nrm[size_t(j * 4 + i)];
      if (N.a < 0.25) {
        EXPECT_TRUE(is_sentinel(px[size_t(j * 4 + i)]));
        continue;
      }
      ++drawn;
      EXPECT_TRUE(near4(px[size_t(j * 4 + i)], glass_ref(N, (i + 0.5) / 4, (j + 0.5) / 4, g, vc, plain), 2e-3))
          << i << "," << j;
    }
  EXPECT_EQ(drawn, 14);
}

// ---- dither ----------------------------------------------------------------------------

// Every channel is rounded down to 8 bits and then stepped up by 1/256 where its
// fraction beats the pixel's random threshold: each pixel steps a channel with a
// larger fraction whenever it steps one with a smaller, and over many pixels the
// share of stepped pixels follows the fraction.
TEST_F(draw_shaders, dither_rounds_to_eight_bits_with_a_random_step) {
  const int w = 48, h = 48;
  struct row {
    d4 colour;
  };
  const std::vector<d4> rows = {
      {(40 + 0.25) / 255, (100 + 0.5) / 255, (200 + 0.75) / 255, 0.3},
      {(7 + 0.9) / 255, 0.0, (254 + 0.1) / 255, 0.0},
      {(128 + 0.6) / 255, (3 + 0.35) / 255, 1.2, 1.0},
  };
  for (const d4& c : rows) {
    fixture_texture tex(1, 1, {c});
    use(prog::sh_dither);
    std::vector<d4> px = draw_grid(w, h, {1, 1, 1, 1}, {&tex});
    const double in[3] = {c.r, c.g, c.b};
    double frac[3], base[3];
    for (int ch = 0; ch < 3; ++ch) {
      double s = float(in[ch]) * 255.0;
      base[ch] = std::floor(s) / 255;
      frac[ch] = s - std::floor(s);
    }
    int stepped[3] = {0, 0, 0};
    for (const d4& p : px) {
      const double out[3] = {p.r, p.g, p.b};
      bool up[3];
      for (int ch = 0; ch < 3; ++ch) {
        up[ch] = std::abs(out[ch] - (base[ch] + 1.0 / 256)) < 1e-6;
        EXPECT_TRUE(up[ch] || std::abs(out[ch] - base[ch]) < 1e-6) << "channel " << ch << " " << out[ch];
        stepped[ch] += up[ch];
      }
      EXPECT_EQ(p.a, 1.0);
      for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
          if (frac[x] < frac[y] && up[x]) {
            EXPECT_TRUE(up[y]);
          }
    }
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(double(stepped[ch]) / (w * h), frac[ch], 0.08) << "channel " << ch;
  }
}

TEST_F(draw_shaders, dither_leaves_black_black_and_opaque) {
  for (double a : {0.0, 0.4, 1.0}) {
    fixture_texture tex(1, 1, {{0, 0, 0, a}});
    use(prog::sh_dither);
    std::vector<d4> px = draw_grid(16, 16, {1, 1, 1, 1}, {&tex});
    for (const d4& p : px) ASSERT_TRUE(near4(p, {0, 0, 0, 1}, 0));
  }
}

// ---- distorted grid lines ----------------------------------------------------------------

class distort_shader : public draw_shaders {
 protected:
  void SetUp() override {
    draw_shaders::SetUp();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
  }
  void TearDown() override {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    draw_shaders::TearDown();
  }
  // Draws a quad given in clip space (x, y, z per corner, all with w = W) into a
  // fresh n x n target.
  std::vector<d4> draw_clip_quad(int n, const d3 (&corner)[4], double W, d4 vc) {
    test_target target(n, n);
    glLoadIdentity();  // clip space = the vertices themselves
    clear_to_sentinel();
    glColor4f(float(vc.r), float(vc.g), float(vc.b), float(vc.a));
    glBegin(GL_QUADS);
    for (const d3& c : corner) glVertex4f(float(c.x * W), float(c.y * W), float(c.z * W), float(W));
    glEnd();
    return read_target(n, n);
  }
};

// Without distortion the quad fills the target and fades with clip-space depth;
// `front` shifts the fade, which is clamped to [-1, 1].
TEST_F(distort_shader, fades_with_depth) {
  const int n = 20;
  const double W = 100;
  const d3 quad[4] = {{-1, -1, -0.9}, {1, -1, 0.9}, {1, 1, 0.9}, {-1, 1, -0.9}};
  const d4 vc = {0.8, 0.6, 0.4, 0.9};
  for (double front : {0.0, 4.0, 15.0, -12.0, 25.0}) {
    const program_record& r = use(prog::sh_distort);
    shader_catalogue::set(r.loc("front"), float(front));
    shader_catalogue::set(r.loc("distortion"), 0.0f);
    shader_catalogue::set(r.loc("ratio"), 1.7f);
    std::vector<d4> px = draw_clip_quad(n, quad, W, vc);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        double x = -1 + (2 * i + 1.0) / n;
        double vz = 0.9 * x * W;
        double d = clamp(1 - (vz * 0.005 + front) * 0.1, -1, 1);
        EXPECT_TRUE(near4(px[size_t(j * n + i)], {vc.r * d, vc.g * d, vc.b * d, vc.a * d}, 1e-4))
            << "front " << front << " pixel " << i << "," << j;
      }
  }
}

// Distortion pulls each corner towards its direction from the eye: a quad at
// depth 0.5 with corners (±1, ±1) shrinks to (±2/3, ±2/3) at full distortion.
TEST_F(distort_shader, bends_positions_towards_their_direction) {
  const int n = 30;
  const d3 quad[4] = {{-1, -1, 0.5}, {1, -1, 0.5}, {1, 1, 0.5}, {-1, 1, 0.5}};
  const d4 vc = {1, 1, 1, 1};
  const double front = 2;
  const double d = 1 - (0.5 * 40 * 0.005 + front) * 0.1;
  for (double distortion : {0.0, 0.5, 1.0}) {
    const program_record& r = use(prog::sh_distort);
    shader_catalogue::set(r.loc("front"), float(front));
    shader_catalogue::set(r.loc("distortion"), float(distortion));
    std::vector<d4> px = draw_clip_quad(n, quad, 40, vc);
    double half = mix(1.0, 1 / 1.5, distortion);
    int covered = 0;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        double x = -1 + (2 * i + 1.0) / n, y = -1 + (2 * j + 1.0) / n;
        double edge = half - std::max(std::abs(x), std::abs(y));
        if (std::abs(edge) < 0.02) continue;
        const d4& p = px[size_t(j * n + i)];
        if (edge > 0) {
          ++covered;
          EXPECT_TRUE(near4(p, {d, d, d, d}, 1e-4)) << "distortion " << distortion << " " << i << "," << j;
        } else {
          EXPECT_TRUE(is_sentinel(p)) << "distortion " << distortion << " " << i << "," << j;
        }
      }
    EXPECT_GT(covered, 0);
  }
}

}  // namespace
