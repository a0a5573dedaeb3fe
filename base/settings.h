#pragma once

#include <cstdint>

// The painting settings that the control panel's gadgets edit in place and the
// engine reads every frame, with their start values. Check boxes and menu
// buttons edit bytes (0 or 1, crop mode 0..2); dials edit floats.
struct settings {
  float fluidity = 1.0f;
  float fluid_sharpness = 0.0f;  // clamped to [0, 1] every frame
  float fluid_smudge = 0.5f;
  uint8_t drying = 1;
  float drying_speed = 0.5f;
  float mouse_speed = 0.75f;
  float smudge_chroma = 0.1f;
  uint8_t dither = 1;
  uint8_t high_quality = 0;
  float color_red = 1.0f, color_green = 1.0f, color_blue = 1.0f;
  float color_saturate = 0.0f;
  float color_drp_gamma = 0.0f;
  float brush_size = 50.0f;
  float brush_min_size = 0.001f;
  uint8_t pen_size = 0;
  uint8_t pen_opacity = 1;
  uint8_t pen_blur = 0;
  float brush_blending = 0.0f;
  float brush_build_up = 0.7f;
  float brush_bri_size = 0.5f;
  float brush_bristles = 1.0f;
  float brush_bias = 0.0f;
  uint8_t brush_preset = 1;
  uint8_t menu_crop = 0;  // crop mode 0, 1, 2
  uint8_t menu_load = 0;
  uint8_t menu_save = 0;
};
