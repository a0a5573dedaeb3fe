/*
 * Builds sample project data and serialises it in three forms: plain, packed and segmented. The
 * sample functions fill the structs, header_fields and layer_fields turn them into bytes through
 * out_bytes, and zlib_pack and segment wrap the result. The version in the header decides which
 * fields are written, so the order and conditions of those writes are the format itself.
 */
#include "project_fixtures.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace project_fixtures {

namespace {

// Appends to a vector it only refers to, which must outlive it. Floats and ints go out as their
// four bytes in host order.
struct out_bytes {
  std::vector<uint8_t>& b;
  void raw(const void* p, size_t n) {
    const uint8_t* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
  }
  void u8(uint8_t v) { b.push_back(v); }
  void f(float v) { raw(&v, 4); }
  void i(int32_t v) { raw(&v, 4); }
  void fs(const float* v, int n) {
    for (int k = 0; k < n; ++k) f(v[k]);
  }
};

// With `all` set, every field is written whatever the version, as the segmented layout needs;
// otherwise the version tests drop the fields that version lacks.
void header_fields(out_bytes& o, const project_header& h, bool all) {
  const uint8_t v = h.version;
  // The 21 characters go out without a terminating zero, so the version byte follows directly.
  o.raw("Tempa Painter version", 21);
  o.u8(v);
  if (all || v > 1) {
    o.f(h.canvas_width);
    o.f(h.canvas_height);
  }
  o.fs(h.paint_color, 4);
  if (all || v > 9) o.f(h.color_drp_gamma);
  o.f(h.color_value);
  o.fs(h.light_color, 3);
  o.fs(h.light_pos, 3);
  if (all || v > 2) {
    o.fs(h.ambient_color, 3);
    o.f(h.background_glossiness);
  }
  o.fs(h.background_color, 4);
  o.f(h.background_bump);
  o.f(h.brush_size);
  if (all || v > 9) {
    o.fs(h.preset_bri_size, 8);
    o.fs(h.preset_bristles, 8);
    o.fs(h.preset_bias, 8);
    o.f(h.mouse_speed);
  }
  o.u8(h.mirror_mode);
  o.f(h.fluidity);
  if (all || v > 9) {
    o.f(h.fluid_sharpness);
    o.f(h.fluid_smudge);
    o.f(h.drying_speed);
    o.f(h.grid_fov);
    o.f(h.grid_distortion);
    o.f(h.grid_alpha);
    o.i(h.grid_cells);
    o.fs(h.grid_translation, 3);
    o.fs(h.grid_shift, 3);
    o.fs(h.grid_rotation, 3);
  }
  // Taken from the header, not from the number of layers passed along, so the caller keeps the two
  // in step.
  if (all || v >= 4) o.i(h.layer_count);
}

// `settings` false leaves out the whole settings block; when true, the version still picks its
// fields. Version 4 writes only bump, while version 5 adds glossiness, diffusion and metallic.
void layer_fields(out_bytes& o, uint8_t v, const project_layer& l, bool settings) {
  const project_layer_settings& s = l.settings;
  if (settings) {
    if (v > 5) o.u8(s.hidden);
    o.f(s.bump);
    if (v > 4) {
      o.f(s.glossiness);
      o.f(s.diffusion);
      o.f(s.metallic);
    }
    if (v >= 7) {
      o.f(s.opacity);
      o.fs(s.color, 3);
    }
    if (v > 8) o.u8(s.style);
  }
  o.raw(l.color.data(), l.color.size() * 4);
  o.raw(l.material.data(), l.material.size() * 4);
  // A third block of zeros, one float per pixel, follows the material. A 2 x 2 layer thus has 64 +
  // 16 + 16 = 96 bytes of image data.
  for (size_t k = 0; k < l.material.size(); ++k) o.f(0);
}

// The decimal size counts the payload alone, without the tags, and the closing tag follows the
// last payload byte with no line break between.
void segment(std::vector<uint8_t>& out, const std::vector<uint8_t>& payload) {
  const std::string head =
      "<SEGMENT>\r\n<SIZE>\r\n" + std::to_string(payload.size()) + "\r\n</SIZE>\r\n";
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), payload.begin(), payload.end());
  const std::string tail = "</SEGMENT>\r\n";
  out.insert(out.end(), tail.begin(), tail.end());
}

}  // namespace

project_header sample_header(uint8_t v, int w, int h, int layers) {
  project_header hd;
  hd.version = v;
  hd.canvas_width = float(w);
  hd.canvas_height = float(h);
  float x = 0.125f;
  // Steps of 1/16 are exact in a float, so values can be compared for equality after a round trip.
  // The first paint colour component is 0.1875, the second 0.25.
  auto next = [&x] { return x += 0.0625f; };
  for (float& f : hd.paint_color) f = next();
  hd.color_drp_gamma = next();
  hd.color_value = next();
  for (float& f : hd.light_color) f = next();
  for (float& f : hd.light_pos) f = next();
  for (float& f : hd.ambient_color) f = next();
  hd.background_glossiness = next();
  for (float& f : hd.background_color) f = next();
  hd.background_bump = next();
  hd.brush_size = 33;
  for (int i = 0; i < 8; ++i) {
    hd.preset_bri_size[i] = next();
    hd.preset_bristles[i] = next();
    // Negated so that the sign is exercised too.
    hd.preset_bias[i] = -next();
  }
  hd.mouse_speed = 0.5f;
  hd.mirror_mode = 2;
  hd.fluidity = 0.25f;
  hd.fluid_sharpness = 0.375f;
  hd.fluid_smudge = 0.625f;
  hd.drying_speed = 0.875f;
  hd.grid_fov = 70;
  hd.grid_distortion = 0.25f;
  hd.grid_alpha = 0.5f;
  hd.grid_cells = 5;
  for (int i = 0; i < 3; ++i) {
    hd.grid_translation[i] = float(i + 1);
    hd.grid_shift[i] = float(-10 * (i + 1));
    hd.grid_rotation[i] = float(15 * (i + 1));
  }
  hd.layer_count = layers;
  return hd;
}

project_layer sample_layer(int i, int w, int h) {
  project_layer l;
  // Odd layers are hidden, and style below cycles through 0, 1 and 2.
  l.settings.hidden = uint8_t(i % 2);
  l.settings.bump = 0.25f + 0.125f * float(i);
  l.settings.glossiness = 0.75f;
  l.settings.diffusion = 0.3f;
  l.settings.metallic = 0.125f * float(i);
  l.settings.opacity = 0.5f;
  l.settings.color[0] = 0.25f;
  l.settings.color[1] = 0.5f;
  l.settings.color[2] = 0.75f;
  l.settings.style = uint8_t(i % 3);
  const size_t px = size_t(w) * size_t(h);
  l.color.resize(px * 4);
  l.material.resize(px);
  for (size_t k = 0; k < px; ++k) {
    // Multiples of 1/64 (and values of 2 and -0.5) are exact in half precision.
    for (int c = 0; c < 4; ++c) l.color[k * 4 + c] = float((k * 7 + c * 13 + i * 5) % 64) / 64.0f;
    // Runs from 0 to 1.9375 in steps of 1/16; for k = 10 and i = 1 it is 31 / 16 = 1.9375.
    l.material[k] = float((k * 3 + i) % 32) / 16.0f;
  }
  // Index 5 is the green of the second pixel, which a one-pixel layer does not have.
  if (px > 1) {
    l.color[0] = 2.0f;
    l.color[5] = -0.5f;
  }
  return l;
}

std::vector<uint8_t> plain_bytes(const project_header& h, const std::vector<project_layer>& ls) {
  std::vector<uint8_t> b;
  out_bytes o{b};
  header_fields(o, h, false);
  // Below version 4 there is no layer count and no settings block, so pass exactly one layer for
  // those versions.
  const bool single = h.version < 4;
  for (const project_layer& l : ls) layer_fields(o, h.version, l, !single);
  return b;
}

// The result is the zlib stream followed by the unpacked length as a 4-byte integer in host order.
std::vector<uint8_t> zlib_pack(const std::vector<uint8_t>& x) {
  uLongf n = compressBound(uLong(x.size()));
  std::vector<uint8_t> out(n + 4);
  // n goes in as the room available and comes back as the stream's real length, which places the
  // trailer and the final size.
  compress2(out.data(), &n, x.data(), uLong(x.size()), 9);
  const int32_t len = int32_t(x.size());
  std::memcpy(out.data() + n, &len, 4);
  out.resize(n + 4);
  return out;
}

std::vector<uint8_t> packed_bytes(const project_header& h, const std::vector<project_layer>& ls) {
  return zlib_pack(plain_bytes(h, ls));
}

std::vector<uint8_t> segmented_bytes(const project_header& h,
                                     const std::vector<project_layer>& ls) {
  std::vector<uint8_t> hb;
  out_bytes o{hb};
  header_fields(o, h, true);
  std::vector<uint8_t> out;
  // The header is packed twice, the layers below once. The outer trailer therefore gives the size
  // of the inner stream plus its own 4-byte trailer, not that of the header.
  segment(out, zlib_pack(zlib_pack(hb)));
  for (const project_layer& l : ls) {
    std::vector<uint8_t> lb;
    out_bytes lo{lb};
    layer_fields(lo, h.version, l, true);
    segment(out, zlib_pack(lb));
  }
  return out;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace project_fixtures
