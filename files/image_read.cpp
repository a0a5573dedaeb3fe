/*
 * Tells file kinds apart by their first bytes and decodes PNG and JPEG data into 16-bit RGBA. Each
 * decoder is split in two: the outer function owns the vectors, and the inner one holds the setjmp
 * that library errors jump back to, so a jump does not skip the destructors of those vectors. Both
 * inner functions read the header, put its sides through the same size check, and only then
 * allocate the pixels. A JPEG's orientation is picked up from the header and applied once libjpeg
 * is finished.
 */
#include "files/image_read.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <algorithm>

#include <jpeglib.h>
#include <png.h>

#include "files/ora_read.h"
#include "files/project_format.h"

file_kind sniff_file_kind(const uint8_t* data, size_t size) {
  static const uint8_t png_sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Projects come in three layouts: plain (the signature first), segmented
  // ("<SEGMENT>" first) and packed (one zlib stream).
  if (size >= project_signature_size &&
      std::memcmp(data, project_signature, project_signature_size) == 0)
    return file_kind::project;
  if (size >= 9 && std::memcmp(data, "<SEGMENT>", 9) == 0) return file_kind::project;
  // A zlib stream has no fixed signature, so its two header bytes are tested: method 8, a window
  // code up to 7, and a big-endian value divisible by 31. For example 0x78 0x9c gives 30876 = 31 x
  // 996. The PNG, JPEG and ZIP first bytes end in the nibbles 9, f and 0, so they cannot match
  // here.
  if (size >= 2 && (data[0] & 0x0f) == 8 && (data[0] >> 4) <= 7 &&
      (unsigned(data[0]) * 256 + data[1]) % 31 == 0)
    return file_kind::project;
  if (size >= 8 && std::memcmp(data, png_sig, 8) == 0) return file_kind::png;
  if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) return file_kind::jpeg;
  // Many formats are ZIP archives, so the signature alone is not enough. An archive that cannot be
  // read or names another type ends as unknown, and its error text is dropped.
  if (size >= 4 && std::memcmp(data, "PK\3\4", 4) == 0) {
    zip_reader zip;
    std::string error;
    std::vector<uint8_t> mime;
    if (zip.open(data, size, error) && zip.read("mimetype", 256, mime, error) &&
        std::string(mime.begin(), mime.end()) == "image/openraster")
      return file_kind::openraster;
  }
  return file_kind::unknown;
}

std::string image_size_error(uint64_t w, uint64_t h, const read_limits& limits) {
  const std::string size = std::to_string(w) + " x " + std::to_string(h);
  if (w == 0 || h == 0) return "the picture of " + size + " pixels is empty";
  if (w > uint64_t(limits.max_width) || h > uint64_t(limits.max_height))
    return "the picture of " + size + " pixels is larger than the canvas limit of " +
           std::to_string(limits.max_width) + " x " + std::to_string(limits.max_height);
  // Eight bytes a pixel. With the default limits a 16384 x 16384 picture passes the side test but
  // needs 2^31 bytes, twice max_bytes, and is refused here.
  if (w * h * 8 > limits.max_bytes)
    return "the picture of " + size + " pixels needs more memory than there is to spare";
  return {};
}

// ---- PNG ------------------------------------------------------------------------------

namespace {

// A read cursor over the caller's bytes, with `at` never past `size`. It also carries the failure
// text, since it outlives the jump out of read_png.
struct png_source {
  const uint8_t* data;
  size_t size, at;
  std::string error;
};

void png_from_memory(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<png_source*>(png_get_io_ptr(png));
  // Compared with what is left rather than as at + n, which could wrap. png_error does not return,
  // so the copy below runs only when all n bytes exist.
  if (n > s->size - s->at) png_error(png, "the file ends early");
  std::memcpy(out, s->data + s->at, n);
  s->at += n;
}

void png_error_jump(png_structp png, png_const_charp message) {
  auto* s = static_cast<png_source*>(png_get_error_ptr(png));
  // A size refusal passes src.error's own text as the message; it is already in place and is not
  // copied onto itself.
  if (message != s->error.c_str()) s->error = message ? message : "unreadable";
  png_longjmp(png, 1);
}
void png_warning_quiet(png_structp, png_const_charp) {}

// libpng's part: nothing here that lives across the setjmp changes after it,
// except through pointers.
bool read_png(png_source& src, const read_limits& limits, decoded_image& out,
              std::vector<png_bytep>& rows, std::string& error) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, png_error_jump, png_warning_quiet);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A failed png leaves info null as well, so one test covers both allocations.
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "out of memory";
    return false;
  }
  // Every later png_error lands here with a nonzero value. The pixels are dropped, but out.w and
  // out.h may already be set, so callers must go by the result.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "PNG error: " + src.error;
    out.rgba.clear();
    return false;
  }
  png_set_read_fn(png, &src, png_from_memory);
  // libpng applies these side limits itself while reading the header; the chunk limits below bound
  // the number of ancillary chunks kept and the memory one may take (8 MiB).
  png_set_user_limits(png, png_uint_32(limits.max_width), png_uint_32(limits.max_height));
  png_set_chunk_cache_max(png, 256);
  png_set_chunk_malloc_max(png, 8u << 20);
  // Ancillary chunks are not needed: a bad CRC there does not stop the picture.
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_DEFAULT);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // The reason is kept outside this frame: png_error does not come back.
  src.error = image_size_error(w, h, limits);
  if (!src.error.empty()) png_error(png, src.error.c_str());
  // Taken before the transforms are set up, so it is the type stored in the file. Palette pictures
  // become RGB through the expansion and need no grey conversion.
  const int color_type = png_get_color_type(png, info);
  png_set_expand(png);  // palette to RGB, small grey to 8 bits, tRNS to alpha
  png_set_expand_16(png);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xffff, PNG_FILLER_AFTER);  // only where there is none
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // PNG stores the high byte first; without the swap a sample 0x1234 would read as 0x3412 here.
  png_set_swap(png);
#endif
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Four samples of two bytes. The row pointers below are spaced by exactly this much, so a wider
  // row would be written past its place.
  if (png_get_rowbytes(png, info) != size_t(w) * 8) png_error(png, "unexpected row layout");
  out.w = int(w);
  out.h = int(h);
  out.rgba.assign(size_t(w) * h * 4, 0);
  // The rows point into out.rgba, which must not be resized until the read is over.
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y)
    rows[y] = reinterpret_cast<png_bytep>(&out.rgba[size_t(y) * w * 4]);
  png_read_image(png, rows.data());
  // Reads on to the end chunk, so a file cut off after its pixels is still refused.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool decode_png(const uint8_t* data, size_t size, const read_limits& limits, decoded_image& out,
                std::string& error) {
  out = decoded_image{};
  png_source src{data, size, 0, {}};
  std::vector<png_bytep> rows;
  return read_png(src, limits, out, rows, error);
}

// ---- JPEG -----------------------------------------------------------------------------

namespace {

// Reads two bytes in the given order: 01 12 is 0x0112 when big, 0x1201 when not. The caller checks
// that they exist.
uint32_t get16(const uint8_t* p, bool big) {
  return big ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
}
uint32_t get32(const uint8_t* p, bool big) {
  return big ? get16(p, true) << 16 | get16(p + 2, true) : get16(p + 2, false) << 16 | get16(p, false);
}

}  // namespace

int exif_orientation(const uint8_t* app1, size_t size) {
  // 14 bytes are the 6-byte prefix and the 8-byte TIFF header, which the fixed reads below rely
  // on. Offsets in the data count from `tiff`, not from app1.
  if (size < 14 || std::memcmp(app1, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = app1 + 6;
  const size_t n = size - 6;
  bool big;
  if (tiff[0] == 'M' && tiff[1] == 'M') big = true;
  else if (tiff[0] == 'I' && tiff[1] == 'I') big = false;
  else return 1;
  if (get16(tiff + 2, big) != 42) return 1;
  // Held in 64 bits so that adding to a huge offset cannot wrap past the bounds checks.
  const uint64_t ifd = get32(tiff + 4, big);
  if (ifd + 2 > n) return 1;
  const uint32_t count = get16(tiff + ifd, big);
  for (uint32_t i = 0; i < count; ++i) {
    // Entries of 12 bytes follow the 2-byte count: with ifd = 8 the first is at 10 and needs n >=
    // 22. The stated count may exceed the data, so each entry is checked before it is read.
    const uint64_t e = ifd + 2 + uint64_t(i) * 12;
    if (e + 12 > n) return 1;
    if (get16(tiff + e, big) != 0x0112) continue;
    if (get16(tiff + e + 2, big) != 3) return 1;  // SHORT
    // The value field starts at byte 8 of the entry, and a SHORT fills its first two bytes in
    // either byte order.
    const uint32_t v = get16(tiff + e + 8, big);
    return v >= 1 && v <= 8 ? int(v) : 1;
  }
  return 1;
}

// Walks the output and looks up the source of each pixel, so every output pixel is set exactly
// once. For o = 6 and a stored 3 x 2 picture the result is 2 x 3, and its (0, 0) comes from stored
// (0, 1), the bottom left.
void apply_orientation(decoded_image& img, int o) {
  if (o <= 1 || o > 8 || img.rgba.empty()) return;
  const int w = img.w, h = img.h;
  const bool swap = o >= 5;
  const int nw = swap ? h : w, nh = swap ? w : h;
  std::vector<uint16_t> out(img.rgba.size());
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x) {
      // The stored pixel that shows at (x, y).
      int sx = 0, sy = 0;
      switch (o) {
        case 2: sx = w - 1 - x; sy = y; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sx = x; sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
      }
      std::memcpy(&out[(size_t(y) * nw + x) * 4], &img.rgba[(size_t(sy) * w + sx) * 4],
                  4 * sizeof(uint16_t));
    }
  img.w = nw;
  img.h = nh;
  img.rgba.swap(out);
}

namespace {

// `mgr` must stay the first member: the callbacks get a pointer to it and cast it back to the
// whole struct.
struct jpeg_failure {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The text is formatted into the struct first,
// as read_jpeg reports it after the jump.
void jpeg_error_jump(j_common_ptr cinfo) {
  auto* f = reinterpret_cast<jpeg_failure*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, f->text);
  std::longjmp(f->jump, 1);
}
void jpeg_warning_quiet(j_common_ptr, int) {}

// A progressive file of very many scans takes long to decode for nothing:
// real files have a dozen or so.
constexpr int max_jpeg_scans = 1000;
// libjpeg calls this repeatedly while decoding, so the count is checked during the work and stops
// it by the same jump as a library error.
void jpeg_scan_limit(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > max_jpeg_scans) {
    auto* f = reinterpret_cast<jpeg_failure*>(cinfo->err);
    std::snprintf(f->text, sizeof f->text, "more than %d scans", max_jpeg_scans);
    std::longjmp(f->jump, 1);
  }
}

// libjpeg's part: what lives across the setjmp is set up before it or reached
// through pointers.
bool read_jpeg(const uint8_t* data, size_t size, const read_limits& limits, decoded_image& out,
               int& orientation, std::vector<uint8_t>& row, std::string& error) {
  jpeg_decompress_struct cinfo;
  jpeg_failure failure;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = jpeg_scan_limit;
  cinfo.err = jpeg_std_error(&failure.mgr);
  failure.mgr.error_exit = jpeg_error_jump;
  failure.mgr.emit_message = jpeg_warning_quiet;
  // Set before jpeg_create_decompress, since that call can already fail. The refusals further down
  // also fill failure.text and jump here, which keeps the cleanup in one place.
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&cinfo);
    error = std::string("JPEG error: ") + failure.text;
    out.rgba.clear();
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // Must follow jpeg_create_decompress, which zeroes the struct apart from its error pointer and
  // client data.
  cinfo.progress = &progress;
  cinfo.mem->max_memory_to_use = long(std::min<uint64_t>(limits.max_bytes, 1ull << 31));
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  // Has to come before jpeg_read_header, or the APP1 data is skipped. Other metadata uses APP1
  // too, so the loop below takes the first one that starts with "Exif".
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xffff);
  jpeg_read_header(&cinfo, TRUE);
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif", 4) == 0) {
      orientation = exif_orientation(m->data, m->data_length);
      break;
    }
  // The reason is copied out of its string before the jump, which skips
  // the destructors of this frame.
  bool refused = false;
  {
    const std::string refusal = image_size_error(cinfo.image_width, cinfo.image_height, limits);
    refused = !refusal.empty();
    if (refused) std::snprintf(failure.text, sizeof failure.text, "%s", refusal.c_str());
  }
  if (refused) std::longjmp(failure.jump, 1);
  // libjpeg has no conversion from CMYK to RGB, so this is refused with a plain reason before
  // decoding starts.
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    std::snprintf(failure.text, sizeof failure.text, "CMYK pictures are not supported");
    std::longjmp(failure.jump, 1);
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const size_t w = cinfo.output_width, h = cinfo.output_height;
  out.w = int(w);
  out.h = int(h);
  // Fills the alpha with opaque; the loop below writes only the three colour samples.
  out.rgba.assign(w * h * 4, 0xffff);
  row.resize(w * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Taken before the read, which advances output_scanline.
    const size_t y = cinfo.output_scanline;
    JSAMPROW r = row.data();
    if (jpeg_read_scanlines(&cinfo, &r, 1) != 1) break;
    uint16_t* dst = &out.rgba[y * w * 4];
    // 257 repeats the byte in both halves: 0x80 becomes 0x8080, and 255 becomes exactly 65535.
    for (size_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) dst[x * 4 + size_t(c)] = uint16_t(row[x * 3 + size_t(c)] * 257);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool decode_jpeg(const uint8_t* data, size_t size, const read_limits& limits, decoded_image& out,
                 std::string& error) {
  out = decoded_image{};
  int orientation = 1;
  std::vector<uint8_t> row;
  if (!read_jpeg(data, size, limits, out, orientation, row, error)) return false;
  // Done only after success, and may exchange out.w and out.h.
  apply_orientation(out, orientation);
  return true;
}
