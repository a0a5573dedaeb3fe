#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "base/canvas_size.h"
#include "gpu/rect.h"
#include "gpu/target.h"

class layer;

// What the last composite was drawn from, so that the next one redraws only
// the texels whose inputs changed. The stroke and the simulation report where
// they drew into the active layer (or the warp map); any other change to a
// composited image, a layer's settings, the light or the modes is seen by
// comparing with this record and makes the next composite whole.
struct composite_record {
  struct layer_seen {
    const layer* which = nullptr;
    uint64_t col = 0, mat = 0, undo_col = 0, undo_mat = 0;  // render_target versions
    uint8_t hidden = 0, style = 0, undone = 0;
    float bump = 0, glossiness = 0, diffusion = 0, metallic = 0, opacity = 0;
    float posx = 0, posy = 0;
    bool operator==(const layer_seen& o) const;
  };
  bool valid = false;               // a whole composite has been drawn since the buffers were made
  std::vector<layer_seen> layers;   // bottom first
  std::vector<float> inputs;        // light, modes and canvas size as numbers
  uint64_t background = 0;          // background_buffer's version the lit background was made from
  uint64_t lit_background = 0, hq = 0, presentation = 0;  // versions after the composite
  bool overlay = false;             // the last picture had an overlay drawn over it

  // The stroke's and the simulation's own writes since the last composite.
  texel_rect damage;
  bool foreign = false;          // something else drew into a composited image
  const layer* accounted = nullptr;  // the layer whose versions follow
  uint64_t col = 0, mat = 0, warp_map = 0;  // versions after the last reported write

  // What composite_below was drawn from: the lit background and the visible
  // layers below `active`, with the light and modes of `inputs`.
  struct below_record {
    bool valid = false;
    const layer* active = nullptr;
    std::vector<layer_seen> layers;  // the layers below `active`, bottom first
    std::vector<float> inputs;
    uint64_t lit_background = 0;  // its version when drawn from it
    uint64_t version = 0;         // composite_below's version after drawing it
  };
  below_record below;
  int below_count = 0;  // times composite_below was drawn (diagnostics, tests)

  // Composites and presentations drawn whole, and over a part (diagnostics, tests).
  int whole_count = 0, part_count = 0;
  texel_rect last_part;  // canvas texels of the last partial presentation
  // Canvas texels of the presentation image its mipmaps do not follow yet.
  texel_rect mipmaps_behind;
};

// The program-wide simulation and display buffers, made at start-up and re-made
// whenever the canvas size changes. This struct owns every one of them.
//
// Velocity is stored in canvas widths per frame, x to the right and y upwards.
struct sim_buffers {
  // The work array, created in index order. Entries 0-3 are made but not used
  // by the loop; the others have names below.
  static constexpr int work_count = 11;
  std::array<render_target, work_count> work;

  render_target& presentation_buffer() { return work[4]; }  // picture shown on screen
  render_target& lit_background() { return work[5]; }
  render_target& display_buffer() { return work[6]; }       // lit composite; stroke scratch
  render_target& mask_buffer() { return work[7]; }          // selection mask, alpha
  const render_target& mask_buffer() const { return work[7]; }
  // The copy of the active colour that flowing paint reads, at the layers'
  // half precision, so that copying it is a plain copy of the same bytes.
  render_target& colour_copy() { return work[8]; }
  render_target& scratch_buffer() { return work[9]; }       // single precision
  render_target& background_buffer() { return work[10]; }   // colour, alpha = height

  render_target material_copy;   // copy of the active material
  render_target wet_buffer;      // wetness in alpha (single precision)
  render_target warp_material;
  render_target warp_color;
  render_target hq_buffer;       // double-size composite; empty when it would not fit
  render_target warp_map;        // source coordinates (u, v) in warp mode
  std::array<render_target, 3> velocity;  // [0] field, [1] damped copy, [2] projected / warp copy
  std::array<render_target, 3> pressure;  // [1] divergence, [0] pressure; [2] unused
  // The pressure grid packed 2 x 2 cells a texel (half its size, rounded up),
  // for the iterations: [0] and [1] the pressure, alternately, [2] the
  // divergence. Read without filtering; the iterations handle the grid's edges
  // themselves.
  std::array<render_target, 3> pressure_packed;
  render_target probe_material, probe_color;  // 1 x 1 averages
  // One texel per tile of change_tile x change_tile canvas texels, for
  // flowing paint: in red where the paint moved this frame; in green the
  // largest velocity component, in blue 1 where the tile is still wet.
  static constexpr int change_tile = 16;
  render_target change_tiles;
  // The first step of the passes that fill change_tiles: one texel per block
  // of change_block x change_block canvas texels (a quarter of a tile a side),
  // so that the work spreads over the renderer's threads; the second step
  // takes the largest value of each channel over the blocks of a tile.
  static constexpr int change_block = 4;
  render_target change_blocks;
  // The wetness of canvas that nothing but the drying has touched since it
  // was last made wet: one texel (and the copy its drying reads), dried every
  // flowing frame by the same passes as the wet buffer, where a uniform
  // wetness stays uniform. The simulation dries the wet buffer only where it
  // differs from this, and sets the rest to it.
  render_target dry_ambient, dry_ambient_copy;
  // The mask_buffer's version when it was made or last cleared: while it still
  // has it, nothing is masked, and the passes that cancel motion under the
  // mask would leave every value as it is.
  uint64_t mask_blank_version = 0;
  bool mask_blank() const { return mask_buffer().version() == mask_blank_version; }
  // Set by the fills that make every texel wet (rewet_all, toggle_drying):
  // the simulation no longer knows where the wet paint is.
  bool wetness_refilled = false;
  // The pick-up's averaging squares (material, colour, warp map): made by the
  // pick-up when first needed, kept between frames and re-made only when the
  // size it needs changes (a power of two, at most pickup_max_size a side).
  static constexpr int pickup_max_size = 512;
  render_target pickup_material, pickup_color, pickup_warp;

  // Divides the canvas size for the pressure grid. Read when the buffers are
  // made; the grid's size is pressure_grid_size of it, and the simulation reads
  // the size back from the targets.
  int sim_downscale = 2;

  // The lit background with the visible layers below the active one, as the
  // composite draws them, at the composite's size (double with HIGH QUALITY):
  // a frame copies it instead of drawing those layers again. Made by the
  // composite when the active layer has a visible layer below it, freed when
  // it has none.
  render_target composite_below;

  composite_record composite;
};

// While it lives, the targets given are read without filtering (GL_NEAREST
// both ways); each gets its own filters back when it ends. For passes that
// read texel for texel a target that other passes read between texels: on a
// software renderer a texel-centre read through linear filtering costs four
// fetches and is not always exact. Leaves the active texture unit and its
// binding as they were. At most four targets; null or empty ones are skipped.
class texel_reads {
 public:
  explicit texel_reads(std::initializer_list<const render_target*> targets);
  ~texel_reads();
  texel_reads(const texel_reads&) = delete;
  texel_reads& operator=(const texel_reads&) = delete;

 private:
  struct kept {
    GLuint texture = 0;
    GLint min_filter = 0, mag_filter = 0;
  };
  std::array<kept, 4> kept_{};
  size_t count_ = 0;
};

// The reduced size of the pressure grid: each canvas side divided by
// `sim_downscale` (taken as at least 1), and at least 1.
canvas_size pressure_grid_size(const canvas_size& c, int sim_downscale);

// The `sim_downscale` a canvas of this width gets when its size is doubled,
// halved or cropped: one reduced texel per 512 canvas pixels of width, at least 1.
int downscale_for_width(int w);

// Whether the double-size buffer of HIGH QUALITY fits a w x h canvas under the
// driver's texture size limit (0: unknown, taken as fitting). Without it the
// composite stays at canvas size.
bool hq_buffer_fits(int w, int h, int max_texture_size);

// Bytes that every buffer of a w x h canvas takes on the graphics card,
// mipmaps included.
uint64_t sim_buffers_bytes(int w, int h, int sim_downscale, int max_texture_size);

// Frees every buffer (create_sim_buffers makes them again).
void release_sim_buffers(sim_buffers& b);

// Makes (or re-makes, freeing the old ones) every buffer at the canvas size, in
// table order: the work array, then the named targets. Colour clamping must
// already be off. `wet_buffer` starts filled with (0, 0, 0, 1); the others with
// 0. The display and presentation buffers (and the double-size buffer) are
// mipmapped with trilinear minification; the display and presentation buffers
// magnify with GL_NEAREST. Leaves the clear colour at (0, 0, 0, 0).
void create_sim_buffers(sim_buffers& b, const canvas_size& c);
