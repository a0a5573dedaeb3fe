#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "../files/project_fixtures.h"
#include "files/project_format.h"

using namespace project_fixtures;

namespace {

constexpr int W = 6, H = 4;

std::vector<project_layer> sample_layers(int n, int w = W, int h = H) {
  std::vector<project_layer> ls;
  for (int i = 0; i < n; ++i) ls.push_back(sample_layer(i, w, h));
  return ls;
}

// Offsets of every segment payload and its length in a segmented file.
struct segment_span {
  size_t at, size;
};
std::vector<segment_span> segments_of(const std::vector<uint8_t>& b) {
  std::vector<segment_span> out;
  const std::string s(b.begin(), b.end());
  size_t p = 0;
  while ((p = s.find("<SIZE>\r\n", p)) != std::string::npos) {
    const size_t n = std::stoul(s.substr(p + 8));
    const size_t at = s.find("</SIZE>\r\n", p) + 9;
    out.push_back({at, n});
    p = at + n;
  }
  return out;
}

// zlib's own inflater on a packed block.
std::vector<uint8_t> zlib_unpack(const uint8_t* p, size_t n) {
  int32_t len = 0;
  std::memcpy(&len, p + n - 4, 4);
  std::vector<uint8_t> out(size_t(len) + 1);
  uLongf got = uLongf(out.size());
  EXPECT_EQ(uncompress(out.data(), &got, p, uLong(n - 4)), Z_OK);
  out.resize(got);
  return out;
}

void expect_header_eq(const project_header& a, const project_header& b) {
  EXPECT_EQ(0, std::memcmp(encode_header(a).data(), encode_header(b).data(), project_header_size));
}

void expect_layer_eq(const project_layer& a, const project_layer& b) {
  EXPECT_EQ(a.settings.hidden, b.settings.hidden);
  EXPECT_EQ(a.settings.bump, b.settings.bump);
  EXPECT_EQ(a.settings.glossiness, b.settings.glossiness);
  EXPECT_EQ(a.settings.diffusion, b.settings.diffusion);
  EXPECT_EQ(a.settings.metallic, b.settings.metallic);
  EXPECT_EQ(a.settings.opacity, b.settings.opacity);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(a.settings.color[c], b.settings.color[c]);
  EXPECT_EQ(a.settings.style, b.settings.style);
  EXPECT_EQ(a.color, b.color);
  EXPECT_EQ(a.material, b.material);
}

}  // namespace

// Our own file: every header value and every layer come back bit for bit, and
// every packed block is one zlib stream that zlib's inflater reads.
TEST(project_format, writer_round_trip_and_zlib_readable) {
  const project_header h = sample_header(project_version, W, H, 3);
  const std::vector<project_layer> ls = sample_layers(3);
  std::vector<uint8_t> file;
  ASSERT_TRUE(encode_project(h, ls, W, H, file));
  EXPECT_EQ(encode_header(h).size(), project_header_size);

  project_data d;
  std::string error;
  ASSERT_TRUE(parse_project(file.data(), file.size(), d, error)) << error;
  EXPECT_EQ(d.layout, project_layout::segmented);
  expect_header_eq(d.header, h);
  ASSERT_EQ(d.layers.size(), 3u);
  for (int i = 0; i < 3; ++i) expect_layer_eq(d.layers[i], ls[i]);

  const std::vector<segment_span> segs = segments_of(file);
  ASSERT_EQ(segs.size(), 4u);
  const std::vector<uint8_t> once = zlib_unpack(&file[segs[0].at], segs[0].size);
  EXPECT_EQ(zlib_unpack(once.data(), once.size()), encode_header(h));
  std::vector<uint8_t> record;
  encode_layer_record(ls[1].settings, ls[1].color.data(), ls[1].material.data(), W, H, record);
  EXPECT_EQ(record.size(), layer_settings_size + 24u * W * H);
  EXPECT_EQ(zlib_unpack(&file[segs[2].at], segs[2].size), record);
  // Nothing follows the last segment.
  const std::string tail(file.end() - 12, file.end());
  EXPECT_EQ(tail, "</SEGMENT>\r\n");
}

// Files of earlier versions in the three layouts: the fields each version
// lacks take their documented defaults (or are reported absent, so the
// program keeps its current values).
struct legacy_case {
  const char* name;
  uint8_t version;
  int layout;  // 0 plain, 1 packed, 2 segmented
  int layers;
};

class project_legacy : public ::testing::TestWithParam<legacy_case> {};

TEST_P(project_legacy, loads_with_version_defaults) {
  const legacy_case c = GetParam();
  // Version 1 files carry no canvas size: they are 1280 x 720.
  const int w = c.version > 1 || c.layout == 2 ? W : 1280;
  const int h = c.version > 1 || c.layout == 2 ? H : 720;
  const project_header hd = sample_header(c.version, w, h, c.layers);
  const std::vector<project_layer> ls = sample_layers(c.layers, w, h);
  const std::vector<uint8_t> file = c.layout == 0   ? plain_bytes(hd, ls)
                                    : c.layout == 1 ? packed_bytes(hd, ls)
                                                    : segmented_bytes(hd, ls);
  project_data d;
  std::string error;
  ASSERT_TRUE(parse_project(file.data(), file.size(), d, error)) << error;
  EXPECT_EQ(int(d.layout), c.layout);
  const uint8_t v = c.version;
  const bool all = c.layout == 2;
  const project_header& r = d.header;
  EXPECT_EQ(r.version, v);
  EXPECT_EQ(r.canvas_width, float(w));
  EXPECT_EQ(r.canvas_height, float(h));
  EXPECT_EQ(r.paint_color[3], hd.paint_color[3]);
  EXPECT_EQ(r.color_value, hd.color_value);
  EXPECT_EQ(r.light_pos[2], hd.light_pos[2]);
  EXPECT_EQ(r.background_color[3], hd.background_color[3]);
  EXPECT_EQ(r.background_bump, hd.background_bump);
  EXPECT_EQ(r.brush_size, hd.brush_size);
  EXPECT_EQ(r.mirror_mode, hd.mirror_mode);
  EXPECT_EQ(r.fluidity, hd.fluidity);
  EXPECT_EQ(r.color_drp_gamma, all || v > 9 ? hd.color_drp_gamma : 0.0f);
  EXPECT_EQ(r.ambient_color[1], all || v > 2 ? hd.ambient_color[1] : 0.0f);
  EXPECT_EQ(r.background_glossiness, all || v > 2 ? hd.background_glossiness : 0.5f);
  EXPECT_EQ(r.has_presets, all || v > 9);
  EXPECT_EQ(r.has_fluid, all || v > 9);
  if (r.has_presets) {
    EXPECT_EQ(r.preset_bias[7], hd.preset_bias[7]);
    EXPECT_EQ(r.mouse_speed, hd.mouse_speed);
  }
  if (r.has_fluid) {
    EXPECT_EQ(r.drying_speed, hd.drying_speed);
    EXPECT_EQ(r.grid_cells, hd.grid_cells);
    EXPECT_EQ(r.grid_rotation[2], hd.grid_rotation[2]);
  }

  ASSERT_EQ(d.layers.size(), size_t(c.layers));
  for (int i = 0; i < c.layers; ++i) {
    const project_layer_settings& s = d.layers[i].settings;
    const project_layer_settings& e = ls[i].settings;
    EXPECT_EQ(d.layers[i].color, ls[i].color);
    EXPECT_EQ(d.layers[i].material, ls[i].material);
    if (v < 4 && !all) {
      // One layer whose bump is the ground's, everything else default.
      EXPECT_EQ(s.bump, hd.background_bump);
      EXPECT_EQ(s.glossiness, 0.5f);
      EXPECT_EQ(s.hidden, 0);
      continue;
    }
    EXPECT_EQ(s.bump, e.bump);
    EXPECT_EQ(s.hidden, v > 5 ? e.hidden : 0);
    EXPECT_EQ(s.glossiness, v > 4 ? e.glossiness : 0.5f);
    EXPECT_EQ(s.diffusion, v > 4 ? e.diffusion : 0.1f);
    EXPECT_EQ(s.metallic, v > 4 ? e.metallic : 0.0f);
    EXPECT_EQ(s.opacity, v >= 7 ? e.opacity : 1.0f);
    EXPECT_EQ(s.color[2], v >= 7 ? e.color[2] : 1.0f);
    EXPECT_EQ(s.style, v > 8 ? e.style : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    layouts, project_legacy,
    ::testing::Values(legacy_case{"plain_v1", 1, 0, 1}, legacy_case{"plain_v3", 3, 0, 1},
                      legacy_case{"plain_v5", 5, 0, 2}, legacy_case{"plain_v7", 7, 0, 2},
                      legacy_case{"packed_v3", 3, 1, 1}, legacy_case{"packed_v6", 6, 1, 3},
                      legacy_case{"packed_v9", 9, 1, 2}, legacy_case{"packed_v10", 10, 1, 2},
                      legacy_case{"segmented_v8", 8, 2, 2},
                      legacy_case{"segmented_v11", 11, 2, 3}),
    [](const ::testing::TestParamInfo<legacy_case>& i) { return std::string(i.param.name); });

// The header's layer count does not limit the segmented reader: the segments
// that are there are loaded.
TEST(project_format, segmented_reader_loads_the_segments_present) {
  project_header hd = sample_header(11, W, H, 5);
  std::vector<uint8_t> file;
  ASSERT_TRUE(encode_project(hd, sample_layers(2), W, H, file));
  project_data d;
  std::string error;
  ASSERT_TRUE(parse_project(file.data(), file.size(), d, error)) << error;
  EXPECT_EQ(d.layers.size(), 2u);
}

// What a file asks for is known before any layer is read: the records of a
// plain or packed file, the segments of a segmented one (whatever the header
// says and whether or not they unpack), down to none after the last.
TEST(project_format, layers_in_file_are_counted_before_reading) {
  std::vector<uint8_t> seg;
  ASSERT_TRUE(encode_project(sample_header(11, W, H, 9), sample_layers(3), W, H, seg));
  // A small file that asks for n layers of 32 Mi pixels.
  const auto junk_segments = [](int n) {
    std::vector<uint8_t> b = segmented_bytes(sample_header(11, 8192, 4096, 1), {});
    const std::string one = segment_head(4) + "junk" + segment_tail;
    for (int i = 0; i < n; ++i) b.insert(b.end(), one.begin(), one.end());
    return b;
  };
  const project_header old = sample_header(8, W, H, 2);
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    int layers;
  } rows[] = {
      {"segmented", seg, 3},
      {"plain", plain_bytes(old, sample_layers(2)), 2},
      {"packed", packed_bytes(old, sample_layers(2)), 2},
      {"plain v3", plain_bytes(sample_header(3, W, H, 1), sample_layers(1)), 1},
      {"1000 junk segments of a large canvas", junk_segments(1000), 1000},
      {"more than the limit", junk_segments(1500), project_limits{}.max_layers + 1},
  };
  for (const auto& r : rows) {
    project_reader reader;
    std::string error;
    ASSERT_TRUE(reader.open(r.file.data(), r.file.size(), error)) << r.what << ": " << error;
    EXPECT_EQ(reader.layers_in_file(), r.layers) << r.what;
    if (r.layers > 3) continue;
    project_layer l;
    ASSERT_EQ(reader.next_layer(l, error), 1) << r.what << ": " << error;
    EXPECT_EQ(reader.layers_in_file(), r.layers - 1) << r.what;
  }
}

namespace {

// Parses and expects a refusal with a reason.
void expect_refused(const std::vector<uint8_t>& file, const std::string& what) {
  project_data d;
  std::string error;
  EXPECT_FALSE(parse_project(file.data(), file.size(), d, error)) << what;
  EXPECT_FALSE(error.empty()) << what;
}

void put_i32(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

}  // namespace

// Cut anywhere inside the data, every layout is refused: never a partial
// project.
TEST(project_format, truncated_files_are_refused) {
  const project_header hd = sample_header(11, W, H, 2);
  const std::vector<project_layer> ls = sample_layers(2);
  std::vector<uint8_t> seg;
  ASSERT_TRUE(encode_project(hd, ls, W, H, seg));
  const std::vector<segment_span> spans = segments_of(seg);
  const project_header old = sample_header(8, W, H, 2);
  const std::vector<std::vector<uint8_t>> files = {seg, plain_bytes(old, ls),
                                                   packed_bytes(old, ls)};
  for (size_t f = 0; f < files.size(); ++f) {
    const std::vector<uint8_t>& b = files[f];
    std::vector<size_t> cuts = {0, 10, 21, 22, 100, b.size() / 2, b.size() - 5, b.size() - 1};
    if (f == 0) {
      // Inside the last segment's payload, and just before its closing tag.
      cuts.push_back(spans[2].at + 3);
      cuts.push_back(spans[2].at + spans[2].size - 1);
    }
    for (size_t cut : cuts) {
      if (f == 0 && cut >= spans[2].at + spans[2].size) continue;
      expect_refused(std::vector<uint8_t>(b.begin(), b.begin() + cut),
                     "layout " + std::to_string(f) + " cut at " + std::to_string(cut));
    }
  }
}

// Damaged and hostile files: each is refused before anything large is
// allocated, with a reason.
TEST(project_format, damaged_and_hostile_files_are_refused) {
  const project_header hd = sample_header(11, W, H, 1);
  const std::vector<project_layer> ls = sample_layers(1);
  std::vector<uint8_t> good;
  ASSERT_TRUE(encode_project(hd, ls, W, H, good));
  const std::vector<segment_span> spans = segments_of(good);
  const segment_span layer = spans[1];

  {  // A flipped byte inside a layer's packed stream.
    std::vector<uint8_t> b = good;
    b[layer.at + layer.size / 2] ^= 0x20;
    expect_refused(b, "flipped byte");
  }
  {  // A layer block declaring 4 GB.
    std::vector<uint8_t> b = good;
    put_u32(b, layer.at + layer.size - 4, 0xFFFFFFFFu);
    expect_refused(b, "4 GB");
  }
  {  // A layer block declaring more than its canvas needs (2 GB).
    std::vector<uint8_t> b = good;
    put_i32(b, layer.at + layer.size - 4, 0x7FFFFFFF);
    expect_refused(b, "2 GB");
  }
  {  // A segment size far beyond the file.
    std::string s(good.begin(), good.end());
    const size_t p = s.find(std::to_string(layer.size), spans[0].at + spans[0].size);
    s.replace(p, std::to_string(layer.size).size(), "99999999999999999999");
    expect_refused(std::vector<uint8_t>(s.begin(), s.end()), "segment size");
  }
  // Canvases of absurd sizes, in the segmented and the plain layouts.
  for (float side : {100000.0f, 0.0f, -4.0f, 2.5f, 1e30f}) {
    project_header big = hd;
    big.canvas_width = side;
    big.canvas_height = 100000;
    std::vector<uint8_t> b = segmented_bytes(big, {});
    expect_refused(b, "segmented canvas " + std::to_string(side));
    big.version = 8;
    expect_refused(plain_bytes(big, {}), "plain canvas " + std::to_string(side));
  }
  {  // A plain file declaring a billion layers.
    project_header many = sample_header(8, W, H, 1000000000);
    expect_refused(plain_bytes(many, ls), "layer count");
    many.layer_count = -1;
    expect_refused(plain_bytes(many, ls), "negative layer count");
  }
  {  // A zip bomb: a packed project whose stream holds far more than it
     // declares, and one declaring more than its canvas and layers need.
    project_header one = sample_header(8, W, H, 1);
    std::vector<uint8_t> plain = plain_bytes(one, ls);
    plain.resize(plain.size() + (16 << 20), 0);
    std::vector<uint8_t> bomb = zlib_pack(plain);
    EXPECT_LT(bomb.size(), 50000u);
    put_i32(bomb, bomb.size() - 4, int32_t(plain_bytes(one, ls).size()));
    expect_refused(bomb, "zip bomb");
    put_i32(bomb, bomb.size() - 4, int32_t(plain.size()));
    expect_refused(bomb, "oversized packed project");
  }
  // Not projects at all.
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                                    'I', 'H', 'D', 'R', 0, 0, 1, 0, 0, 0, 1, 0, 8, 2};
  expect_refused(png, "png");
  expect_refused({}, "empty");
  expect_refused(std::vector<uint8_t>(good.begin(), good.begin() + spans[0].at + spans[0].size),
                 "header only");
}

// Packing: an empty and a large block round-trip; the length field is checked.
TEST(project_format, packed_blocks) {
  std::vector<uint8_t> x(100000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = uint8_t((i * i) >> 7);
  std::vector<uint8_t> p, back;
  std::string error;
  ASSERT_TRUE(pack_block(x, p));
  EXPECT_EQ(packed_declared_size(p.data(), p.size()), int64_t(x.size()));
  ASSERT_TRUE(unpack_block(p.data(), p.size(), 1, x.size(), back, error)) << error;
  EXPECT_EQ(back, x);
  EXPECT_EQ(zlib_unpack(p.data(), p.size()), x);
  EXPECT_FALSE(unpack_block(p.data(), p.size(), 1, x.size() - 1, back, error));
  EXPECT_FALSE(unpack_block(p.data(), p.size() - 1, 1, x.size(), back, error));
}
