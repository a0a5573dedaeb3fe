#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/image_read.h"
#include "files/project_io.h"

// Opening what other programs write: OpenRaster files as a layered painting,
// PNG and JPEG pictures as a painting of one layer or as a new layer of the
// open painting. Each reads and checks everything before the painting is
// touched; on failure it is left as it was and the reason is given.

// The reading limits of this machine: the canvas limit of the graphics driver
// and a share of the memory that is free. Needs a current OpenGL context.
read_limits import_limits();

// Why a canvas of w x h with `layer_count` layers cannot be made here, or "".
// Every reader asks this one check before it makes any layer.
std::string import_canvas_error(int w, int h, size_t layer_count, const project_state& s);

// Replaces the painting with the OpenRaster file in `bytes`. `notes` is a line
// for the user about what could not be kept (composite-ops drawn as normal),
// or "".
bool open_openraster_bytes(const std::vector<uint8_t>& bytes, project_state& s,
                           const std::function<void(float)>& progress, std::string& notes,
                           std::string& error);

// Replaces the painting with a new one of the picture's size holding it as one
// layer (PNG or JPEG by `kind`).
bool open_image_bytes(const std::vector<uint8_t>& bytes, file_kind kind, project_state& s,
                      std::string& error);

// Decodes a PNG or JPEG by its content.
bool decode_image(const std::vector<uint8_t>& bytes, const read_limits& limits,
                  decoded_image& out, std::string& error);

// The size a w x h picture is drawn at on a W x H canvas: its own, or scaled
// down (keeping the aspect, at least 1 pixel a side) to fit inside.
void fit_inside(int w, int h, int W, int H, int& out_w, int& out_h);

// Adds the picture as a new layer above the active one, centred, scaled down
// to fit the canvas when larger; it becomes the active layer. The layer's undo
// copy is empty, so undo hides what was added. `name` is the layer's name.
bool add_image_layer(const decoded_image& img, const std::string& name, project_state& s,
                     std::string& error);

// The colour and paint thickness of a layer from straight 16-bit RGBA rows
// (top first) placed with their top-left corner at (x, y) of a W x H canvas:
// colour RGB from the samples, alpha 1 where there is paint; thickness from
// the alpha (held at a value a half float holds, as the export reads it
// through one). Both bottom row first, as the targets hold them; outside the
// picture both are 0. The colour comes as half floats.
void layer_pixels_from_rgba16(const uint16_t* rgba, int w, int h, int x, int y, int W, int H,
                              std::vector<uint16_t>& color_halves, std::vector<float>& material);

// A float as the nearest half float (ties to even).
uint16_t float_to_half(float f);
