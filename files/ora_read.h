#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/image_read.h"

// Reading OpenRaster files (.ora) other programs write: the ZIP archive, the
// stack.xml layout and the layer PNGs. Pure CPU code on bytes in memory, safe
// on any input. Names inside the archive are only ever looked up in the
// archive; they never become paths on disk.

// A ZIP archive in memory, read through libzip with a size cap on every entry.
class zip_reader {
 public:
  zip_reader() = default;
  ~zip_reader();
  zip_reader(const zip_reader&) = delete;
  zip_reader& operator=(const zip_reader&) = delete;

  // The bytes stay owned by the caller and must outlive the reader.
  bool open(const uint8_t* data, size_t size, std::string& error);
  // The entry named exactly `name`, whole. Refused when it is missing, when its
  // stated or its actual size passes `cap` bytes, or when it does not unpack
  // whole (a bad checksum included).
  bool read(const std::string& name, uint64_t cap, std::vector<uint8_t>& out,
            std::string& error);

 private:
  struct zip* za_ = nullptr;
};

// stack.xml is a small file; a larger one is refused unread.
constexpr uint64_t ora_stack_xml_cap = 4u << 20;
// More layers than this are refused.
constexpr size_t ora_max_layers = 1000;
// Nesting deeper than this is refused (the parser recurses).
constexpr int ora_max_depth = 64;

// The attribute namespace of the painting's own layer settings in stack.xml.
constexpr char ora_tempa_namespace[] = "urn:x-tempa:surface:1";
constexpr char ora_tempa_prefix[] = "tempa";

// The surface settings of a layer, as our own files carry them.
struct ora_surface {
  float bump = 0.5f, glossiness = 0.5f, diffusion = 0.1f, metallic = 0.0f;
  float tint[3] = {1, 1, 1};
};

// One layer of the flattened stack.
struct ora_stack_layer {
  std::string src;   // the PNG's name inside the archive
  std::string name;  // as the file gives it ("" when it gives none)
  int x = 0, y = 0;  // where the PNG's top-left corner lies on the canvas
  float opacity = 1; // with the opacities of the stacks around it multiplied in
  bool visible = true;  // false when it or any stack around it is hidden
  uint8_t style = 0;    // 0 normal, 1 additive, 2 multiply
  bool has_surface = false;  // the file carried our surface settings
  ora_surface surface;
};

struct ora_stack {
  int w = 0, h = 0;
  std::vector<ora_stack_layer> layers;  // bottom first
  // Composite-ops that have no style of ours and were drawn as normal, each
  // once, in the order met.
  std::vector<std::string> replaced_ops;
};

// The composite-op as a style: svg:src-over 0, svg:plus 1, svg:multiply 2;
// -1 for any other.
int ora_style_of(const std::string& op);

// Parses stack.xml: <image w h> holding one <stack>, whose <stack> and <layer>
// children are listed top first. Nested stacks are flattened in order, their
// x and y added to their layers' and their opacity and visibility multiplied
// in. Other elements (text, filters) are skipped. The XML is read strictly:
// no document type, no entities besides the five predefined ones and
// character references. False with a reason on anything malformed, on a
// canvas size outside `limits`, and on numbers that do not read.
bool parse_stack_xml(const std::string& text, const read_limits& limits, ora_stack& out,
                     std::string& error);

// One status line naming the ops that were replaced ("" when none).
std::string replaced_ops_message(const std::vector<std::string>& ops);

// Reads the archive's stack.xml, then decodes each layer's PNG, bottom first,
// and hands it to `each` with its index in out.layers; `each` returns false
// with a reason to stop. Every entry is read with the cap of `limits`.
bool read_openraster(const uint8_t* data, size_t size, const read_limits& limits, ora_stack& out,
                     const std::function<bool(size_t, const decoded_image&, std::string&)>& each,
                     std::string& error);
