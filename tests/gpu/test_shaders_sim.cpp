// The simulation programs of the catalogue against CPU references of their
// formulas, on small float fixtures.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gl_test.h"
#include "gpu/catalogue.h"

namespace {

struct rgba {
  float r = 0, g = 0, b = 0, a = 0;
  rgba() = default;
  rgba(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
  float& operator[](int i) { return (&r)[i]; }
  float operator[](int i) const { return (&r)[i]; }
};
rgba operator+(rgba x, rgba y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
rgba operator-(rgba x, rgba y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
rgba operator*(rgba x, float s) { return {x.r * s, x.g * s, x.b * s, x.a * s}; }
rgba mix(rgba x, rgba y, float m) { return x + (y - x) * m; }
float rgb_length(rgba x) { return std::sqrt(x.r * x.r + x.g * x.g + x.b * x.b); }

// Deterministic values in [lo, hi).
struct lcg {
  unsigned s;
  explicit lcg(unsigned seed) : s(seed) {}
  float next(float lo, float hi) {
    s = s * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(s >> 8) / float(1u << 24);
  }
};

// A CPU image, bottom row first like the texture made from it.
struct image {
  int w = 0, h = 0;
  std::vector<rgba> px;
  image(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_) {}
  rgba& at(int x, int y) { return px[size_t(y) * w + x]; }
  // Clamp-to-edge texel fetch.
  rgba texel(int x, int y) const {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return px[size_t(y) * w + x];
  }
  // Nearest sampling at a texture coordinate, as GL_NEAREST with clamp to edge.
  // A coordinate on a texel boundary would make the fixture ambiguous.
  rgba nearest(float u, float v) const {
    float fx = u * w, fy = v * h;
    auto on_edge = [](float f) { return std::fabs(f - std::round(f)) < 1e-3f; };
    if (on_edge(fx) || on_edge(fy))
      ADD_FAILURE() << "fixture samples on a texel boundary at " << u << ", " << v;
    return texel(int(std::floor(fx)), int(std::floor(fy)));
  }
  static image random(int w, int h, unsigned seed, float lo = 0, float hi = 1) {
    image im(w, h);
    lcg r(seed);
    for (rgba& p : im.px) p = {r.next(lo, hi), r.next(lo, hi), r.next(lo, hi), r.next(lo, hi)};
    return im;
  }
};

// A float texture holding an image.
struct texture {
  GLuint id = 0;
  explicit texture(const image& im, GLint filter = GL_NEAREST, GLint format = GL_RGBA32F_ARB) {
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, format, im.w, im.h, 0, GL_RGBA, GL_FLOAT, im.px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~texture() { glDeleteTextures(1, &id); }
  texture(const texture&) = delete;
  texture& operator=(const texture&) = delete;
};

// The programs, built once for the whole test process (like the test window).
const shader_catalogue& programs() {
  static shader_catalogue* c = [] {
    auto* made = new shader_catalogue();
    made->build();
    return made;
  }();
  return *c;
}

// Draws a full quad with program p into a w x h float target, the textures bound
// to units 0, 1, 2... in order, after `uniforms` set the program's uniforms; the
// result comes back bottom row first. Alpha test and blending are off so that
// every output value arrives as written. `after`, when given, draws more into
// the target before it is read.
image run(prog p, std::vector<const texture*> units, int w, int h,
          const std::function<void(const program_record&)>& uniforms,
          const std::function<void()>& after = nullptr) {
  test_target target(w, h);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  for (size_t i = 0; i < units.size(); ++i) {
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    glBindTexture(GL_TEXTURE_2D, units[i]->id);
  }
  const program_record& r = programs().use(p);
  EXPECT_TRUE(r.built) << program_name(p);
  uniforms(r);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex2f(-1, -1);
  glTexCoord2f(1, 0); glVertex2f(1, -1);
  glTexCoord2f(1, 1); glVertex2f(1, 1);
  glTexCoord2f(0, 1); glVertex2f(-1, 1);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glUseProgram(0);
  for (size_t i = units.size(); i-- > 0;) {
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  if (after) after();
  std::vector<float> raw = read_rgba(w, h);
  image out(w, h);
  for (size_t i = 0; i < out.px.size(); ++i)
    out.px[i] = {raw[i * 4], raw[i * 4 + 1], raw[i * 4 + 2], raw[i * 4 + 3]};
  return out;
}

// Compares every pixel with the reference; reports the first few differences.
void expect_image(const image& got, const std::function<rgba(int x, int y)>& want, float tol,
                  const std::string& what) {
  int reported = 0;
  for (int y = 0; y < got.h; ++y)
    for (int x = 0; x < got.w; ++x) {
      rgba g = got.texel(x, y), e = want(x, y);
      for (int c = 0; c < 4; ++c)
        if (!(std::fabs(g[c] - e[c]) <= tol) && reported++ < 5)
          ADD_FAILURE() << what << " at (" << x << ", " << y << ") channel " << c << ": got "
                        << g[c] << ", want " << e[c];
    }
}

float centre(int i, int n) { return (i + 0.5f) / float(n); }

}  // namespace

using sim_shaders = gl_test;

TEST_F(sim_shaders, diffuse_is_one_jacobi_step) {
  const int n = 8;
  image old_im = image::random(n, n, 1), new_im = image::random(n, n, 2, -0.5f, 2.0f);
  texture old_tex(old_im), new_tex(new_im);
  struct { float spread, spdiff; } cases[] = {{0.25f, 2.0f}, {1.0f, 5.0f}, {0.0f, 1.0f}};
  for (auto c : cases) {
    image out = run(prog::sh_diffuse, {&old_tex, &new_tex}, n, n, [&](const program_record& r) {
      shader_catalogue::set(r.loc("offset"), 1.0f / n, 1.0f / n);
      shader_catalogue::set(r.loc("spread"), c.spread);
      shader_catalogue::set(r.loc("spdiff"), c.spdiff);
    });
    expect_image(out, [&](int x, int y) {
      rgba s = new_im.texel(x + 1, y) + new_im.texel(x - 1, y) + new_im.texel(x, y + 1) +
               new_im.texel(x, y - 1);
      return (old_im.texel(x, y) + s * c.spread) * (1.0f / c.spdiff);
    }, 1e-5f, "spread " + std::to_string(c.spread));
  }
}

TEST_F(sim_shaders, sharpen_weights_by_local_contrast) {
  const int n = 8;
  image im = image::random(n, n, 3, 0.0f, 0.4f);
  im.at(3, 3) = {2.0f, 1.5f, 0.1f, 1.0f};  // a bright speck: d beyond 1
  texture tex(im);
  for (float strength : {0.1f, 0.6f}) {
    image out = run(prog::sh_sharpen, {&tex}, n, n, [&](const program_record& r) {
      shader_catalogue::set(r.loc("offset"), 1.0f / n, 1.0f / n);
      shader_catalogue::set(r.loc("strength"), strength);
    });
    expect_image(out, [&](int x, int y) {
      rgba c = im.texel(x, y), s;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
          if (i || j) s = s + im.texel(x + i, y + j);
      float d = 9 * rgb_length(c) - rgb_length(s);
      float w = strength * std::fabs(1 - 2 * std::min(1.0f, d * d));
      rgba o = c * (1 + 8 * w) - s * w;
      for (int k = 0; k < 4; ++k) o[k] = std::max(0.0f, o[k]);
      return o;
    }, 1e-4f, "strength " + std::to_string(strength));
  }
}

// Each kernel weight goes to its own tap pair, along the program's own axis.
TEST_F(sim_shaders, blur_taps_follow_the_kernel) {
  const int n = 12;
  image im = image::random(n, n, 4);
  texture tex(im);
  blur_kernel gauss = make_blur_kernel(1.5f);
  blur_kernel skewed;  // distinct weights show a swapped tap
  skewed.kcenter = 0.1f;
  float sk[4] = {0.4f, 0.05f, 0.2f, 0.3f};
  std::copy(sk, sk + 4, skewed.kernel);
  for (const blur_kernel& k : {gauss, skewed})
    for (prog p : {prog::sh_blur_h, prog::sh_blur_v}) {
      bool horizontal = p == prog::sh_blur_h;
      image out = run(p, {&tex}, n, n, [&](const program_record& r) {
        shader_catalogue::set(r.loc("offset"), 1.0f / n);
        shader_catalogue::set(r.loc("kcenter"), k.kcenter);
        shader_catalogue::set(r.loc("kernel"), k.kernel[0], k.kernel[1], k.kernel[2],
                              k.kernel[3]);
      });
      expect_image(out, [&](int x, int y) {
        rgba o = im.texel(x, y) * k.kcenter;
        for (int i = 0; i < 4; ++i) {
          int d = 4 - i;
          rgba pair = horizontal ? im.texel(x + d, y) + im.texel(x - d, y)
                                 : im.texel(x, y + d) + im.texel(x, y - d);
          o = o + pair * k.kernel[i];
        }
        return o;
      }, 1e-5f, program_name(p));
    }
}

// The area programs read a flipped sub-rectangle of a larger source and work
// only inside the inscribed disc.
TEST_F(sim_shaders, area_programs_inside_the_disc) {
  const int n = 8, src = 16;
  image im = image::random(src, src, 5, 0.0f, 1.2f);
  texture tex(im);
  // uv texel i maps to source texel (i + 4, 11 - j).
  const float area[4] = {4.0f / src, 12.0f / src, 8.0f / src, 8.0f / src};
  auto source_of = [&](int x, int y, int& sx, int& sy) {
    sx = x + 4;
    sy = 11 - y;
  };
  auto radius = [&](int x, int y) {
    float dx = centre(x, n) - 0.5f, dy = centre(y, n) - 0.5f;
    return 2 * std::sqrt(dx * dx + dy * dy);
  };
  auto set_area = [&](const program_record& r, float spread, float spdiff) {
    shader_catalogue::set(r.loc("area"), area[0], area[1], area[2], area[3]);
    if (spread >= 0) {
      shader_catalogue::set(r.loc("offset"), 1.0f / src, 1.0f / src);
      shader_catalogue::set(r.loc("spread"), spread);
      shader_catalogue::set(r.loc("spdiff"), spdiff);
    }
  };

  image copy = run(prog::sh_area_copy, {&tex}, n, n, [&](const program_record& r) {
    set_area(r, -1, 0);
  });
  expect_image(copy, [&](int x, int y) {
    int sx, sy;
    source_of(x, y, sx, sy);
    return im.texel(sx, sy);
  }, 0, "sh_area_copy");

  for (float spread : {0.5f, 3.0f}) {
    // spdiff takes no part in the blur.
    image blur = run(prog::sh_area_blur, {&tex}, n, n, [&](const program_record& r) {
      set_area(r, spread, 0.01f);
    });
    expect_image(blur, [&](int x, int y) {
      int sx, sy;
      source_of(x, y, sx, sy);
      rgba c = im.texel(sx, sy);
      float rr = radius(x, y);
      if (rr >= 1) return c;
      float s = (1 - rr) * (1 - rr) * spread;
      rgba nb = im.texel(sx + 1, sy) + im.texel(sx - 1, sy) + im.texel(sx, sy + 1) +
                im.texel(sx, sy - 1);
      return (c + nb * s) * (1 / (4 * s + 1));
    }, 1e-5f, "sh_area_blur spread " + std::to_string(spread));

    const float clamp_to = 0.9f;
    image sharp = run(prog::sh_area_sharpen, {&tex}, n, n, [&](const program_record& r) {
      set_area(r, spread * 0.1f, clamp_to);
    });
    expect_image(sharp, [&](int x, int y) {
      int sx, sy;
      source_of(x, y, sx, sy);
      rgba c = im.texel(sx, sy);
      float rr = radius(x, y);
      if (rr >= 1) return c;
      rgba s;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
          if (i || j) s = s + im.texel(sx + i, sy + j);
      float d = 9 * rgb_length(c) - rgb_length(s);
      float w = (1 - rr) * spread * 0.1f * std::fabs(1 - 2 * std::min(1.0f, d * d));
      rgba o = c * (1 + 8 * w) - s * w;
      for (int k = 0; k < 4; ++k) o[k] = std::min(clamp_to, std::max(0.0f, o[k]));
      return o;
    }, 1e-4f, "sh_area_sharpen spread " + std::to_string(spread));
  }
}

namespace {

// CPU reference of chroma_mix.
rgba chroma_mix_ref(rgba a, rgba b, float m, float chroma) {
  if (a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) return a;
  const float N = 0.57735f, D = 1.73205f;
  auto dotg = [&](rgba c) { return N * (c.r + c.g + c.b); };
  rgba a1 = a * N, b1 = b * N;
  rgba g1 = rgba(N, N, N, 0) * dotg(a1), g2 = rgba(N, N, N, 0) * dotg(b1);
  rgba c1 = a1 - g1, c2 = b1 - g2;
  c1.a = c2.a = 0;
  float s1 = rgb_length(c1), s2 = rgb_length(c2), dc = 0.5f * rgb_length(c1 - c2);
  rgba c = mix(a1, b1, m);
  rgba cv = c - rgba(N, N, N, 0) * dotg(c);
  cv.a = 0;
  float hs = std::max(s1, s2);
  float k = std::pow(std::max(1 - dc, 0.0f), chroma);
  float l = rgb_length(cv);
  rgba dir = l > 1e-5f ? cv * (1 / l) : rgba();
  cv = mix(g1, g2, m) + dir * (s1 + (s2 - s1) * m + (hs - (s1 + (s2 - s1) * m)) * k);
  rgba crgb = c;
  crgb.a = 0;
  cv = mix(crgb, cv, k);
  if (cv.r < 0) { cv.g -= cv.r; cv.b -= cv.r; cv.r = 0; }
  if (cv.g < 0) { cv.r -= cv.g; cv.b -= cv.g; cv.g = 0; }
  if (cv.b < 0) { cv.g -= cv.b; cv.r -= cv.b; cv.b = 0; }
  for (int i = 0; i < 3; ++i) cv[i] = std::clamp(cv[i], 0.0f, 1.0f);
  return {cv.r * D, cv.g * D, cv.b * D, c.a / N};
}

struct advect_params {
  float power, ratio, softness, tension, chroma;
};

// CPU reference of sh_advect (and sh_advect_chroma) at pixel (x, y).
rgba advect_ref(const image& vel, const image& col, const image& mat, int x, int y,
                const advect_params& a, bool chroma_program) {
  float u = centre(x, col.w), v = centre(y, col.h);
  float tx = vel.texel(x, y).r, ty = vel.texel(x, y).g * a.ratio;
  rgba c = col.texel(x, y);
  if (tx * tx + ty * ty == 0) return c;
  float m = std::min(1.0f, mat.texel(x, y).r);
  float mb = std::min(1.0f, mat.nearest(u - tx * a.power, v - ty * a.power).r);
  float p = a.power * (1 + (m - 1) * a.tension) * (1 + (mb - 1) * a.tension);
  rgba cq = col.nearest(u - tx * p * 0.5f, v - ty * p * 0.5f);
  if (chroma_program && a.chroma > 0) return chroma_mix_ref(c, cq, a.softness, a.chroma);
  return mix(c, cq, a.softness);
}

// An 8 x 8 velocity field in whole texels with some zero vectors, and a material
// whose values keep every sample away from texel boundaries.
struct advect_fixture {
  static constexpr int n = 8;
  image vel{n, n}, col = image::random(n, n, 7), mat{n, n};
  advect_fixture() {
    lcg r(11);
    const float steps[] = {0, 2, -2, 4, -4};
    const float mats[] = {0.3f, 1.0f, 3.0f};
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        float sx = steps[int(r.next(0, 5))], sy = steps[int(r.next(0, 5))];
        if ((x + y) % 5 == 0) sx = sy = 0;
        vel.at(x, y) = {sx / n, sy / n, 0, 0};
        mat.at(x, y) = {mats[int(r.next(0, 3))], 0, 0, 0};
      }
  }
};

void set_advect(const program_record& r, const advect_params& a, bool chroma) {
  shader_catalogue::set(r.loc("power"), a.power);
  shader_catalogue::set(r.loc("ratio"), a.ratio);
  shader_catalogue::set(r.loc("softness"), a.softness);
  shader_catalogue::set(r.loc("tension"), a.tension);
  shader_catalogue::set(r.loc("depth"), 123.0f);  // no effect
  if (chroma) shader_catalogue::set(r.loc("chroma"), a.chroma);
}

}  // namespace

// sh_advect, its twin sh_advect_b and sh_advect_chroma without chroma carry the
// colour back along the velocity, braked by thick paint; pixels without velocity
// keep their colour whatever the softness.
TEST_F(sim_shaders, advect_moves_colour_back_along_velocity) {
  advect_fixture f;
  texture vel(f.vel), col(f.col), mat(f.mat);
  const advect_params cases[] = {
      {1.0f, 1.0f, 0.5f, 0.0f, 0},  {2.0f, 0.5f, 1.0f, 1.0f, 0},
      {2.0f, 1.0f, 0.3f, 1.0f, 0},  {1.0f, 1.0f, 0.0f, 0.5f, 0},
  };
  for (prog p : {prog::sh_advect, prog::sh_advect_b, prog::sh_advect_chroma})
    for (const advect_params& a : cases) {
      image out = run(p, {&vel, &col, &mat}, f.n, f.n,
                      [&](const program_record& r) { set_advect(r, a, p == prog::sh_advect_chroma); });
      std::string what = std::string(program_name(p)) + " power " + std::to_string(a.power) +
                         " softness " + std::to_string(a.softness) + " tension " +
                         std::to_string(a.tension);
      expect_image(out, [&](int x, int y) { return advect_ref(f.vel, f.col, f.mat, x, y, a, false); },
                   1e-5f, what);
      for (int y = 0; y < f.n; ++y)
        for (int x = 0; x < f.n; ++x)
          if (f.vel.texel(x, y).r == 0 && f.vel.texel(x, y).g == 0) {
            for (int c = 0; c < 4; ++c) EXPECT_EQ(out.texel(x, y)[c], f.col.texel(x, y)[c]) << what;
          }
    }
}

// Paint thinner than the simulation's floor comes out of every advection as
// exactly 0, carried or not: passed on as it is, a trace of a stroke's fringe
// read through linear filtering gave subnormal numbers, which the renderer's
// threads round differently, and replays of the same strokes differed.
TEST_F(sim_shaders, advections_leave_nothing_below_the_floor) {
  advect_fixture f;
  const float traces[] = {1e-30f, -3e-20f, 5e-13f, 2e-38f};
  for (int y = 0; y < f.n; ++y)
    for (int x = 0; x < f.n; ++x)
      if ((x + 2 * y) % 3 != 0)
        for (int k = 0; k < 4; ++k) f.col.at(x, y)[k] = traces[(x + y + k) % 4];
  image clear(f.n, f.n), wet(f.n, f.n);
  for (rgba& v : wet.px) v = {0, 0, 0, 1};
  texture vel(f.vel), col(f.col), mat(f.mat), mask(clear), wetness(wet);
  const advect_params a{1.0f, 1.0f, 0.5f, 0.5f, 10.0f};
  for (prog p : {prog::sh_advect, prog::sh_advect_b, prog::sh_advect_chroma,
                 prog::sh_advect_plain, prog::sh_advect_gated}) {
    const image out = run(p, {&vel, &col, &mat, &mask, &wetness}, f.n, f.n,
                          [&](const program_record& r) {
                            set_advect(r, a, p == prog::sh_advect_chroma);
                            shader_catalogue::set(r.loc("drying"), 0.0f);
                          });
    int traced = 0;
    for (const rgba& v : out.px)
      for (int k = 0; k < 4; ++k) traced += v[k] != 0 && std::fabs(v[k]) < 1e-12f;
    EXPECT_EQ(traced, 0) << program_name(p);
  }
}

TEST_F(sim_shaders, advect_plain_ignores_the_material) {
  advect_fixture f;
  texture vel(f.vel), col(f.col);
  for (float softness : {0.0f, 0.4f, 1.0f})
    for (float ratio : {1.0f, 0.6f}) {
      image out = run(prog::sh_advect_plain, {&vel, &col}, f.n, f.n, [&](const program_record& r) {
        shader_catalogue::set(r.loc("ratio"), ratio);
        shader_catalogue::set(r.loc("softness"), softness);
        shader_catalogue::set(r.loc("tension"), 1.0f);  // no effect
      });
      expect_image(out, [&](int x, int y) {
        float tx = f.vel.texel(x, y).r, ty = f.vel.texel(x, y).g * ratio;
        rgba c = f.col.texel(x, y);
        if (tx == 0 && ty == 0) return c;
        return mix(c, f.col.nearest(centre(x, f.n) - tx * 0.5f, centre(y, f.n) - ty * 0.5f),
                   softness);
      }, 1e-5f, "softness " + std::to_string(softness) + " ratio " + std::to_string(ratio));
    }
}

// Flowing paint reads its copy of the colour at the layers' half precision:
// the colour pass and the comparison after it give the same bits as from a
// single-precision copy of the same values, between texels too.
TEST_F(sim_shaders, a_half_precision_colour_copy_reads_as_a_single_precision_one) {
  advect_fixture f;
  image painted = image::random(f.n, f.n, 31, -0.2f, 1.3f);
  image halves(f.n, f.n);
  {
    texture half(painted, GL_NEAREST, GL_RGBA16F_ARB);
    glBindTexture(GL_TEXTURE_2D, half.id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, halves.px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  texture vel(f.vel), mat(f.mat, GL_LINEAR), half(halves, GL_LINEAR, GL_RGBA16F_ARB),
      single(halves, GL_LINEAR);
  for (float chroma : {0.0f, 10.0f}) {
    const advect_params a{1.0f, 1.5f, 0.6f, 0.8f, chroma};
    auto colour_pass = [&](const texture& copy) {
      return run(prog::sh_advect_chroma, {&vel, &copy, &mat}, f.n, f.n,
                 [&](const program_record& r) { set_advect(r, a, true); });
    };
    const image from_single = colour_pass(single);
    expect_image(colour_pass(half), [&](int x, int y) { return from_single.texel(x, y); }, 0.0f,
                 "chroma " + std::to_string(chroma));
  }
}

TEST_F(sim_shaders, advect_chroma_matches_chroma_mix) {
  advect_fixture f;
  texture vel(f.vel), col(f.col), mat(f.mat);
  const advect_params cases[] = {
      {1.0f, 1.0f, 0.5f, 0.0f, 10.0f}, {2.0f, 0.5f, 0.8f, 1.0f, 190.0f}, {1.0f, 1.0f, 0.3f, 0.5f, 0.5f}};
  for (const advect_params& a : cases) {
    image out = run(prog::sh_advect_chroma, {&vel, &col, &mat}, f.n, f.n,
                    [&](const program_record& r) { set_advect(r, a, true); });
    expect_image(out, [&](int x, int y) { return advect_ref(f.vel, f.col, f.mat, x, y, a, true); },
                 2e-4f, "chroma " + std::to_string(a.chroma));
  }
}

namespace {

// Mixes colour a (at every pixel) with colour b (one texel to the left) through
// sh_advect_chroma at softness m; returns the result at pixel (1, 0).
rgba chroma_pair(rgba a, rgba b, float m, float chroma) {
  image vel(2, 1), col(2, 1), mat(2, 1);
  for (rgba& v : vel.px) v = {2.0f / 2, 0, 0, 0};  // one texel to the left
  col.at(0, 0) = b;
  col.at(1, 0) = a;
  mat.at(0, 0) = mat.at(1, 0) = {1, 0, 0, 0};
  texture tv(vel), tc(col), tm(mat);
  image out = run(prog::sh_advect_chroma, {&tv, &tc, &tm}, 2, 1, [&](const program_record& r) {
    set_advect(r, {1.0f, 1.0f, m, 0.0f, chroma}, true);
  });
  return out.texel(1, 0);
}

float saturation(rgba c) {
  float grey = (c.r + c.g + c.b) / 3;
  return rgb_length(c - rgba(grey, grey, grey, c.a));
}

}  // namespace

TEST_F(sim_shaders, chroma_mix_keeps_equal_colours_and_saturation) {
  // Equal colours come back unchanged.
  for (rgba c : {rgba(0.2f, 0.5f, 0.9f, 0.7f), rgba(0, 0, 0, 0), rgba(1.5f, 0.1f, 0.3f, 1)}) {
    rgba out = chroma_pair(c, c, 0.5f, 10.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c[i]);
  }

  // Red mixed with a bluish cyan: the linear mix is nearly grey; the smaller the
  // exponent (the higher the smudge chroma setting), the closer the mix keeps to
  // the saturation of the more saturated colour.
  rgba red(1, 0.1f, 0.1f, 1), cyan(0.05f, 0.6f, 0.9f, 1);
  float s_red = saturation(red), s_cyan = saturation(cyan);
  rgba linear = mix(red, cyan, 0.5f);
  float previous = saturation(linear);
  for (float chroma : {210.0f, 50.0f, 10.0f, 1.0f, 0.01f}) {
    rgba out = chroma_pair(red, cyan, 0.5f, chroma);
    rgba ref = chroma_mix_ref(red, cyan, 0.5f, chroma);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], ref[i], 2e-4f) << chroma;
    EXPECT_GT(saturation(out), previous - 1e-4f) << chroma;
    previous = saturation(out);
  }
  EXPECT_GT(previous, 0.95f * std::max(s_red, s_cyan));
  EXPECT_LT(saturation(linear), 0.5f * std::min(s_red, s_cyan));

  // Exactly opposite hues and two greys have no hue direction: still finite.
  for (auto pair : {std::make_pair(rgba(1, 0, 0, 1), rgba(0, 1, 1, 1)),
                    std::make_pair(rgba(0.2f, 0.2f, 0.2f, 1), rgba(0.8f, 0.8f, 0.8f, 1))}) {
    rgba out = chroma_pair(pair.first, pair.second, 0.5f, 5.0f);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(out[i]));
    EXPECT_NEAR(out.r, out.g, 1e-4f);
    EXPECT_NEAR(out.g, out.b, 1e-4f);
    EXPECT_NEAR(out.a, 1.0f, 1e-5f);
  }
}

// The pressure grid at half the canvas size reads the damped field's level 0
// at the corner of each 2 x 2 block: the blocks' averages, which the first
// mipmap level holds, in both edge modes of the field. An odd side would not
// put the reads on the corners (the simulation keeps its mipmaps there).
TEST_F(sim_shaders, divergence_on_the_half_grid_averages_two_by_two_blocks) {
  const int h = 6, n = 2 * h;
  const image vel = image::random(n, n, 23, -1.0f, 1.0f);
  for (GLint wrap : {GL_MIRRORED_REPEAT, GL_REPEAT}) {
    const std::string mode = wrap == GL_REPEAT ? "repeat" : "mirrored repeat";
    // The full-size texel of index i, beyond the edges as `wrap` reads it.
    auto wrapped = [&](int i) {
      if (wrap == GL_REPEAT) return ((i % n) + n) % n;
      const int m = ((i % (2 * n)) + 2 * n) % (2 * n);
      return m < n ? m : 2 * n - 1 - m;
    };
    // Block (bx, by) of the half grid, beyond the edges as `wrap` reads it.
    auto block = [&](int bx, int by) {
      rgba s;
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) s = s + vel.texel(wrapped(2 * bx + i), wrapped(2 * by + j));
      return s * 0.25f;
    };
    auto divergence = [&](GLint min_filter) {
      texture tv(vel, GL_LINEAR);
      glBindTexture(GL_TEXTURE_2D, tv.id);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
      if (min_filter != GL_LINEAR) glGenerateMipmapEXT(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, 0);
      return run(prog::sh_divergence, {&tv}, h, h, [&](const program_record& r) {
        shader_catalogue::set(r.loc("offset"), 1.0f / h, 1.0f / h);
      });
    };
    const image level0 = divergence(GL_LINEAR);
    const image mipmapped = divergence(GL_LINEAR_MIPMAP_LINEAR);
    expect_image(level0, [&](int x, int y) {
      const float d = -0.25f * ((block(x + 1, y).r - block(x - 1, y).r) +
                                (block(x, y + 1).g - block(x, y - 1).g));
      return rgba(d, 0, 0, 1);
    }, 1e-5f, "level 0, " + mode);
    expect_image(level0, [&](int x, int y) { return mipmapped.texel(x, y); }, 1e-5f,
                 "level 0 against the mipmaps, " + mode);
  }
}

TEST_F(sim_shaders, divergence_and_projection) {
  const int n = 8;
  image vel = image::random(n, n, 21, -1.0f, 1.0f), pressure = image::random(n, n, 22, -0.5f, 0.5f);
  texture tv(vel), tp(pressure);

  image div = run(prog::sh_divergence, {&tv}, n, n, [&](const program_record& r) {
    shader_catalogue::set(r.loc("offset"), 1.0f / n, 1.0f / n);
  });
  expect_image(div, [&](int x, int y) {
    float d = -0.25f * ((vel.texel(x + 1, y).r - vel.texel(x - 1, y).r) +
                        (vel.texel(x, y + 1).g - vel.texel(x, y - 1).g));
    return rgba(d, 0, 0, 1);
  }, 1e-6f, "sh_divergence");

  // fspeed 0 is the plain gradient subtraction; a large fspeed stops all motion.
  for (float fspeed : {0.0f, 0.3f, 1e3f}) {
    image out = run(prog::sh_project, {&tv, &tp}, n, n, [&](const program_record& r) {
      shader_catalogue::set(r.loc("offset"), 1.0f / n, 1.0f / n);
      shader_catalogue::set(r.loc("fspeed"), fspeed);
    });
    expect_image(out, [&](int x, int y) {
      float a = vel.texel(x, y).r - (pressure.texel(x + 1, y).r - pressure.texel(x - 1, y).r);
      float b = vel.texel(x, y).g - (pressure.texel(x, y + 1).r - pressure.texel(x, y - 1).r);
      float l = std::sqrt(a * a + b * b);
      if (l > fspeed) return rgba(a / l * (l - fspeed), b / l * (l - fspeed), 0, 1);
      return rgba(0, 0, 0, 1);
    }, 1e-5f, "sh_project fspeed " + std::to_string(fspeed));
  }
}

TEST_F(sim_shaders, mat_alpha_makes_any_paint_nearly_opaque) {
  const float mats[] = {-0.5f, 0.0f, 1e-6f, 1e-3f, 0.2f, 1.0f, 3.0f, 50.0f};
  const int n = 8;
  image col = image::random(n, 1, 31, 0.0f, 2.0f), mat(n, 1);
  for (int i = 0; i < n; ++i) mat.at(i, 0) = {mats[i], 9, 9, 9};
  texture tc(col), tm(mat);
  image out = run(prog::sh_mat_alpha, {&tc, &tm}, n, 1, [](const program_record&) {});
  expect_image(out, [&](int x, int) {
    rgba c = col.texel(x, 0);
    float m = mats[x];
    c.a = m <= 0 ? 0.0f : std::pow(std::min(m, 1.0f), 0.01f);
    return c;
  }, 1e-5f, "sh_mat_alpha");
}

TEST_F(sim_shaders, remap_reads_where_the_field_points) {
  const int n = 8;
  image col = image::random(n, n, 41), field(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      field.at(x, y) = {centre((x * 3 + y) % n, n), centre(n - 1 - y, n), 0, 0};
  texture tc(col), tf(field);
  image out = run(prog::sh_remap, {&tc, &tf}, n, n, [](const program_record&) {});
  expect_image(out, [&](int x, int y) { return col.texel((x * 3 + y) % n, n - 1 - y); }, 0,
               "sh_remap");
}

// With linear colours and a linear coordinate field, the mean of the samples is
// the colour at the field's value at the samples' mean position, which the
// reference computes from the sample count the program derives from the area.
TEST_F(sim_shaders, remap_filtered_averages_stretched_areas) {
  const int n = 64;
  const float p0 = centre(32, n);
  auto colour_at = [](float u, float v) { return rgba(u, v, 0.5f * u + 0.25f * v + 0.1f, 1 - 0.5f * u); };
  image col(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) col.at(x, y) = colour_at(centre(x, n), centre(y, n));
  texture tc(col, GL_LINEAR);

  struct field_case {
    float sx, sy, shift;  // V(p) = (sx, sy) * (p - p0) + 0.5 + shift
    const char* what;
  };
  const field_case cases[] = {
      {1.0f, 1.0f, 0.3f / n, "within one pixel: plain remap"},
      {1.0f, 1.0f, 3.0f / n, "translated: 20 samples per axis"},
      {12.6f, 12.6f, 0.0f, "stretched: 25.2 per axis"},
      {11.3f, 11.3f, 0.0f, "stretched: 22.6 per axis"},
      {-12.6f, 12.6f, 0.0f, "mirrored and stretched"},
      {25.5f, 25.5f, 0.0f, "strongly stretched: 50 per axis"},
  };
  for (const field_case& fc : cases) {
    auto V = [&](float u, float v) {
      return std::make_pair(fc.sx * (u - p0) + 0.5f + fc.shift, fc.sy * (v - p0) + 0.5f);
    };
    image field(n, n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        auto q = V(centre(x, n), centre(y, n));
        field.at(x, y) = {q.first, q.second, 0, 0};
      }
    texture tf(field, GL_LINEAR);
    const float o = 1.0f / n;
    image out = run(prog::sh_remap_filtered, {&tc, &tf}, n, n, [&](const program_record& r) {
      shader_catalogue::set(r.loc("offset"), o, o);
    });
    int checked = 0;
    for (int y = 31; y <= 33; ++y)
      for (int x = 31; x <= 33; ++x) {
        float u = centre(x, n), v = centre(y, n);
        auto q = V(u, v);
        rgba want;
        if (std::hypot(u - q.first, v - q.second) < std::hypot(o, o)) {
          ++checked;
          want = colour_at(q.first, q.second);
        } else {
          float area = 4 * std::fabs(fc.sx * fc.sy);
          float count_f = std::clamp(std::sqrt(area), 20.0f, 50.0f);
          int count = int(count_f);
          float stride = o / (count_f * 0.5f);
          float mean = (count - 1) * 0.5f * stride - o;  // mean sample offset from uv
          // Only where every sample stays between the colour image's edge
          // texels, where linear filtering is exact.
          bool inside = true;
          for (float du : {-o, o})
            for (float dv : {-o, o}) {
              auto e = V(u + du, v + dv);
              inside = inside && std::min(e.first, e.second) > 0.6f / n &&
                       std::max(e.first, e.second) < 1 - 0.6f / n;
            }
          if (!inside) continue;
          ++checked;
          auto qm = V(u + mean, v + mean);
          want = colour_at(qm.first, qm.second);
        }
        rgba got = out.texel(x, y);
        for (int c = 0; c < 4; ++c)
          EXPECT_NEAR(got[c], want[c], 3e-3f) << fc.what << " at " << x << ", " << y << " channel " << c;
      }
    EXPECT_GT(checked, 0) << fc.what;
  }
}

namespace {

// A full quad, no program, texture `t` on unit 0 modulated by `colour`.
void fixed_function_quad(GLuint t, const rgba& colour) {
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4f(colour.r, colour.g, colour.b, colour.a);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex2f(-1, -1);
  glTexCoord2f(1, 0); glVertex2f(1, -1);
  glTexCoord2f(1, 1); glVertex2f(1, 1);
  glTexCoord2f(0, 1); glVertex2f(-1, 1);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

// The gates as blended quads over what the target holds: cancelled under the
// mask's alpha, then (while drying) kept as far as the wetness's alpha says.
void blended_gates(const texture& mask, const texture& wet, bool drying) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
  fixed_function_quad(mask.id, {0, 0, 0, 1});
  if (drying) {
    glBlendFunc(GL_ZERO, GL_SRC_ALPHA);
    fixed_function_quad(wet.id, {0, 0, 0, 1});
  }
  glDisable(GL_BLEND);
}

// A mask and a wetness with every alpha from 0 to 1, the ends included.
image gate_image(int n, unsigned seed) {
  image im = image::random(n, n, seed);
  im.at(0, 0).a = 0;
  im.at(1, 0).a = 1;
  return im;
}

}  // namespace

// The velocity programs that apply the gates as they write give, bit for bit,
// what their plain pass followed by the blended gates gives: the damping, the
// divergence on the reduced grid (reading the mask and wetness filtered) and
// the field carrying itself.
TEST_F(sim_shaders, gated_programs_equal_their_pass_followed_by_the_blended_gates) {
  const int n = 16;
  const image vel = image::random(n, n, 41, -1.0f, 1.0f), col = image::random(n, n, 42, -1.0f, 1.0f);
  const image mat = image::random(n, n, 43, 0.0f, 1.5f);
  const texture tv(vel, GL_LINEAR), tc(col, GL_LINEAR), tm(mat, GL_LINEAR);
  const texture mask(gate_image(n, 44), GL_LINEAR), wet(gate_image(n, 45), GL_LINEAR);
  // Red, green and blue: the velocity and pressure targets keep no alpha
  // (the gates leave it as it is, the blended quads scale it).
  auto same = [](const image& a, const image& b, const std::string& what) {
    expect_image(a, [&](int x, int y) {
      rgba e = b.texel(x, y);
      e.a = a.texel(x, y).a;
      return e;
    }, 0.0f, what);
  };
  for (bool drying : {false, true}) {
    const std::string d = drying ? " drying" : "";
    for (float keep : {1.0f, 0.875f}) {
      const image fused = run(prog::sh_damp, {&tv, &tv, &tv, &mask, &wet}, n, n,
                              [&](const program_record& r) {
                                shader_catalogue::set(r.loc("keep"), keep);
                                shader_catalogue::set(r.loc("drying"), drying ? 1.0f : 0.0f);
                              });
      const image plain = run(prog::sh_damp, {}, n, n, [](const program_record&) {}, [&] {
        glDisable(GL_BLEND);
        fixed_function_quad(tv.id, {keep, keep, keep, 1});
        blended_gates(mask, wet, drying);
      });
      same(fused, plain, "sh_damp keep " + std::to_string(keep) + d);
    }
    // The reduced grid: half the size, reading the full-size mask and wetness.
    const int h = n / 2;
    const image div_fused = run(prog::sh_divergence_gated, {&tv, &tv, &tv, &mask, &wet}, h, h,
                                [&](const program_record& r) {
                                  shader_catalogue::set(r.loc("offset"), 1.0f / h, 1.0f / h);
                                  shader_catalogue::set(r.loc("drying"), drying ? 1.0f : 0.0f);
                                });
    const image div_plain = run(prog::sh_divergence, {&tv}, h, h,
                                [&](const program_record& r) {
                                  shader_catalogue::set(r.loc("offset"), 1.0f / h, 1.0f / h);
                                },
                                [&] { blended_gates(mask, wet, drying); });
    same(div_fused, div_plain, "sh_divergence_gated" + d);
    auto advect = [&](const program_record& r) {
      shader_catalogue::set(r.loc("power"), 1.0f);
      shader_catalogue::set(r.loc("ratio"), 1.5f);
      shader_catalogue::set(r.loc("softness"), 0.6f);
      shader_catalogue::set(r.loc("tension"), 0.8f);
      shader_catalogue::set(r.loc("drying"), drying ? 1.0f : 0.0f);
    };
    const image adv_fused = run(prog::sh_advect_gated, {&tv, &tc, &tm, &mask, &wet}, n, n, advect);
    const image adv_plain = run(prog::sh_advect, {&tv, &tc, &tm}, n, n, advect,
                                [&] { blended_gates(mask, wet, drying); });
    same(adv_fused, adv_plain, "sh_advect_gated" + d);
  }
}

// The tile passes in two steps: blocks of 4 x 4 texels, then the largest value
// of each channel over the 4 x 4 blocks of a 16 x 16 tile. Odd sizes leave
// partial blocks and tiles at the right and top, whose missing texels count for
// nothing.
TEST_F(sim_shaders, tile_passes_mark_each_tile_through_its_blocks) {
  const int w = 37, h = 21, bw = 10, bh = 6, tw = 3, th = 2;
  // Changes on a block boundary, in the last partial texel and in the
  // material only; tiles (0, 0), (1, 1) and (2, 0) stay as they were.
  const image now_col = image::random(w, h, 21), now_mat = image::random(w, h, 22);
  image was_col = now_col, was_mat = now_mat;
  was_col.at(31, 15).g += 0.25f;
  was_col.at(36, 20).a = 0;
  was_mat.at(3, 16).r += 1;
  texture tnc(now_col), twc(was_col), tnm(now_mat), twm(was_mat);
  // Velocity components of both signs, largest in a different texel per tile;
  // the wetness differs from untouched canvas (0.5) in one texel only.
  const image vel = image::random(w, h, 23, -0.01f, 0.01f);
  image wet(w, h);
  for (rgba& p : wet.px) p = {0, 0, 0, 0.5f};
  wet.at(20, 17).a = 0.5f + 1.0f / 1024;
  image ambient(1, 1);
  ambient.at(0, 0) = {0, 0, 0, 0.5f};
  texture tv(vel), twet(wet), tamb(ambient);

  auto texels = [&](const program_record& r) {
    shader_catalogue::set(r.loc("texels"), float(w), float(h));
  };
  auto reduce = [&](const image& blocks) {
    texture tb(blocks);
    return run(prog::sh_tiles_reduce, {&tb}, tw, th, [&](const program_record& r) {
      shader_catalogue::set(r.loc("texels"), float(bw), float(bh));
    });
  };
  const image changed = reduce(run(prog::sh_changed_tiles, {&tnc, &twc, &tnm, &twm}, bw, bh, texels));
  const image field = reduce(run(prog::sh_field_tiles, {&tv, &twet, &tamb}, bw, bh, texels));

  for (int ty = 0; ty < th; ++ty)
    for (int tx = 0; tx < tw; ++tx) {
      bool moved = false, wetter = false;
      float top = 0;
      for (int y = ty * 16; y < std::min(h, ty * 16 + 16); ++y)
        for (int x = tx * 16; x < std::min(w, tx * 16 + 16); ++x) {
          for (int k = 0; k < 4; ++k)
            moved = moved || now_col.texel(x, y)[k] != was_col.texel(x, y)[k] ||
                    now_mat.texel(x, y)[k] != was_mat.texel(x, y)[k];
          top = std::max({top, std::fabs(vel.texel(x, y).r), std::fabs(vel.texel(x, y).g)});
          wetter = wetter || wet.texel(x, y).a != 0.5f;
        }
      const std::string at = " of tile (" + std::to_string(tx) + ", " + std::to_string(ty) + ")";
      EXPECT_EQ(changed.texel(tx, ty).r, moved ? 1.0f : 0.0f) << "change" << at;
      EXPECT_EQ(field.texel(tx, ty).g, top) << "largest component" << at;
      EXPECT_EQ(field.texel(tx, ty).b, wetter ? 1.0f : 0.0f) << "wetness" << at;
    }
  // The fixture has both kinds of tile.
  int marked = 0;
  for (const rgba& p : changed.px) marked += p.r > 0;
  EXPECT_GT(marked, 0);
  EXPECT_LT(marked, tw * th);
}
