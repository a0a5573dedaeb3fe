/*
 * Compresses pixel arrays into PNG or JPEG bytes in memory and leaves files to the caller. Both
 * PNG encoders build a table of row pointers and share one libpng writer; the 16-bit one takes
 * floats bottom row first and flips them, while the 8-bit PNG and JPEG encoders expect the top row
 * first. Fatal library errors jump back into the encoding function, which frees the library's
 * objects and returns false with a reason. The sample pointers carry no length, so the caller must
 * supply full arrays.
 */
#include "files/image_codec.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <algorithm>

#include <jpeglib.h>
#include <png.h>

namespace {

// libpng hands over the stream in pieces; the pointer set with png_set_write_fn is the output
// vector they are appended to.
void png_to_memory(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void png_flush_nothing(png_structp) {}

struct png_failure {
  std::string text;
};
// libpng requires that its error handler does not return, so the message is saved first and the
// jump then leads to the setjmp in write_png_rows.
void png_error_to_jump(png_structp png, png_const_charp message) {
  auto* f = static_cast<png_failure*>(png_get_error_ptr(png));
  if (f) f->text = message ? message : "PNG ERROR";
  png_longjmp(png, 1);
}
void png_warning_ignored(png_structp, png_const_charp) {}

bool write_png_rows(png_bytep* rows, int w, int h, int bit_depth, int color_type, int level,
                    std::vector<uint8_t>& out, std::string& error);

}  // namespace

bool encode_png16(const float* samples, int w, int h, int color_type, int level,
                  std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (w <= 0 || h <= 0 || (color_type != 2 && color_type != 6)) {
    error = "nothing to write";
    return false;
  }
  const int channels = color_type == 6 ? 4 : 3;
  // The conversion: one pass, the vertical flip folded into the row order.
  const size_t row_samples = size_t(w) * channels;
  std::vector<uint8_t> pixels(row_samples * 2 * size_t(h));
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  for (int r = 0; r < h; ++r) {
    // With h = 3, output row 0 is taken from source row 2.
    const float* src = samples + size_t(h - 1 - r) * row_samples;
    uint8_t* dst = &pixels[size_t(r) * row_samples * 2];
    rows[size_t(r)] = dst;
    for (size_t i = 0; i < row_samples; ++i) {
      const float v = src[i];
      const float c = v > 0 ? (v < 1 ? v : 1.0f) : 0.0f;  // NaN becomes 0
      // The fraction is cut off, not rounded: 0.5 gives 32767.5, then 32767, stored as 0x7f 0xff
      // because PNG puts the high byte first.
      const unsigned s = unsigned(c * 65535.0f);
      dst[2 * i] = uint8_t(s >> 8);
      dst[2 * i + 1] = uint8_t(s & 0xff);
    }
  }
  return write_png_rows(rows.data(), w, h, 16, color_type, std::clamp(level, 0, 9), out, error);
}

bool encode_png8(const uint8_t* pixels, int w, int h, int color_type, int level,
                 std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (w <= 0 || h <= 0 || (color_type != 2 && color_type != 6)) {
    error = "nothing to write";
    return false;
  }
  const size_t row_bytes = size_t(w) * (color_type == 6 ? 4 : 3);
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  // The rows keep their order. The cast is there because libpng's row table is not const; writing
  // without transformations just reads the pixels.
  for (int r = 0; r < h; ++r) rows[size_t(r)] = const_cast<uint8_t*>(pixels + size_t(r) * row_bytes);
  return write_png_rows(rows.data(), w, h, 8, color_type, std::clamp(level, 0, 9), out, error);
}

namespace {

// libpng's part, in a function of its own: nothing here changes after setjmp.
bool write_png_rows(png_bytep* rows, int w, int h, int bit_depth, int color_type, int level,
                    std::vector<uint8_t>& out, std::string& error) {
  png_failure failure;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, png_error_to_jump,
                                            png_warning_ignored);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // `info` is null if either creation failed, so one test covers both.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  // The return point must exist before the calls below, since any of them may end in the error
  // handler. Partial output is dropped, so a failure leaves `out` empty.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "PNG ERROR: " + failure.text;
    out.clear();
    return false;
  }
  png_set_write_fn(png, &out, png_to_memory, png_flush_nothing);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), bit_depth,
               color_type == 6 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// `mgr` has to stay the first member: the handler gets a pointer to it and casts that back to the
// whole structure.
struct jpeg_failure {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};
void jpeg_error_to_jump(j_common_ptr cinfo) {
  auto* f = reinterpret_cast<jpeg_failure*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, f->text);
  std::longjmp(f->jump, 1);
}

}  // namespace

bool encode_jpeg(const uint8_t* rgba, int w, int h, int quality, std::vector<uint8_t>& out,
                 std::string& error) {
  out.clear();
  if (w <= 0 || h <= 0) {
    error = "nothing to write";
    return false;
  }
  jpeg_compress_struct cinfo;
  jpeg_failure failure;
  cinfo.err = jpeg_std_error(&failure.mgr);
  failure.mgr.error_exit = jpeg_error_to_jump;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Created before setjmp, so that a jump does not skip its destructor.
  std::vector<uint8_t> row(size_t(w) * 3);
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    error = std::string("JPEG error: ") + failure.text;
    return false;
  }
  jpeg_create_compress(&cinfo);
  // Given a null buffer, libjpeg allocates and grows one with malloc; it stays the caller's, hence
  // the free on both ways out.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; the quality follows, as
  // the defaults would reset it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline. Each row is repacked from four bytes a pixel to
  // three, dropping alpha.
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* src = rgba + size_t(cinfo.next_scanline) * size_t(w) * 4;
    for (int x = 0; x < w; ++x) {
      row[size_t(x) * 3] = src[x * 4];
      row[size_t(x) * 3 + 1] = src[x * 4 + 1];
      row[size_t(x) * 3 + 2] = src[x * 4 + 2];
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  // Finishing flushes the last bytes and sets `buffer` and `size`, so the copy has to come after
  // it.
  jpeg_finish_compress(&cinfo);
  out.assign(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return true;
}
