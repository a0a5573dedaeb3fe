// Build-time tool: reads a gzip-packed PSF console font (version 1 or 2) with
// 8 x 16 glyphs and writes a C++ source holding the glyphs of printable ASCII
// (codes 32 to 127), looked up through the font's Unicode table when it has one.
// Codes the font has no glyph for are written as empty cells.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace {

std::vector<unsigned char> read_gz(const char* path) {
  std::vector<unsigned char> data;
  gzFile f = gzopen(path, "rb");
  if (!f) return data;
  unsigned char buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
  gzclose(f);
  return data;
}

uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Decodes one UTF-8 sequence at p (bounded by end); returns the code point and advances p.
uint32_t utf8(const unsigned char*& p, const unsigned char* end) {
  uint32_t c = *p++;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (extra) c &= 0x3F >> extra;
  while (extra-- > 0 && p < end) c = c << 6 | (*p++ & 0x3F);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: psf_to_cpp FONT.psf.gz OUT.cpp\n");
    return 1;
  }
  std::vector<unsigned char> d = read_gz(argv[1]);
  size_t glyph_count = 0, glyph_bytes = 0, header = 0, width = 8, height = 0;
  bool has_table = false, psf2 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    header = 4;
    glyph_count = (d[2] & 1) ? 512 : 256;
    has_table = (d[2] & 6) != 0;
    height = glyph_bytes = d[3];
  } else if (d.size() >= 32 && le32(&d[0]) == 0x864ab572u) {
    psf2 = true;
    header = le32(&d[8]);
    has_table = (le32(&d[12]) & 1) != 0;
    glyph_count = le32(&d[16]);
    glyph_bytes = le32(&d[20]);
    height = le32(&d[24]);
    width = le32(&d[28]);
  } else {
    std::fprintf(stderr, "psf_to_cpp: %s is not a PSF font\n", argv[1]);
    return 1;
  }
  if (width != 8 || height != 16 || d.size() < header + glyph_count * glyph_bytes) {
    std::fprintf(stderr, "psf_to_cpp: %s is not an 8 x 16 font\n", argv[1]);
    return 1;
  }

  // code point -> glyph index
  std::map<uint32_t, size_t> index;
  if (has_table) {
    const unsigned char* p = d.data() + header + glyph_count * glyph_bytes;
    const unsigned char* end = d.data() + d.size();
    for (size_t g = 0; g < glyph_count && p < end; ++g) {
      bool in_sequence = false;
      while (p < end) {
        if (psf2) {
          if (*p == 0xFF) { ++p; break; }
          if (*p == 0xFE) { ++p; in_sequence = true; continue; }
          uint32_t c = utf8(p, end);
          if (!in_sequence) index.emplace(c, g);
        } else {
          if (p + 1 >= end) { p = end; break; }
          uint32_t c = p[0] | p[1] << 8;
          p += 2;
          if (c == 0xFFFF) break;
          if (c == 0xFFFE) { in_sequence = true; continue; }
          if (!in_sequence) index.emplace(c, g);
        }
      }
    }
  } else {
    for (uint32_t c = 0; c < glyph_count; ++c) index.emplace(c, c);
  }

  FILE* out = std::fopen(argv[2], "w");
  if (!out) return 1;
  std::fprintf(out, "// Generated at build time from %s. Do not edit.\n", argv[1]);
  std::fprintf(out, "extern const unsigned char font_glyphs_8x16[96][16] = {\n");
  for (uint32_t c = 32; c < 128; ++c) {
    std::fprintf(out, "  {");
    auto it = index.find(c);
    for (int row = 0; row < 16; ++row) {
      unsigned v = it != index.end() ? d[header + it->second * glyph_bytes + row] : 0;
      std::fprintf(out, "0x%02x%s", v, row < 15 ? "," : "");
    }
    std::fprintf(out, "},\n");
  }
  std::fprintf(out, "};\n");
  std::fclose(out);
  return 0;
}
