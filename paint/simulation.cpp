#include "paint/simulation.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "gpu/primitives.h"
#include "paint/composite.h"

namespace {

void bind_texture(int unit, GLuint texture) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, texture);
}

// Binds `t` as the target of the next pass, first taking its texture off every
// texture unit a pass here uses: a texture that is read while it is being drawn
// into gives whatever the rasterizer's tiles happen to have written, which
// differs from run to run on a renderer that draws tiles in parallel.
constexpr int units_used = 5;
void draw_into(const render_target& t) {
  for (int unit = 0; unit < units_used; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (GLuint(bound) == t.texture()) glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  t.bind();
}

// The usual state between passes.
void restore_state() {
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// An untextured full quad of one colour, no program, no blending.
void fill(const render_target& t, const canvas_size& c, float r, float g, float b, float a) {
  draw_into(t);
  glUseProgram(0);
  glDisable(GL_BLEND);
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_TEXTURE_2D);
  glColor4f(r, g, b, a);
  canvas_quad(c);
  glEnable(GL_TEXTURE_2D);
}

// A full quad of the bound target with a fixed-function texture on unit 0,
// modulated by the current colour.
void textured_quad(GLuint texture, const canvas_size& c) {
  glUseProgram(0);
  bind_texture(0, texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  canvas_quad(c);
}

// The alpha test (pass when alpha is not 0) stays on for the whole run, but a
// pass whose alpha is a wetness, or a factor it multiplies by, must write its
// zeros too: a dropped fragment would leave the old value standing, so fully
// dry paint would keep its motion or turn wet again.
struct alpha_test_off {
  alpha_test_off() { glDisable(GL_ALPHA_TEST); }
  ~alpha_test_off() { glEnable(GL_ALPHA_TEST); }
  alpha_test_off(const alpha_test_off&) = delete;
  alpha_test_off& operator=(const alpha_test_off&) = delete;
};

// The gates on the bound target: the value is cancelled under the selection mask
// and, while drying is on, kept only as far as the paint is wet. `c` is the size
// of the bound target.
void apply_gates(sim_buffers& b, bool drying, const canvas_size& c) {
  alpha_test_off zeros_count;
  glEnable(GL_BLEND);
  glColor4f(0, 0, 0, 1);
  glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
  textured_quad(b.mask_buffer().texture(), c);
  if (drying) {
    glBlendFunc(GL_ZERO, GL_SRC_ALPHA);
    textured_quad(b.wet_buffer.texture(), c);
  }
  glDisable(GL_BLEND);
}

// The textures and switch of the programs that apply the gates as they write
// (units 3 and 4; gate_textures_off takes them off again).
void gate_textures(const program_record& r, sim_buffers& b, bool drying) {
  shader_catalogue::set(r.loc("drying"), drying ? 1.0f : 0.0f);
  bind_texture(3, b.mask_buffer().texture());
  bind_texture(4, b.wet_buffer.texture());
}
void gate_textures_off() {
  bind_texture(4, 0);
  bind_texture(3, 0);
  glActiveTexture(GL_TEXTURE0);
}

// The uniforms every advection program gets.
void advect_uniforms(const program_record& r, float ratio, const sim_state& s) {
  shader_catalogue::set(r.loc("ratio"), ratio);
  shader_catalogue::set(r.loc("softness"), s.softness);
  shader_catalogue::set(r.loc("tension"), s.tension);
}

// The canvas texels the fluidity-1 advection covers: the square around the
// last stroke segment, or the whole canvas when that square would be larger.
texel_rect segment_area(const sim_stroke_input& in, const canvas_size& c) {
  const quad_vertices q = segment_quad_vertices(c, in.brush_x, in.brush_y,
                                                in.stroke_size * in.pen_pressure, in.move_x,
                                                in.move_y);
  return clip(texel_rect::around(q[0].x, q[0].y, q[2].x, q[2].y), c.canvas_width,
              c.canvas_height);
}

// What an advection pass of this frame covers (empty when it draws nothing)
// and which texels of its sources it can read: the covered texels grown by the
// farthest the field can carry a read (the source point and the braking read),
// with a texel more for the filtering. The whole canvas where that is not
// known: flowing paint, velocity left from earlier frames, a read that wraps
// round a repeating edge, or the reference passes.
struct advection_plan {
  bool draws = false;
  texel_rect covered;
  texel_rect reads;
};

advection_plan plan_advection(const sim_state& s, const sim_stroke_input& in, bool flowing,
                              const canvas_size& c) {
  const texel_rect canvas = texel_rect::whole(c.canvas_width, c.canvas_height);
  advection_plan p;
  if (s.full_passes) {
    p.draws = flowing || in.moving;
    p.covered = !p.draws ? texel_rect{} : flowing ? canvas : segment_area(in, c);
    p.reads = canvas;
    return p;
  }
  if (flowing) {
    p.draws = true;
    p.covered = p.reads = canvas;
    return p;
  }
  if (!in.moving) return p;
  p.draws = true;
  p.covered = segment_area(in, c);
  const bool field_known = clip(s.velocity_area, c.canvas_width, c.canvas_height).empty();
  // A read goes back at most the whole step (the braking read), the step being
  // the velocity in canvas widths over the canvas's larger side; twice that
  // allows for the braking factor.
  const float reach = 2 * in.velocity_max * float(std::max(c.canvas_width, c.canvas_height)) + 3;
  const texel_rect reads = grow(p.covered, int(std::ceil(std::min(reach, 1e7f))));
  if (s.full_passes || !field_known || (s.edge_mode == 1 && crosses_edge(reads, c.canvas_width,
                                                                          c.canvas_height)))
    p.reads = canvas;
  else
    p.reads = clip(reads, c.canvas_width, c.canvas_height);
  return p;
}

// Draws the advection's area: the whole canvas for flowing paint, else the
// square around the last stroke segment.
void advection_area(bool flowing, const sim_stroke_input& in, const canvas_size& c) {
  if (flowing)
    canvas_quad(c);
  else
    segment_quad(c, in.brush_x, in.brush_y, in.stroke_size * in.pen_pressure, in.move_x,
                 in.move_y);
}

// The copy a pass reads instead of the target it writes, over the texels it reads.
void copy_for_reading(const render_target& from, const render_target& to, const texel_rect& reads,
                      const canvas_size& c) {
  if (reads.empty()) return;
  if (reads == texel_rect::whole(c.canvas_width, c.canvas_height))
    copy_buffer(from, to);
  else
    copy_buffer_area(from, to, reads);
}

// ---- where flowing paint's passes run --------------------------------------------------

// Where the passes of a flowing frame (fluidity below 1) run. The whole canvas
// for the reference passes, in warp mode, while the field or the wet texels are
// not known, and where a pass would read round a repeating edge. Otherwise the
// field that is not settled, grown by what one frame can carry (`work`): the
// paint's advection and every velocity pass run there, and the pressure solve
// on the reduced texels under it; the drying runs there and wherever the
// canvas is still wet. Outside, the field counts as settled and is left as it
// is.
struct flow_plan {
  bool whole = true;
  bool learn = false;   // the field tiles are read back to find the areas
  texel_rect work;      // canvas texels
  texel_rect copies;    // what the advection reads of its copies
  // The drying's canvas texels: whole tiles, at most one rectangle per row of
  // tiles, top to bottom; none without drying. `drying` bounds them.
  std::vector<texel_rect> drying_rows;
  texel_rect drying;
  texel_rect reduced;   // texels of the reduced grid, y down like the canvas
  // Canvas texels whose tiles the tile passes cover.
  std::vector<texel_rect> tiles;
};

int pressure_iterations_for(const settings& set) {
  return int(16 * (1 - set.fluidity * set.fluidity));
}

// How far a read of the advection reaches (the braking read goes back the
// whole step; twice that allows for the braking factor), with the filtering,
// for velocity components up to `top` canvas widths a frame.
int advection_reach(float top, const canvas_size& c) {
  const float reach = 2 * top * float(std::max(c.canvas_width, c.canvas_height)) + 3;
  return int(std::ceil(std::min(reach, 1e7f)));
}

// How far one frame can spread the field: the pressure solve moves one
// reduced texel an iteration (with the neighbours the divergence, the
// iterations and the projection read), the viscosity four texels, and the
// field carries itself.
int field_spread(const settings& set, float top, const sim_buffers& b, const canvas_size& c) {
  const int rw = std::max(1, b.pressure[0].width()), rh = std::max(1, b.pressure[0].height());
  const int d = std::max((c.canvas_width + rw - 1) / rw, (c.canvas_height + rh - 1) / rh);
  return (pressure_iterations_for(set) + 3) * d + 4 + advection_reach(top, c);
}

// The reduced-grid texels under canvas texels `r`, one more on each side.
texel_rect reduced_under(const texel_rect& r, const sim_buffers& b, const canvas_size& c) {
  const int rw = b.pressure[0].width(), rh = b.pressure[0].height();
  const float fx = float(c.canvas_width) / float(rw), fy = float(c.canvas_height) / float(rh);
  const texel_rect g{int(std::floor(float(r.x0) / fx)) - 1, int(std::floor(float(r.y0) / fy)) - 1,
                     int(std::ceil(float(r.x1) / fx)) + 1, int(std::ceil(float(r.y1) / fy)) + 1};
  return clip(g, rw, rh);
}

// The change_tiles texels (y down) of the tiles that hold canvas texels `r`.
// Tile rows count from the bottom of the canvas, like the images' rows.
texel_rect tiles_of(const texel_rect& r, const sim_buffers& b, const canvas_size& c) {
  const texel_rect a = clip(r, c.canvas_width, c.canvas_height);
  if (a.empty()) return {};
  const int t = sim_buffers::change_tile, th = b.change_tiles.height();
  const int up0 = (c.canvas_height - a.y1) / t, up1 = (c.canvas_height - a.y0 + t - 1) / t;
  return clip({a.x0 / t, th - up1, (a.x1 + t - 1) / t, th - up0}, b.change_tiles.width(), th);
}

// The canvas texels of the tiles that hold canvas texels `r`.
texel_rect whole_tiles(const texel_rect& r, const sim_buffers& b, const canvas_size& c) {
  const texel_rect k = tiles_of(r, b, c);
  if (k.empty()) return {};
  const int t = sim_buffers::change_tile, th = b.change_tiles.height();
  const int up0 = th - k.y1, up1 = th - k.y0;
  return clip({k.x0 * t, c.canvas_height - up1 * t, k.x1 * t, c.canvas_height - up0 * t},
              c.canvas_width, c.canvas_height);
}

// The whole tiles under canvas texels `parts`, as one rectangle per row of
// tiles (from the first tile of the row under a part to the last), top to
// bottom, rows with the same span joined.
std::vector<texel_rect> tile_rows(const std::vector<texel_rect>& parts, const sim_buffers& b,
                                  const canvas_size& c) {
  const int t = sim_buffers::change_tile, th = b.change_tiles.height();
  const int W = c.canvas_width, H = c.canvas_height;
  // Per row of tiles counted from the top (change_tiles rows y down).
  std::vector<std::pair<int, int>> span(size_t(std::max(th, 0)), {W, 0});
  for (const texel_rect& r : parts) {
    const texel_rect k = tiles_of(r, b, c);
    if (k.empty()) continue;
    for (int j = k.y0; j < k.y1; ++j) {
      span[size_t(j)].first = std::min(span[size_t(j)].first, k.x0 * t);
      span[size_t(j)].second = std::max(span[size_t(j)].second, std::min(W, k.x1 * t));
    }
  }
  std::vector<texel_rect> rows;
  for (int j = 0; j < th; ++j) {
    const auto [x0, x1] = span[size_t(j)];
    if (x1 <= x0) continue;
    // Tile row j from the top is th - 1 - j from the bottom.
    const int up = th - 1 - j;
    const texel_rect row{x0, std::max(0, H - (up + 1) * t), x1, H - up * t};
    if (!rows.empty() && rows.back().x0 == row.x0 && rows.back().x1 == row.x1 &&
        rows.back().y1 == row.y0)
      rows.back().y1 = row.y1;
    else
      rows.push_back(row);
  }
  return rows;
}

texel_rect bounds_of(const std::vector<texel_rect>& rows) {
  texel_rect r;
  for (const texel_rect& k : rows) r = unite(r, k);
  return r;
}

flow_plan plan_flow(const sim_state& s, const sim_stroke_input& in, const settings& set,
                    const sim_buffers& b, const canvas_size& c) {
  const int W = c.canvas_width, H = c.canvas_height;
  const texel_rect canvas = texel_rect::whole(W, H);
  const bool drying = set.drying != 0;
  flow_plan p;
  p.work = p.copies = canvas;
  p.tiles = {canvas};
  p.drying = drying ? canvas : texel_rect{};
  if (drying) p.drying_rows = {canvas};
  p.reduced = texel_rect::whole(b.pressure[0].width(), b.pressure[0].height());
  if (s.full_passes || s.warp_mode) return p;
  p.learn = true;
  const texel_rect unknown = sim_state::unknown_area();
  if (s.moving_area == unknown || (drying && s.wet_area == unknown)) return p;

  const texel_rect field = clip(unite(s.moving_area, in.velocity_painted), W, H);
  const float top = std::max(s.velocity_top, in.velocity_max);
  const texel_rect work = grow(field, field_spread(set, top, b, c));
  const texel_rect reads = grow(work, advection_reach(top, c));
  if (s.edge_mode == 1 && crosses_edge(reads, W, H)) return p;
  p.whole = false;
  p.work = clip(work, W, H);
  // The tile comparison after the advection reads the copies over whole tiles.
  p.copies = unite(clip(reads, W, H), whole_tiles(p.work, b, c));
  if (drying) {
    // The drying runs over whole tiles: round the work as far as the gates
    // read the wetness (the reduced grid's texels with their filtering), and
    // round the wetness that differs from untouched canvas as far as one
    // frame carries and spreads it where the field is settled (outside the
    // work). Elsewhere the wetness is that of untouched canvas, which the
    // frame sets (find_areas); reads that reach there get what the whole
    // canvas drying would give.
    const int reach = advection_reach(settled_speed / float(W), c) + 1;
    std::vector<texel_rect> parts{grow(p.work, 6), grow(in.painted, reach)};
    for (const texel_rect& r : s.wet_rows) parts.push_back(grow(r, reach));
    p.drying_rows = tile_rows(parts, b, c);
    p.drying = bounds_of(p.drying_rows);
  } else {
    p.drying_rows.clear();
    p.drying = {};
  }
  p.reduced = p.work.empty() ? texel_rect{} : reduced_under(p.work, b, c);
  // The drying covers the work.
  p.tiles = drying ? p.drying_rows : std::vector<texel_rect>{p.work};
  return p;
}

// Restricts the passes into a canvas-size (or reduced) target to `r` unless
// the plan covers the whole canvas.
struct pass_scissor {
  scissor_scope scope;
  pass_scissor(const flow_plan* plan, const texel_rect& r, int target_h) {
    if (plan && !plan->whole) scope.set(r, target_h);
  }
};

// ---- the passes ---------------------------------------------------------------------------

texel_rect advect_layer(sim_state& s, const sim_stroke_input& in, const settings& set,
                        layer& active, sim_buffers& b, const shader_catalogue& shaders,
                        const canvas_size& c, const flow_plan* flow) {
  const bool flowing = flow != nullptr;
  advection_plan plan;
  if (flowing) {
    plan.draws = !flow->work.empty();
    plan.covered = flow->work;
    plan.reads = plan.draws ? flow->copies : texel_rect{};
  } else {
    plan = plan_advection(s, in, false, c);
  }
  // Nothing is drawn at fluidity 1 without motion: the copies would go unread
  // (the reference passes make them all the same).
  copy_for_reading(active.fbo_col, b.colour_copy(), plan.reads, c);
  copy_for_reading(active.fbo_mat, b.material_copy, plan.reads, c);
  if (!plan.draws) return {};

  // Thickness. At fluidity 1 the stroke area is advected without the aspect ratio.
  draw_into(active.fbo_mat);
  pass_scissor only(flow, plan.covered, c.canvas_height);
  const program_record& rb = shaders.use(prog::sh_advect_b);
  shader_catalogue::set(rb.loc("power"), 1.0f);
  advect_uniforms(rb, flowing ? c.canvas_aspect : 1.0f, s);
  bind_texture(2, b.material_copy.texture());
  bind_texture(1, b.material_copy.texture());
  bind_texture(0, b.velocity[0].texture());
  advection_area(flowing, in, c);

  // Colour, keeping hues saturated where they mix.
  draw_into(active.fbo_col);
  const program_record& rc = shaders.use(prog::sh_advect_chroma);
  shader_catalogue::set(rc.loc("power"), 1.0f);
  advect_uniforms(rc, c.canvas_aspect, s);
  shader_catalogue::set(rc.loc("chroma"),
                        set.smudge_chroma > 0 ? 10 + (1 - set.smudge_chroma) * 200 : 0.0f);
  bind_texture(2, active.fbo_mat.texture());
  bind_texture(1, b.colour_copy().texture());
  bind_texture(0, b.velocity[0].texture());
  advection_area(flowing, in, c);
  return plan.covered;
}

texel_rect advect_warp_map(sim_state& s, const sim_stroke_input& in, const settings& set,
                           sim_buffers& b, const shader_catalogue& shaders, const canvas_size& c) {
  const bool flowing = set.fluidity < 1;
  const advection_plan plan = plan_advection(s, in, flowing, c);
  copy_for_reading(b.warp_map, b.velocity[2], plan.reads, c);
  if (!plan.draws) return {};
  draw_into(b.warp_map);
  const program_record& r = shaders.use(prog::sh_advect_plain);
  advect_uniforms(r, flowing ? c.canvas_aspect : 1.0f, s);
  bind_texture(1, b.velocity[2].texture());
  bind_texture(0, b.velocity[0].texture());
  advection_area(flowing, in, c);
  return plan.covered;
}

// The drying's diffusion pass with its settings, the same for the canvas and
// for the texel of untouched canvas that stands for it.
void use_drying_diffusion(const settings& set, const shader_catalogue& shaders,
                          const canvas_size& c) {
  const float sp = set.drying_speed;
  const program_record& rd = shaders.use(prog::sh_diffuse);
  shader_catalogue::set(rd.loc("offset"), c.texel_w, c.texel_h);
  shader_catalogue::set(rd.loc("spread"), sp);
  shader_catalogue::set(rd.loc("spdiff"), 1 + 4 * sp + std::pow(sp, 10.0f));
  shader_catalogue::set(rd.loc("settle"), sim_dry_wetness);
}

// The wetness is carried like the paint, then dries by implicit diffusion: a
// uniform wetness w becomes w (1 + 4s) / (1 + 4s + s^10) per frame, and a
// wetness below sim_dry_wetness becomes 0.
void dry(const settings& set, layer& active, sim_buffers& b, const shader_catalogue& shaders,
         const sim_state& s, const canvas_size& c, const flow_plan& plan) {
  alpha_test_off zeros_count;
  draw_into(b.scratch_buffer());
  {
    const program_record& ra = shaders.use(prog::sh_advect);
    shader_catalogue::set(ra.loc("power"), 1.0f);
    advect_uniforms(ra, c.canvas_aspect, s);
    bind_texture(2, active.fbo_mat.texture());
    bind_texture(1, b.wet_buffer.texture());
    bind_texture(0, b.velocity[0].texture());
    // A texel more, which the diffusion reads (rows drawn twice there give
    // the same texels).
    for (const texel_rect& row : plan.drying_rows) {
      pass_scissor only(&plan, grow(row, 1), c.canvas_height);
      canvas_quad(c);
    }
  }

  draw_into(b.wet_buffer);
  // Texel for texel, as the texel of untouched canvas is read (dry_ambient).
  texel_reads centres{&b.scratch_buffer()};
  use_drying_diffusion(set, shaders, c);
  bind_texture(1, b.scratch_buffer().texture());
  bind_texture(0, b.scratch_buffer().texture());
  for (const texel_rect& row : plan.drying_rows) {
    pass_scissor only(&plan, row, c.canvas_height);
    canvas_quad(c);
  }
}

// The same drying on the one texel of untouched canvas: a uniform wetness,
// still, stays uniform, and every texel of it comes out as this one does
// (still, the advection gives the texel itself, so a copy stands for it).
void dry_ambient(const settings& set, sim_buffers& b, const shader_catalogue& shaders,
                 const canvas_size& c) {
  alpha_test_off zeros_count;
  copy_buffer(b.dry_ambient, b.dry_ambient_copy);
  draw_into(b.dry_ambient);
  use_drying_diffusion(set, shaders, c);
  bind_texture(1, b.dry_ambient_copy.texture());
  bind_texture(0, b.dry_ambient_copy.texture());
  canvas_size one;
  one.set(1, 1);
  canvas_quad(one);
}

// The change_blocks texels (y down) under change_tiles texels `k` (y down).
texel_rect blocks_under(const texel_rect& k, const sim_buffers& b) {
  const int th = b.change_tiles.height(), bh = b.change_blocks.height();
  const int f = sim_buffers::change_tile / sim_buffers::change_block;
  return clip({k.x0 * f, bh - (th - k.y0) * f, k.x1 * f, bh - (th - k.y1) * f},
              b.change_blocks.width(), bh);
}

// The second step of the tile passes: each tile of `tiles` (y down) takes the
// largest value of each channel over its blocks, in the channels the colour
// mask lets through.
void reduce_blocks(sim_buffers& b, const shader_catalogue& shaders, const texel_rect& tiles) {
  render_target& blocks = b.change_blocks;
  draw_into(b.change_tiles);
  scissor_scope only(tiles, b.change_tiles.height());
  const program_record& r = shaders.use(prog::sh_tiles_reduce);
  shader_catalogue::set(r.loc("texels"), float(blocks.width()), float(blocks.height()));
  bind_texture(0, blocks.texture());
  canvas_size grid;
  grid.set(b.change_tiles.width(), b.change_tiles.height());
  canvas_quad(grid);
}

// The first step of the tile passes: a full quad of the blocks target (the
// program and its textures already set), over the blocks under tiles `k`.
void draw_blocks(sim_buffers& b, const texel_rect& k) {
  draw_into(b.change_blocks);
  scissor_scope only(blocks_under(k, b), b.change_blocks.height());
  canvas_size grid;
  grid.set(b.change_blocks.width(), b.change_blocks.height());
  canvas_quad(grid);
}

// Marks in red, one texel per tile, where the active layer's colour or
// material now differs from the copies the advection read from (colour_copy
// and material_copy): where the flowing paint really moved this frame.
// The tiles are cleared first; only those of the plan's work are compared.
void mark_moved_paint(const layer& active, sim_buffers& b, const shader_catalogue& shaders,
                      const canvas_size& c, const flow_plan& plan) {
  render_target& tiles = b.change_tiles;
  draw_into(tiles);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);  // tiles outside the work stay unmarked
  const texel_rect part = tiles_of(plan.work, b, c);
  if (part.empty()) return;
  // Unchanged blocks write their zeros.
  alpha_test_off zeros_count;
  {
    texel_reads centres{&b.material_copy, &active.fbo_mat, &b.colour_copy(), &active.fbo_col};
    const program_record& r = shaders.use(prog::sh_changed_tiles);
    shader_catalogue::set(r.loc("texels"), float(c.canvas_width), float(c.canvas_height));
    bind_texture(3, b.material_copy.texture());
    bind_texture(2, active.fbo_mat.texture());
    bind_texture(1, b.colour_copy().texture());
    bind_texture(0, active.fbo_col.texture());
    draw_blocks(b, part);
    bind_texture(3, 0);
    bind_texture(2, 0);
  }
  glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE);
  reduce_blocks(b, shaders, part);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Sets the wetness outside `dried` (rows of tile_rows) to `ambient`, the
// wetness of untouched canvas, with clears; RGB to 0 as on untouched canvas.
void set_untouched_wetness(sim_buffers& b, const std::vector<texel_rect>& dried, float ambient,
                           const canvas_size& c) {
  const int W = c.canvas_width, H = c.canvas_height;
  std::vector<texel_rect> rest;
  int y = 0;  // canvas rows above y are done
  for (const texel_rect& r : dried) {
    rest.push_back({0, y, W, r.y0});
    rest.push_back({0, r.y0, r.x0, r.y1});
    rest.push_back({r.x1, r.y0, W, r.y1});
    y = r.y1;
  }
  rest.push_back({0, y, W, H});
  b.wet_buffer.bind();
  glClearColor(0, 0, 0, ambient);
  for (const texel_rect& r : rest) {
    if (r.empty()) continue;
    scissor_scope only(r, H);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glClearColor(0, 0, 0, 0);
}

// After the frame's passes: marks the field's and the wetness's tiles (green
// and blue) over the plan's tiles, reads the tiles back and keeps what they say:
// where the paint moved (s.changed), where the field is not settled, its
// fastest component and what is still wet.
void find_areas(sim_state& s, const settings& set, sim_buffers& b,
                const shader_catalogue& shaders, const canvas_size& c, const flow_plan& plan) {
  render_target& tiles = b.change_tiles;
  const int tw = tiles.width(), th = tiles.height(), t = sim_buffers::change_tile;
  {
    alpha_test_off zeros_count;
    std::vector<texel_rect> parts;
    for (const texel_rect& part : plan.tiles) {
      const texel_rect k = tiles_of(part, b, c);
      if (!k.empty()) parts.push_back(k);
    }
    {
      texel_reads centres{&b.wet_buffer};
      const program_record& r = shaders.use(prog::sh_field_tiles);
      shader_catalogue::set(r.loc("texels"), float(c.canvas_width), float(c.canvas_height));
      bind_texture(2, b.dry_ambient.texture());
      bind_texture(1, b.wet_buffer.texture());
      bind_texture(0, b.velocity[0].texture());
      for (const texel_rect& k : parts) draw_blocks(b, k);
      bind_texture(2, 0);
    }
    glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_FALSE);
    for (const texel_rect& k : parts) reduce_blocks(b, shaders, k);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  tiles.bind();
  std::vector<float> found(size_t(tw) * size_t(th) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, tw, th, GL_RGBA, GL_FLOAT, found.data());
  texel_rect moved, field, wet;
  float top = 0;
  const float settled = settled_speed / float(c.canvas_width);
  std::vector<texel_rect> wet_tiles;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) {
      const float* k = &found[(size_t(y) * size_t(tw) + size_t(x)) * 4];
      // Tile rows count from the bottom, canvas rows from the top.
      const int row = c.canvas_height - (y + 1) * t;
      const texel_rect tile{x * t, row, (x + 1) * t, row + t};
      if (k[0] > 0.5f) moved = unite(moved, tile);
      if (k[1] >= settled) field = unite(field, tile);
      top = std::max(top, k[1]);
      if (k[2] > 0.5f) {
        wet = unite(wet, tile);
        wet_tiles.push_back(tile);
      }
    }
  const int W = c.canvas_width, H = c.canvas_height;
  s.changed = clip(moved, W, H);
  s.moving_area = clip(field, W, H);
  s.velocity_top = top;
  s.wet_area = set.drying != 0 ? clip(wet, W, H) : sim_state::unknown_area();
  s.wet_rows = set.drying != 0 ? tile_rows(wet_tiles, b, c) : std::vector<texel_rect>{};
  const texel_rect moving =
      s.moving_area.empty() ? texel_rect{} : grow(s.moving_area, field_spread(set, top, b, c));
  s.active_area = clip(unite(moving, set.drying != 0 ? s.wet_area : texel_rect{}), W, H);
  if (set.drying != 0) {
    float ambient[4] = {0, 0, 0, 0};
    b.dry_ambient.bind();
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, ambient);
    s.ambient_wetness = ambient[3];
    // Untouched canvas still dries everywhere.
    if (s.ambient_wetness != 0) s.active_area = texel_rect::whole(W, H);
    // What the drying left out is untouched canvas, as it would be now.
    if (!plan.whole) set_untouched_wetness(b, plan.drying_rows, s.ambient_wetness, c);
  }
}
void update_blur_kernel(sim_state& s, float sharpness) {
  if (sharpness == s.sharpness_used) return;
  s.sharpness_used = sharpness;
  s.blur_kernel = make_blur_kernel(sharpness * sharpness * 9);
  ++s.kernel_builds;
}

void blur_pass(prog p, const render_target& from, const render_target& to, float offset,
               const sim_state& s, const shader_catalogue& shaders, const canvas_size& c,
               const flow_plan& plan, const texel_rect& area) {
  draw_into(to);
  pass_scissor only(&plan, area, c.canvas_height);
  texel_reads centres{&from};
  const program_record& r = shaders.use(p);
  shader_catalogue::set(r.loc("offset"), offset);
  shader_catalogue::set(r.loc("kcenter"), s.blur_kernel.kcenter);
  shader_catalogue::set(r.loc("kernel"), s.blur_kernel.kernel[0], s.blur_kernel.kernel[1],
                        s.blur_kernel.kernel[2], s.blur_kernel.kernel[3]);
  bind_texture(0, from.texture());
  canvas_quad(c);
}

// The Jacobi iterations one cell a texel. Each iteration reads the pressure
// the previous one wrote, from the other of the two pressure buffers, so that
// no pass reads the target it draws into; the result ends in pressure[0].
void iterate_pressure(int n, sim_buffers& b, const shader_catalogue& shaders,
                      const flow_plan& plan, const canvas_size& reduced) {
  // Outside the plan's texels both buffers must hold the settled pressure,
  // which the iterations read round their edge.
  if (!plan.whole && n > 1)
    copy_buffer_area(b.pressure[0], b.pressure[2], grow(plan.reduced, 1));
  pass_scissor only(&plan, plan.reduced, reduced.canvas_height);
  const program_record& rp = shaders.use(prog::sh_diffuse);
  shader_catalogue::set(rp.loc("offset"), reduced.texel_w, reduced.texel_h);
  shader_catalogue::set(rp.loc("spread"), 1.0f);
  shader_catalogue::set(rp.loc("spdiff"), 4.0f);
  shader_catalogue::set(rp.loc("settle"), sim_tiny_value);
  render_target* from = &b.pressure[0];
  render_target* to = &b.pressure[2];
  {
    // The iterations read texel for texel; the projection reads pressure[0]
    // between texels.
    texel_reads centres{&b.pressure[0]};
    for (int i = 0; i < n; ++i) {
      draw_into(*to);
      bind_texture(1, from->texture());
      bind_texture(0, b.pressure[1].texture());
      canvas_quad(reduced);
      std::swap(from, to);
    }
  }
  glUseProgram(0);
  if (from != &b.pressure[0]) {
    // The copy is a blit, which the scissor also limits.
    if (plan.whole)
      copy_buffer(*from, b.pressure[0]);
    else
      copy_buffer_area(*from, b.pressure[0], plan.reduced);
  }
}

// The same iterations on the grid packed 2 x 2 cells a texel: one fragment
// updates four cells and reads six texels where four fragments read twenty.
// The divergence and the start pressure are packed first and the result is
// unpacked into pressure[0]; the cells outside the plan's keep their value, as
// the scissor leaves them in the one-cell-a-texel iterations.
void iterate_pressure_packed(int n, sim_buffers& b, const shader_catalogue& shaders,
                             const flow_plan& plan, const canvas_size& reduced) {
  const int rw = reduced.canvas_width, rh = reduced.canvas_height;
  const int pw = b.pressure_packed[0].width(), ph = b.pressure_packed[0].height();
  canvas_size packed;
  packed.set(pw, ph);
  // The plan's cells, rows from the bottom, and the packed texels (y down)
  // that hold them.
  const texel_rect& g = plan.reduced;
  const int up0 = rh - g.y1, up1 = rh - g.y0;
  const texel_rect k{g.x0 / 2, ph - (up1 + 1) / 2, (g.x1 + 1) / 2, ph - up0 / 2};
  const texel_rect around = clip(grow(k, 1), pw, ph);
  // A texel's alpha is a cell's pressure, often 0.
  alpha_test_off zeros_count;

  // The divergence, and the start pressure with the texels round the plan's
  // that the iterations read.
  const program_record& rk = shaders.use(prog::sh_pressure_pack);
  shader_catalogue::set(rk.loc("cells"), float(rw), float(rh));
  draw_into(b.pressure_packed[2]);
  {
    pass_scissor only(&plan, k, ph);
    bind_texture(0, b.pressure[1].texture());
    canvas_quad(packed);
  }
  draw_into(b.pressure_packed[0]);
  {
    pass_scissor only(&plan, around, ph);
    texel_reads centres{&b.pressure[0]};
    bind_texture(0, b.pressure[0].texture());
    canvas_quad(packed);
  }
  if (!plan.whole && n > 1) copy_buffer_area(b.pressure_packed[0], b.pressure_packed[1], around);

  GLint wrap = 0;
  glBindTexture(GL_TEXTURE_2D, b.pressure[0].texture());
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  const program_record& rp = shaders.use(prog::sh_jacobi_packed);
  shader_catalogue::set(rp.loc("texels"), float(pw), float(ph));
  shader_catalogue::set(rp.loc("cells"), float(rw), float(rh));
  shader_catalogue::set(rp.loc("active"), float(g.x0), float(up0), float(g.x1), float(up1));
  shader_catalogue::set(rp.loc("repeat"), wrap == GL_REPEAT ? 1.0f : 0.0f);
  shader_catalogue::set(rp.loc("spread"), 1.0f);
  shader_catalogue::set(rp.loc("spdiff"), 4.0f);
  shader_catalogue::set(rp.loc("settle"), sim_tiny_value);
  shader_catalogue::set(rp.loc("one"), 1.0f);
  render_target* from = &b.pressure_packed[0];
  render_target* to = &b.pressure_packed[1];
  {
    pass_scissor only(&plan, k, ph);
    for (int i = 0; i < n; ++i) {
      draw_into(*to);
      bind_texture(1, from->texture());
      bind_texture(0, b.pressure_packed[2].texture());
      canvas_quad(packed);
      std::swap(from, to);
    }
  }

  draw_into(b.pressure[0]);
  pass_scissor only(&plan, g, rh);
  const program_record& ru = shaders.use(prog::sh_pressure_unpack);
  shader_catalogue::set(ru.loc("texels"), float(pw), float(ph));
  bind_texture(1, 0);
  bind_texture(0, from->texture());
  canvas_quad(reduced);
  glUseProgram(0);
}

// Whether the divergence can read the damped field's level 0 for its reduced
// texels: the grid is the canvas's own size, or exactly half of it on both
// sides. A reduced texel's centre then falls on a texel centre, or on the
// corner its 2 x 2 texels share, where a bilinear read gives their average:
// the first mipmap level's texel, made by the same filtering, without the
// mipmaps and the trilinear reads.
bool reduced_reads_level0(const sim_buffers& b, const canvas_size& c) {
  const int rw = b.pressure[0].width(), rh = b.pressure[0].height();
  return (rw == c.canvas_width && rh == c.canvas_height) ||
         (2 * rw == c.canvas_width && 2 * rh == c.canvas_height);
}

// Divergence and the Jacobi pressure iterations on the reduced grid, starting
// from the previous frame's pressure; the result ends in pressure[0], which is
// also the next frame's start value.
void solve_pressure(sim_state& s, const settings& set, sim_buffers& b,
                    const shader_catalogue& shaders, const flow_plan& plan) {
  // The grid is as large as its targets were made (pressure_grid_size of the
  // `sim_downscale` they were made with).
  canvas_size reduced;
  reduced.set(b.pressure[0].width(), b.pressure[0].height());
  const int rh = reduced.canvas_height;
  const float hx = reduced.texel_w, hy = reduced.texel_h;
  const bool drying = set.drying != 0;
  const int n = pressure_iterations_for(set);
  s.pressure_iterations = n;

  // Reading the damped velocity through its mipmaps (or level 0 at the
  // corner of each 2 x 2 block) averages it over each reduced texel.
  draw_into(b.pressure[1]);
  {
    pass_scissor only(&plan, plan.reduced, rh);
    const program_record& rdv = shaders.use(prog::sh_divergence_gated);
    shader_catalogue::set(rdv.loc("offset"), hx, hy);
    gate_textures(rdv, b, drying);
    bind_texture(0, b.velocity[1].texture());
    canvas_quad(reduced);
    gate_textures_off();
  }

  if (n > 0 && !plan.reduced.empty()) {
    if (s.packed_pressure)
      iterate_pressure_packed(n, b, shaders, plan, reduced);
    else
      iterate_pressure(n, b, shaders, plan, reduced);
  }
  draw_into(b.pressure[0]);
  pass_scissor only(&plan, plan.reduced, rh);
  apply_gates(b, drying, reduced);
}

// Where no stroke wrote since the last frame, the images are as that frame
// left them; a write by anything else makes the areas unknown.
void check_areas(sim_state& s, const sim_stroke_input& in, const layer& active, sim_buffers& b) {
  const bool stroke = !in.painted.empty();
  const bool written = active.fbo_col.version() != s.seen_col ||
                       active.fbo_mat.version() != s.seen_mat ||
                       b.wet_buffer.version() != s.seen_wet ||
                       b.velocity[0].version() != s.seen_velocity;
  if (s.seen_layer != &active || b.composite.foreign || (written && !stroke)) {
    s.velocity_area = s.moving_area = s.wet_area = sim_state::unknown_area();
  }
  if (b.wetness_refilled) s.wet_area = sim_state::unknown_area();
  b.wetness_refilled = false;
  // What the stroke painted is wet.
  if (s.wet_area != sim_state::unknown_area()) s.wet_area = unite(s.wet_area, in.painted);
}

void note_seen(sim_state& s, const layer& active, const sim_buffers& b) {
  s.seen_layer = &active;
  s.seen_col = active.fbo_col.version();
  s.seen_mat = active.fbo_mat.version();
  s.seen_wet = b.wet_buffer.version();
  s.seen_velocity = b.velocity[0].version();
}

}  // namespace

texel_rect sim_active_area(const sim_state& s, const canvas_size& c) {
  return clip(s.active_area, c.canvas_width, c.canvas_height);
}

void update_flow_terms(sim_state& s, const settings& set, float move_x, float move_y) {
  s.stir = std::min(1.0f, (s.stir + 40 * (move_x * move_x + move_y * move_y)) * 0.9998f);
  s.flow_level += (2 * set.fluidity * set.fluidity - s.flow_level) * s.stir;
  s.tension = 0.5f * (1.8f - s.flow_level);
  s.flow_level *= 0.99f;
}

void simulate_frame(sim_state& s, const sim_stroke_input& in, const settings& set, layer& active,
                    sim_buffers& b, const shader_catalogue& shaders, const canvas_size& c) {
  s.softness = std::sqrt(set.fluid_smudge * set.fluid_smudge * 0.99f + 0.01f);
  s.pressure_iterations = 0;
  begin_layer_writes(b, active);
  check_areas(s, in, active, b);
  glDisable(GL_BLEND);

  const texel_rect canvas = texel_rect::whole(c.canvas_width, c.canvas_height);

  // 3. Without fluidity no velocity survives the frame: the paint (or the
  // warp map) moves only under the stroke, and nothing dries.
  if (set.fluidity >= 1) {
    // 1, 2. The paint (or the warp map) is carried along the field.
    if (s.warp_mode)
      s.changed = advect_warp_map(s, in, set, b, shaders, c);
    else
      s.changed = advect_layer(s, in, set, active, b, shaders, c, nullptr);
    // The field is zero already wherever neither an earlier frame nor this
    // stroke wrote it.
    const texel_rect field = unite(s.velocity_area, in.velocity_painted);
    const texel_rect written = s.full_passes ? canvas : clip(field, c.canvas_width, c.canvas_height);
    if (!written.empty()) {
      scissor_scope only(written, c.canvas_height);
      fill(b.velocity[0], c, 0, 0, 0, 1);
    }
    s.velocity_area = s.moving_area = {};
    s.velocity_top = 0;
    s.active_area = {};
    end_layer_writes(b, active, s.changed);
    note_seen(s, active, b);
    restore_state();
    return;
  }

  // Flowing paint.
  const flow_plan plan = plan_flow(s, in, set, b, c);
  const texel_rect& work = plan.work;
  s.last_work = work;
  if (!plan.whole) ++s.part_flow_frames;
  // 1, 2. The paint (or the warp map) is carried along the field; the picture
  // changes only where the paint moved.
  if (s.warp_mode) {
    s.changed = advect_warp_map(s, in, set, b, shaders, c);
  } else {
    s.changed = advect_layer(s, in, set, active, b, shaders, c, &plan);
    if (plan.learn) mark_moved_paint(active, b, shaders, c, plan);
  }

  const bool drying = set.drying != 0;
  // 4. Drying.
  if (drying && !plan.drying_rows.empty()) dry(set, active, b, shaders, s, c, plan);
  if (drying && !s.full_passes) dry_ambient(set, b, shaders, c);
  s.last_drying = drying ? plan.drying : texel_rect{};
  s.last_drying_area = 0;
  for (const texel_rect& r : plan.drying_rows) s.last_drying_area += r.width() * r.height();

  update_blur_kernel(s, set.fluid_sharpness);
  if (!work.empty()) {
    // 5, 6. Viscosity. The vertical pass reads four rows beyond the work.
    const texel_rect rows{work.x0, work.y0 - 4, work.x1, work.y1 + 4};
    const texel_rect blurred = clip(rows, c.canvas_width, c.canvas_height);
    if (set.fluid_sharpness != 0) {
      blur_pass(prog::sh_blur_h, b.velocity[0], b.velocity[1], c.texel_w, s, shaders, c, plan,
                blurred);
      blur_pass(prog::sh_blur_v, b.velocity[1], b.velocity[0], c.texel_h, s, shaders, c, plan,
                work);
    }

    // 7. Damping, then the gates; mipmaps for the reduced-resolution reads.
    draw_into(b.velocity[1]);
    {
      pass_scissor only(&plan, work, c.canvas_height);
      // The gates read the wetness and the mask between texels only at
      // reduced resolution.
      texel_reads centres{&b.mask_buffer(), &b.wet_buffer};
      glDisable(GL_BLEND);
      const program_record& r = shaders.use(prog::sh_damp);
      shader_catalogue::set(r.loc("keep"), 1 - set.fluidity * set.fluidity * set.fluidity);
      gate_textures(r, b, drying);
      bind_texture(0, b.velocity[0].texture());
      canvas_quad(c);
      gate_textures_off();
      glUseProgram(0);
    }
    // The mipmaps are made from level 0 with nothing drawing into it. Where
    // a reduced texel covers 2 x 2 texels or one, the divergence reads level
    // 0 directly (see reduced_reads_level0) and needs no mipmaps.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    bind_texture(0, b.velocity[1].texture());
    if (reduced_reads_level0(b, c)) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    } else {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      if (plan.whole) {
        glGenerateMipmapEXT(GL_TEXTURE_2D);
      } else {
        update_mipmaps(b.velocity[1], set.fluid_sharpness != 0 ? blurred : work);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
      }
    }

    // 8-10. Divergence and pressure at reduced resolution.
    solve_pressure(s, set, b, shaders, plan);

    // 11. Projection at full resolution, with friction. It and the
    // self-advection read the damped field where they write; the divergence
    // read it through its mipmaps.
    texel_reads damped{&b.velocity[1]};
    draw_into(b.velocity[2]);
    pass_scissor only(&plan, work, c.canvas_height);
    const program_record& rp = shaders.use(prog::sh_project);
    shader_catalogue::set(rp.loc("offset"), c.texel_w, c.texel_h);
    shader_catalogue::set(rp.loc("fspeed"),
                          std::sqrt(c.texel_w * c.texel_w + c.texel_h * c.texel_h) * 0.01f *
                              set.drying_speed);
    bind_texture(1, b.pressure[0].texture());
    bind_texture(0, b.velocity[1].texture());
    canvas_quad(c);

    // 12. The field carries itself.
    draw_into(b.velocity[0]);
    texel_reads gates{&b.mask_buffer(), &b.wet_buffer};
    const program_record& ra = shaders.use(prog::sh_advect_gated);
    shader_catalogue::set(ra.loc("power"), 1.0f);
    advect_uniforms(ra, c.canvas_aspect, s);
    gate_textures(ra, b, drying);
    bind_texture(2, active.fbo_mat.texture());
    bind_texture(1, b.velocity[2].texture());
    bind_texture(0, b.velocity[1].texture());
    canvas_quad(c);
    gate_textures_off();
  }

  // The field may be non-zero where the stroke or the passes wrote it.
  s.velocity_area = plan.whole ? sim_state::unknown_area()
                               : unite(s.velocity_area, unite(work, in.velocity_painted));
  if (plan.learn) {
    find_areas(s, set, b, shaders, c, plan);
  } else {
    s.changed = canvas;
    s.moving_area = s.wet_area = s.active_area = sim_state::unknown_area();
  }
  end_layer_writes(b, active, s.changed);
  note_seen(s, active, b);
  restore_state();
}

// ---- warp mode ------------------------------------------------------------------------

void toggle_warp(sim_state& s, sim_buffers& b, layer& active, const shader_catalogue& shaders,
                 const canvas_size& c) {
  if (!s.warp_mode) {
    // The identity: each corner's colour is its own texture coordinate.
    draw_into(b.warp_map);
    glUseProgram(0);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (const quad_vertex& v : canvas_quad_vertices(c)) {
      glColor4f(v.s, v.t, 0, 1);
      glVertex2f(v.x, v.y);
    }
    glEnd();
    glEnable(GL_TEXTURE_2D);
    restore_state();
  } else {
    apply_warp(b, active, shaders, c);
  }
  s.warp_mode = !s.warp_mode;
}

void apply_warp(sim_buffers& b, layer& active, const shader_catalogue& shaders,
                const canvas_size& c) {
  copy_buffer(active.fbo_col, b.warp_color);
  copy_buffer(active.fbo_mat, b.warp_material);
  glDisable(GL_BLEND);
  const program_record& r = shaders.use(prog::sh_remap_filtered);
  shader_catalogue::set(r.loc("offset"), c.texel_w * 0.5f, c.texel_h * 0.5f);
  bind_texture(1, b.warp_map.texture());

  draw_into(active.fbo_col);
  bind_texture(0, b.warp_color.texture());
  canvas_quad(c);

  draw_into(active.fbo_mat);
  bind_texture(0, b.warp_material.texture());
  canvas_quad(c);
  restore_state();
}

void apply_warp_with_undo(sim_buffers& b, layer& active, const shader_catalogue& shaders,
                          const canvas_size& c) {
  stroke_start_undo(active);
  apply_warp(b, active, shaders, c);
}

// ---- drying and edges -------------------------------------------------------------------

void rewet_all(sim_buffers& b, const canvas_size& c) {
  fill(b.wet_buffer, c, 0, 0, 0, 1);
  canvas_size one;
  one.set(1, 1);
  fill(b.dry_ambient, one, 0, 0, 0, 1);
  b.wetness_refilled = true;
  restore_state();
}

void toggle_drying(settings& set, sim_buffers& b, const canvas_size& c) {
  if (set.drying) rewet_all(b, c);
  set.drying = set.drying ? 0 : 1;
}

GLint edge_wrap(int edge_mode, bool presentation) {
  if (edge_mode == 1) return GL_REPEAT;
  if (edge_mode == 0 && presentation) return GL_CLAMP_TO_BORDER;
  return GL_MIRRORED_REPEAT;
}

void cycle_edge_mode(sim_state& s, sim_buffers& b, layer_stack& layers) {
  s.edge_mode = s.edge_mode >= 2 ? 0 : s.edge_mode + 1;
  apply_edge_mode(s, b, layers);
}

void apply_edge_mode(sim_state& s, sim_buffers& b, layer_stack& layers) {
  if (s.edge_mode < 0 || s.edge_mode > 2) s.edge_mode = 0;
  // Reading round the edges differently changes what the image gives: it
  // counts as drawn into, so that nothing made from it is kept.
  auto set_wrap = [](const render_target& t, GLint wrap) {
    glBindTexture(GL_TEXTURE_2D, t.texture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    t.touch();
  };
  const GLint wrap = edge_wrap(s.edge_mode, false);
  glActiveTexture(GL_TEXTURE0);
  for (int i = 4; i < sim_buffers::work_count; ++i)
    set_wrap(b.work[i], edge_wrap(s.edge_mode, &b.work[i] == &b.presentation_buffer()));
  set_wrap(b.warp_material, wrap);
  set_wrap(b.warp_color, wrap);
  if (b.hq_buffer) set_wrap(b.hq_buffer, wrap);
  for (const render_target& t : b.pressure) set_wrap(t, wrap);
  for (const render_target& t : b.velocity) set_wrap(t, wrap);
  layers.live_wrap = wrap;
  for (const auto& l : layers.layer_list) {
    set_wrap(l->fbo_col, wrap);
    set_wrap(l->fbo_mat, wrap);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}
