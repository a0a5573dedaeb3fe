// The readers of other programs' files on bytes made by the tests' own
// independent writer: stack.xml parsing, the ZIP entry caps, the PNG and JPEG
// decoders, EXIF orientation and the sniffing of a file's kind.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../files/ora_fixture.h"
#include "files/image_read.h"
#include "files/import.h"
#include "files/ora_read.h"
#include "files/project_io.h"
#include "files/project_format.h"

namespace {

// Width, height and bytes are separate limits. A picture of the full 4000 x 3000 takes 96,000,000
// bytes at four 16-bit samples a pixel, which is more than the 64 MiB set here, so a test that
// means to reach one limit has to keep clear of the others.
read_limits small_limits() {
  read_limits l;
  l.max_width = 4000;
  l.max_height = 3000;
  l.max_bytes = 64u << 20;
  return l;
}

// Parses under small_limits(), so the size cases below depend on its numbers: 4001 in the
// malformed table is one past max_width.
bool parse(const std::string& xml, ora_stack& out, std::string& error) {
  return parse_stack_xml(xml, small_limits(), out, error);
}

// Wraps a body in a well-formed document. Neither argument is escaped or checked, so a fault
// written into the body or the attributes reaches the parser exactly as typed, and it is the fault
// the test put there that gets refused.
std::string image(const std::string& body, const std::string& attrs = "w=\"100\" h=\"50\"") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<image " + attrs + ">" + body + "</image>";
}

}  // namespace

TEST(stack_xml, nested_stacks_flatten_bottom_first_with_offsets_opacity_and_visibility) {
  // Top first in the file: a hidden group of two at an offset and half
  // opacity, then a plain layer at the bottom.
  const std::string xml = image(
      "<stack>"
      "  <stack x=\"10\" y=\"5\" opacity=\"0.5\" visibility=\"hidden\" name=\"group\">"
      "    <layer src=\"data/top.png\" name=\"Top &amp; &#x41;&#66;\" x=\"1\" y=\"2\" opacity=\"0.8\"/>"
      "    <stack opacity=\"0.5\"><layer src=\"data/mid.png\" x=\"-3\" composite-op=\"svg:plus\"/></stack>"
      "  </stack>"
      "  <!-- a comment --><text>ignored</text>"
      "  <layer src=\"data/bottom.png\" composite-op=\"svg:multiply\" visibility=\"visible\"/>"
      "</stack>");
  ora_stack s;
  std::string e;
  ASSERT_TRUE(parse(xml, s, e)) << e;
  EXPECT_EQ(s.w, 100);
  EXPECT_EQ(s.h, 50);
  ASSERT_EQ(s.layers.size(), 3u);
  // The file lists top, mid, bottom; the flattened list runs the other way, so index 0 is the
  // layer painted first.
  const ora_stack_layer &bottom = s.layers[0], &mid = s.layers[1], &top = s.layers[2];
  EXPECT_EQ(bottom.src, "data/bottom.png");
  // Styles are numbers: 0 is normal, 1 is svg:plus and 2 is svg:multiply.
  EXPECT_EQ(bottom.style, 2);
  EXPECT_TRUE(bottom.visible);
  EXPECT_FLOAT_EQ(bottom.opacity, 1);
  EXPECT_EQ(bottom.name, "");
  EXPECT_EQ(mid.src, "data/mid.png");
  EXPECT_EQ(mid.style, 1);
  // Offsets add up along the enclosing stacks: the group's 10 plus the layer's -3 is 7. Neither
  // the inner stack nor the layer gives a y, so the group's 5 is left.
  EXPECT_EQ(mid.x, 7);
  EXPECT_EQ(mid.y, 5);
  // Opacities multiply along the way down: 0.5 of the group times 0.5 of the inner stack, with the
  // layer's own missing value counting as 1.
  EXPECT_FLOAT_EQ(mid.opacity, 0.25f);
  // Hidden is inherited: this layer says nothing about visibility, yet the group around it is
  // hidden.
  EXPECT_FALSE(mid.visible);
  // Covers the three kinds of reference: the named &amp;, hexadecimal 41 (65, 'A') and decimal 66
  // ('B').
  EXPECT_EQ(top.name, "Top & AB");
  EXPECT_EQ(top.x, 11);
  EXPECT_EQ(top.y, 7);
  // 0.5 of the group times the layer's own 0.8.
  EXPECT_FLOAT_EQ(top.opacity, 0.4f);
  EXPECT_FALSE(top.visible);
  // svg:plus and svg:multiply both have a style here, so neither may be reported as replaced.
  EXPECT_TRUE(s.replaced_ops.empty());
}

TEST(stack_xml, missing_attributes_take_the_defaults) {
  ora_stack s;
  std::string e;
  ASSERT_TRUE(parse(image("<stack><layer src=\"a.png\"/></stack>"), s, e)) << e;
  ASSERT_EQ(s.layers.size(), 1u);
  EXPECT_EQ(s.layers[0].x, 0);
  EXPECT_EQ(s.layers[0].y, 0);
  EXPECT_FLOAT_EQ(s.layers[0].opacity, 1);
  EXPECT_TRUE(s.layers[0].visible);
  EXPECT_EQ(s.layers[0].style, 0);
  // Kept apart from the surface values themselves, so that a layer without our attributes can be
  // told from one that states them.
  EXPECT_FALSE(s.layers[0].has_surface);
}

TEST(stack_xml, unknown_ops_fall_back_to_normal_and_are_named_once) {
  ora_stack s;
  std::string e;
  ASSERT_TRUE(parse(image("<stack>"
                          "<layer src=\"a.png\" composite-op=\"svg:overlay\"/>"
                          "<layer src=\"b.png\" composite-op=\"svg:screen\"/>"
                          "<layer src=\"c.png\" composite-op=\"svg:overlay\"/>"
                          "</stack>"),
                    s, e))
      << e;
  for (const ora_stack_layer& l : s.layers) EXPECT_EQ(l.style, 0);
  // Met in file order (top first): overlay, then screen.
  EXPECT_EQ(s.replaced_ops, (std::vector<std::string>{"svg:overlay", "svg:screen"}));
  EXPECT_EQ(replaced_ops_message(s.replaced_ops),
            "Drawn as normal layers (no such blend here): svg:overlay, svg:screen");
  // With nothing replaced there is no message at all, not a sentence with an empty list.
  EXPECT_EQ(replaced_ops_message({}), "");
}

TEST(stack_xml, our_surface_settings_are_read_only_in_our_namespace) {
  // The prefix t means nothing by itself; the xmlns:t attribute that each parse below puts on the
  // image element decides whose attributes these are.
  const std::string layer =
      "<layer src=\"a.png\" t:bump=\"0.9\" t:glossiness=\"0.2\" t:diffusion=\"0.3\" "
      "t:metallic=\"0.7\" t:tint=\"0.1 0.2 0.3\"/>";
  ora_stack s;
  std::string e;
  ASSERT_TRUE(parse(image("<stack>" + layer + "</stack>",
                          "w=\"10\" h=\"10\" xmlns:t=\"" + std::string(ora_tempa_namespace) + "\""),
                    s, e))
      << e;
  // An ASSERT, since the surface values below are worth comparing only once the layer is known to
  // have them.
  ASSERT_TRUE(s.layers[0].has_surface);
  EXPECT_FLOAT_EQ(s.layers[0].surface.bump, 0.9f);
  EXPECT_FLOAT_EQ(s.layers[0].surface.glossiness, 0.2f);
  EXPECT_FLOAT_EQ(s.layers[0].surface.diffusion, 0.3f);
  EXPECT_FLOAT_EQ(s.layers[0].surface.metallic, 0.7f);
  EXPECT_FLOAT_EQ(s.layers[0].surface.tint[2], 0.3f);
  // The same prefix bound to another namespace is someone else's.
  ASSERT_TRUE(parse(image("<stack>" + layer + "</stack>",
                          "w=\"10\" h=\"10\" xmlns:t=\"http://example.org/other\""),
                    s, e))
      << e;
  // Reuses the stack filled by the first parse, so this also shows that a parse replaces the
  // earlier layers: had it appended, layers[0] would still be the old one with its surface.
  EXPECT_FALSE(s.layers[0].has_surface);
}

TEST(stack_xml, malformed_input_is_refused_with_a_reason) {
  // Each document is meant to break one rule, named in what, so that a case which is wrongly
  // accepted points at the rule that was lost. Some values sit right on a boundary: 4001 is one
  // past the width limit, and 0x110000 is the first number after the last Unicode code point,
  // 0x10FFFF.
  const struct {
    const char* what;
    std::string xml;
  } cases[] = {
      {"empty", ""},
      {"not an image", "<stack><layer src=\"a.png\"/></stack>"},
      {"no size", "<image><stack><layer src=\"a.png\"/></stack></image>"},
      {"size not a number", image("<stack><layer src=\"a.png\"/></stack>", "w=\"ten\" h=\"5\"")},
      {"fractional size", image("<stack><layer src=\"a.png\"/></stack>", "w=\"10.5\" h=\"5\"")},
      {"zero size", image("<stack><layer src=\"a.png\"/></stack>", "w=\"0\" h=\"5\"")},
      {"over the canvas limit", image("<stack><layer src=\"a.png\"/></stack>", "w=\"4001\" h=\"5\"")},
      {"huge size", image("<stack><layer src=\"a.png\"/></stack>", "w=\"1e300\" h=\"5\"")},
      {"no stack", image("<layer src=\"a.png\"/>")},
      {"no layer", image("<stack></stack>")},
      {"layer without src", image("<stack><layer name=\"x\"/></stack>")},
      {"bad opacity", image("<stack><layer src=\"a\" opacity=\"half\"/></stack>")},
      {"nan opacity", image("<stack><layer src=\"a\" opacity=\"nan\"/></stack>")},
      {"inf offset", image("<stack><layer src=\"a\" x=\"inf\"/></stack>")},
      {"offset far away", image("<stack><layer src=\"a\" x=\"1e12\"/></stack>")},
      {"trailing junk in a number", image("<stack><layer src=\"a\" y=\"3px\"/></stack>")},
      {"bad visibility", image("<stack><layer src=\"a\" visibility=\"maybe\"/></stack>")},
      {"bad tint", image("<stack><layer src=\"a\" t:tint=\"1 2\"/></stack>",
                         "w=\"9\" h=\"9\" xmlns:t=\"" + std::string(ora_tempa_namespace) + "\"")},
      {"unclosed", "<image w=\"1\" h=\"1\"><stack><layer src=\"a\"/></stack>"},
      {"mismatched", "<image w=\"1\" h=\"1\"><stack><layer src=\"a\"/></image></stack>"},
      {"duplicate attribute", image("<stack><layer src=\"a\" src=\"b\"/></stack>")},
      {"unquoted", image("<stack><layer src=a/></stack>")},
      {"two roots", image("<stack><layer src=\"a\"/></stack>") + "<image/>"},
      {"document type", "<!DOCTYPE image [<!ENTITY e \"x\">]>" +
                            image("<stack><layer src=\"a\" name=\"&e;\"/></stack>")},
      {"unknown entity", image("<stack><layer src=\"a\" name=\"&e;\"/></stack>")},
      {"external entity", image("<stack><layer src=\"a\" name=\"&xxe;\"/></stack>")},
      {"null character reference", image("<stack><layer src=\"a\" name=\"&#0;\"/></stack>")},
      {"reference beyond Unicode", image("<stack><layer src=\"a\" name=\"&#x110000;\"/></stack>")},
      {"unterminated reference", image("<stack><layer src=\"a\" name=\"&amp\"/></stack>")},
      {"'<' in a value", image("<stack><layer src=\"a<b\"/></stack>")},
  };
  for (const auto& c : cases) {
    // Fresh for each case: an error text left over from the case before would otherwise satisfy
    // the check that a reason was given.
    ora_stack s;
    std::string e;
    EXPECT_FALSE(parse(c.xml, s, e)) << c.what;
    EXPECT_FALSE(e.empty()) << c.what;
  }
}

TEST(stack_xml, deep_nesting_and_layer_floods_are_refused) {
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "<stack>";
  deep += "<layer src=\"a\"/>";
  // Closes all 200 stacks again, so the document is well formed and its depth is the one thing to
  // refuse. The message is checked for the same reason: a refusal on other grounds would not do.
  for (int i = 0; i < 200; ++i) deep += "</stack>";
  ora_stack s;
  std::string e;
  EXPECT_FALSE(parse(image(deep), s, e));
  EXPECT_NE(e.find("deeply"), std::string::npos) << e;

  std::string many = "<stack>";
  // The <= is deliberate: it writes ora_max_layers + 1 layers, the smallest number that is too
  // many.
  for (size_t i = 0; i <= ora_max_layers; ++i) many += "<layer src=\"a\"/>";
  many += "</stack>";
  EXPECT_FALSE(parse(image(many), s, e));
  EXPECT_NE(e.find("layers"), std::string::npos) << e;
}

// ---- the archive -----------------------------------------------------------------------

TEST(zip_reader, entries_are_read_by_exact_name_within_the_cap) {
  // A single repeated byte deflates to far less than 5000 bytes, so the cap tested below has to be
  // held against the unpacked size and not the stored one.
  const std::vector<uint8_t> big(5000, 'x');
  const auto archive = fixture::zip({{"mimetype", fixture::bytes("image/openraster")},
                                     {"data/a.png", big, true},
                                     {"../../etc/passwd", fixture::bytes("no")}});
  zip_reader z;
  std::string e;
  ASSERT_TRUE(z.open(archive.data(), archive.size(), e)) << e;
  std::vector<uint8_t> out;
  ASSERT_TRUE(z.read("data/a.png", 5000, out, e)) << e;
  EXPECT_EQ(out, big);
  // Over the cap by the stated size.
  EXPECT_FALSE(z.read("data/a.png", 4999, out, e));
  // The earlier read left 5000 bytes in out; a refused read must not leave them there to be taken
  // for its result.
  EXPECT_TRUE(out.empty());
  // The cap is ample, so the name alone decides: the last part of a path does not match the entry
  // data/a.png.
  EXPECT_FALSE(z.read("a.png", 1 << 20, out, e));
  // A hostile name is a key in the archive, nothing more.
  ASSERT_TRUE(z.read("../../etc/passwd", 10, out, e)) << e;
  EXPECT_EQ(std::string(out.begin(), out.end()), "no");
}

TEST(zip_reader, an_entry_that_unpacks_past_its_stated_size_is_refused) {
  // A bomb: a deflated entry of 4 MiB of zeros whose headers say 100 bytes.
  const std::vector<uint8_t> zeros(4u << 20, 0);
  // The stated 100 bytes pass under the 1 MiB cap used below, so a check of the header alone would
  // let this entry through. The refusal has to come from the unpacking itself.
  const auto archive = fixture::zip({{"stack.xml", zeros, true, 100}});
  zip_reader z;
  std::string e;
  ASSERT_TRUE(z.open(archive.data(), archive.size(), e)) << e;
  std::vector<uint8_t> out;
  EXPECT_FALSE(z.read("stack.xml", 1u << 20, out, e));
  // Whatever was unpacked before the refusal stays within the cap, so the 4 MiB are not written
  // out in full first.
  EXPECT_LE(out.size(), 1u << 20);
  EXPECT_FALSE(e.empty());
}

TEST(zip_reader, garbage_and_truncated_archives_are_refused) {
  const auto archive = fixture::zip({{"mimetype", fixture::bytes("image/openraster")}});
  zip_reader z;
  std::string e;
  // Begins with the signature of a ZIP local file header, so a look at the first four bytes is not
  // enough to refuse it.
  const std::vector<uint8_t> junk = fixture::bytes("PK\3\4 not really");
  EXPECT_FALSE(z.open(junk.data(), junk.size(), e));
  zip_reader t;
  // The record that ends a ZIP archive is at least 22 bytes long and lies at the very end; without
  // the last 10 bytes it is incomplete, though the entry before it is whole.
  EXPECT_FALSE(t.open(archive.data(), archive.size() - 10, e));
}

// ---- what a file is ----------------------------------------------------------------------

TEST(file_kind, told_by_content_not_by_name) {
  const auto ora = fixture::zip({{"mimetype", fixture::bytes("image/openraster")}});
  // Differs from the archive above in the content of its mimetype entry alone, so neither the ZIP
  // signature nor the entry's name is enough for OpenRaster.
  const auto other_zip = fixture::zip({{"mimetype", fixture::bytes("application/zip")}});
  const auto png = fixture::png_rgba8(2, 2, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = p[3] = 9; });
  const auto jpg = fixture::jpeg(8, 8, 3, false, 0, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 9; });
  // Nothing but the signature: the kind is told without a readable project behind it.
  const std::vector<uint8_t> project(project_signature, project_signature + project_signature_size);
  EXPECT_EQ(sniff_file_kind(ora.data(), ora.size()), file_kind::openraster);
  EXPECT_EQ(sniff_file_kind(other_zip.data(), other_zip.size()), file_kind::unknown);
  EXPECT_EQ(sniff_file_kind(png.data(), png.size()), file_kind::png);
  EXPECT_EQ(sniff_file_kind(jpg.data(), jpg.size()), file_kind::jpeg);
  EXPECT_EQ(sniff_file_kind(project.data(), project.size()), file_kind::project);
  // The segmented layout, as the program writes it, and the packed one (zlib).
  const auto segmented = fixture::bytes("<SEGMENT>\r\n<SIZE>\r\n175\r\n</SIZE>\r\n");
  std::vector<uint8_t> zlib_stream(compressBound(uLong(project.size())));
  // In and out: the room in the buffer before compress2, the length of the stream after it. The
  // sniffing below must be given n, because the vector is still as long as compressBound made it.
  uLongf n = uLongf(zlib_stream.size());
  ASSERT_EQ(compress2(zlib_stream.data(), &n, project.data(), uLong(project.size()), 9), Z_OK);
  EXPECT_EQ(sniff_file_kind(segmented.data(), segmented.size()), file_kind::project);
  EXPECT_EQ(sniff_file_kind(zlib_stream.data(), n), file_kind::project);
  const auto words = fixture::bytes("just some words");
  EXPECT_EQ(sniff_file_kind(words.data(), words.size()), file_kind::unknown);
  // Half of the eight-byte PNG signature is not enough.
  EXPECT_EQ(sniff_file_kind(png.data(), 4), file_kind::unknown);
  // A null pointer with size 0 is a valid question, answered with unknown.
  EXPECT_EQ(sniff_file_kind(nullptr, 0), file_kind::unknown);
}

// ---- PNG ---------------------------------------------------------------------------------

TEST(png_reader, every_colour_type_and_depth_becomes_16_bit_rgba) {
  // 2 x 1 pictures; the expected samples of both pixels, RGBA 16-bit.
  struct c {
    const char* what;
    int type, depth;
    // The packed bytes of the single row, then the PLTE and tRNS contents, empty where the picture
    // has none.
    std::vector<uint8_t> row, palette, trns;
    std::vector<uint16_t> want;
  };
  // Narrow samples are spread over the full range by repeating their bits: 8-bit 10 becomes 10 x
  // 257 = 2570, and the 4-bit halves of 0x3c become 0x3333 and 0xcccc. 16-bit samples are
  // big-endian and pass unchanged. In the 2-bit palette row, 0x40 is the indices 1 and 0, so blue
  // with alpha 128 comes first. The grey tRNS names the 16-bit value 10: the pixel that matches
  // turns clear but keeps its colour.
  const c cases[] = {
      {"grey 1", PNG_COLOR_TYPE_GRAY, 1, {0x40}, {}, {}, {0, 0, 0, 65535, 65535, 65535, 65535, 65535}},
      {"grey 4", PNG_COLOR_TYPE_GRAY, 4, {0x3c}, {}, {}, {0x3333, 0x3333, 0x3333, 65535, 0xcccc, 0xcccc, 0xcccc, 65535}},
      {"grey 8", PNG_COLOR_TYPE_GRAY, 8, {10, 200}, {}, {}, {2570, 2570, 2570, 65535, 51400, 51400, 51400, 65535}},
      {"grey 16", PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xff, 0xfe}, {}, {}, {0x1234, 0x1234, 0x1234, 65535, 0xfffe, 0xfffe, 0xfffe, 65535}},
      {"grey 8 with tRNS", PNG_COLOR_TYPE_GRAY, 8, {10, 200}, {}, {0, 10}, {2570, 2570, 2570, 0, 51400, 51400, 51400, 65535}},
      {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 0, 200, 255}, {}, {}, {2570, 2570, 2570, 0, 51400, 51400, 51400, 65535}},
      {"grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}, {0x102, 0x102, 0x102, 0x304, 0x506, 0x506, 0x506, 0x708}},
      {"palette 2 with alpha", PNG_COLOR_TYPE_PALETTE, 2, {0x40}, {255, 0, 0, 0, 0, 255}, {255, 128}, {0, 0, 65535, 128 * 257, 65535, 0, 0, 65535}},
      {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {255, 0, 0, 0, 255, 0}, {}, {0, 65535, 0, 65535, 65535, 0, 0, 65535}},
      {"rgb 8", PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, {}, {}, {257, 514, 771, 65535, 1028, 1285, 1542, 65535}},
      {"rgb 16", PNG_COLOR_TYPE_RGB, 16, {0, 1, 0, 2, 0, 3, 0xff, 0xff, 0, 0, 0x80, 0}, {}, {}, {1, 2, 3, 65535, 65535, 0, 0x8000, 65535}},
      {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}, {257, 514, 771, 1028, 1285, 1542, 1799, 2056}},
      {"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}, {}, {}, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const c& t : cases) {
    // Interlacing must not change the result. In a 2 x 1 picture the two pixels arrive in
    // different Adam7 passes, the first and the sixth, so the decoder has to put the row together
    // from both.
    for (bool interlaced : {false, true}) {
      const auto png = fixture::png(2, 1, t.type, t.depth, {t.row}, t.palette, t.trns, interlaced);
      // Tells a failure of the test's own writer from a failure of the decoder.
      ASSERT_FALSE(png.empty()) << t.what;
      decoded_image img;
      std::string e;
      ASSERT_TRUE(decode_png(png.data(), png.size(), small_limits(), img, e)) << t.what << ": " << e;
      EXPECT_EQ(img.w, 2);
      EXPECT_EQ(img.h, 1);
      EXPECT_EQ(img.rgba, t.want) << t.what << (interlaced ? " interlaced" : "");
    }
  }
}

TEST(png_reader, sizes_past_the_limits_are_refused_before_decoding) {
  const auto png = fixture::png_rgba8(300, 20, [](int, int, uint8_t* p) { p[3] = 255; });
  decoded_image img;
  std::string e;
  read_limits l = small_limits();
  // One less than the picture's width, with the other limits left wide.
  l.max_width = 299;
  EXPECT_FALSE(decode_png(png.data(), png.size(), l, img, e));
  EXPECT_TRUE(img.rgba.empty());
  // Puts the width limit back, so that the byte limit is the one that refuses next.
  l = small_limits();
  l.max_bytes = 300 * 20 * 8 - 1;  // one byte short of the decoded picture
  EXPECT_FALSE(decode_png(png.data(), png.size(), l, img, e));
  EXPECT_NE(e.find("memory"), std::string::npos) << e;
  // The limit is inclusive: 300 x 20 pixels of 8 bytes are 48,000 bytes, and exactly that much is
  // allowed.
  l.max_bytes = 300 * 20 * 8;
  EXPECT_TRUE(decode_png(png.data(), png.size(), l, img, e)) << e;
}

TEST(png_reader, a_header_claiming_a_huge_picture_is_refused_and_truncation_fails_cleanly) {
  auto png = fixture::png_rgba8(4, 4, [](int x, int, uint8_t* p) { p[0] = uint8_t(x); p[3] = 255; });
  // Width in IHDR (bytes 16..19) set to 1,000,000 (the CRC is then wrong as
  // well: either check refuses it).
  auto huge = png;
  // Big-endian 0x000f4240: 15 x 65536 + 66 x 256 + 64 = 1,000,000.
  huge[16] = 0;
  huge[17] = 0x0f;
  huge[18] = 0x42;
  huge[19] = 0x40;
  decoded_image img;
  std::string e;
  EXPECT_FALSE(decode_png(huge.data(), huge.size(), small_limits(), img, e));
  // The cuts fall after the bare signature, after the width inside IHDR, in the middle, and 13
  // bytes before the end. IEND takes 12 bytes, so the last cut also removes the final byte of the
  // chunk before it.
  for (size_t cut : {size_t(8), size_t(20), png.size() / 2, png.size() - 13}) {
    EXPECT_FALSE(decode_png(png.data(), cut, small_limits(), img, e)) << cut;
    EXPECT_FALSE(e.empty());
  }
}

// ---- JPEG --------------------------------------------------------------------------------

namespace {

// A picture whose corners differ: top-left red, top-right green, bottom-left
// blue, bottom-right white, on 32 x 16.
void corners(int x, int y, uint8_t* p) {
  // Splits the picture into four quadrants of 16 x 8. White is full in all three channels, which
  // is why the bottom-right quadrant appears in each line below.
  const bool right = x >= 16, bottom = y >= 8;
  p[0] = uint8_t(!right && !bottom ? 255 : (right && bottom ? 255 : 0));
  p[1] = uint8_t(right && !bottom ? 255 : (right && bottom ? 255 : 0));
  p[2] = uint8_t(!right && bottom ? 255 : (right && bottom ? 255 : 0));
}

// The colour name at a pixel of a decoded picture: 'r', 'g', 'b', 'w' or '?'.
char colour_at(const decoded_image& img, int x, int y) {
  // Divides by 257 to get back to 8 bits: 65535 / 257 = 255.
  const int r = img.at(x, y, 0) / 257, g = img.at(x, y, 1) / 257, b = img.at(x, y, 2) / 257;
  // JPEG is lossy, so a channel counts as full above 200 and as empty below 55. A value in between
  // gives '?', which matches no expected string and fails the test.
  auto hi = [](int v) { return v > 200; };
  auto lo = [](int v) { return v < 55; };
  if (hi(r) && hi(g) && hi(b)) return 'w';
  if (hi(r) && lo(g) && lo(b)) return 'r';
  if (lo(r) && hi(g) && lo(b)) return 'g';
  if (lo(r) && lo(g) && hi(b)) return 'b';
  return '?';
}

// The corners clockwise from the top-left.
std::string corner_colours(const decoded_image& img) {
  // Samples two pixels in from the edges, and from the decoded size, so it works for turned
  // pictures as well: on 32 x 16 the points are (2, 2), (29, 2), (29, 13) and (2, 13).
  const int m = 2;
  return {colour_at(img, m, m), colour_at(img, img.w - 1 - m, m),
          colour_at(img, img.w - 1 - m, img.h - 1 - m), colour_at(img, m, img.h - 1 - m)};
}

}  // namespace

TEST(jpeg_reader, baseline_progressive_and_grey_decode_opaque) {
  for (bool progressive : {false, true}) {
    const auto jpg = fixture::jpeg(32, 16, 3, progressive, 0, corners);
    decoded_image img;
    std::string e;
    ASSERT_TRUE(decode_jpeg(jpg.data(), jpg.size(), small_limits(), img, e)) << e;
    EXPECT_EQ(img.w, 32);
    EXPECT_EQ(img.h, 16);
    EXPECT_EQ(corner_colours(img), "rgwb") << (progressive ? "progressive" : "baseline");
    // JPEG has no alpha, so the decoder must fill it in as fully opaque.
    EXPECT_EQ(img.at(5, 5, 3), 65535);
  }
  const auto grey = fixture::jpeg(8, 8, 1, false, 0, [](int, int, uint8_t* p) { p[0] = 128; });
  decoded_image img;
  std::string e;
  ASSERT_TRUE(decode_jpeg(grey.data(), grey.size(), small_limits(), img, e)) << e;
  // Within 2 levels, as the compression may shift the value a little; the channels must still
  // equal each other exactly.
  EXPECT_NEAR(img.at(3, 3, 0) / 257.0, 128, 2);
  EXPECT_EQ(img.at(3, 3, 0), img.at(3, 3, 2));
}

TEST(jpeg_reader, exif_orientation_turns_the_picture_upright) {
  // Stored corners (clockwise from top-left) r g w b; what each orientation shows.
  const struct {
    int o;
    const char* shown;
    // The size after turning. Orientations 5 to 8 swap the axes, so 32 x 16 comes out as 16 x 32.
    // With 6, for example, the stored bottom-left corner moves to the top-left, and "rgwb" reads
    // "brgw".
    int w, h;
  } cases[] = {
      {1, "rgwb", 32, 16}, {2, "grbw", 32, 16}, {3, "wbrg", 32, 16}, {4, "bwgr", 32, 16},
      {5, "rbwg", 16, 32}, {6, "brgw", 16, 32}, {7, "wgrb", 16, 32}, {8, "gwbr", 16, 32},
  };
  for (const auto& c : cases) {
    // Even orientations are written progressive and odd ones baseline, so the turning is tried
    // after both ways of decoding.
    const auto jpg = fixture::jpeg(32, 16, 3, c.o % 2 == 0, c.o, corners);
    decoded_image img;
    std::string e;
    ASSERT_TRUE(decode_jpeg(jpg.data(), jpg.size(), small_limits(), img, e)) << e;
    EXPECT_EQ(img.w, c.w) << c.o;
    EXPECT_EQ(img.h, c.h) << c.o;
    EXPECT_EQ(corner_colours(img), c.shown) << "orientation " << c.o;
  }
}

TEST(jpeg_reader, broken_exif_is_ignored_and_hostile_sizes_refused) {
  // EXIF segments that are short, point outside themselves or carry another type.
  const std::vector<std::vector<uint8_t>> bad = {
      {'E', 'x', 'i', 'f', 0, 0},
      {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0xff, 0xff, 0xff, 0xf0},
      {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 200, 0},
      {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 1, 0x12, 0, 4, 0, 0, 0, 1, 0, 6, 0, 0},
      {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 1, 0x12, 0, 3, 0, 0, 0, 1, 0, 9, 0, 0},
  };
  // 1 is the upright orientation, the answer whenever the tag can't be used. The fourth segment
  // has the tag with type 4 where orientation is type 3; the fifth has the right type but the
  // value 9, outside 1 to 8.
  for (const auto& b : bad) EXPECT_EQ(exif_orientation(b.data(), b.size()), 1);

  const auto jpg = fixture::jpeg(32, 16, 3, false, 0, corners);
  decoded_image img;
  std::string e;
  read_limits l = small_limits();
  // One row less than the picture's 16.
  l.max_height = 15;
  EXPECT_FALSE(decode_jpeg(jpg.data(), jpg.size(), l, img, e));
  EXPECT_TRUE(img.rgba.empty());
  EXPECT_FALSE(decode_jpeg(jpg.data(), 20, small_limits(), img, e));
  // Correct markers with no picture: a start, an APP0 segment of length 2, which is its length
  // field alone, and an end.
  const std::vector<uint8_t> junk = {0xff, 0xd8, 0xff, 0xe0, 0, 2, 0xff, 0xd9};
  EXPECT_FALSE(decode_jpeg(junk.data(), junk.size(), small_limits(), img, e));
}

// ---- placing pixels in a layer -------------------------------------------------------

TEST(import_pixels, samples_write_back_as_they_were_read) {
  // Every level the export can write (trunc(v x 65535) of a half float in
  // 0..1) goes into the layer and back out as the same level: the colour
  // through its half float, the thickness through the half float of the
  // picture it is drawn into.
  std::vector<uint16_t> halves;
  std::vector<float> mat;
  for (uint32_t h = 0; h <= 0x3c00; ++h) {  // every half float in 0..1
    const float v = half_to_float(uint16_t(h));
    // Truncates as the export does. Half 0.5 gives 32767.5, so level 32767; as a fraction of 65535
    // that is 0.499992, slightly under 0.5. The way back has to land on a half float that
    // truncates to 32767 again and not to a level lower.
    const uint16_t s = uint16_t(unsigned(v * 65535.0f));
    // The same level in all four samples, so one call tests the colour, read from halves[0], and
    // the thickness that alpha becomes, read from mat[0].
    const uint16_t px[4] = {s, s, s, s};
    layer_pixels_from_rgba16(px, 1, 1, 0, 0, 1, 1, halves, mat);
    const float back = half_to_float(halves[0]);
    ASSERT_EQ(unsigned(back * 65535.0f), s) << "half " << h;
    // The thickness is held as a float, so it passes through a half float here, after being capped
    // at 1, to stand for the drawing into the picture.
    const float m = std::min(mat[0], 1.0f);
    ASSERT_EQ(unsigned(half_to_float(float_to_half(m)) * 65535.0f), s) << "half " << h;
  }
}

TEST(import_pixels, placed_at_an_offset_clipped_and_stored_bottom_row_first) {
  // A 2 x 2 picture at (-1, 1) of a 3 x 3 canvas: only its right column shows,
  // in canvas column 0, rows 1 and 2.
  const uint16_t px[16] = {1, 1, 1, 65535, 65535, 0, 0, 65535,  // top row: ., red
                           1, 1, 1, 65535, 0, 0, 65535, 0};     // bottom row: ., clear blue
  std::vector<uint16_t> c;
  std::vector<float> m;
  layer_pixels_from_rgba16(px, 2, 2, -1, 1, 3, 3, c, m);
  // 3 x 3 pixels of four half floats, for the whole canvas and not just the part covered. The
  // thickness has one float a pixel.
  ASSERT_EQ(c.size(), 36u);
  // Canvas row 1 (top first) is stored row 1; canvas row 2 is stored row 0.
  EXPECT_EQ(half_to_float(c[(1 * 3 + 0) * 4 + 0]), 1.0f);
  EXPECT_EQ(half_to_float(c[(1 * 3 + 0) * 4 + 3]), 1.0f);
  EXPECT_EQ(m[1 * 3 + 0], 1.0f);
  // The clear pixel keeps its colour but has no paint.
  EXPECT_EQ(half_to_float(c[(0 * 3 + 0) * 4 + 2]), 1.0f);
  // Compares the raw bits: a half float of 0x0000 is positive zero.
  EXPECT_EQ(c[(0 * 3 + 0) * 4 + 3], 0);
  EXPECT_EQ(m[0], 0.0f);
  // Everything else is empty.
  for (int i : {1, 2, 4, 5, 6, 7, 8}) {
    // Indices 0 and 3 are the two pixels checked above. For the rest, no thickness and no alpha is
    // what counts as empty.
    EXPECT_EQ(m[size_t(i)], 0.0f) << i;
    EXPECT_EQ(c[size_t(i) * 4 + 3], 0) << i;
  }
}

TEST(import_pixels, float_to_half_rounds_to_nearest_even) {
  // 0x7c00 is infinity, so the loop covers each finite half float from zero up, the subnormal ones
  // included.
  for (uint32_t h = 0; h < 0x7c00; ++h) {
    const float v = half_to_float(uint16_t(h));
    ASSERT_EQ(float_to_half(v), h);
    // The sign is the top bit, and it survives on zero too: -0 becomes 0x8000.
    ASSERT_EQ(float_to_half(-v), h | 0x8000);
  }
  // Halves just above 1 lie 4/4096 apart.
  EXPECT_EQ(float_to_half(1.0f + 2.0f / 4096), 0x3c00);  // a tie: to even, downward
  EXPECT_EQ(float_to_half(1.0f + 6.0f / 4096), 0x3c02);  // a tie: to even, upward
  EXPECT_EQ(float_to_half(1.0f + 3.0f / 4096), 0x3c01);  // nearer the upper one
  // Far above 65504, the largest finite half float, so it becomes infinity.
  EXPECT_EQ(float_to_half(1e9f), 0x7c00);
  // Less than half of the smallest subnormal, 2^-24 or about 6e-8, so it rounds to zero.
  EXPECT_EQ(float_to_half(1e-9f), 0);
}

TEST(import_pixels, fit_inside_scales_down_only) {
  int w, h;
  // Already fits, so it keeps its size and is not enlarged to the box.
  fit_inside(100, 50, 200, 200, w, h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  // The tighter side sets the scale for both: 200 / 400 = 0.5 for the width, so 100 becomes 50.
  fit_inside(400, 100, 200, 200, w, h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 50);
  // Here the height is tighter: 200 / 1000 = 0.2, so the width of 100 becomes 20.
  fit_inside(100, 1000, 200, 200, w, h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 200);
  // The scale of 0.01 would bring the height of 1 down to nothing; a side never goes below one
  // pixel here.
  fit_inside(10000, 1, 100, 100, w, h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 1);
}
