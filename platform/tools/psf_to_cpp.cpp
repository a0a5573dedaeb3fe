// Build-time tool: reads gzip-packed PSF console fonts (version 1 or 2) and
// writes a C++ source holding, for each, the glyphs of printable ASCII (codes 32
// to 127), looked up through the font's Unicode table when it has one. Codes a
// font has no glyph for are written as empty cells. The first font must be
// 8 x 16; the others are the larger faces, at most 16 pixels wide, each row a
// 16-bit word whose top bit is the left column.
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

namespace {

struct face {
  size_t width = 0, height = 0;
  std::vector<uint16_t> rows;  // 96 glyphs x height rows
};

bool read_face(const char* path, face& out) {
  std::vector<unsigned char> d = read_gz(path);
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
    std::fprintf(stderr, "psf_to_cpp: %s is not a PSF font\n", path);
    return false;
  }
  const size_t row_bytes = (width + 7) / 8;
  if (width < 1 || width > 16 || height < 1 || height > 64 || glyph_bytes < row_bytes * height ||
      d.size() < header + glyph_count * glyph_bytes) {
    std::fprintf(stderr, "psf_to_cpp: %s has glyphs of a size it cannot take\n", path);
    return false;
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
  out.width = width;
  out.height = height;
  out.rows.assign(96 * height, 0);
  for (uint32_t c = 32; c < 128; ++c) {
    auto it = index.find(c);
    if (it == index.end()) continue;
    const unsigned char* g = d.data() + header + it->second * glyph_bytes;
    for (size_t row = 0; row < height; ++row) {
      unsigned v = unsigned(g[row * row_bytes]) << 8;
      if (row_bytes > 1) v |= g[row * row_bytes + 1];
      out.rows[(c - 32) * height + row] = uint16_t(v);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: psf_to_cpp OUT.cpp FONT8x16.psf.gz [LARGER.psf.gz...]\n");
    return 1;
  }
  std::vector<face> faces;
  for (int i = 2; i < argc; ++i) {
    face f;
    if (!read_face(argv[i], f)) return 1;
    faces.push_back(std::move(f));
  }
  if (faces[0].width != 8 || faces[0].height != 16) {
    std::fprintf(stderr, "psf_to_cpp: %s is not an 8 x 16 font\n", argv[2]);
    return 1;
  }

  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fprintf(out, "// Generated at build time from console fonts. Do not edit.\n");
  std::fprintf(out, "#include <cstdint>\n\n");
  std::fprintf(out, "extern const unsigned char font_glyphs_8x16[96][16] = {\n");
  for (int c = 0; c < 96; ++c) {
    std::fprintf(out, "  {");
    for (int row = 0; row < 16; ++row)
      std::fprintf(out, "0x%02x%s", unsigned(faces[0].rows[size_t(c) * 16 + size_t(row)] >> 8),
                   row < 15 ? "," : "");
    std::fprintf(out, "},\n");
  }
  std::fprintf(out, "};\n\n");
  for (size_t i = 1; i < faces.size(); ++i) {
    std::fprintf(out, "// %s\nstatic const uint16_t face%zu[] = {\n", argv[i + 1], i);
    for (size_t k = 0; k < faces[i].rows.size(); ++k)
      std::fprintf(out, "0x%04x,%s", faces[i].rows[k], k % 16 == 15 ? "\n" : "");
    std::fprintf(out, "};\n");
  }
  std::fprintf(out, "\nstruct font_face_rows { int width, height; const uint16_t* rows; };\n");
  std::fprintf(out, "extern const int font_large_face_count = %zu;\n", faces.size() - 1);
  std::fprintf(out, "extern const font_face_rows font_large_faces[] = {\n");
  for (size_t i = 1; i < faces.size(); ++i)
    std::fprintf(out, "  {%zu, %zu, face%zu},\n", faces[i].width, faces[i].height, i);
  if (faces.size() == 1) std::fprintf(out, "  {0, 0, nullptr},\n");
  std::fprintf(out, "};\n");
  std::fclose(out);
  return 0;
}
