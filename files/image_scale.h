#pragma once

#include <cstdint>
#include <vector>

// Scaling a picture down to fit a bound, for thumbnails and the renderer's
// --size: plain CPU code on float images.

// The size of a w x h picture scaled to at most `max_side` pixels on its
// longer side, keeping the aspect (each side at least 1). A picture that fits
// already, or a `max_side` below 1, keeps its size.
void fit_size(int w, int h, int max_side, int& out_w, int& out_h);

// Area-averaged reduction of a w x h image of `channels` floats a pixel to
// out_w x out_h (each no larger than the source): every output pixel is the
// mean of the source area it covers, partly covered pixels weighted by the
// covered share. Row order is kept as it is.
std::vector<float> scale_down(const float* src, int w, int h, int channels, int out_w, int out_h);

// 8-bit samples to floats in 0..1 and back (rounded, clamped).
std::vector<float> bytes_to_floats(const std::vector<uint8_t>& b);
std::vector<uint8_t> floats_to_bytes(const std::vector<float>& f);
