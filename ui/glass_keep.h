#pragma once

#include <GL/glew.h>

#include <array>
#include <utility>
#include <vector>

#include "gpu/catalogue.h"
#include "gpu/rect.h"
#include "gpu/target.h"

class glass_reach;

// The picture the gadgets' drops of glass refract, kept between frames.
//
// A drop casts 36 rays through its normal map into the picture for every
// pixel, and what they gather depends only on where the drop lies, its normal
// map and the view, not on its tint, its transparency or its highlight. The
// keep holds that average per window pixel in a float target of the window's
// size (sh_glass_rays), so that a frame in which a drop's transparency eases,
// or in which something under or over it is drawn again, draws the drop from
// the kept values (sh_glass_kept) with one read in place of 36. The rays are
// cast again only where the picture under them changed (over the tiles of the
// glass reach map that may read the change, when the map is current, else over
// the whole drop) or when the drop moved.
//
// The target is drawn with its rows running down like the window's, so that
// its pixels are rasterized, interpolated and filtered exactly as the window's
// are, and a drop drawn from it shows the very pixels sh_glass draws.
//
// Drops whose squares overlap are kept in different layers, each a target of
// its own; a drop for which no layer is free is drawn with sh_glass. A layer's
// target reaches from the window's top down to the lowest drop kept in it.
class glass_keep {
 public:
  glass_keep() = default;
  ~glass_keep() { reset(); }
  glass_keep(const glass_keep&) = delete;
  glass_keep& operator=(const glass_keep&) = delete;

  // Whether the driver can draw the target with its rows running down.
  static bool supported();
  // The window pixels (y down) whose centres a quad at (x, y) of w x h covers.
  static texel_rect covered(float x, float y, float w, float h);

  // Frees the target and forgets every drop.
  void reset();
  bool made() const { return bool(targets_[0]); }

  // The picture's texels `damage` (canvas texels, y down) changed.
  void picture_changed(const texel_rect& damage);

  // What the drops of this frame read: a window of screen_w x screen_h over
  // the picture `picture` of canvas_w x canvas_h, and the reach map when it is
  // current for the glass as it lies now (null otherwise, or when the picture
  // repeats beyond its edges).
  void begin_frame(int screen_w, int screen_h, GLuint picture, int canvas_w, int canvas_h,
                   const glass_reach* map);

  // One drop: its quad in window pixels (y down), its normal map and the
  // uniforms its rays read.
  struct drop {
    const void* id = nullptr;  // the same drop from frame to frame
    int layer = 0;             // below layer_count; drops in a layer never overlap
    GLuint image = 0;
    // Its quad, in units of `scale` window pixels (the drawing's modelview
    // scale); the uniforms wh_relative and pos follow from it as the window of
    // screen_w / scale x screen_h / scale units sees it.
    float x = 0, y = 0, w = 0, h = 0;
    float ri = 0, ratio = 0;
    float scale = 1;
    bool floored = true;  // the quad's corners floored as rect_quad draws them, else as quad_at
  };
  // The window pixels (y down) whose centres the drop's quad covers.
  static texel_rect covered(const drop& d);
  // Casts the drop's rays again where its kept values are out of date. The
  // glass uniforms `zoompan` and `eye` are read from sh_glass, where the frame
  // set them. Leaves the window's framebuffer bound and the scissor, stencil
  // and blending as they were. Returns false when the drop cannot be kept.
  bool refresh(const drop& d, const shader_catalogue& shaders);
  // Draws the drop from its kept values over the bound window with the
  // current blending: tint `colour` (the vertex colour), `transparency`,
  // `spec`, and the light `lpos` as sh_glass has it.
  void draw(const drop& d, float transparency, float spec, const shader_catalogue& shaders) const;

  // Forgets the drop, so that its rays are cast in full when next drawn.
  void forget(const void* id);

  static constexpr int layer_count = 3;
  const render_target& target(int layer = 0) const { return targets_[size_t(layer)]; }

 private:
  struct entry {
    drop d;
    float zoompan[4] = {0, 0, 0, 0};
    float eye[2] = {0, 0};
    GLuint picture = 0;
    texel_rect stale;  // picture texels changed since the rays were cast
  };
  entry* find(const void* id);
  // Casts the rays over the drop's quad, or only over `tiles` (window pixels,
  // y down) when there are any.
  void cast(const entry& e, const shader_catalogue& shaders,
            const std::vector<texel_rect>& tiles) const;

  // RGBA32F, the window's width, rows running down from the window's top.
  std::array<render_target, layer_count> targets_;
  std::vector<entry> entries_;
  int screen_w_ = 0, screen_h_ = 0, canvas_w_ = 0, canvas_h_ = 0;
  GLuint picture_ = 0;
  const glass_reach* map_ = nullptr;
};

// Chooses each frame's layers of the keep, first fit in drawing order: a drop
// goes into the first layer where it overlaps no drop placed before it, so that
// drops placed in the same order land in the same layers from frame to frame.
class glass_keep_layout {
 public:
  // The drop's layer, or -1 when every layer holds a drop its square (window
  // pixels, y down) overlaps.
  int place(const texel_rect& square);

 private:
  std::vector<std::pair<int, texel_rect>> placed_;
};

// Draws the drop `d` in the current colour as its tint: from the keep's layer
// d.layer when there is a keep, the layer is one (not -1) and the keep can hold
// the drop, else with sh_glass reading `picture`, the window measuring
// units_w x units_h in the drop's units (its pixels over d.scale, divided so).
// The frame's glass uniforms zoompan, eye and lpos are set on sh_glass; it is
// left in use.
void draw_glass_drop(glass_keep* keep, const glass_keep::drop& d, float transparency, float spec,
                     GLuint picture, float units_w, float units_h,
                     const shader_catalogue& shaders);
