#pragma once

#include <cstdint>
#include <string>
#include <vector>

// OpenRaster files (.ora) as bytes: a ZIP archive whose first entry is the
// uncompressed "mimetype", then stack.xml, one PNG per layer, the merged picture
// and a thumbnail. Pure CPU code: the images come in already encoded, and the
// archive is built in memory by libzip (the caller writes it safely).

constexpr char ora_mimetype[] = "image/openraster";
constexpr int ora_thumbnail_max = 256;  // the thumbnail's longer side, at most

// One layer's entry in stack.xml.
struct ora_layer_info {
  std::string name;
  bool visible = true;
  float opacity = 1;
  uint8_t style = 0;  // the layer's blend style: 0 normal, 1 additive, 2 multiply
  // The surface settings, written in our own attribute namespace.
  float bump = 0.5f, glossiness = 0.5f, diffusion = 0.1f, metallic = 0.0f;
  float tint[3] = {1, 1, 1};
};

// The composite-op of a layer style: "svg:src-over", "svg:plus", "svg:multiply";
// any other style is drawn normally, so it is written as "svg:src-over".
const char* ora_composite_op(uint8_t style);

// Text for an XML attribute value in double quotes: & < > " ' escaped, and the
// control characters XML 1.0 cannot hold dropped (tab, line feed and carriage
// return are kept as character references).
std::string xml_attribute_escape(const std::string& text);

// The archive path of layer `index`, counted from the bottom: "data/layer0.png", ...
std::string ora_layer_path(size_t index);

// stack.xml of a w x h picture whose layers are given bottom first: <image w h>
// holding one <stack> whose <layer> elements are listed top first, each with
// src, x, y, name, visibility ("visible" or "hidden"), opacity and composite-op,
// and the surface settings as tempa:bump, tempa:glossiness, tempa:diffusion,
// tempa:metallic and tempa:tint ("r g b") in the namespace the image declares
// (other programs pass over attributes of namespaces they do not know).
std::string ora_stack_xml(int w, int h, const std::vector<ora_layer_info>& bottom_first);

// The entries of an OpenRaster file: layer PNGs bottom first (the same order
// as `layers`), the merged picture and the thumbnail.
struct ora_document {
  int width = 0, height = 0;
  std::vector<ora_layer_info> layers;
  std::vector<std::vector<uint8_t>> layer_pngs;
  std::vector<uint8_t> merged_png;
  std::vector<uint8_t> thumbnail_png;
};

// The archive's entries in the order they are written: "mimetype", "stack.xml",
// the layer PNGs bottom first, "mergedimage.png", "Thumbnails/thumbnail.png".
std::vector<std::string> ora_entry_names(size_t layer_count);

// The whole archive in memory. "mimetype" is stored, stack.xml deflated, the
// PNGs (compressed already) stored. False with a reason when the document is
// inconsistent or libzip fails.
bool encode_openraster(const ora_document& doc, std::vector<uint8_t>& out, std::string& error);
