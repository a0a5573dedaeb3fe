// Writes the seed corpus of the import readers' fuzzer: each seed is one byte
// choosing the reader, then a small valid input from the tests' independent
// writer (a stack.xml, PNGs of several types, JPEGs, an OpenRaster archive).

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../files/ora_fixture.h"

namespace {

// The reader byte goes in front of the payload, so the saved seed is one byte longer than the
// input it wraps. A name that cannot be opened is skipped and the remaining seeds are still
// written.
void seed(const std::string& dir, const std::string& name, uint8_t reader,
          const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out{reader};
  out.insert(out.end(), bytes.begin(), bytes.end());
  std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return;
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::filesystem::create_directories(dir);
  // Used twice, alone for reader 0 and inside the archive for reader 3. Its two src paths must
  // match the entry names data/a.png and data/b.png given to the zip below.
  const std::string stack =
      "<?xml version=\"1.0\"?><image w=\"4\" h=\"3\" xmlns:tempa=\"urn:x-tempa:surface:1\">"
      "<stack opacity=\"0.5\"><stack x=\"1\" visibility=\"hidden\"><layer src=\"data/b.png\" "
      "name=\"B &amp; &#65;\" composite-op=\"svg:overlay\" tempa:bump=\"0.3\" "
      "tempa:tint=\"1 0.5 0\"/></stack><layer src=\"data/a.png\" x=\"-1\" y=\"2\" "
      "opacity=\"0.25\" composite-op=\"svg:multiply\"/></stack></image>";
  seed(dir, "stack.xml", 0, fixture::bytes(stack));
  // The factors keep each sample within 16 bits: at x = 2 red is 40000 and alpha 63535, at y = 1
  // green is 30000.
  const auto rgba16 = fixture::png_rgba16(3, 2, [](int x, int y, uint16_t* p) {
    p[0] = uint16_t(x * 20000);
    p[1] = uint16_t(y * 30000);
    p[2] = 1234;
    p[3] = uint16_t(65535 - x * 1000);
  });
  seed(dir, "rgba16.png", 1, rgba16);
  // At 4 bits a pixel the bytes 0x01 and 0x20 hold the indices 0, 1 and 2, high half first, and a
  // last half byte of padding. The nine palette bytes are three RGB entries.
  seed(dir, "palette.png", 1,
       fixture::png(3, 1, PNG_COLOR_TYPE_PALETTE, 4, {{0x01, 0x20}}, {255, 0, 0, 0, 255, 0, 0, 0, 255},
                    {255, 100}));
  // Grey with alpha at 8 bits takes 2 bytes a pixel, so each of the 5 rows is 10 bytes long.
  seed(dir, "grey_interlaced.png", 1,
       fixture::png(5, 5, PNG_COLOR_TYPE_GRAY_ALPHA, 8, std::vector<std::vector<uint8_t>>(5, std::vector<uint8_t>(10, 77)), {}, {}, true));
  auto px = [](int x, int y, uint8_t* p) {
    p[0] = uint8_t(x * 8);
    p[1] = uint8_t(y * 8);
    p[2] = 100;
  };
  seed(dir, "baseline.jpg", 2, fixture::jpeg(16, 8, 3, false, 6, px));
  seed(dir, "progressive.jpg", 2, fixture::jpeg(16, 8, 3, true, 0, px));
  seed(dir, "grey.jpg", 2, fixture::jpeg(8, 8, 1, false, 3, px));
  const auto a = fixture::png_rgba8(2, 2, [](int x, int, uint8_t* p) {
    p[0] = uint8_t(x * 200);
    p[3] = 255;
  });
  // OpenRaster expects mimetype as the first entry, so the order of this list matters. Reusing the
  // 16-bit image as b.png puts both sample depths into one archive.
  seed(dir, "file.ora", 3,
       fixture::zip({{"mimetype", fixture::bytes("image/openraster")},
                     {"stack.xml", fixture::bytes(stack), true},
                     {"data/a.png", a},
                     {"data/b.png", rgba16}}));
  return 0;
}
