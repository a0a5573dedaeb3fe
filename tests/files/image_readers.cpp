/*
 * Decodes image files into plain buffers that a test can index. Each loader opens the file, sets a
 * setjmp point, reads the header, sizes its buffers from it and decodes the rows. A libpng or
 * libjpeg error jumps back to that point, where the decoder and file are released and false is
 * returned.
 */
#include "image_readers.h"

#include <cstdio>
#include <csetjmp>

#include <jpeglib.h>
#include <png.h>

bool png16_image::load(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  w = int(png_get_image_width(png, info));
  h = int(png_get_image_height(png, info));
  bit_depth = png_get_bit_depth(png, info);
  color_type = png_get_color_type(png, info);
  channels = png_get_channels(png, info);
  std::vector<uint8_t> raw(png_get_rowbytes(png, info) * size_t(h));
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) rows[size_t(y)] = &raw[png_get_rowbytes(png, info) * size_t(y)];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  // Other depths still succeed, but only the header fields are filled in and samples is left
  // untouched.
  if (bit_depth != 16) return true;
  samples.resize(raw.size() / 2);
  // PNG stores 16-bit samples high byte first, so bytes 0x12, 0x34 become 0x1234 on any host.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = uint16_t(raw[2 * i] << 8 | raw[2 * i + 1]);
  return true;
}

namespace {
// mgr must stay the first member: jump_out casts the library's pointer to it back to the whole
// struct.
struct jpeg_err {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
void jump_out(j_common_ptr c) { std::longjmp(reinterpret_cast<jpeg_err*>(c->err)->jump, 1); }
}  // namespace

bool jpeg_image::load(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  jpeg_decompress_struct cinfo;
  jpeg_err err;
  cinfo.err = jpeg_std_error(&err.mgr);
  // The default error_exit ends the process; this one returns control to load.
  err.mgr.error_exit = jump_out;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  w = int(cinfo.output_width);
  h = int(cinfo.output_height);
  // Counts the file's own components, 1 for a grey JPEG, though rgb holds three bytes per pixel
  // regardless.
  components = cinfo.num_components;
  rgb.resize(size_t(w) * h * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = &rgb[size_t(cinfo.output_scanline) * w * 3];
    jpeg_read_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return true;
}
