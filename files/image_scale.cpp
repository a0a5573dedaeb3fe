/*
 * Shrinks float images by area averaging and converts samples between bytes and floats. The
 * reduction is separable: a table of source spans and weights is built for each axis, then applied
 * along the rows and after that down the columns.
 */
#include "files/image_scale.h"

#include <algorithm>
#include <cmath>

void fit_size(int w, int h, int max_side, int& out_w, int& out_h) {
  out_w = w;
  out_h = h;
  if (max_side < 1 || (w <= max_side && h <= max_side)) return;
  // The longer side gets the bound exactly and the other is rounded: 4000 x 3000 at 256 gives 256
  // x 192. For 5000 x 5 the short side would round to 0 and is raised to 1.
  if (w >= h) {
    out_w = max_side;
    out_h = std::max(1, int(std::lround(double(h) * max_side / w)));
  } else {
    out_h = max_side;
    out_w = std::max(1, int(std::lround(double(w) * max_side / h)));
  }
}

namespace {

// For each output index along one axis: the source span [first, last] and the
// weight of each source index in it (the share of it the output cell covers).
struct span {
  int first = 0;
  std::vector<double> weights;
};

// Going from 5 to 2 the step is 2.5: output 0 covers sources 0 to 2 with weights 0.4, 0.4, 0.2,
// and output 1 covers 2 to 4 with 0.2, 0.4, 0.4. Each set sums to 1, up to rounding, so brightness
// is kept. `out` must be at least 1.
std::vector<span> spans(int in, int out) {
  std::vector<span> s(static_cast<size_t>(out));
  const double step = double(in) / out;
  for (int o = 0; o < out; ++o) {
    const double a = o * step, b = (o + 1) * step;
    span& sp = s[size_t(o)];
    sp.first = int(std::floor(a));
    // The bound in - 1 keeps a `b` rounded slightly above `in` from reaching past the source.
    const int last = std::min(in - 1, int(std::ceil(b)) - 1);
    for (int i = sp.first; i <= last; ++i)
      sp.weights.push_back((std::min(b, double(i + 1)) - std::max(a, double(i))) / step);
  }
  return s;
}

}  // namespace

// Channels are averaged independently, so colour with alpha must be multiplied by it beforehand,
// as add_image_layer does. The intermediate rows stay in double, and only the final sum is rounded
// to float.
std::vector<float> scale_down(const float* src, int w, int h, int channels, int out_w, int out_h) {
  const std::vector<span> xs = spans(w, out_w), ys = spans(h, out_h);
  // Rows first: each source row reduced to out_w pixels, then the columns.
  std::vector<double> rows(size_t(h) * out_w * channels, 0.0);
  for (int y = 0; y < h; ++y)
    for (int ox = 0; ox < out_w; ++ox) {
      const span& sx = xs[size_t(ox)];
      double* dst = &rows[(size_t(y) * out_w + ox) * channels];
      for (size_t k = 0; k < sx.weights.size(); ++k) {
        const float* p = src + (size_t(y) * w + size_t(sx.first) + k) * channels;
        for (int c = 0; c < channels; ++c) dst[c] += sx.weights[k] * p[c];
      }
    }
  std::vector<float> out(size_t(out_w) * out_h * channels);
  for (int oy = 0; oy < out_h; ++oy) {
    const span& sy = ys[size_t(oy)];
    for (int ox = 0; ox < out_w; ++ox)
      for (int c = 0; c < channels; ++c) {
        double v = 0;
        for (size_t k = 0; k < sy.weights.size(); ++k)
          v += sy.weights[k] * rows[((size_t(sy.first) + k) * out_w + ox) * channels + c];
        out[(size_t(oy) * out_w + ox) * channels + c] = float(v);
      }
  }
  return out;
}

std::vector<float> bytes_to_floats(const std::vector<uint8_t>& b) {
  std::vector<float> f(b.size());
  for (size_t i = 0; i < b.size(); ++i) f[i] = float(b[i]) / 255.0f;
  return f;
}

// Clamping first keeps the rounded value within a byte; 0.5 gives 127.5 and rounds to 128.
std::vector<uint8_t> floats_to_bytes(const std::vector<float>& f) {
  std::vector<uint8_t> b(f.size());
  for (size_t i = 0; i < f.size(); ++i)
    b[i] = uint8_t(std::lround(std::clamp(f[i], 0.0f, 1.0f) * 255.0f));
  return b;
}
