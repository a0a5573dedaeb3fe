#pragma once

#include <GL/glew.h>

#include <functional>
#include <vector>

#include "gpu/catalogue.h"
#include "gpu/rect.h"
#include "gpu/target.h"

// Which canvas texels each window pixel of the panels' glass reads.
//
// The glass refracts the picture through its mipmaps, and where a drop's
// surface bends sharply its rays read the coarse levels, so a change of the
// picture can show through glass far from it. The map, drawn by the glass
// itself (see sh_glass), holds per pixel the box of picture texels its rays
// can blend, so that a frame in which only part of the picture changed draws
// the glass again only where it reads that part.
//
// The map depends only on where the glass lies and how the view maps the
// picture under it, not on the picture: it is made again when those change.
class glass_reach {
 public:
  glass_reach() = default;
  ~glass_reach() { reset(); }
  glass_reach(const glass_reach&) = delete;
  glass_reach& operator=(const glass_reach&) = delete;

  // Makes the map for a window of screen_w x screen_h over a picture of
  // canvas_w x canvas_h: clears it, then calls `draw_panels`, which draws the
  // panels as usual into the bound target. Leaves framebuffer 0 bound. Makes
  // nothing where the driver does not support it.
  void make(int screen_w, int screen_h, int canvas_w, int canvas_h,
            const shader_catalogue& shaders, const std::function<void()>& draw_panels);
  void reset();
  bool made() const { return bool(map_); }
  // Whether the driver can draw the map with its rows running down, as the
  // window's run: without that the map cannot vouch for the window's pixels.
  static bool supported();

  // Sets the stencil to 1 on the window pixels inside `areas` (window pixels,
  // y down) whose glass reads any texel of `damage` (canvas texels, y down).
  // Framebuffer 0 must be bound with the window's ortho matrix.
  void mark(const std::vector<texel_rect>& areas, const texel_rect& damage,
            const shader_catalogue& shaders) const;

  // The window pixels (y down), in whole tiles of tile_size, where some glass
  // pixel may read a texel of `damage` (canvas texels, y down): the tiles whose
  // pixels' boxes, united, meet it. Tiles in a row are joined into runs.
  std::vector<texel_rect> reached(const texel_rect& damage) const;
  static constexpr int tile_size = 8;

  const render_target& map() const { return map_; }

 private:
  void make_probe(int canvas_w, int canvas_h);
  // Reads the map back into one box per tile.
  void read_tiles();

  // The union of the boxes of a tile's glass pixels, in canvas texels with
  // rows counted from the bottom as the map holds them; lo > hi when the tile
  // has no glass.
  struct tile_box {
    float lo_x = 1, lo_y = 1, hi_x = 0, hi_y = 0;
  };
  std::vector<tile_box> tiles_;  // rows of tiles from the window's top
  int tiles_x_ = 0, tiles_y_ = 0;

  render_target map_;  // RGBA32F, window-sized, rows running down from the top
  GLuint probe_ = 0;   // R16F, the picture's size, level k filled with k
  int probe_w_ = 0, probe_h_ = 0;
};

// Limits the window's drawing to chosen pixels with the stencil test while it
// lives: inside `bounds` every pixel starts unchosen, except those of `whole`
// parts. More can be chosen (glass_reach::mark) before `limit` turns the test
// on for drawing. The stencil is left untouched outside `bounds`.
class redraw_mask {
 public:
  redraw_mask(const texel_rect& bounds, const std::vector<texel_rect>& whole, int screen_h);
  ~redraw_mask();
  redraw_mask(const redraw_mask&) = delete;
  redraw_mask& operator=(const redraw_mask&) = delete;

  void limit() const;
};

// Whether the window's framebuffer has a stencil buffer to mask with.
bool window_has_stencil();
