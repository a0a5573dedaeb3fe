/*
 * Turns project headers and layers into bytes and back. Writing serialises the header, packs it
 * twice and frames it as a segment, then packs and frames one record per layer. Reading starts
 * with open, which tells the three layouts apart, decodes the header and fixes the canvas size;
 * next_layer then hands out one record per call. Both steps share the header's version, the canvas
 * size and the position pos_, so open must succeed before next_layer is called. The packing
 * helpers keep one compressor and one decompressor per thread.
 */
#include "files/project_format.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/canvas_limit.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "project files are little-endian and are copied as they are");
static_assert(sizeof(float) == 4, "project files store IEEE-754 singles");

const char segment_tail[] = "</SEGMENT>\r\n";

namespace {

// The compression level of the packed blocks: at level 9 this library packs
// painted layers at least as small as zlib's level 9, in about a third of the
// time (level 8 is twice as fast again but a little larger).
constexpr int pack_level = 9;

// Deflate cannot expand by more than this factor (a run of 258 bytes costs at
// least two bits), so a declared size above it cannot come from the stream.
constexpr uint64_t max_inflate_ratio = 1032;

// ---- little-endian writer and bounded reader -------------------------------------

struct byte_writer {
  std::vector<uint8_t>& out;
  void bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  void u8(uint8_t v) { out.push_back(v); }
  void f32(float v) { bytes(&v, 4); }
  void i32(int32_t v) { bytes(&v, 4); }
  void floats(const float* v, int n) { bytes(v, size_t(n) * 4); }
};

// Reads fields in sequence and remembers failure: after the first short read ok stays false, and
// later reads give zero or leave their target alone. A caller can therefore read a whole run of
// fields and test ok once at the end.
struct byte_reader {
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  bool ok = true;
  bool take(void* dst, size_t k) {
    // Comparing against the bytes left avoids overflow in at + k, but relies on at never passing
    // n; code that sets at directly must keep to that.
    if (!ok || n - at < k) {
      ok = false;
      return false;
    }
    std::memcpy(dst, p + at, k);
    at += k;
    return true;
  }
  uint8_t u8() {
    uint8_t v = 0;
    take(&v, 1);
    return v;
  }
  float f32() {
    float v = 0;
    take(&v, 4);
    return v;
  }
  int32_t i32() {
    int32_t v = 0;
    take(&v, 4);
    return v;
  }
  void floats(float* v, int k) { take(v, size_t(k) * 4); }
};

struct compressor_deleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct decompressor_deleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One of each per thread, so that layers can be packed on worker threads.
libdeflate_compressor* thread_compressor() {
  // Allocation may fail and leave null, which the callers test for. The object is freed when its
  // thread ends.
  thread_local std::unique_ptr<libdeflate_compressor, compressor_deleter> c(
      libdeflate_alloc_compressor(pack_level));
  return c.get();
}
libdeflate_decompressor* thread_decompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, decompressor_deleter> d(
      libdeflate_alloc_decompressor());
  return d.get();
}

bool has_signature(const uint8_t* p, size_t n) {
  return n >= project_signature_size &&
         std::memcmp(p, project_signature, project_signature_size) == 0;
}

// Bytes of settings before the pixels of a record. The version tests must match those in
// read_record, or the pixels would be read from the wrong offset. Version 5 gives 4 + 12 = 16,
// version 6 gives 17, version 7 gives 33, and version 9 onwards 34, which is layer_settings_size.
size_t settings_size(uint8_t v) {
  size_t n = 4;           // bump
  if (v > 5) n += 1;      // hidden
  if (v > 4) n += 12;     // glossiness, diffusion, metallic
  if (v >= 7) n += 16;    // opacity, tint
  if (v > 8) n += 1;      // style
  return n;
}

// Finds `tag` in [from, end); npos when it is not there.
size_t find_tag(const uint8_t* data, size_t from, size_t end, const char* tag) {
  const size_t k = std::strlen(tag);
  // The first test keeps end - from from wrapping when a caller has stepped past the end.
  if (from >= end || end - from < k) return std::string::npos;
  const uint8_t* hit = std::search(data + from, data + end, tag, tag + k);
  return hit == data + end ? std::string::npos : size_t(hit - data);
}

// The first bytes (up to `n`) that a zlib stream at the start of `data` unpacks
// to; false when it does not start like a zlib stream.
bool peek_stream(const uint8_t* data, size_t size, size_t n, std::vector<uint8_t>& out) {
  if (size < 4 + 2) return false;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  out.resize(n);
  z.next_in = const_cast<Bytef*>(data);
  // The last four bytes are the block's length field, not part of the stream. The clamp is needed
  // because zlib counts input in a uInt.
  z.avail_in = uInt(std::min<size_t>(size - 4, std::numeric_limits<uInt>::max()));
  z.next_out = out.data();
  z.avail_out = uInt(n);
  const int r = inflate(&z, Z_SYNC_FLUSH);
  // Keeps only what was really produced, which may be less than n. A short result still counts as
  // success, so the caller must check the length of what it got.
  out.resize(n - z.avail_out);
  inflateEnd(&z);
  return r == Z_OK || r == Z_STREAM_END || r == Z_BUF_ERROR;
}

}  // namespace

// ---- writing ---------------------------------------------------------------------

std::vector<uint8_t> encode_header(const project_header& h) {
  // The order and widths here are the file format, and read_header must follow the same sequence.
  // The fields add up to project_header_size, 291 bytes.
  std::vector<uint8_t> out;
  out.reserve(project_header_size);
  byte_writer w{out};
  w.bytes(project_signature, project_signature_size);
  // The current version is written whatever h.version says, because the full current set of fields
  // follows; a header taken from an older file is thereby raised to this version.
  w.u8(project_version);
  w.f32(h.canvas_width);
  w.f32(h.canvas_height);
  w.floats(h.paint_color, 4);
  w.f32(h.color_drp_gamma);
  w.f32(h.color_value);
  w.floats(h.light_color, 3);
  w.floats(h.light_pos, 3);
  w.floats(h.ambient_color, 3);
  w.f32(h.background_glossiness);
  w.floats(h.background_color, 4);
  w.f32(h.background_bump);
  w.f32(h.brush_size);
  w.floats(h.preset_bri_size, 8);
  w.floats(h.preset_bristles, 8);
  w.floats(h.preset_bias, 8);
  w.f32(h.mouse_speed);
  w.u8(h.mirror_mode);
  w.f32(h.fluidity);
  w.f32(h.fluid_sharpness);
  w.f32(h.fluid_smudge);
  w.f32(h.drying_speed);
  w.f32(h.grid_fov);
  w.f32(h.grid_distortion);
  w.f32(h.grid_alpha);
  w.i32(h.grid_cells);
  w.floats(h.grid_translation, 3);
  w.floats(h.grid_shift, 3);
  w.floats(h.grid_rotation, 3);
  w.i32(h.layer_count);
  return out;
}

// Each pixel takes 24 bytes: 16 of colour, 4 of material and 4 of filler. At version 11 a 1280 x
// 720 layer is 34 + 24 x 921600 = 22118434 bytes.
size_t layer_record_size(uint8_t version, int w, int h) {
  return settings_size(version) + size_t(24) * size_t(w) * size_t(h);
}

// Copies field by field, since the struct may hold padding that the file does not: 1 + 5 x 4 + 12
// + 1 = 34 bytes. The order must stay that of read_record.
void encode_layer_settings(const project_layer_settings& s, uint8_t* p) {
  auto put = [&p](const void* v, size_t n) {
    std::memcpy(p, v, n);
    p += n;
  };
  put(&s.hidden, 1);
  put(&s.bump, 4);
  put(&s.glossiness, 4);
  put(&s.diffusion, 4);
  put(&s.metallic, 4);
  put(&s.opacity, 4);
  put(s.color, 12);
  put(&s.style, 1);
}

void encode_layer_record(const project_layer_settings& s, const float* color,
                         const float* material, int w, int h, std::vector<uint8_t>& out) {
  const size_t px = size_t(w) * size_t(h);
  out.resize(layer_record_size(project_version, w, h));
  uint8_t* p = out.data();
  encode_layer_settings(s, p);
  p += layer_settings_size;
  std::memcpy(p, color, px * 16);
  std::memcpy(p + px * 16, material, px * 4);
  // The filler has to be cleared by hand: resize zeroes only newly added bytes, and encode_project
  // reuses the same buffer from layer to layer.
  std::memset(p + px * 20, 0, px * 4);
}

// The extra four bytes are for the length field. 0 means that no compressor could be allocated.
size_t packed_bound(size_t size) {
  libdeflate_compressor* c = thread_compressor();
  return c ? libdeflate_zlib_compress_bound(c, size) + 4 : 0;
}

size_t pack_block_into(const uint8_t* data, size_t size, uint8_t* out, size_t capacity) {
  // The length field is a signed 32-bit int, so larger input cannot be described; a capacity under
  // 4 would make the subtraction below wrap.
  if (size > size_t(std::numeric_limits<int32_t>::max()) || capacity < 4) return 0;
  libdeflate_compressor* c = thread_compressor();
  if (!c) return 0;
  const size_t n = libdeflate_zlib_compress(c, data, size, out, capacity - 4);
  // libdeflate returns 0 when the result does not fit in the space given.
  if (n == 0) return 0;
  const int32_t len = int32_t(size);
  // The length goes directly behind the stream, not at the end of the buffer, so the n + 4 bytes
  // returned form one unbroken block.
  std::memcpy(out + n, &len, 4);
  return n + 4;
}

bool pack_block(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  if (size > size_t(std::numeric_limits<int32_t>::max())) return false;
  const size_t bound = packed_bound(size);
  if (bound == 0) return false;
  out.resize(bound);
  const size_t n = pack_block_into(data, size, out.data(), bound);
  // Cuts the worst-case allocation down to the real block, or to nothing when packing failed.
  out.resize(n);
  return n > 0;
}

int64_t packed_declared_size(const uint8_t* data, size_t size) {
  if (size < 4) return -1;
  int32_t len = 0;
  // Copied rather than read through a pointer, as the field can lie at any alignment. The value is
  // signed and unchecked: a damaged block can yield a negative number, which unpack_block refuses.
  std::memcpy(&len, data + size - 4, 4);
  return len;
}

bool unpack_block(const uint8_t* data, size_t size, size_t min_size, size_t max_size,
                  std::vector<uint8_t>& out, std::string& error) {
  // The smallest zlib stream is 2 header bytes, an empty block and the checksum.
  if (size < 4 + 7) {
    error = "a packed block is too short";
    return false;
  }
  const int64_t declared = packed_declared_size(data, size);
  const size_t stream = size - 4;
  // The sign is tested first, since a negative value cast to unsigned would look like a huge size.
  // The message prints the field as unsigned, so a stored -1 shows as 4294967295.
  if (declared <= 0 || uint64_t(declared) < min_size || uint64_t(declared) > max_size) {
    error = "a packed block declares " + std::to_string(uint32_t(declared)) +
            " bytes where " + std::to_string(min_size) +
            (min_size == max_size ? "" : " to " + std::to_string(max_size)) + " were expected";
    return false;
  }
  // Keeps a tiny block from causing a huge allocation: a stream of 100 bytes can declare at most
  // 103200.
  if (uint64_t(declared) > uint64_t(stream) * max_inflate_ratio) {
    error = "a packed block declares more bytes than its stream can hold";
    return false;
  }
  libdeflate_decompressor* d = thread_decompressor();
  if (!d) {
    error = "out of memory";
    return false;
  }
  out.resize(size_t(declared));
  size_t in_used = 0, out_made = 0;
  // This variant reports how much input it used and how much output it made. Without those counts,
  // a stream that ends before the length field could not be told from one that fills the block.
  const libdeflate_result r = libdeflate_zlib_decompress_ex(d, data, stream, out.data(),
                                                            out.size(), &in_used, &out_made);
  if (r != LIBDEFLATE_SUCCESS) {
    // The output buffer has exactly the declared size, so running out of space means the stream
    // holds more than was declared.
    error = r == LIBDEFLATE_INSUFFICIENT_SPACE ? "a packed block holds more than it declares"
                                               : "a packed block is damaged";
    out.clear();
    return false;
  }
  if (out_made != out.size() || in_used != stream) {
    error = out_made != out.size() ? "a packed block holds less than it declares"
                                   : "a packed block has bytes after its stream";
    out.clear();
    return false;
  }
  return true;
}

// find_segment expects exactly the two bytes of a line end between the closing size tag and the
// payload, so the last "\r\n" here is part of the format.
std::string segment_head(size_t payload_size) {
  return "<SEGMENT>\r\n<SIZE>\r\n" + std::to_string(payload_size) + "\r\n</SIZE>\r\n";
}

// ---- reading -----------------------------------------------------------------------

bool project_reader::read_header(const uint8_t* p, size_t n, bool segmented, size_t& used,
                                 std::string& error) {
  // Walks the fields in the order encode_header writes them, leaving out groups that the version
  // lacks. The segmented layout reads them all, whatever its version byte says. A version 3 file,
  // for example, has a canvas size and an ambient colour but no gamma, presets, fluid group or
  // layer count. Skipped fields keep the defaults of a fresh project_header.
  byte_reader r{p, n};
  project_header& h = header_;
  h = project_header{};
  // Steps over the signature, which open has already compared, so at least that many bytes are
  // present.
  r.at = project_signature_size;
  const uint8_t v = r.u8();
  h.version = v;
  const bool all = segmented;
  // Version 1 stores no canvas size and so gets the default of 1280 x 720.
  if (all || v > 1) {
    h.canvas_width = r.f32();
    h.canvas_height = r.f32();
  }
  r.floats(h.paint_color, 4);
  if (all || v > 9) h.color_drp_gamma = r.f32();
  h.color_value = r.f32();
  r.floats(h.light_color, 3);
  r.floats(h.light_pos, 3);
  if (all || v > 2) {
    r.floats(h.ambient_color, 3);
    h.background_glossiness = r.f32();
  }
  r.floats(h.background_color, 4);
  h.background_bump = r.f32();
  h.brush_size = r.f32();
  h.has_presets = all || v > 9;
  if (h.has_presets) {
    r.floats(h.preset_bri_size, 8);
    r.floats(h.preset_bristles, 8);
    r.floats(h.preset_bias, 8);
    h.mouse_speed = r.f32();
  }
  h.mirror_mode = r.u8();
  h.fluidity = r.f32();
  h.has_fluid = all || v > 9;
  if (h.has_fluid) {
    h.fluid_sharpness = r.f32();
    h.fluid_smudge = r.f32();
    h.drying_speed = r.f32();
    h.grid_fov = r.f32();
    h.grid_distortion = r.f32();
    h.grid_alpha = r.f32();
    h.grid_cells = r.i32();
    r.floats(h.grid_translation, 3);
    r.floats(h.grid_shift, 3);
    r.floats(h.grid_rotation, 3);
  }
  // Files before version 4 hold exactly one layer and no count. The count is only read here;
  // plain_body_size checks it for plain and packed files, while segmented files are read by their
  // segments and ignore it.
  h.layer_count = 1;
  if (all || v >= 4) h.layer_count = r.i32();
  if (!r.ok) {
    error = "the header is cut short";
    return false;
  }
  // The offset just behind the header, where the records of a plain body begin.
  used = r.at;
  return check_canvas(error);
}

bool project_reader::check_canvas(std::string& error) {
  const float fw = header_.canvas_width, fh = header_.canvas_height;
  // Sizes are stored as floats, so NaN, infinity, zero, negatives and fractions such as 1280.5
  // must be turned away before the conversion to int.
  const auto whole = [](float f) { return std::isfinite(f) && f >= 1 && f == std::floor(f); };
  if (!whole(fw) || !whole(fh)) {
    error = "the canvas size " + std::to_string(fw) + " x " + std::to_string(fh) +
            " is not a size this program can paint on";
    return false;
  }
  const std::string beyond = canvas_limit_error(fw, fh);
  if (!beyond.empty()) {
    char size[64];
    std::snprintf(size, sizeof size, "%.0f x %.0f", double(fw), double(fh));
    error = std::string("the canvas of ") + size + " pixels is too large: " + beyond;
    return false;
  }
  w_ = int(fw);
  h_ = int(fh);
  return true;
}

bool project_reader::read_record(const uint8_t* p, size_t n, bool single_legacy,
                                 project_layer& out, std::string& error) {
  const uint8_t v = header_.version;
  const size_t px = size_t(w_) * size_t(h_);
  byte_reader r{p, n};
  project_layer_settings s;
  // Records before version 4 have no settings at all: the layer takes its bump from the header's
  // background and defaults for the rest.
  if (single_legacy) {
    s.bump = header_.background_bump;
  } else {
    // Any nonzero byte counts as hidden and is stored as 1.
    if (v > 5) s.hidden = r.u8() ? 1 : 0;
    s.bump = r.f32();
    if (v > 4) {
      s.glossiness = r.f32();
      s.diffusion = r.f32();
      s.metallic = r.f32();
    }
    if (v >= 7) {
      s.opacity = r.f32();
      r.floats(s.color, 3);
    }
    if (v > 8) s.style = r.u8();
  }
  // The filler is not copied but must be present, hence 24 bytes per pixel and not 20. out is
  // untouched until this test passes.
  if (!r.ok || n - r.at < px * 24) {
    error = "a layer is cut short";
    return false;
  }
  out.settings = s;
  out.color.resize(px * 4);
  out.material.resize(px);
  std::memcpy(out.color.data(), p + r.at, px * 16);
  std::memcpy(out.material.data(), p + r.at + px * 16, px * 4);
  return true;
}

// Works out from the header how many bytes a plain project must have, header included, and sets
// layers_total_ for next_layer. It needs w_ and h_, so read_header has to come first.
bool project_reader::plain_body_size(size_t header_used, size_t& need, std::string& error) {
  const uint8_t v = header_.version;
  const uint64_t px = uint64_t(w_) * uint64_t(h_);
  if (v < 4) {
    layers_total_ = 1;
    need = header_used + size_t(px * 24);
    return true;
  }
  const int32_t n = header_.layer_count;
  if (n < 1 || n > limits_.max_layers) {
    error = "the file declares " + std::to_string(n) + " layers";
    return false;
  }
  layers_total_ = n;
  const uint64_t total = uint64_t(header_used) + uint64_t(n) * layer_record_size(v, w_, h_);
  // A packed project's length field is a signed int, and plain files are held to the same ceiling.
  // With 1280 x 720 layers at version 9 or later, 97 fit under 2147483647 bytes and 98 do not.
  if (total > uint64_t(std::numeric_limits<int32_t>::max())) {
    error = "the file declares " + std::to_string(n) + " layers of " + std::to_string(w_) +
            " x " + std::to_string(h_) + " pixels, more than a project can hold";
    return false;
  }
  need = size_t(total);
  return true;
}

// Tries the layouts in turn: a signature at the first byte means plain, a zlib stream that unpacks
// to a signature means packed, and the rest is treated as segmented. Position and layer count are
// reset first, so that reading starts from the beginning.
bool project_reader::open(const uint8_t* data, size_t size, std::string& error) {
  data_ = data;
  size_ = size;
  pos_ = 0;
  layers_read_ = 0;
  unpacked_.clear();
  if (size < project_signature_size) {
    error = "the file is too short to be a project";
    return false;
  }
  const uint8_t* body = nullptr;
  size_t body_size = 0;
  if (has_signature(data, size)) {
    layout_ = project_layout::plain;
    body = data;
    body_size = size;
  } else {
    // A packed plain project: its header is read from the start of the stream
    // first, so that the declared size can be checked against what the
    // header's canvas and layer count need before the whole block is unpacked.
    std::vector<uint8_t> head;
    // 512 bytes cover the longest header, 291 bytes, so it can be parsed whole from this peek.
    if (peek_stream(data, size, 512, head) && has_signature(head.data(), head.size())) {
      layout_ = project_layout::packed;
      size_t used = 0;
      if (!read_header(head.data(), head.size(), false, used, error)) return false;
      size_t need = 0;
      if (!plain_body_size(used, need, error)) return false;
      // Older writers may have left a little more behind the records.
      if (!unpack_block(data, size, need, need + (1 << 20), unpacked_, error)) return false;
      body = unpacked_.data();
      body_size = unpacked_.size();
    } else {
      layout_ = project_layout::segmented;
    }
  }

  // Plain and packed files share this path. A packed header is read a second time, now from the
  // unpacked bytes, because body_ must point into that buffer.
  if (layout_ != project_layout::segmented) {
    size_t used = 0, need = 0;
    if (!read_header(body, body_size, false, used, error)) return false;
    if (!plain_body_size(used, need, error)) return false;
    if (body_size < need) {
      error = "the file is cut short";
      return false;
    }
    body_ = body + used;
    body_size_ = body_size - used;
    return true;
  }

  // Segmented: the header is the first segment's payload packed twice.
  size_t payload = 0, length = 0, next = 0;
  // An empty error means that no segment was found at all, a set one that a segment was found but
  // is damaged.
  if (!find_segment(0, payload, length, next, error)) {
    if (error.empty()) error = "the file is not a project";
    return false;
  }
  std::vector<uint8_t> once, twice;
  // The first result must itself be a packed block, hence at least 11 bytes; the second must hold
  // a full current header. Both are capped at 64 KiB, far above what a header needs.
  if (!unpack_block(data + payload, length, 11, 1 << 16, once, error) ||
      !unpack_block(once.data(), once.size(), project_header_size, 1 << 16, twice, error)) {
    error = "the file is not a project (" + error + ")";
    return false;
  }
  if (!has_signature(twice.data(), twice.size())) {
    error = "the file is not a project";
    return false;
  }
  size_t used = 0;
  if (!read_header(twice.data(), twice.size(), true, used, error)) return false;
  // Layer search starts behind the header's payload; its closing tag is passed over by the search
  // for the next opening one.
  pos_ = next;
  return true;
}

// Finds the next framed payload at or after `from` without unpacking it. False with an empty error
// means there are no more segments; false with a message means damage. Callers continue from
// `next`, behind the payload, so packed bytes that happen to look like a tag are not searched.
bool project_reader::find_segment(size_t from, size_t& payload, size_t& length, size_t& next,
                                  std::string& error) const {
  error.clear();
  const size_t seg = find_tag(data_, from, size_, "<SEGMENT>");
  if (seg == std::string::npos) return false;
  const size_t size_tag = find_tag(data_, seg + 9, size_, "<SIZE>");
  const size_t size_end =
      size_tag == std::string::npos ? size_tag : find_tag(data_, size_tag + 6, size_, "</SIZE>");
  if (size_end == std::string::npos) {
    error = "a segment is cut short";
    return false;
  }
  size_t i = size_tag + 6;
  while (i < size_end && (data_[i] == ' ' || data_[i] == '\t' || data_[i] == '\r' ||
                          data_[i] == '\n' || data_[i] == '\v' || data_[i] == '\f'))
    ++i;
  uint64_t n = 0;
  while (i < size_end && data_[i] >= '0' && data_[i] <= '9') {
    n = n * 10 + uint64_t(data_[i] - '0');
    // Stopping here also keeps n from overflowing on a long run of digits; the bounds test below
    // then refuses the segment.
    if (n > size_) break;  // longer than the file: no need to read on
    ++i;
  }
  if (n == 0) return false;  // the writer never makes an empty segment: the search ends
  // Skips the 7 characters of the closing tag and the line end. For a 100-byte payload in a
  // segment starting at 0, the closing tag is at 24 and the payload at 33.
  payload = size_end + 7 + 2;
  // The first test must come first, or size_ - payload could wrap.
  if (payload > size_ || n > size_ - payload) {
    error = "a segment is cut short";
    return false;
  }
  length = size_t(n);
  next = payload + length;
  return true;
}

// Both layouts move pos_ and layers_read_ only after a record was read whole, so a failed call
// leaves the reader at the same layer.
int project_reader::next_layer(project_layer& out, std::string& error) {
  if (layout_ != project_layout::segmented) {
    // open has checked that the body holds layers_total_ records, so trailing bytes behind the
    // last one are ignored.
    if (layers_read_ >= layers_total_) return 0;
    const bool single = header_.version < 4;
    const size_t rec = single ? size_t(w_) * size_t(h_) * 24
                              : layer_record_size(header_.version, w_, h_);
    if (!read_record(body_ + pos_, body_size_ - pos_, single, out, error)) return -1;
    pos_ += rec;
    ++layers_read_;
    return 1;
  }
  size_t payload = 0, length = 0, next = 0;
  if (!find_segment(pos_, payload, length, next, error)) {
    if (!error.empty()) return -1;
    return 0;
  }
  // Tested only once another segment has been found, so a file with exactly max_layers layers
  // still ends normally.
  if (layers_read_ >= limits_.max_layers) {
    error = "the file holds more than " + std::to_string(limits_.max_layers) + " layers";
    return -1;
  }
  const size_t rec = layer_record_size(header_.version, w_, h_);
  // Minimum and maximum are the same: a record must match the header's canvas and version to the
  // byte. record_ is a member so that its memory is reused between layers.
  if (!unpack_block(data_ + payload, length, rec, rec, record_, error)) {
    error = "layer " + std::to_string(layers_read_ + 1) + ": " + error;
    return -1;
  }
  if (!read_record(record_.data(), record_.size(), false, out, error)) return -1;
  pos_ = next;
  ++layers_read_;
  return 1;
}

int project_reader::layers_in_file() const {
  // Counts the layers still to come, not the total, once some have been read.
  if (layout_ != project_layout::segmented) return layers_total_ - layers_read_;
  int n = 0;
  size_t from = pos_, payload = 0, length = 0, next = 0;
  std::string ignored;
  // The count may go one past the limit so that a caller can see there are too many. A damaged
  // segment just ends the count; next_layer reports the reason when it gets there. pos_ stays
  // where it is.
  while (n <= limits_.max_layers && find_segment(from, payload, length, next, ignored)) {
    ++n;
    from = next;
  }
  return n;
}

bool parse_project(const uint8_t* data, size_t size, project_data& out, std::string& error,
                   project_limits limits) {
  project_reader reader(limits);
  if (!reader.open(data, size, error)) return false;
  out.header = reader.header();
  out.layout = reader.layout();
  out.layers.clear();
  for (;;) {
    project_layer l;
    const int r = reader.next_layer(l, error);
    if (r < 0) return false;
    if (r == 0) break;
    out.layers.push_back(std::move(l));
  }
  // Reached by a segmented file with nothing behind its header segment; the other layouts have at
  // least one layer by the time open succeeds.
  if (out.layers.empty()) {
    error = "the file holds no layer";
    return false;
  }
  return true;
}

bool header_segment(const project_header& h, std::vector<uint8_t>& out) {
  std::vector<uint8_t> once, twice;
  // The whole first block, length field included, is the input of the second, and open undoes them
  // in reverse. out is not touched if either fails.
  if (!pack_block(encode_header(h), once) || !pack_block(once, twice)) return false;
  const std::string head = segment_head(twice.size());
  out.assign(head.begin(), head.end());
  out.insert(out.end(), twice.begin(), twice.end());
  out.insert(out.end(), segment_tail, segment_tail + std::strlen(segment_tail));
  return true;
}

// w and hgt must equal the canvas size in the header, because next_layer works out the expected
// record size from there. When a layer fails, out keeps the segments already added, so it is only
// usable after true.
bool encode_project(const project_header& h, const std::vector<project_layer>& layers, int w,
                    int hgt, std::vector<uint8_t>& out) {
  if (!header_segment(h, out)) return false;
  std::vector<uint8_t> record, packed;
  for (const project_layer& l : layers) {
    // encode_layer_record copies from bare pointers and trusts w and hgt, so the buffer sizes have
    // to be checked before the call.
    if (l.color.size() != size_t(w) * size_t(hgt) * 4 || l.material.size() != size_t(w) * size_t(hgt))
      return false;
    encode_layer_record(l.settings, l.color.data(), l.material.data(), w, hgt, record);
    if (!pack_block(record, packed)) return false;
    const std::string head = segment_head(packed.size());
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), packed.begin(), packed.end());
    out.insert(out.end(), segment_tail, segment_tail + std::strlen(segment_tail));
  }
  return true;
}
