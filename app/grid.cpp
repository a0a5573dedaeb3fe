/*
 * Turns keys, pointer motion and wheel steps into changes of the grid's state, and draws the
 * lattice from that state with OpenGL's matrix stack and a distortion shader. The input functions
 * touch no OpenGL; they write grid_state and, for capture, the pointer bits of frame_state.
 * draw_grid advances the wobble and draws between begin_grid_pass and end_grid_pass. The pass and
 * grid_clip_position take their matrices from the same two functions, so a change to either
 * function reaches both.
 */
#include "app/grid.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "gpu/catalogue.h"
#include "gpu/gl_state.h"
#include "gpu/primitives.h"

namespace {

constexpr float degrees = 3.14159265358979f / 180.0f;
constexpr float lattice_size = 400;
constexpr float far_plane = 1000;

// Colour-wheel drags (0x02, 0x04, 0x08) and the pointer over a gadget (0x10).
constexpr int interface_bits = 0x02 | 0x04 | 0x08 | 0x10;

grid_matrix identity() {
  grid_matrix m{};
  m[0] = m[5] = m[10] = m[15] = 1;
  return m;
}

// a x b, column-major.
grid_matrix multiply(const grid_matrix& a, const grid_matrix& b) {
  // The right-hand matrix acts on a point first, so a chain of products is read from its last
  // factor back to its first.
  grid_matrix r{};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[size_t(k * 4 + row)] * b[size_t(col * 4 + k)];
      r[size_t(col * 4 + row)] = s;
    }
  return r;
}

grid_matrix translation(const std::array<float, 3>& t) {
  grid_matrix m = identity();
  m[12] = t[0];
  m[13] = t[1];
  m[14] = t[2];
  return m;
}

// Rotation by `deg` degrees about the axis 0 (x), 1 (y) or 2 (z), counter-clockwise
// looking down the axis, as glRotate.
grid_matrix rotation(int axis, float deg) {
  const float c = std::cos(deg * degrees), s = std::sin(deg * degrees);
  grid_matrix m = identity();
  // Taking the other two axes in cyclic order gives the sine its sign: for y (1), a is z and b is
  // x, so a positive angle turns z towards x.
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;  // the plane turned
  m[size_t(a * 4 + a)] = c;
  m[size_t(a * 4 + b)] = s;
  m[size_t(b * 4 + a)] = -s;
  m[size_t(b * 4 + b)] = c;
  return m;
}

std::array<float, 4> transform(const grid_matrix& m, const std::array<float, 4>& p) {
  std::array<float, 4> r{};
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 4; ++k) r[size_t(row)] += m[size_t(k * 4 + row)] * p[size_t(k)];
  return r;
}

}  // namespace

bool grid_edit_capturing(const grid_state& g, const frame_state& f) {
  return g.grid_edit && (f.pointer_state & grid_edit_bit);
}

bool grid_key_edits(const grid_state& g, uint8_t modifier_keys) {
  // With the grid hidden this is false even under Ctrl, so grid_key falls through and shows the
  // grid instead.
  return ((modifier_keys & modifier::ctrl) || g.grid_edit) && g.grid_visible;
}

void toggle_grid_spin(grid_state& g) {
  g.grid_spin = !g.grid_spin;
}

void toggle_grid_edit(grid_state& g, frame_state& f) {
  g.grid_edit = !g.grid_edit;
  // Clears the whole mask, not just grid_edit_bit, so any drag or capture noted there ends with
  // the switch in either direction.
  f.pointer_state = 0;
}

void toggle_grid_visible(grid_state& g) {
  g.grid_visible = !g.grid_visible;
}

void grid_key(grid_state& g, frame_state& f, uint8_t modifier_keys) {
  if (modifier_keys == modifier::shift)
    toggle_grid_spin(g);
  else if (grid_key_edits(g, modifier_keys))
    toggle_grid_edit(g, f);
  else
    toggle_grid_visible(g);
}

void grid_edit_capture(grid_state& g, frame_state& f, bool size_drag, float move_x, float move_y,
                       const canvas_size& c) {
  // The size drag and the interface bits only keep the capture from starting here. Once
  // grid_edit_bit is set, this function goes on moving the grid until something else clears the
  // bit.
  if (g.grid_edit && (f.pointer_state & interface_bits) == 0 && !size_drag)
    f.pointer_state |= grid_edit_bit;
  if (!grid_edit_capturing(g, f)) return;

  const float vx = move_x, vy = move_y;
  const float W = float(c.canvas_width), H = float(c.canvas_height);
  const uint8_t m = f.modifier_keys;
  using namespace modifier;
  if (f.paint_button) {
    if (m == shift) {
      // Motion is a fraction of the canvas, so it is scaled to pixels: 0.1 of a 1000-pixel width
      // shifts the grid by 100 units. The y term is subtracted because pointer y grows downwards
      // while the grid's y grows upwards.
      g.grid_shift[0] += vx * W;
      g.grid_shift[1] -= vy * H;
    } else if (m == ctrl) {
      g.grid_shift[0] += vx * W;
      g.grid_shift[2] += vy * H;
    } else if (m == alt) {
      g.grid_rotation[0] += vy * 100;
      g.grid_rotation[1] += vx * 100;
    } else if (m == (alt | shift)) {
      g.grid_translation[0] += vx * W;
      g.grid_translation[1] -= vy * H;
    } else if (m == (alt | ctrl)) {
      g.grid_translation[0] += vx * W;
      g.grid_translation[2] += vy * H;
    } else {
      // Any other modifier mask ends up here, not only the empty one. A drag over 0.1 of the
      // canvas changes alpha by 1, half of the range kept below.
      g.grid_alpha += vx * 10 + vy * 10;
    }
  }
  g.grid_alpha = std::clamp(g.grid_alpha, -1.0f, 1.0f);
  if (f.right_button && m == alt) g.grid_rotation[1] += vx * 100;
}

void grid_wheel(grid_state& g, uint8_t modifier_keys, int wheel) {
  if (wheel == 0) return;
  // Only the sign of the wheel counts, so a report of 5 still moves one step.
  const int step = wheel > 0 ? 1 : -1;
  if (modifier_keys == modifier::shift)
    g.grid_distortion = std::clamp(g.grid_distortion + 0.1f * float(step), -1.0f, 1.0f);
  else if (modifier_keys == modifier::ctrl)
    g.grid_fov += 10.0f * float(step);
  else
    g.grid_cells = clamp_grid_cells(g.grid_cells + step);
}

void reset_grid_translation(grid_state& g) {
  g.grid_translation = {0, 0, 0};
}

// --- projection --------------------------------------------------------------

float grid_projection_fov(float fov) {
  return std::clamp(fov, 1.0f, 179.0f);
}

grid_matrix grid_projection(float fov, float aspect) {
  // The perspective of the near plane at 0: every point in front of the eye lands
  // on the far end of the depth range, which is harmless because the canvas
  // targets have no depth buffer.
  const float f = 1.0f / std::tan(grid_projection_fov(fov) * degrees / 2);
  const float near_plane = 0;
  grid_matrix m{};
  m[0] = f / aspect;
  m[5] = f;
  // With the near plane at 0 this is -1 and m[14] is 0, so clip z equals clip w and the depth
  // after division is 1.
  m[10] = (far_plane + near_plane) / (near_plane - far_plane);
  m[11] = -1;
  m[14] = 2 * far_plane * near_plane / (near_plane - far_plane);
  return m;
}

grid_matrix grid_modelview(const grid_state& g) {
  // A phase step is 10 degrees, so the wobble repeats after 36 steps and the wrap at 3600 causes
  // no jump. Phase 0 still adds half a degree about y, since the cosine is 1 there.
  const float wobble = 10.0f * float(g.grid_phase) * degrees;
  // A lattice point meets these in reverse: grid_translation, then the turns about z, y and x,
  // then grid_shift. That is why the translation moves along the turned axes and the shift along
  // the viewer's.
  grid_matrix m = translation(g.grid_shift);
  m = multiply(m, rotation(0, g.grid_rotation[0] + 0.5f * std::sin(wobble)));
  m = multiply(m, rotation(1, g.grid_rotation[1] + 0.5f * std::cos(wobble)));
  m = multiply(m, rotation(2, g.grid_rotation[2]));
  return multiply(m, translation(g.grid_translation));
}

std::array<float, 4> grid_clip_position(const grid_state& g, float aspect, float x, float y,
                                        float z) {
  const grid_matrix mvp = multiply(grid_projection(g.grid_fov, aspect), grid_modelview(g));
  std::array<float, 4> p = transform(mvp, {x, y, z, 1});
  // The lines' vertex stage pulls each position towards its direction from the eye.
  const float nx = p[0] / p[3], ny = p[1] / p[3], nz = p[2] / p[3];
  const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (len > 0) {
    // Blends x and y towards the unit-length direction, scaled by w to stay in clip space. For a
    // divided position (1, 0, 1) the length is 1.414, so distortion 1 moves x to 0.707, 0 leaves
    // it and -1 pushes it to 1.293.
    p[0] += (nx / len * p[3] - p[0]) * g.grid_distortion;
    p[1] += (ny / len * p[3] - p[1]) * g.grid_distortion;
  }
  return p;
}

// --- drawing ----------------------------------------------------------------

void begin_grid_pass(const grid_state& g, const canvas_size& c, const shader_catalogue& shaders) {
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const program_record& r = shaders.use(prog::sh_distort);
  shader_catalogue::set(r.loc("front"), g.grid_shift[2] / 200.0f);
  shader_catalogue::set(r.loc("distortion"), g.grid_distortion);
  glColor4f(1, 1, 1, g.grid_alpha);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_NOTEQUAL, 0);
  glEnable(GL_DEPTH_TEST);

  glViewport(0, 0, c.canvas_width, c.canvas_height);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(grid_projection(g.grid_fov, c.canvas_aspect).data());
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(grid_modelview(g).data());
}

void end_grid_pass(const canvas_size& c) {
  glUseProgram(0);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  set_ortho_target(c.canvas_width, c.canvas_height);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void draw_grid(grid_state& g, bool held_back, const canvas_size& c,
               const shader_catalogue& shaders) {
  if (!g.grid_visible || held_back) return;
  // Reached only when the grid is drawn, so a spinning grid keeps its phase while hidden or held
  // back and goes on from there.
  g.grid_phase = g.grid_spin ? (g.grid_phase + 1) % 3600 : 0;
  begin_grid_pass(g, c, shaders);
  grid_lattice(clamp_grid_cells(g.grid_cells), lattice_size);
  end_grid_pass(c);
}
