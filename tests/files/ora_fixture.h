#pragma once

// An independent writer of the files other programs give us, for the readers'
// tests: ZIP archives laid out by hand after the published ZIP format (local
// headers, data, central directory, end record), PNGs written with libpng and
// JPEGs with libjpeg directly, and OpenRaster files put together from those
// after the published OpenRaster layout. Nothing here uses the program's own
// writers.

#include <zlib.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace fixture {

struct zip_entry {
  std::string name;
  std::vector<uint8_t> data;
  bool deflate = false;
  // When not 0, the sizes the headers state instead of the real one.
  uint32_t stated_size = 0;
};

inline void put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t>& o, uint32_t v) {
  put16(o, v & 0xffff);
  put16(o, v >> 16);
}

inline std::vector<uint8_t> raw_deflate(const std::vector<uint8_t>& in) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, uLong(in.size())) + 16);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::vector<uint8_t> zip(const std::vector<zip_entry>& entries) {
  std::vector<uint8_t> out, central;
  for (const zip_entry& e : entries) {
    const uint32_t crc = uint32_t(crc32(0, e.data.data(), uInt(e.data.size())));
    const std::vector<uint8_t> body = e.deflate ? raw_deflate(e.data) : e.data;
    const uint32_t size = e.stated_size ? e.stated_size : uint32_t(e.data.size());
    const uint32_t offset = uint32_t(out.size());
    auto header = [&](std::vector<uint8_t>& o, bool is_central) {
      put32(o, is_central ? 0x02014b50 : 0x04034b50);
      if (is_central) put16(o, 20);  // made by
      put16(o, 20);                  // needed to extract
      put16(o, 0);                   // flags
      put16(o, e.deflate ? 8 : 0);
      put16(o, 0);  // time
      put16(o, 0x21);  // date: 1980-01-01
      put32(o, crc);
      put32(o, uint32_t(body.size()));
      put32(o, size);
      put16(o, uint16_t(e.name.size()));
      put16(o, 0);  // extra
      if (is_central) {
        put16(o, 0);  // comment
        put16(o, 0);  // disk
        put16(o, 0);  // internal attributes
        put32(o, 0);  // external attributes
        put32(o, offset);
      }
      o.insert(o.end(), e.name.begin(), e.name.end());
    };
    header(out, false);
    out.insert(out.end(), body.begin(), body.end());
    header(central, true);
  }
  const uint32_t central_at = uint32_t(out.size());
  out.insert(out.end(), central.begin(), central.end());
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, uint16_t(entries.size()));
  put16(out, uint16_t(entries.size()));
  put32(out, uint32_t(central.size()));
  put32(out, central_at);
  put16(out, 0);
  return out;
}

inline void png_collect(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
inline void png_no_flush(png_structp) {}

// A PNG of the given type and depth from packed rows (top first) exactly as
// the format stores them; `palette` holds RGB triples, `trns` the tRNS bytes.
inline std::vector<uint8_t> png(int w, int h, int color_type, int depth,
                                const std::vector<std::vector<uint8_t>>& rows,
                                const std::vector<uint8_t>& palette = {},
                                const std::vector<uint8_t>& trns = {}, bool interlaced = false) {
  std::vector<uint8_t> out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    return {};
  }
  png_set_write_fn(p, &out, png_collect, png_no_flush);
  png_set_IHDR(p, info, png_uint_32(w), png_uint_32(h), depth, color_type,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  for (size_t i = 0; i + 2 < palette.size(); i += 3)
    pal.push_back(png_color{palette[i], palette[i + 1], palette[i + 2]});
  if (!pal.empty()) png_set_PLTE(p, info, pal.data(), int(pal.size()));
  if (!trns.empty()) {
    if (color_type == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(p, info, trns.data(), int(trns.size()), nullptr);
    } else {
      png_color_16 c{};
      c.gray = uint16_t(trns[0] << 8 | trns[1]);
      if (trns.size() >= 6) {
        c.red = uint16_t(trns[0] << 8 | trns[1]);
        c.green = uint16_t(trns[2] << 8 | trns[3]);
        c.blue = uint16_t(trns[4] << 8 | trns[5]);
      }
      png_set_tRNS(p, info, nullptr, 0, &c);
    }
  }
  std::vector<png_bytep> ptrs;
  for (const auto& r : rows) ptrs.push_back(const_cast<png_bytep>(r.data()));
  png_set_rows(p, info, ptrs.data());
  png_write_png(p, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&p, &info);
  return out;
}

// A 16-bit RGBA PNG from a function giving each pixel's four samples.
inline std::vector<uint8_t> png_rgba16(int w, int h,
                                       const std::function<void(int, int, uint16_t*)>& px) {
  std::vector<std::vector<uint8_t>> rows(size_t(h), std::vector<uint8_t>(size_t(w) * 8));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint16_t s[4];
      px(x, y, s);
      for (int c = 0; c < 4; ++c) {
        rows[size_t(y)][size_t(x) * 8 + size_t(c) * 2] = uint8_t(s[c] >> 8);
        rows[size_t(y)][size_t(x) * 8 + size_t(c) * 2 + 1] = uint8_t(s[c]);
      }
    }
  return png(w, h, PNG_COLOR_TYPE_RGB_ALPHA, 16, rows);
}

// An 8-bit RGBA PNG.
inline std::vector<uint8_t> png_rgba8(int w, int h,
                                      const std::function<void(int, int, uint8_t*)>& px) {
  std::vector<std::vector<uint8_t>> rows(size_t(h), std::vector<uint8_t>(size_t(w) * 4));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px(x, y, &rows[size_t(y)][size_t(x) * 4]);
  return png(w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows);
}

// A JPEG of 8-bit RGB pixels (or grey when `components` is 1), baseline or
// progressive, with an EXIF orientation when `orientation` is not 0.
inline std::vector<uint8_t> jpeg(int w, int h, int components, bool progressive,
                                 int orientation,
                                 const std::function<void(int, int, uint8_t*)>& px) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  if (orientation) {
    // Exif header, a big-endian TIFF header and IFD0 with the one orientation entry.
    const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                            0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, uint8_t(orientation), 0, 0,
                            0, 0, 0, 0};
    jpeg_write_marker(&c, JPEG_APP0 + 1, exif, sizeof exif);
  }
  std::vector<uint8_t> row(size_t(w) * size_t(components));
  uint8_t rgb[3];
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < w; ++x) {
      px(x, int(c.next_scanline), rgb);
      for (int k = 0; k < components; ++k) row[size_t(x) * size_t(components) + size_t(k)] = rgb[k];
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(buf, buf + size);
  jpeg_destroy_compress(&c);
  std::free(buf);
  return out;
}

inline std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace fixture
