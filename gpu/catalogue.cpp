/*
 * Compiles and links the GLSL programs from one static table and keeps a record of each, with its
 * uniform locations. build walks the table in order: it assembles the text of each stage, compiles
 * it, links the program, then sets the sampler units and looks up the uniforms. Passes afterwards
 * call use to make a program current and ask the returned record for locations by name. The table
 * position, the prog value and the index into records_ must agree. Building, using and releasing
 * need a current GL context. The blur weights at the end are plain arithmetic and touch no GL
 * state.
 */
#include "gpu/catalogue.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "gpu/shader_sources.h"

namespace {

// Units are written into the program once, when it is built. Uniform values belong to the program
// object and survive switching programs, so a pass only has to bind its textures to these units.
struct sampler_entry {
  const char* name;
  int unit;
};

// One catalogue entry: the files of its stages, its samplers with their fixed
// texture units, and every other uniform it declares or that a pass sets on it.
struct program_entry {
  // Must equal the entry's position in the table, because program_name and build both index by it.
  prog id;
  const char* name;
  const char* fragment_file;
  const char* vertex_file;  // nullptr: the shared vertex stage
  // An initializer_list only refers to its elements. The backing arrays live as long as the table
  // because the entries are initialised in place with nested braces; an entry filled from a
  // temporary list would be left dangling.
  std::initializer_list<sampler_entry> samplers;
  // Each name that a pass hands to program_record::loc has to be here, or loc reports it and
  // asserts. Samplers are not copied into the record, so loc does not find them unless they are
  // listed here too.
  std::initializer_list<const char*> uniforms;
};

// Compiled once in build and attached to each program whose entry has no vertex file of its own.
constexpr const char* common_vertex_file = "common.vert.glsl";

// In compile order. Uniforms that take no part in a program's computation are
// listed all the same, because passes look them up and set them.
const program_entry catalogue[] = {
    {prog::sh_diffuse, "sh_diffuse", "sh_diffuse.frag.glsl", nullptr,
     {{"oldBuffer", 0}, {"newBuffer", 1}}, {"offset", "spread", "spdiff", "settle"}},
    {prog::sh_sharpen, "sh_sharpen", "sh_sharpen.frag.glsl", nullptr, {{"oldBuffer", 0}},
     {"offset", "strength"}},
    {prog::sh_blur_h, "sh_blur_h", "sh_blur_h.frag.glsl", nullptr, {{"oldBuffer", 0}},
     {"offset", "kcenter", "kernel"}},
    {prog::sh_blur_v, "sh_blur_v", "sh_blur_v.frag.glsl", nullptr, {{"oldBuffer", 0}},
     {"offset", "kcenter", "kernel"}},
    {prog::sh_area_blur, "sh_area_blur", "sh_area_blur.frag.glsl", nullptr, {{"oldBuffer", 0}},
     {"area", "offset", "spread", "spdiff"}},
    {prog::sh_area_sharpen, "sh_area_sharpen", "sh_area_sharpen.frag.glsl", nullptr,
     {{"oldBuffer", 0}}, {"area", "offset", "spread", "spdiff"}},
    {prog::sh_area_copy, "sh_area_copy", "sh_area_copy.frag.glsl", nullptr, {{"Buffer", 0}},
     {"area"}},
    {prog::sh_advect, "sh_advect", "sh_advect.frag.glsl", nullptr,
     {{"vecBuffer", 0}, {"colBuffer", 1}, {"matBuffer", 2}},
     {"power", "ratio", "softness", "tension", "depth"}},
    // A second program object of the same source, so that its pass keeps its own
    // uniform values.
    {prog::sh_advect_b, "sh_advect_b", "sh_advect.frag.glsl", nullptr,
     {{"vecBuffer", 0}, {"colBuffer", 1}, {"matBuffer", 2}},
     {"power", "ratio", "softness", "tension", "depth", "offset"}},
    {prog::sh_advect_plain, "sh_advect_plain", "sh_advect_plain.frag.glsl", nullptr,
     {{"vecBuffer", 0}, {"colBuffer", 1}}, {"ratio", "softness", "tension", "depth"}},
    {prog::sh_advect_chroma, "sh_advect_chroma", "sh_advect_chroma.frag.glsl", nullptr,
     {{"vecBuffer", 0}, {"colBuffer", 1}, {"matBuffer", 2}},
     {"power", "ratio", "softness", "tension", "chroma", "depth"}},
    {prog::sh_divergence, "sh_divergence", "sh_divergence.frag.glsl", nullptr, {{"dbuffer", 0}},
     {"offset"}},
    {prog::sh_project, "sh_project", "sh_project.frag.glsl", nullptr,
     {{"vecBuffer", 0}, {"divBuffer", 1}}, {"offset", "fspeed"}},
    {prog::sh_light_alpha, "sh_light_alpha", "sh_light_alpha.frag.glsl", nullptr,
     {{"colBuffer", 0}}, {"glossiness", "depth", "ratio", "offset", "lpos", "lcol", "ambcol"}},
    {prog::sh_light_layer, "sh_light_layer", "sh_light_layer.frag.glsl", nullptr,
     {{"colBuffer", 0}, {"matBuffer", 1}},
     {"glossiness", "diffusion", "metallic", "depth", "ratio", "gamma", "offset", "lpos", "lcol",
      "ambcol", "premul"}},
    {prog::sh_mat_alpha, "sh_mat_alpha", "sh_mat_alpha.frag.glsl", nullptr,
     {{"dbuffer", 0}, {"matbuffer", 1}}, {}},
    {prog::sh_remap, "sh_remap", "sh_remap.frag.glsl", nullptr,
     {{"colBuffer", 0}, {"vecBuffer", 1}}, {}},
    {prog::sh_remap_filtered, "sh_remap_filtered", "sh_remap_filtered.frag.glsl", nullptr,
     {{"colBuffer", 0}, {"vecBuffer", 1}}, {"offset"}},
    {prog::sh_layer_flat, "sh_layer_flat", "sh_layer_flat.frag.glsl", nullptr,
     {{"colbuffer", 0}, {"matbuffer", 1}}, {}},
    {prog::sh_mat_view, "sh_mat_view", "sh_mat_view.frag.glsl", nullptr, {{"matbuffer", 0}}, {}},
    {prog::sh_dab, "sh_dab", "sh_dab.frag.glsl", nullptr, {}, {"falloff", "spread"}},
    {prog::sh_dab_uv, "sh_dab_uv", "sh_dab_uv.frag.glsl", nullptr, {},
     {"falloff", "uv_coords", "spread"}},
    {prog::sh_circle_clamp, "sh_circle_clamp", "sh_circle_clamp.frag.glsl", nullptr,
     {{"dbuffer", 0}}, {"center", "radius", "ratio"}},
    {prog::sh_bristle_noise, "sh_bristle_noise", "sh_bristle_noise.frag.glsl", nullptr, {},
     {"size", "brisize", "brisize_cmp", "octaves"}},
    {prog::sh_ring, "sh_ring", "sh_ring.frag.glsl", nullptr, {}, {"thickness"}},
    {prog::sh_color_wheel, "sh_color_wheel", "sh_color_wheel.frag.glsl", nullptr, {},
     {"midpoint", "gamma", "alpha", "tint", "saturaton"}},
    {prog::sh_normal_from_alpha, "sh_normal_from_alpha", "sh_normal_from_alpha.frag.glsl",
     nullptr, {{"dbuffer", 0}}, {"offset"}},
    {prog::sh_glass, "sh_glass", "sh_glass.frag.glsl", nullptr,
     {{"nrmbuffer", 0}, {"colbuffer", 1}, {"lodprobe", 2}},
     {"ri", "ratio", "spec", "transparency", "reach", "texels", "wh_relative", "eye", "lpos", "pos",
      "zoompan"}},
    {prog::sh_glass_mask, "sh_glass_mask", "sh_glass_mask.frag.glsl", nullptr,
     {{"reachmap", 0}}, {"damage", "inv_size"}},
    {prog::sh_glass_rays, "sh_glass_rays", "sh_glass_rays.frag.glsl", nullptr,
     {{"nrmbuffer", 0}, {"colbuffer", 1}}, {"ri", "ratio", "wh_relative", "eye", "pos", "zoompan"}},
    {prog::sh_glass_kept, "sh_glass_kept", "sh_glass_kept.frag.glsl", nullptr,
     {{"nrmbuffer", 0}, {"kept", 1}},
     {"spec", "transparency", "rows", "window", "wh_relative", "eye", "lpos", "pos"}},
    {prog::sh_glass_shape, "sh_glass_shape", "sh_glass_shape.frag.glsl", nullptr,
     {{"nrmbuffer", 0}}, {}},
    {prog::sh_dither, "sh_dither", "sh_dither.frag.glsl", nullptr, {{"Buffer", 0}}, {}},
    {prog::sh_distort, "sh_distort", "sh_distort.frag.glsl", "sh_distort.vert.glsl", {},
     {"front", "distortion", "ratio"}},
    {prog::sh_changed_tiles, "sh_changed_tiles", "sh_changed_tiles.frag.glsl", nullptr,
     {{"now_col", 0}, {"was_col", 1}, {"now_mat", 2}, {"was_mat", 3}}, {"texels"}},
    {prog::sh_field_tiles, "sh_field_tiles", "sh_field_tiles.frag.glsl", nullptr,
     {{"velocity", 0}, {"wetness", 1}, {"ambient", 2}}, {"texels"}},
    // The velocity passes with the gates applied as they write.
    {prog::sh_damp, "sh_damp", "sh_damp.frag.glsl", nullptr,
     {{"vecBuffer", 0}, {"gateMask", 3}, {"gateWet", 4}}, {"keep", "drying"}},
    {prog::sh_divergence_gated, "sh_divergence_gated", "sh_divergence_gated.frag.glsl", nullptr,
     {{"dbuffer", 0}, {"gateMask", 3}, {"gateWet", 4}}, {"offset", "drying"}},
    {prog::sh_advect_gated, "sh_advect_gated", "sh_advect_gated.frag.glsl", nullptr,
     {{"vecBuffer", 0}, {"colBuffer", 1}, {"matBuffer", 2}, {"gateMask", 3}, {"gateWet", 4}},
     {"power", "ratio", "softness", "tension", "drying"}},
    // The pressure iterations on 2 x 2 cells a texel.
    {prog::sh_pressure_pack, "sh_pressure_pack", "sh_pressure_pack.frag.glsl", nullptr,
     {{"grid", 0}}, {"cells"}},
    {prog::sh_jacobi_packed, "sh_jacobi_packed", "sh_jacobi_packed.frag.glsl", nullptr,
     {{"oldBuffer", 0}, {"newBuffer", 1}},
     {"texels", "cells", "active", "repeat", "spread", "spdiff", "settle", "one"}},
    {prog::sh_pressure_unpack, "sh_pressure_unpack", "sh_pressure_unpack.frag.glsl", nullptr,
     {{"cells2x2", 0}}, {"texels"}},
    // The second step of the tile passes.
    {prog::sh_tiles_reduce, "sh_tiles_reduce", "sh_tiles_reduce.frag.glsl", nullptr,
     {{"blocks", 0}}, {"texels"}},
};
// This checks the count only. Two entries in swapped places would pass here and are caught by the
// assertion in build, when assertions are enabled.
static_assert(sizeof(catalogue) / sizeof(catalogue[0]) == size_t(program_count),
              "one catalogue entry per program");

// The match is exact and starts at the first column, including the single space before the name.
// The first line that differs ends the list of libraries.
constexpr const char* include_marker = "//#include ";

// The text handed to the compiler for one stage: the version line, each library
// the file names in its leading include lines, then the file itself. #line
// directives keep the driver's line numbers those of the files (string 0 is the
// file, 1, 2, ... its libraries). Empty, with `error` set, when a file is missing.
std::string stage_text(shader_catalogue::source_lookup lookup, const char* file,
                       std::string& error) {
  // The pointer is kept while the libraries are looked up and is read again at the end, so lookup
  // must return text that stays valid across further calls.
  const char* text = lookup(file);
  if (!text) {
    error = std::string("no source file ") + file;
    return {};
  }
  // The version directive has to come before the libraries' code, so it is added here and the
  // source files must not carry their own. It also makes the result non-empty even for an empty
  // file, which lets compile_stage treat empty text as failure.
  std::string out = "#version 120\n";
  const char* line = text;
  int library = 0;
  while (std::strncmp(line, include_marker, std::strlen(include_marker)) == 0) {
    const char* name_begin = line + std::strlen(include_marker);
    const char* end = std::strchr(name_begin, '\n');
    // The include line may be the last one and lack a newline; the name then runs to the end of
    // the text.
    if (!end) end = name_begin + std::strlen(name_begin);
    // The name is copied up to the newline, then trailing blanks and the '\r' of Windows line
    // endings are cut, since either would make the lookup fail.
    std::string name(name_begin, end);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
    const char* lib = lookup(name.c_str());
    if (!lib) {
      error = std::string("no source file ") + name + " (included by " + file + ")";
      return {};
    }
    // Libraries are numbered from 1 in the order they are named, so a compiler message for source
    // string 2 refers to the second include line.
    out += "#line 1 " + std::to_string(++library) + "\n";
    // The library goes in as it is. Include lines inside it remain comments and are not expanded,
    // so a file must itself name everything it needs, with dependencies first.
    out += lib;
    out += "\n";
    // At the end of the text the pointer stays on the terminator, where the next comparison fails
    // and ends the loop.
    line = *end ? end + 1 : end;
  }
  // Keep the include lines in the text handed over (they are comments), so
  // that line numbers count from the top of the file.
  out += "#line 1 0\n";
  out += text;
  return out;
}

// GL counts the terminating NUL in the reported length, so the string is made that long and
// trailing NULs are trimmed afterwards. A length of 0 means there is no log and gives an empty
// string.
std::string shader_log(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(size_t(length > 0 ? length : 0), '\0');
  if (length > 0) glGetShaderInfoLog(shader, length, nullptr, &log[0]);
  while (!log.empty() && log.back() == '\0') log.pop_back();
  return log;
}

// Works as shader_log does, but for link messages, which belong to the program rather than to its
// shaders.
std::string program_log(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(size_t(length > 0 ? length : 0), '\0');
  if (length > 0) glGetProgramInfoLog(program, length, nullptr, &log[0]);
  while (!log.empty() && log.back() == '\0') log.pop_back();
  return log;
}

// Creates and compiles one shader; 0 when its source is missing. `ok` tells
// whether it compiled; failures are reported with the program's name.
GLuint compile_stage(shader_catalogue::source_lookup lookup, GLenum type, const char* file,
                     const char* program_name, bool& ok) {
  // Set before anything can fail, so the early return for a missing source also reports failure.
  ok = false;
  std::string error;
  std::string text = stage_text(lookup, file, error);
  if (text.empty()) {
    std::fprintf(stderr, "tempa: shader program %s: %s\n", program_name, error.c_str());
    return 0;
  }
  GLuint shader = glCreateShader(type);
  const GLchar* source = text.c_str();
  // With an explicit length GL does not rely on a terminator to find the end of the text.
  GLint length = GLint(text.size());
  glShaderSource(shader, 1, &source, &length);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  ok = status == GL_TRUE;
  if (!ok)
    std::fprintf(stderr, "tempa: shader program %s: %s does not compile:\n%s\n", program_name,
                 file, shader_log(shader).c_str());
  // A shader that failed to compile is returned too: the caller tells by ok, and has to keep the
  // handle so that it gets deleted.
  return shader;
}

}  // namespace

const char* program_name(prog p) {
  // A value outside the table yields "?" instead of an out-of-range read.
  size_t i = size_t(p);
  return i < size_t(program_count) ? catalogue[i].name : "?";
}

// A linear search by name. A listed uniform that the linker dropped gives -1 silently, and
// glUniform calls ignore that location. A name missing from the table is a programming mistake, so
// it is printed and asserted; with assertions disabled it gives -1 as well.
GLint program_record::loc(const char* name) const {
  for (const auto& u : uniforms)
    if (u.first == name) return u.second;
  std::fprintf(stderr, "tempa: uniform %s is not in the shader catalogue\n", name);
  assert(!"uniform not in the catalogue");
  return -1;
}

shader_catalogue::~shader_catalogue() { release(); }

// Can be called repeatedly, since each handle is cleared or its list emptied after deletion. GL
// keeps a deleted shader alive while it is attached to a program, so the order of programs and
// shaders does not matter here.
void shader_catalogue::release() {
  for (program_record& r : records_) {
    if (r.program) glDeleteProgram(r.program);
    // Resetting the whole record also empties its uniform list, which build fills by appending.
    r = program_record{};
  }
  for (GLuint s : shaders_)
    if (s) glDeleteShader(s);
  shaders_.clear();
  if (vertex_shader_) glDeleteShader(vertex_shader_);
  vertex_shader_ = 0;
}

void shader_catalogue::build(source_lookup lookup) {
  // Makes a rebuild start from nothing; otherwise the old GL objects would leak and each uniform
  // would be listed twice.
  release();
  bool vertex_ok = false;
  vertex_shader_ = compile_stage(lookup, GL_VERTEX_SHADER, common_vertex_file,
                                 "(shared vertex stage)", vertex_ok);

  for (const program_entry& e : catalogue) {
    assert(size_t(e.id) == size_t(&e - catalogue));
    program_record& r = records_[size_t(e.id)];
    // The names are entered before anything can fail. A program that does not build then still
    // answers loc with -1 instead of tripping the assertion for unknown names.
    for (const char* u : e.uniforms) r.uniforms.emplace_back(u, -1);

    // Starts as the result of the shared stage and is overwritten only when the entry has its own
    // vertex file.
    bool own_vertex_ok = vertex_ok;
    GLuint vertex = vertex_shader_;
    if (e.vertex_file) {
      vertex = compile_stage(lookup, GL_VERTEX_SHADER, e.vertex_file, e.name, own_vertex_ok);
      // Only shaders compiled for one entry go into shaders_. The shared one stays in
      // vertex_shader_, and adding it here would delete it twice.
      if (vertex) shaders_.push_back(vertex);
    }
    bool fragment_ok = false;
    GLuint fragment =
        compile_stage(lookup, GL_FRAGMENT_SHADER, e.fragment_file, e.name, fragment_ok);
    if (fragment) shaders_.push_back(fragment);
    if (!vertex && !e.vertex_file)
      std::fprintf(stderr, "tempa: shader program %s: no shared vertex stage\n", e.name);
    if (!vertex || !fragment) continue;  // a stage's file is missing: reported

    r.program = glCreateProgram();
    glAttachShader(r.program, vertex);
    glAttachShader(r.program, fragment);
    glLinkProgram(r.program);
    GLint linked = GL_FALSE;
    glGetProgramiv(r.program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
      std::fprintf(stderr, "tempa: shader program %s does not link:\n%s\n", e.name,
                   program_log(r.program).c_str());
      // The unlinked program object stays in the record, so release still deletes it, while the
      // locations keep their -1.
      continue;
    }
    r.built = own_vertex_ok && fragment_ok;
    // glUniform1i acts on the current program, so this one must be made current before its
    // samplers are set.
    glUseProgram(r.program);
    for (const sampler_entry& s : e.samplers) {
      GLint loc = glGetUniformLocation(r.program, s.name);
      // The linker may remove a sampler that does not affect the output; it has no location and
      // needs no unit.
      if (loc != -1) glUniform1i(loc, s.unit);
    }
    for (auto& u : r.uniforms) u.second = glGetUniformLocation(r.program, u.first.c_str());
  }
  // Leaves no program current, so a pass has to call use before it draws or sets uniforms.
  glUseProgram(0);
}

// Uniforms set after this call go to the chosen program until another is made current. The
// reference points into the catalogue, and a later build or release changes the record behind it.
const program_record& shader_catalogue::use(prog p) const {
  const program_record& r = records_[size_t(p)];
  glUseProgram(r.program);
  return r;
}

// Samples a Gaussian at the nine offsets -4 to 4 and divides by their sum, so that the weights add
// up to 1 despite the cut-off tails. Only the centre and one side are kept, because the curve is
// symmetric: kcenter plus twice the sum of kernel is 1. For a variance of 1, kcenter is about
// 0.399 and kernel about 0.0001, 0.0044, 0.054 and 0.242.
blur_kernel make_blur_kernel(float variance) {
  blur_kernel k;
  if (!(variance > 0)) return k;  // identity, also for NaN
  double s = variance;
  double g[9];
  double sum = 0;
  for (int i = 0; i < 9; ++i) {
    double x = i - 4;
    g[i] = std::exp(-x * x / (2 * s)) / std::sqrt(2 * M_PI * s);
    sum += g[i];
  }
  // An infinite variance passes the first test but makes each sample 0; dividing by that sum would
  // give NaN, so the default kernel is returned.
  if (!(sum > 0) || !std::isfinite(sum)) return k;
  k.kcenter = float(g[4] / sum);
  // Stored from the outside in: kernel[0] is the weight at distance 4 and kernel[3] the one next
  // to the centre.
  for (int i = 0; i < 4; ++i) k.kernel[i] = float(g[i] / sum);
  return k;
}
