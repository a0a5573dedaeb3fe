// libFuzzer target: the readers of other programs' files on arbitrary bytes.
// The first byte chooses the reader (stack.xml, PNG, JPEG, a whole OpenRaster
// archive); the rest is its input. Every input must be read or refused with a
// reason, without a crash, undefined behaviour or a runaway allocation.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/image_read.h"
#include "files/ora_read.h"

namespace {

void check_image(bool ok, const decoded_image& img, const std::string& error,
                 const read_limits& l) {
  if (!ok) {
    if (error.empty()) std::abort();  // a refusal always says why
    return;
  }
  if (img.w < 1 || img.h < 1 || img.w > l.max_width || img.h > l.max_height ||
      img.rgba.size() != size_t(img.w) * size_t(img.h) * 4)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  read_limits limits;
  limits.max_width = 2048;
  limits.max_height = 2048;
  limits.max_bytes = 32u << 20;
  const uint8_t* in = data + 1;
  const size_t n = size - 1;
  std::string error;
  decoded_image img;
  switch (data[0] % 4) {
    case 0: {
      ora_stack s;
      const bool ok = parse_stack_xml(std::string(reinterpret_cast<const char*>(in), n), limits, s, error);
      if (ok && (s.layers.empty() || s.layers.size() > ora_max_layers || s.w < 1 || s.h < 1))
        std::abort();
      if (!ok && error.empty()) std::abort();
      break;
    }
    case 1:
      check_image(decode_png(in, n, limits, img, error), img, error, limits);
      break;
    case 2:
      check_image(decode_jpeg(in, n, limits, img, error), img, error, limits);
      break;
    case 3: {
      ora_stack s;
      size_t seen = 0;
      const bool ok = read_openraster(
          in, n, limits, s,
          [&](size_t i, const decoded_image& layer, std::string&) {
            if (i != seen++) std::abort();
            check_image(true, layer, "", limits);
            return true;
          },
          error);
      if (ok && seen != s.layers.size()) std::abort();
      if (!ok && error.empty()) std::abort();
      (void)sniff_file_kind(in, n);
      break;
    }
  }
  return 0;
}
