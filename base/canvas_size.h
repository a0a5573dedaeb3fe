#pragma once

// The pixel size shared by every layer and every canvas-size render target, with
// the derived values the passes use. Changed only by canvas creation and resizing.
struct canvas_size {
  int canvas_width = 1280;
  int canvas_height = 720;
  float canvas_aspect = 1280.0f / 720.0f;
  float texel_w = 1.0f / 1280.0f;  // one texel as a texture-coordinate offset
  float texel_h = 1.0f / 720.0f;

  void set(int w, int h) {
    canvas_width = w;
    canvas_height = h;
    canvas_aspect = float(w) / float(h);
    texel_w = 1.0f / float(w);
    texel_h = 1.0f / float(h);
  }
};
