/*
 * Checks the shader catalogue against the real driver: that its programs link, that samplers and
 * uniforms sit where the drawing passes expect them, and that a broken source file disables just
 * the program that needs it. Most tests build a catalogue of their own and compare its records
 * with what OpenGL reports for the same program. The failure test swaps the source lookup through
 * two file-level variables, which have to be set before the build. The blur kernel tests at the
 * end are plain arithmetic and need no context.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gl_test.h"
#include "gpu/catalogue.h"

using catalogue_test = gl_test;

namespace {

struct sampler_unit {
  const char* name;
  int unit;
};
struct expected_samplers {
  prog p;
  std::vector<sampler_unit> samplers;
};

// The fixed texture units the passes rely on, program by program.
const std::vector<expected_samplers>& sampler_table() {
  static const std::vector<expected_samplers> t = {
      {prog::sh_diffuse, {{"oldBuffer", 0}, {"newBuffer", 1}}},
      {prog::sh_sharpen, {{"oldBuffer", 0}}},
      {prog::sh_blur_h, {{"oldBuffer", 0}}},
      {prog::sh_blur_v, {{"oldBuffer", 0}}},
      {prog::sh_area_blur, {{"oldBuffer", 0}}},
      {prog::sh_area_sharpen, {{"oldBuffer", 0}}},
      {prog::sh_area_copy, {{"Buffer", 0}}},
      {prog::sh_advect, {{"vecBuffer", 0}, {"colBuffer", 1}, {"matBuffer", 2}}},
      {prog::sh_advect_b, {{"vecBuffer", 0}, {"colBuffer", 1}, {"matBuffer", 2}}},
      {prog::sh_advect_plain, {{"vecBuffer", 0}, {"colBuffer", 1}}},
      {prog::sh_advect_chroma, {{"vecBuffer", 0}, {"colBuffer", 1}, {"matBuffer", 2}}},
      {prog::sh_divergence, {{"dbuffer", 0}}},
      {prog::sh_project, {{"vecBuffer", 0}, {"divBuffer", 1}}},
      {prog::sh_light_alpha, {{"colBuffer", 0}}},
      {prog::sh_light_layer, {{"colBuffer", 0}, {"matBuffer", 1}}},
      {prog::sh_mat_alpha, {{"dbuffer", 0}, {"matbuffer", 1}}},
      {prog::sh_remap, {{"colBuffer", 0}, {"vecBuffer", 1}}},
      {prog::sh_remap_filtered, {{"colBuffer", 0}, {"vecBuffer", 1}}},
      {prog::sh_layer_flat, {{"colbuffer", 0}, {"matbuffer", 1}}},
      {prog::sh_mat_view, {{"matbuffer", 0}}},
      {prog::sh_circle_clamp, {{"dbuffer", 0}}},
      {prog::sh_normal_from_alpha, {{"dbuffer", 0}}},
      {prog::sh_glass, {{"nrmbuffer", 0}, {"colbuffer", 1}, {"lodprobe", 2}}},
      {prog::sh_glass_mask, {{"reachmap", 0}}},
      {prog::sh_glass_rays, {{"nrmbuffer", 0}, {"colbuffer", 1}}},
      {prog::sh_glass_kept, {{"nrmbuffer", 0}, {"kept", 1}}},
      {prog::sh_glass_shape, {{"nrmbuffer", 0}}},
      {prog::sh_dither, {{"Buffer", 0}}},
      {prog::sh_changed_tiles, {{"now_col", 0}, {"was_col", 1}, {"now_mat", 2}, {"was_mat", 3}}},
      {prog::sh_field_tiles, {{"velocity", 0}, {"wetness", 1}}},
  };
  return t;
}

// Searches the record's own list, so a name counts as known even when the linker dropped the
// uniform and its location is -1.
bool has_uniform(const program_record& r, const char* name) {
  for (const auto& u : r.uniforms)
    if (u.first == name) return true;
  return false;
}

// Embedded files, with one file replaced or removed, for the failure paths.
const char* replaced_file = nullptr;
// Null while replaced_file is set stands for a file that does not exist.
const char* replacement_text = nullptr;
// Takes its case from the two variables above, so a test sets them before the build; with
// replaced_file null each name gets its embedded text.
const char* lookup_with_replacement(const char* name) {
  if (replaced_file && std::strcmp(name, replaced_file) == 0) return replacement_text;
  return shader_source(name);
}

}  // namespace

// Every program of the catalogue compiles and links on this driver, silently.
TEST_F(catalogue_test, every_program_builds_without_messages) {
  shader_catalogue c;
  // The build reports problems on stderr, so an empty capture means that not even a warning was
  // printed.
  testing::internal::CaptureStderr();
  c.build();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "");
  for (int i = 0; i < program_count; ++i) {
    const program_record& r = c[prog(i)];
    EXPECT_TRUE(r.built) << program_name(prog(i));
    EXPECT_TRUE(r.program != 0 && glIsProgram(r.program)) << program_name(prog(i));
  }
  EXPECT_STREQ(program_name(prog::sh_diffuse), "sh_diffuse");
  EXPECT_STREQ(program_name(prog::sh_distort), "sh_distort");
  // The two must be separate programs, because uniform values belong to a program and the uniform
  // test below gives each its own softness.
  EXPECT_NE(c[prog::sh_advect].program, c[prog::sh_advect_b].program);
}

// Samplers sit on their fixed units once built, and programs without samplers have
// none.
TEST_F(catalogue_test, samplers_are_bound_to_their_units) {
  shader_catalogue c;
  c.build();
  for (const expected_samplers& e : sampler_table()) {
    GLuint program = c[e.p].program;
    ASSERT_NE(program, 0u) << program_name(e.p);
    for (const sampler_unit& s : e.samplers) {
      // Asked of the driver and not of the catalogue's record, so the check is independent of the
      // code under test.
      GLint loc = glGetUniformLocation(program, s.name);
      ASSERT_NE(loc, -1) << program_name(e.p) << " " << s.name;
      // No expected unit is -1, so a query that writes nothing fails the comparison.
      GLint unit = -1;
      glGetUniformiv(program, loc, &unit);
      EXPECT_EQ(unit, s.unit) << program_name(e.p) << " " << s.name;
    }
  }
}

// Uniform locations are the linker's, by exact name, including the names passes
// set without effect; a value set through `use` lands in that program only.
TEST_F(catalogue_test, uniform_locations_by_name) {
  shader_catalogue c;
  c.build();
  struct named {
    prog p;
    const char* name;
    // When false, the name must still be listed and both locations must agree, but -1 is accepted.
    bool must_be_active;
  };
  const named cases[] = {
      {prog::sh_diffuse, "offset", true},      {prog::sh_diffuse, "spdiff", true},
      {prog::sh_blur_h, "kernel", true},       {prog::sh_project, "fspeed", true},
      {prog::sh_advect_chroma, "chroma", true}, {prog::sh_light_layer, "premul", true},
      {prog::sh_glass, "zoompan", true},       {prog::sh_distort, "distortion", true},
      {prog::sh_advect_b, "offset", false},    {prog::sh_area_blur, "spdiff", false},
      {prog::sh_color_wheel, "saturaton", false}, {prog::sh_color_wheel, "tint", false},
      {prog::sh_bristle_noise, "octaves", false}, {prog::sh_dab, "spread", false},
  };
  for (const named& n : cases) {
    const program_record& r = c[n.p];
    ASSERT_TRUE(has_uniform(r, n.name)) << program_name(n.p) << " " << n.name;
    EXPECT_EQ(r.loc(n.name), glGetUniformLocation(r.program, n.name))
        << program_name(n.p) << " " << n.name;
    if (n.must_be_active) {
      EXPECT_NE(r.loc(n.name), -1) << program_name(n.p) << " " << n.name;
    }
  }

  // A uniform is written to the program in use, so each value has to be set right after its own
  // use call. If both records shared one program, the first value would read back as 0.75. Both
  // numbers are exact in binary, which allows comparing without a tolerance.
  const program_record& a = c.use(prog::sh_advect);
  shader_catalogue::set(a.loc("softness"), 0.25f);
  const program_record& b = c.use(prog::sh_advect_b);
  shader_catalogue::set(b.loc("softness"), 0.75f);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(GLuint(current), b.program);
  float va = 0, vb = 0;
  glGetUniformfv(a.program, a.loc("softness"), &va);
  glGetUniformfv(b.program, b.loc("softness"), &vb);
  EXPECT_EQ(va, 0.25f);
  EXPECT_EQ(vb, 0.75f);
  glUseProgram(0);
}

// A missing file, a missing library and a shader that does not compile are each
// reported with the program's name; the other programs build as usual.
TEST_F(catalogue_test, failures_are_reported_by_program_name) {
  // One broken source: a null text removes the file, other text takes its place. The log has to
  // contain must_mention as well as the program's name.
  struct failure {
    const char* file;
    const char* text;
    prog p;
    const char* must_mention;
  };
  // Each file must be needed by one program alone, since the loop at the end expects all the
  // others to build; a library used by two programs would fail there. The sh_project case is found
  // but does not compile, so its log must carry the compiler's own complaint about the identifier.
  const failure cases[] = {
      {"sh_ring.frag.glsl", nullptr, prog::sh_ring, "sh_ring.frag.glsl"},
      {"lib_chroma.glsl", nullptr, prog::sh_advect_chroma, "lib_chroma.glsl"},
      {"sh_project.frag.glsl", "void main() { gl_FragColor = undeclared_thing; }",
       prog::sh_project, "undeclared_thing"},
      {"sh_distort.vert.glsl", nullptr, prog::sh_distort, "sh_distort.vert.glsl"},
  };
  for (const failure& f : cases) {
    replaced_file = f.file;
    replacement_text = f.text;
    shader_catalogue c;
    testing::internal::CaptureStderr();
    c.build(lookup_with_replacement);
    std::string log = testing::internal::GetCapturedStderr();
    // Cleared straight after the build, so that later lookups get the embedded files again.
    replaced_file = nullptr;

    EXPECT_NE(log.find(program_name(f.p)), std::string::npos) << log;
    EXPECT_NE(log.find(f.must_mention), std::string::npos) << log;
    EXPECT_FALSE(c[f.p].built) << f.file;
    // A failed program keeps its list of uniform names, but they resolve to -1, a location at
    // which OpenGL silently ignores a set.
    EXPECT_EQ(c[f.p].loc(c[f.p].uniforms.front().first.c_str()), -1) << f.file;
    for (int i = 0; i < program_count; ++i)
      if (prog(i) != f.p) {
        EXPECT_TRUE(c[prog(i)].built) << f.file << ": " << program_name(prog(i));
      }
  }
}

// Rebuilding frees the earlier programs instead of leaking them.
TEST_F(catalogue_test, rebuilding_frees_the_old_programs) {
  shader_catalogue c;
  c.build();
  GLuint old_program = c[prog::sh_diffuse].program;
  c.build();
  EXPECT_TRUE(c[prog::sh_diffuse].built);
  // OpenGL may hand out a freed name again, so finding the old name alive is accepted when
  // sh_diffuse itself got it back.
  EXPECT_FALSE(glIsProgram(old_program) && old_program != c[prog::sh_diffuse].program);
}

// The Gaussian divides by the variance, so zero, a negative value and NaN need a result of their
// own: centre 1 and sides 0, which leaves an image unchanged.
TEST(blur_kernel, no_variance_gives_the_identity) {
  for (float s : {0.0f, -1.0f, std::nanf("")}) {
    blur_kernel k = make_blur_kernel(s);
    EXPECT_EQ(k.kcenter, 1.0f) << s;
    for (float w : k.kernel) EXPECT_EQ(w, 0.0f) << s;
  }
}

// Nine Gaussian weights normalised to 1, outermost first.
TEST(blur_kernel, gaussian_weights_sum_to_one) {
  for (float s : {0.05f, 0.5f, 1.0f, 2.5f, 16.0f, 1e4f}) {
    blur_kernel k = make_blur_kernel(s);
    double sum = k.kcenter;
    // The kernel stores one side only, so its four weights count twice: 1 + 2 * 4 = 9 taps.
    for (float w : k.kernel) sum += 2.0 * w;
    EXPECT_NEAR(sum, 1.0, 1e-6) << s;
    for (int i = 0; i < 4; ++i) {
      double x = 4 - i;  // distance of kernel[i] from the centre
      // Dividing by the centre weight cancels the normalisation and leaves the bare Gaussian. For
      // s = 2.5 and i = 0 the distance is 4, so the ratio is exp(-16 / 5), about 0.041. Note that
      // s is the variance, not the standard deviation.
      EXPECT_NEAR(k.kernel[i] / k.kcenter, std::exp(-x * x / (2.0 * s)), 1e-5) << s << " " << i;
    }
  }
  blur_kernel k = make_blur_kernel(1.0f);
  EXPECT_LT(k.kernel[0], k.kernel[1]);
  EXPECT_LT(k.kernel[3], k.kcenter);
  // For s = 1 the nine unnormalised weights add up to about 2.5066, which is already sqrt(2 pi) to
  // four decimals.
  EXPECT_NEAR(k.kcenter, 0.39894 / 1.0, 1e-3);  // 1/sqrt(2 pi), the tails are tiny
}
