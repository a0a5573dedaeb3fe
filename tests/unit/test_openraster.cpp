// The OpenRaster file's pure parts: stack.xml, the entry list and the archive,
// read back with libzip's reader and by the bytes a file sniffer looks at; and
// the picture scaling of thumbnails and --size.

#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/image_scale.h"
#include "files/openraster.h"

namespace {

// The value of attribute `name` in the element starting at `at`.
std::string attribute(const std::string& xml, size_t at, const std::string& name) {
  const size_t end = xml.find('>', at);
  const std::string element = xml.substr(at, end - at);
  const size_t p = element.find(" " + name + "=\"");
  if (p == std::string::npos) return "<missing>";
  const size_t v = p + name.size() + 3;
  return element.substr(v, element.find('"', v) - v);
}

std::vector<uint8_t> bytes_of(const std::string& s) {
  return {s.begin(), s.end()};
}

struct zip_entry {
  std::string name;
  uint16_t method = 0;
  std::string data;
};

// Every entry of an archive in memory, in the central directory's order.
std::vector<zip_entry> read_zip(const std::vector<uint8_t>& bytes) {
  std::vector<zip_entry> out;
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
  EXPECT_NE(za, nullptr) << zip_error_strerror(&ze);
  if (!za) {
    if (src) zip_source_free(src);
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, zip_uint64_t(i), 0, &st);
    zip_entry e;
    e.name = st.name;
    e.method = st.comp_method;
    e.data.resize(st.size);
    zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
    EXPECT_EQ(zip_fread(f, e.data.data(), st.size), zip_int64_t(st.size));
    zip_fclose(f);
    out.push_back(e);
  }
  zip_close(za);
  return out;
}

}  // namespace

TEST(openraster, composite_ops_and_attribute_escaping) {
  EXPECT_STREQ(ora_composite_op(0), "svg:src-over");
  EXPECT_STREQ(ora_composite_op(1), "svg:plus");
  EXPECT_STREQ(ora_composite_op(2), "svg:multiply");
  EXPECT_STREQ(ora_composite_op(7), "svg:src-over");

  const struct {
    std::string in, out;
  } cases[] = {
      {"Layer 1", "Layer 1"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
      {"tab\tline\nret\r", "tab&#9;line&#10;ret&#13;"},
      {std::string("bell\x07nul", 8) + std::string(1, '\0') + "x\x7f", "bellnulx"},
      {"Ölfarbe ✓", "Ölfarbe ✓"},  // UTF-8 passes through
  };
  for (const auto& c : cases) EXPECT_EQ(xml_attribute_escape(c.in), c.out) << c.in;
}

// Layers are listed top first, each with every attribute readers require.
TEST(openraster, stack_lists_layers_top_first_with_their_attributes) {
  const std::vector<ora_layer_info> layers = {
      {"Ground", true, 1.0f, 0}, {"Glaze \"<&>\"", false, 0.25f, 2}, {"Light", true, 1.5f, 1}};
  const std::string xml = ora_stack_xml(640, 480, layers);
  ASSERT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  const size_t image = xml.find("<image ");
  ASSERT_NE(image, std::string::npos);
  EXPECT_EQ(attribute(xml, image, "w"), "640");
  EXPECT_EQ(attribute(xml, image, "h"), "480");
  ASSERT_NE(xml.find("<stack>"), std::string::npos);

  struct want {
    const char *src, *name, *visibility, *opacity, *op;
  } const expected[] = {
      {"data/layer2.png", "Light", "visible", "1", "svg:plus"},  // opacity clamped to 1
      {"data/layer1.png", "Glaze &quot;&lt;&amp;&gt;&quot;", "hidden", "0.25", "svg:multiply"},
      {"data/layer0.png", "Ground", "visible", "1", "svg:src-over"},
  };
  size_t at = 0;
  for (const want& w : expected) {
    at = xml.find("<layer ", at + 1);
    ASSERT_NE(at, std::string::npos) << w.src;
    EXPECT_EQ(attribute(xml, at, "src"), w.src);
    EXPECT_EQ(attribute(xml, at, "x"), "0");
    EXPECT_EQ(attribute(xml, at, "y"), "0");
    EXPECT_EQ(attribute(xml, at, "name"), w.name);
    EXPECT_EQ(attribute(xml, at, "visibility"), w.visibility);
    EXPECT_EQ(attribute(xml, at, "opacity"), w.opacity);
    EXPECT_EQ(attribute(xml, at, "composite-op"), w.op);
  }
  EXPECT_EQ(xml.find("<layer ", at + 1), std::string::npos);
  EXPECT_LT(xml.find("</stack>"), xml.find("</image>"));
}

// The archive: "mimetype" first and stored, so that its bytes sit at fixed
// offsets (what file sniffers test), then the entries in order, each intact.
TEST(openraster, archive_starts_with_the_stored_mimetype_and_keeps_the_entry_order) {
  ora_document doc;
  doc.width = 3;
  doc.height = 2;
  doc.layers = {{"Layer 1", true, 1, 0}, {"Layer 2", false, 0.5f, 1}};
  doc.layer_pngs = {bytes_of("first layer"), bytes_of("second layer")};
  doc.merged_png = bytes_of("merged");
  doc.thumbnail_png = bytes_of("thumb");
  std::vector<uint8_t> zip;
  std::string error;
  ASSERT_TRUE(encode_openraster(doc, zip, error)) << error;

  // Local header: signature, method 0 (stored) at 8, name length 8 at 26,
  // no extra field at 28; the name at 30 and the content right after it.
  ASSERT_GT(zip.size(), 60u);
  EXPECT_EQ(std::memcmp(zip.data(), "PK\x03\x04", 4), 0);
  EXPECT_EQ(zip[8] | zip[9] << 8, 0);
  EXPECT_EQ(zip[26] | zip[27] << 8, 8);
  EXPECT_EQ(zip[28] | zip[29] << 8, 0);
  EXPECT_EQ(std::string(zip.begin() + 30, zip.begin() + 54), "mimetypeimage/openraster");

  const std::vector<zip_entry> entries = read_zip(zip);
  const std::vector<std::string> names = ora_entry_names(2);
  EXPECT_EQ(names,
            (std::vector<std::string>{"mimetype", "stack.xml", "data/layer0.png", "data/layer1.png",
                                      "mergedimage.png", "Thumbnails/thumbnail.png"}));
  ASSERT_EQ(entries.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(entries[i].name, names[i]);
  EXPECT_EQ(entries[0].method, ZIP_CM_STORE);
  EXPECT_EQ(entries[0].data, "image/openraster");
  EXPECT_EQ(entries[1].data, ora_stack_xml(3, 2, doc.layers));
  EXPECT_EQ(entries[2].data, "first layer");
  EXPECT_EQ(entries[3].data, "second layer");
  EXPECT_EQ(entries[4].data, "merged");
  EXPECT_EQ(entries[5].data, "thumb");

  // A document whose parts do not match is refused.
  doc.layer_pngs.pop_back();
  EXPECT_FALSE(encode_openraster(doc, zip, error));
  EXPECT_FALSE(error.empty());
}

TEST(image_scale, fit_size_keeps_the_aspect_within_the_bound) {
  const struct {
    int w, h, max, ow, oh;
  } cases[] = {
      {1280, 720, 256, 256, 144}, {720, 1280, 256, 144, 256}, {100, 50, 256, 100, 50},
      {256, 256, 256, 256, 256},  {5000, 3, 256, 256, 1},     {300, 200, 0, 300, 200},
  };
  for (const auto& c : cases) {
    int ow = 0, oh = 0;
    fit_size(c.w, c.h, c.max, ow, oh);
    EXPECT_EQ(ow, c.ow) << c.w << "x" << c.h;
    EXPECT_EQ(oh, c.oh) << c.w << "x" << c.h;
  }
}

// Each output pixel is the mean of the source area it covers.
TEST(image_scale, scale_down_averages_the_covered_area) {
  // 4 x 2, one channel, halved: each output pixel is a 2 x 2 block's mean.
  const float src[] = {0, 1, 2, 3,  //
                       4, 5, 6, 7};
  EXPECT_EQ(scale_down(src, 4, 2, 1, 2, 1), (std::vector<float>{2.5f, 4.5f}));
  // 3 -> 2 across: the middle pixel is shared half and half.
  const float row[] = {0, 3, 6, 1, 1, 1};  // two channels
  const std::vector<float> two = scale_down(row, 3, 1, 2, 2, 1);
  ASSERT_EQ(two.size(), 4u);
  EXPECT_FLOAT_EQ(two[0], (0 * 1.0f + 6 * 0.5f) / 1.5f);
  EXPECT_FLOAT_EQ(two[1], (3 * 1.0f + 1 * 0.5f) / 1.5f);
  EXPECT_FLOAT_EQ(two[2], (6 * 0.5f + 1 * 1.0f) / 1.5f);
  EXPECT_FLOAT_EQ(two[3], (1 * 0.5f + 1 * 1.0f) / 1.5f);
}
