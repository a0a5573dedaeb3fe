#pragma once

#include <GL/glew.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "gpu/shader_sources.h"

// The shader programs of the program, built once at start-up in catalogue order.
// Each program's GLSL lives in gpu/shaders: the fragment stage in <name>.frag.glsl,
// the shared vertex stage in common.vert.glsl (sh_distort has its own
// sh_distort.vert.glsl). A fragment file may begin with a line
//     //#include lib_<something>.glsl
// naming shared GLSL functions (hash, IMap, chroma_mix) that are put in front of it.
enum class prog {
  sh_diffuse, sh_sharpen, sh_blur_h, sh_blur_v, sh_area_blur, sh_area_sharpen, sh_area_copy,
  sh_advect, sh_advect_b, sh_advect_plain, sh_advect_chroma, sh_divergence, sh_project,
  sh_light_alpha, sh_light_layer, sh_mat_alpha, sh_remap, sh_remap_filtered, sh_layer_flat,
  sh_mat_view, sh_dab, sh_dab_uv, sh_circle_clamp, sh_bristle_noise, sh_ring, sh_color_wheel,
  sh_normal_from_alpha, sh_glass, sh_glass_mask, sh_glass_rays, sh_glass_kept, sh_glass_shape,
  sh_dither, sh_distort, sh_changed_tiles, sh_field_tiles, sh_damp, sh_divergence_gated,
  sh_advect_gated, sh_pressure_pack, sh_jacobi_packed, sh_pressure_unpack,
  sh_tiles_reduce,
  count
};
constexpr int program_count = int(prog::count);

const char* program_name(prog p);

// One linked program with its uniform locations, looked up by exact name.
struct program_record {
  GLuint program = 0;
  std::vector<std::pair<std::string, GLint>> uniforms;  // every non-sampler uniform
  bool built = false;                                  // compiled and linked cleanly

  // Location of a non-sampler uniform of the catalogue; -1 if the linker removed
  // it. Asking for a name the catalogue does not list is a programming error.
  GLint loc(const char* name) const;
};

class shader_catalogue {
 public:
  shader_catalogue() = default;
  ~shader_catalogue();  // frees the programs; the OpenGL context must still exist
  shader_catalogue(const shader_catalogue&) = delete;
  shader_catalogue& operator=(const shader_catalogue&) = delete;

  // Builds every program in catalogue order, binds each sampler to its fixed
  // texture unit and stores the other uniforms' locations. A program that fails to
  // compile or link writes its name and the driver's log to standard error and is
  // stored all the same (`built` false). A missing source file is reported the same
  // way; that program's record then holds program 0 and locations -1. Building
  // again first frees what an earlier build made. Leaves no program current.
  // `lookup` gives a file's text (nullptr if there is none); the embedded files by
  // default.
  using source_lookup = const char* (*)(const char* file_name);
  void build(source_lookup lookup = shader_source);

  const program_record& operator[](prog p) const { return records_[size_t(p)]; }

  // Makes the program current and returns its record, for setting uniforms.
  const program_record& use(prog p) const;

  // Uniform setters on the current program (the one `use` made current).
  static void set(GLint loc, float v) { glUniform1f(loc, v); }
  static void set(GLint loc, float a, float b) { glUniform2f(loc, a, b); }
  static void set(GLint loc, float a, float b, float c) { glUniform3f(loc, a, b, c); }
  static void set(GLint loc, float a, float b, float c, float d) { glUniform4f(loc, a, b, c, d); }
  static void set_int(GLint loc, int v) { glUniform1i(loc, v); }

 private:
  void release();
  std::array<program_record, program_count> records_{};
  GLuint vertex_shader_ = 0;
  std::vector<GLuint> shaders_;  // every other shader object made by build
};

// The 9-tap Gaussian kernel of the blur programs for a variance s:
// kcenter = k4 and kernel = (k0, k1, k2, k3), outermost weight first, all nine
// weights summing to 1. A variance of 0 or less gives the identity (kcenter 1).
struct blur_kernel {
  float kcenter = 1;
  float kernel[4] = {0, 0, 0, 0};
};
blur_kernel make_blur_kernel(float variance);
