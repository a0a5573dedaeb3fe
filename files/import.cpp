#include "files/import.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/canvas_limit.h"
#include "files/image_scale.h"
#include "files/ora_read.h"
#include "paint/canvas_ops.h"
#include "ui/interface.h"

read_limits import_limits() {
  const canvas_limits c = query_canvas_limits();
  read_limits r;
  r.max_width = canvas_max_side;
  r.max_height = canvas_max_side;
  if (c.max_width() > 0) r.max_width = std::min(r.max_width, c.max_width());
  if (c.max_height() > 0) r.max_height = std::min(r.max_height, c.max_height());
  // One decoded layer or archive entry may take a quarter of what is free:
  // the layers of the new painting and the old one need the rest.
  const uint64_t free_now = available_memory_bytes();
  if (free_now > 0) r.max_bytes = std::max<uint64_t>(free_now / 4, 64u << 20);
  return r;
}

std::string import_canvas_error(int w, int h, size_t layer_count, const project_state& s) {
  // The current painting stays until the new one is whole: both are held at
  // once, so nothing counts as freed; one decoded layer is held besides.
  const canvas_refusal e =
      check_canvas_budget(w, h, layer_count, s.buffers.sim_downscale, query_canvas_limits(),
                          uint64_t(w) * uint64_t(h) * 8 * 2);
  return e ? e.message : std::string();
}

uint16_t float_to_half(float f) {
  uint32_t x;
  std::memcpy(&x, &f, 4);
  const uint32_t sign = (x >> 16) & 0x8000;
  x &= 0x7fffffff;
  if (x >= 0x7f800000) return uint16_t(sign | 0x7c00 | (x > 0x7f800000 ? 0x200 : 0));
  if (x >= 0x477ff000) return uint16_t(sign | 0x7c00);  // rounds past the largest half
  if (x < 0x38800000) {
    // A subnormal half (or zero): the value in units of 2^-24, rounded to even.
    if (x < 0x33000000) return uint16_t(sign);
    const uint32_t m = (x & 0x7fffff) | 0x800000;
    const int shift = 126 - int(x >> 23);  // 2^-24 units
    const uint32_t v = m >> shift, rest = m & ((1u << shift) - 1), half = 1u << (shift - 1);
    return uint16_t(sign | (v + (rest > half || (rest == half && (v & 1)))));
  }
  // Normal: drop 13 mantissa bits, rounded to even; a carry moves into the exponent.
  const uint32_t rebased = x - 0x38000000;
  const uint32_t v = rebased >> 13, rest = rebased & 0x1fff;
  return uint16_t(sign | (v + (rest > 0x1000 || (rest == 0x1000 && (v & 1)))));
}

void layer_pixels_from_rgba16(const uint16_t* rgba, int w, int h, int x, int y, int W, int H,
                              std::vector<uint16_t>& color_halves, std::vector<float>& material) {
  color_halves.assign(size_t(W) * H * 4, 0);
  material.assign(size_t(W) * H, 0.0f);
  // A 16-bit sample s stands for [s, s + 1) / 65535: the half float nearest the
  // middle of it writes back as s (the export truncates), and 65535 is 1.
  auto level = [](uint16_t s) {
    return s == 65535 ? 1.0f : (float(s) + 0.5f) / 65535.0f;
  };
  const int x0 = std::max(0, x), x1 = std::min(W, x + w);
  const int y0 = std::max(0, y), y1 = std::min(H, y + h);
  const uint16_t one = float_to_half(1.0f);
  for (int cy = y0; cy < y1; ++cy) {
    const uint16_t* src = rgba + (size_t(cy - y) * size_t(w) + size_t(x0 - x)) * 4;
    const size_t row = size_t(H - 1 - cy) * size_t(W);
    for (int cx = x0; cx < x1; ++cx, src += 4) {
      uint16_t* c = &color_halves[(row + size_t(cx)) * 4];
      for (int k = 0; k < 3; ++k) c[k] = float_to_half(level(src[k]));
      c[3] = src[3] ? one : 0;
      // The thickness is written out through a half float picture, whose
      // conversion rounds as the driver likes: a value a half float holds
      // exactly comes out the same under any rounding.
      material[row + size_t(cx)] = src[3] ? half_to_float(float_to_half(level(src[3]))) : 0.0f;
    }
  }
}

namespace {

// Uploads the pixels into a layer's live images; the undo copies are left as
// they are.
void upload_pixels(layer& l, int W, int H, const std::vector<uint16_t>& color,
                   const std::vector<float>& material) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, l.fbo_col.texture());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_HALF_FLOAT_ARB, color.data());
  glBindTexture(GL_TEXTURE_2D, l.fbo_mat.texture());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RED, GL_FLOAT, material.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// The staged layers become the painting, as an opened project does.
void replace_painting(layer_stack& staged, int W, int H, project_state& s) {
  put_opened_layers(staged, W, H, s);
  finish_opening(s);
}

void drain_gl_errors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

}  // namespace

bool open_openraster_bytes(const std::vector<uint8_t>& bytes, project_state& s,
                           const std::function<void(float)>& progress, std::string& notes,
                           std::string& error) {
  notes.clear();
  const read_limits limits = import_limits();
  layer_stack staged;
  canvas_size size;
  std::vector<uint16_t> color;
  std::vector<float> material;
  drain_gl_errors();
  ora_stack stack;
  auto each = [&](size_t i, const decoded_image& img, std::string& e) {
    if (i == 0) {
      e = import_canvas_error(stack.w, stack.h, stack.layers.size(), s);
      if (!e.empty()) return false;
      size.set(stack.w, stack.h);
    }
    const ora_stack_layer& info = stack.layers[i];
    layer* l = create_layer(staged, staged.layer_list.empty() ? nullptr
                                                              : staged.layer_list.back().get(),
                            size, 0, 0, float(stack.w), float(stack.h), info.style);
    l->hidden = info.visible ? 0 : 1;
    l->opacity = info.opacity;
    l->style = info.style;
    l->name = info.name;
    if (info.has_surface) {
      l->bump = info.surface.bump;
      l->glossiness = info.surface.glossiness;
      l->diffusion = info.surface.diffusion;
      l->metallic = info.surface.metallic;
      std::copy(info.surface.tint, info.surface.tint + 3, l->color);
    }
    layer_pixels_from_rgba16(img.rgba.data(), img.w, img.h, info.x, info.y, stack.w, stack.h,
                             color, material);
    upload_pixels(*l, stack.w, stack.h, color, material);
    l->store_undo();
    l->UNDO_GET = 0;
    if (glGetError() == GL_OUT_OF_MEMORY) {
      e = "not enough graphics memory for layer " + std::to_string(i + 1);
      return false;
    }
    if (progress) progress(float(i + 1) / float(stack.layers.size()));
    return true;
  };
  if (!read_openraster(bytes.data(), bytes.size(), limits, stack, each, error)) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    return false;
  }
  replace_painting(staged, stack.w, stack.h, s);
  notes = replaced_ops_message(stack.replaced_ops);
  return true;
}

bool decode_image(const std::vector<uint8_t>& bytes, const read_limits& limits,
                  decoded_image& out, std::string& error) {
  switch (sniff_file_kind(bytes.data(), bytes.size())) {
    case file_kind::png:
      return decode_png(bytes.data(), bytes.size(), limits, out, error);
    case file_kind::jpeg:
      return decode_jpeg(bytes.data(), bytes.size(), limits, out, error);
    default:
      error = "not a PNG or JPEG picture";
      return false;
  }
}

bool open_image_bytes(const std::vector<uint8_t>& bytes, file_kind kind, project_state& s,
                      std::string& error) {
  const read_limits limits = import_limits();
  decoded_image img;
  const bool ok = kind == file_kind::png
                      ? decode_png(bytes.data(), bytes.size(), limits, img, error)
                      : decode_jpeg(bytes.data(), bytes.size(), limits, img, error);
  if (!ok) return false;
  error = import_canvas_error(img.w, img.h, 1, s);
  if (!error.empty()) return false;
  drain_gl_errors();
  canvas_size size;
  size.set(img.w, img.h);
  layer_stack staged;
  layer* l = create_layer(staged, nullptr, size, 0, 0, float(img.w), float(img.h), 0);
  std::vector<uint16_t> color;
  std::vector<float> material;
  layer_pixels_from_rgba16(img.rgba.data(), img.w, img.h, 0, 0, img.w, img.h, color, material);
  upload_pixels(*l, img.w, img.h, color, material);
  l->store_undo();
  l->UNDO_GET = 0;
  if (glGetError() == GL_OUT_OF_MEMORY) {
    error = "not enough graphics memory for the picture";
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    return false;
  }
  replace_painting(staged, img.w, img.h, s);
  return true;
}

void fit_inside(int w, int h, int W, int H, int& out_w, int& out_h) {
  out_w = w;
  out_h = h;
  if (w <= W && h <= H) return;
  const double f = std::min(double(W) / w, double(H) / h);
  out_w = std::clamp(int(std::lround(w * f)), 1, W);
  out_h = std::clamp(int(std::lround(h * f)), 1, H);
}

bool add_image_layer(const decoded_image& img, const std::string& name, project_state& s,
                     std::string& error) {
  const int W = s.canvas.canvas_width, H = s.canvas.canvas_height;
  const std::string refusal = import_canvas_error(W, H, s.layers.size() + 1, s);
  if (!refusal.empty()) {
    error = refusal;
    return false;
  }
  int w = 0, h = 0;
  fit_inside(img.w, img.h, W, H, w, h);
  std::vector<uint16_t> rgba;
  if (w == img.w && h == img.h) {
    rgba = img.rgba;
  } else {
    // Scaled with the colour weighted by its alpha, so that transparent pixels
    // lend no colour to the edges.
    std::vector<float> f(img.rgba.size());
    for (size_t i = 0; i < f.size(); i += 4) {
      const float a = img.rgba[i + 3] / 65535.0f;
      for (int k = 0; k < 3; ++k) f[i + size_t(k)] = img.rgba[i + size_t(k)] / 65535.0f * a;
      f[i + 3] = a;
    }
    const std::vector<float> small = scale_down(f.data(), img.w, img.h, 4, w, h);
    rgba.resize(small.size());
    for (size_t i = 0; i < small.size(); i += 4) {
      const float a = small[i + 3];
      for (int k = 0; k < 3; ++k) {
        const float v = a > 0 ? std::clamp(small[i + size_t(k)] / a, 0.0f, 1.0f) : 0.0f;
        rgba[i + size_t(k)] = uint16_t(std::lround(v * 65535.0f));
      }
      rgba[i + 3] = uint16_t(std::lround(std::clamp(a, 0.0f, 1.0f) * 65535.0f));
    }
  }
  drain_gl_errors();
  layer* l = create_layer(s.layers, s.layers.active_layer, s.canvas, 0, 0, float(W), float(H), 0);
  l->name = name;
  // Made empty, so its undo copies are empty: the undo toggle hides the picture.
  std::vector<uint16_t> color;
  std::vector<float> material;
  layer_pixels_from_rgba16(rgba.data(), w, h, (W - w) / 2, (H - h) / 2, W, H, color, material);
  upload_pixels(*l, W, H, color, material);
  if (glGetError() == GL_OUT_OF_MEMORY) {
    s.layers.active_layer = s.layers.active_layer ? s.layers.active_layer : l;
    remove_layer(s.layers, l);
    error = "not enough graphics memory for a new layer";
    return false;
  }
  s.layers.active_layer = l;
  sync_layer_settings(s.gadgets, *l);
  s.retint.retint_pending = true;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  return true;
}
