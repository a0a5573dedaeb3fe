/*
 * Saves RGB buffers through libpng's row-by-row interface, whose errors come back by longjmp, and
 * loads PNGs through its simplified png_image interface, which converts to 8-bit RGB in one call.
 */
#include "files/png8.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace {
struct file_closer {
  void operator()(FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;
}  // namespace

bool write_png_rgb8(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
  if (w <= 0 || h <= 0 || rgb.size() < size_t(w) * h * 3) return false;
  file_ptr f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // An error in any libpng call below jumps back to this point, so it has to be set before them;
  // the file itself is closed by its owner on return.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f.get());
  // Screenshots are written often and read back once: fast compression with
  // one cheap row filter costs a fraction of the default and keeps them small
  // enough.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y)
    png_write_row(png, const_cast<png_bytep>(&rgb[size_t(y) * w * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes can still fail to reach the file, and the deleter drops the result of fclose,
  // so such a failure is caught here.
  return std::fflush(f.get()) == 0;
}

bool read_png_rgb8(const std::string& path, int& w, int& h, std::vector<uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  // The size depends on the format set above: width x height x 3 bytes for RGB.
  rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  w = int(image.width);
  h = int(image.height);
  return true;
}
