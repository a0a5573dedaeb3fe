#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The project file (.tpj) as bytes: the header and layer records, the packed
// blocks (a zlib stream followed by the unpacked length as a little-endian
// int) and the segment framing. Pure CPU code on byte buffers: no OpenGL and no
// file access, so that the reader can be tested and fuzzed on its own.
//
// Layouts read: segmented (written since version 11: a segment holding the
// header packed twice, then one segment per layer holding its packed record),
// plain (header and records back to back) and packed (the plain bytes as one
// packed block). Only the segmented layout is written.

constexpr char project_signature[] = "Tempa Painter version";
constexpr size_t project_signature_size = 21;
constexpr uint8_t project_version = 11;
constexpr size_t project_header_size = 291;  // at version 11
constexpr size_t layer_settings_size = 34;   // at version 11

// Every field of the header record; the presence flags say which ones an older
// file carried (fields it lacks keep the program's current values).
struct project_header {
  uint8_t version = project_version;
  float canvas_width = 1280, canvas_height = 720;
  float paint_color[4] = {1, 1, 1, 1};
  float color_drp_gamma = 0;
  float color_value = 1;
  float light_color[3] = {0, 0, 0};
  float light_pos[3] = {0, 0, 0};
  float ambient_color[3] = {0, 0, 0};
  float background_glossiness = 0.5f;
  float background_color[4] = {0, 0, 0, 0};
  float background_bump = 0;
  float brush_size = 50;
  float preset_bri_size[8] = {};
  float preset_bristles[8] = {};
  float preset_bias[8] = {};
  float mouse_speed = 0.75f;
  uint8_t mirror_mode = 0;
  float fluidity = 1;
  float fluid_sharpness = 0;
  float fluid_smudge = 0.5f;
  float drying_speed = 0.5f;
  float grid_fov = 90;
  float grid_distortion = 0.75f;
  float grid_alpha = -0.5f;
  int32_t grid_cells = 2;
  float grid_translation[3] = {0, 0, 0};
  float grid_shift[3] = {0, 0, -300};
  float grid_rotation[3] = {0, 0, 0};
  int32_t layer_count = 1;

  // Which optional groups the file held (always all of them in the segmented layout).
  bool has_presets = true;  // preset arrays and mouse speed
  bool has_fluid = true;    // fluid sharpness through grid rotation
};

// One layer's settings as stored.
struct project_layer_settings {
  uint8_t hidden = 0;
  float bump = 0.5f;
  float glossiness = 0.5f;
  float diffusion = 0.1f;
  float metallic = 0;
  float opacity = 1;
  float color[3] = {1, 1, 1};
  uint8_t style = 0;
};

// One layer as read: its settings and its images in the render targets' row
// order (bottom row first): colour W x H x 4 floats, material W x H floats.
struct project_layer {
  project_layer_settings settings;
  std::vector<float> color;
  std::vector<float> material;
};

enum class project_layout { plain, packed, segmented };

// What a reader accepts before it allocates: the number of layers. The canvas
// size is held to the program's one canvas limit (base/canvas_limit.h).
struct project_limits {
  int max_layers = 1000;
};

// ---- byte building blocks ------------------------------------------------------

// The header record H at the current version.
std::vector<uint8_t> encode_header(const project_header& h);
// The layer record L: settings, colour (W x H x 4 floats), material (W x H
// floats), then W x H zero floats of filler. Written into `out`, which is resized.
void encode_layer_record(const project_layer_settings& s, const float* color,
                         const float* material, int w, int h, std::vector<uint8_t>& out);
size_t layer_record_size(uint8_t version, int w, int h);
// The settings that begin a layer record: layer_settings_size bytes at `out`.
void encode_layer_settings(const project_layer_settings& s, uint8_t* out);

// P(x): one zlib stream (RFC 1950) of x followed by the int length of x.
// False when x is too long for the int length field.
bool pack_block(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
inline bool pack_block(const std::vector<uint8_t>& data, std::vector<uint8_t>& out) {
  return pack_block(data.data(), data.size(), out);
}
// The most bytes P(x) can take for an x of `size` bytes.
size_t packed_bound(size_t size);
// P(x) written into `out`, which has room for `capacity` bytes (packed_bound
// is always enough); the bytes written, or 0 when packing failed. Only the
// bytes written are touched.
size_t pack_block_into(const uint8_t* data, size_t size, uint8_t* out, size_t capacity);
// The declared unpacked size of a packed block (its last four bytes); -1 when
// the block is shorter than that.
int64_t packed_declared_size(const uint8_t* data, size_t size);
// Unpacks a packed block whose declared size must lie in [min_size, max_size];
// the stream must end exactly at the length field and produce exactly the
// declared size, with a correct checksum. False with a reason otherwise; `out`
// is allocated only after the declared size has passed the bounds.
bool unpack_block(const uint8_t* data, size_t size, size_t min_size, size_t max_size,
                  std::vector<uint8_t>& out, std::string& error);

// The framing around a segment's payload.
std::string segment_head(size_t payload_size);
extern const char segment_tail[];  // "</SEGMENT>\r\n"

// ---- reading -------------------------------------------------------------------

// Reads a project from the whole file's bytes, one layer at a time, so that a
// caller can upload each layer and drop it before the next one is unpacked.
// Every length, count and size is checked against the bytes that are there
// before anything is allocated for it.
class project_reader {
 public:
  explicit project_reader(project_limits limits = {}) : limits_(limits) {}

  // Identifies the layout and reads the header. `data` must stay alive while
  // the reader is used. False with a reason when the bytes are not a project.
  bool open(const uint8_t* data, size_t size, std::string& error);
  const project_header& header() const { return header_; }
  project_layout layout() const { return layout_; }
  int width() const { return w_; }
  int height() const { return h_; }

  // The next layer: 1 when one was read, 0 after the last one, -1 with a reason
  // when the file is damaged.
  int next_layer(project_layer& out, std::string& error);

  // How many layers the rest of the file asks for, known before any is read:
  // the records of a plain or packed file, the segments of a segmented one
  // (found without unpacking them; at most the layer limit plus one). What a
  // loader must find room for before it makes the first layer.
  int layers_in_file() const;

 private:
  bool read_header(const uint8_t* p, size_t n, bool segmented, size_t& used, std::string& error);
  bool check_canvas(std::string& error);
  bool plain_body_size(size_t header_used, size_t& need, std::string& error);
  bool read_record(const uint8_t* p, size_t n, bool single_legacy, project_layer& out,
                   std::string& error);
  bool find_segment(size_t from, size_t& payload, size_t& length, size_t& next,
                    std::string& error) const;

  project_limits limits_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  project_header header_;
  project_layout layout_ = project_layout::segmented;
  int w_ = 0, h_ = 0;
  std::vector<uint8_t> unpacked_;  // the packed layout's bytes
  const uint8_t* body_ = nullptr;  // plain or packed: the records
  size_t body_size_ = 0;
  size_t pos_ = 0;       // next record (plain, packed) or next search start (segmented)
  int layers_read_ = 0;
  int layers_total_ = 0;  // plain and packed: the number of records
  std::vector<uint8_t> record_;  // the current segment's unpacked record
};

// A whole project read into memory.
struct project_data {
  project_header header;
  project_layout layout = project_layout::segmented;
  std::vector<project_layer> layers;
};
// Reads every layer; false with a reason (and `out` unspecified) when the bytes
// are not a whole, sound project. A file holding no layer is refused too.
bool parse_project(const uint8_t* data, size_t size, project_data& out, std::string& error,
                   project_limits limits = {});

// ---- writing a whole project in memory --------------------------------------------

// The segment holding the header, P(P(H)); false when packing failed.
bool header_segment(const project_header& h, std::vector<uint8_t>& out);
// A whole project in the segmented layout (the program's save streams the same
// segments to its file one layer at a time).
bool encode_project(const project_header& h, const std::vector<project_layer>& layers, int w,
                    int hgt, std::vector<uint8_t>& out);
