// Build-time tool: draws the program's icon at the given sizes and writes each
// as an RGBA PNG named <dir>/<n>x<n>/apps/tempa.png, the layout of an icon theme.
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/icon.h"

namespace {

bool make_dirs(const std::string& path) {
  // Creates each parent before its child: "out/48x48/apps" makes out, out/48x48, then the whole
  // path. Starting at 1 skips the leading slash of an absolute path, whose prefix would be empty.
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      // mkdir also fails when the directory exists, so a failure counts only if no directory is
      // there.
      if (mkdir(part.c_str(), 0755) != 0) {
        struct stat st;
        if (stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
      }
    }
  return true;
}

bool write_png_rgba(const std::string& path, int n, const std::vector<uint8_t>& rgba) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A libpng error jumps back to this setjmp, which then returns nonzero; ok becomes false and the
  // cleanup below still runs.
  bool ok = png && info && !setjmp(png_jmpbuf(png));
  if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, n, n, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < n; ++y)
      png_write_row(png, const_cast<png_bytep>(&rgba[size_t(y) * n * 4]));
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  // fclose comes first so that the file is closed even after an error, and a failed final flush
  // counts as a failed write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_icons DIR SIZE...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const int n = std::atoi(argv[i]);
    // atoi gives 0 for text that is not a number, so the lower bound rejects that too.
    if (n < 1 || n > 1024) {
      std::fprintf(stderr, "make_icons: bad size %s\n", argv[i]);
      return 2;
    }
    const std::string dir = std::string(argv[1]) + "/" + std::to_string(n) + "x" +
                            std::to_string(n) + "/apps";
    if (!make_dirs(dir) || !write_png_rgba(dir + "/tempa.png", n, program_icon_rgba(n))) {
      std::fprintf(stderr, "make_icons: cannot write %s/tempa.png\n", dir.c_str());
      return 1;
    }
  }
  return 0;
}
