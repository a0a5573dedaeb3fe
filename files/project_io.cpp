#include "files/project_io.h"

#include <GL/glew.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <thread>

#include "canvas/history.h"
#include "files/safe_file.h"
#include "paint/canvas_ops.h"
#include "gpu/gl_state.h"
#include "ui/interface.h"

project_header make_header(const project_state& s) {
  project_header h;
  h.canvas_width = float(s.canvas.canvas_width);
  h.canvas_height = float(s.canvas.canvas_height);
  std::copy(s.stroke.paint_color.begin(), s.stroke.paint_color.end(), h.paint_color);
  h.color_drp_gamma = s.set.color_drp_gamma;
  h.color_value = s.stroke.color_value;
  std::copy(s.light.light_color, s.light.light_color + 3, h.light_color);
  std::copy(s.light.light_pos, s.light.light_pos + 3, h.light_pos);
  std::copy(s.light.ambient_color, s.light.ambient_color + 3, h.ambient_color);
  h.background_glossiness = s.light.background_glossiness;
  std::copy(s.light.background_color, s.light.background_color + 4, h.background_color);
  h.background_bump = s.light.background_bump;
  h.brush_size = s.set.brush_size;
  for (int i = 0; i < 8; ++i) {
    h.preset_bri_size[i] = s.presets.preset_bri_size[i];
    h.preset_bristles[i] = s.presets.preset_bristles[i];
    h.preset_bias[i] = s.presets.preset_bias[i];
  }
  h.mouse_speed = s.set.mouse_speed;
  h.mirror_mode = s.stroke.mirror_mode;
  h.fluidity = s.set.fluidity;
  h.fluid_sharpness = s.set.fluid_sharpness;
  h.fluid_smudge = s.set.fluid_smudge;
  h.drying_speed = s.set.drying_speed;
  h.grid_fov = s.grid.grid_fov;
  h.grid_distortion = s.grid.grid_distortion;
  h.grid_alpha = s.grid.grid_alpha;
  h.grid_cells = s.grid.grid_cells;
  std::copy(s.grid.grid_translation.begin(), s.grid.grid_translation.end(), h.grid_translation);
  std::copy(s.grid.grid_shift.begin(), s.grid.grid_shift.end(), h.grid_shift);
  std::copy(s.grid.grid_rotation.begin(), s.grid.grid_rotation.end(), h.grid_rotation);
  h.layer_count = int32_t(s.layers.size());
  return h;
}

void apply_header(const project_header& h, project_state& s) {
  // The paint colour with the colour controls following it; then the stored
  // brightness and opacity.
  set_paint_rgb(s.stroke, s.set, h.paint_color);
  s.stroke.paint_color[3] = h.paint_color[3];
  s.stroke.color_value = h.color_value;
  s.retint.retint_pending = true;
  s.set.color_drp_gamma = h.color_drp_gamma;
  std::copy(h.light_color, h.light_color + 3, s.light.light_color);
  std::copy(h.light_pos, h.light_pos + 3, s.light.light_pos);
  std::copy(h.ambient_color, h.ambient_color + 3, s.light.ambient_color);
  s.light.background_glossiness = h.background_glossiness;
  std::copy(h.background_color, h.background_color + 4, s.light.background_color);
  s.light.background_bump = h.background_bump;
  derive_background_shade(s.light);
  fill_background(s.buffers, s.light, s.canvas);
  s.set.brush_size = h.brush_size;
  if (h.has_presets) {
    for (int i = 0; i < 8; ++i) {
      s.presets.preset_bri_size[i] = h.preset_bri_size[i];
      s.presets.preset_bristles[i] = h.preset_bristles[i];
      s.presets.preset_bias[i] = h.preset_bias[i];
    }
    s.set.mouse_speed = h.mouse_speed;
  }
  // The brush dials show the current style's stored settings.
  select_preset(s.set, s.presets, s.set.brush_preset);
  s.stroke.mirror_mode = h.mirror_mode;
  s.set.fluidity = h.fluidity;
  if (h.has_fluid) {
    s.set.fluid_sharpness = h.fluid_sharpness;
    s.set.fluid_smudge = h.fluid_smudge;
    s.set.drying_speed = h.drying_speed;
    s.grid.grid_fov = h.grid_fov;
    s.grid.grid_distortion = h.grid_distortion;
    s.grid.grid_alpha = std::clamp(h.grid_alpha, -1.0f, 1.0f);
    s.grid.grid_cells = clamp_grid_cells(h.grid_cells);
    std::copy(h.grid_translation, h.grid_translation + 3, s.grid.grid_translation.begin());
    std::copy(h.grid_shift, h.grid_shift + 3, s.grid.grid_shift.begin());
    std::copy(h.grid_rotation, h.grid_rotation + 3, s.grid.grid_rotation.begin());
  }
}

// ---- saving -----------------------------------------------------------------------

namespace {

project_layer_settings settings_of(const layer& l) {
  project_layer_settings s;
  s.hidden = l.hidden ? 1 : 0;
  s.bump = l.bump;
  s.glossiness = l.glossiness;
  s.diffusion = l.diffusion;
  s.metallic = l.metallic;
  s.opacity = l.opacity;
  std::copy(l.color, l.color + 3, s.color);
  s.style = l.style;
  return s;
}

__attribute__((target("f16c,avx"))) void halves_to_floats_f16c(const uint16_t* in, float* out,
                                                               size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_ps(out + i,
                     _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))));
  for (; i < n; ++i) out[i] = _cvtsh_ss(in[i]);
}

// Fills `record` (resized to the record's size) with layer `i`'s record.
using record_source = std::function<void(size_t i, std::vector<uint8_t>& record)>;

// One packer's buffers, kept from layer to layer: the layer record, which is
// the only float data of a layer the packer holds, and the packed block,
// allocated without being filled so that only the bytes packed are touched.
struct pack_slot {
  std::vector<uint8_t> record;
  std::unique_ptr<uint8_t[]> packed;
  size_t capacity = 0, packed_size = 0;
  std::future<void> job;

  void pack() {
    const size_t bound = packed_bound(record.size());
    if (capacity < bound) {
      packed.reset();
      packed.reset(new uint8_t[bound]);
      capacity = bound;
    }
    packed_size = bound == 0 ? 0 : pack_block_into(record.data(), record.size(), packed.get(), capacity);
  }
};

// The record of a layer of a snapshot, into `record`.
void snapshot_record(const layer_snapshot& l, int w, int h, std::vector<uint8_t>& record) {
  const size_t px = size_t(w) * size_t(h);
  record.resize(layer_record_size(project_version, w, h));
  uint8_t* p = record.data();
  encode_layer_settings(l.settings, p);
  p += layer_settings_size;
  // The colour widened to floats a piece at a time.
  float part[4096];
  for (size_t at = 0; at < px * 4; at += 4096) {
    const size_t n = std::min<size_t>(4096, px * 4 - at);
    halves_to_floats(l.color.data() + at, part, n);
    std::memcpy(p + at * 4, part, n * 4);
  }
  std::memcpy(p + px * 16, l.material.data(), px * 4);
  std::memset(p + px * 20, 0, px * 4);
}

// The record of a layer read straight from its targets as floats (an undone
// layer shows its undo copies), into `record`. On the GL thread.
void read_back_record(const layer& l, const canvas_size& c, std::vector<uint8_t>& record) {
  const int w = c.canvas_width, h = c.canvas_height;
  const size_t px = size_t(w) * size_t(h);
  const bool undone = (l.UNDO_GET & undo_bits::undone) != 0;
  record.resize(layer_record_size(project_version, w, h));
  uint8_t* p = record.data();
  encode_layer_settings(settings_of(l), p);
  p += layer_settings_size;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, (undone ? l.undo_col : l.fbo_col).framebuffer());
  glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, p);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, (undone ? l.undo_mat : l.fbo_mat).framebuffer());
  glReadPixels(0, 0, w, h, GL_RED, GL_FLOAT, p + px * 16);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  std::memset(p + px * 20, 0, px * 4);
}

// How many packers a save of w x h layers runs at once: 2 to 4 by the
// processor, fewer when the machine cannot give each its record and its
// packed block with room to spare; at least one.
int packing_threads(int w, int h) {
  const unsigned n = std::thread::hardware_concurrency();
  int threads = int(std::clamp(n, 2u, 4u));
  const uint64_t per_packer = uint64_t(w) * uint64_t(h) * 48;
  const uint64_t free_now = available_memory_bytes();
  if (free_now > 0)
    threads = int(std::clamp<uint64_t>(free_now / 2 / std::max<uint64_t>(per_packer, 1), 1,
                                       uint64_t(threads)));
  return threads;
}

// The project's segments into `f` and the commit: the header, then each layer
// record made by `record_at` on this thread and packed on one of up to
// `threads` packers (0: on this thread), written in order. Each packer keeps
// its buffers from layer to layer. False with a reason.
bool write_project_segments(safe_file& f, const project_header& header, size_t count,
                            const record_source& record_at, int threads,
                            const std::function<void(float)>& progress, std::string& error,
                            const std::atomic<bool>* stop = nullptr) {
  std::vector<uint8_t> head;
  if (!header_segment(header, head) || !f.write(head)) {
    error = f.error().empty() ? "cannot pack the header" : f.error();
    return false;
  }
  const size_t packers = threads <= 0 ? 1 : std::min(size_t(threads), std::max<size_t>(count, 1));
  std::vector<pack_slot> slots(packers);
  std::deque<pack_slot*> in_flight;  // oldest first
  size_t written = 0;
  bool ok = true;
  auto write_packed = [&](pack_slot& sl) {
    if (ok && sl.packed_size == 0) {
      error = "cannot pack a layer";
      ok = false;
    }
    if (ok && !(f.write(segment_head(sl.packed_size)) && f.write(sl.packed.get(), sl.packed_size) &&
                f.write(segment_tail, std::strlen(segment_tail)))) {
      error = f.error();
      ok = false;
    }
    ++written;
    if (ok && progress) progress(float(written) / float(count));
  };
  auto write_oldest = [&] {
    pack_slot* sl = in_flight.front();
    in_flight.pop_front();
    sl->job.get();
    write_packed(*sl);
  };
  for (size_t i = 0; i < count && ok; ++i) {
    if (stop && stop->load()) {
      error = "stopped before it was done";
      ok = false;
      break;
    }
    // Layers go round the packers, so the one to refill is the oldest.
    pack_slot& sl = slots[i % packers];
    if (sl.job.valid()) write_oldest();
    if (!ok) break;
    record_at(i, sl.record);
    if (threads <= 0) {
      sl.pack();
      write_packed(sl);
      continue;
    }
    sl.job = std::async(std::launch::async, [&sl] { sl.pack(); });
    in_flight.push_back(&sl);
  }
  while (!in_flight.empty()) write_oldest();
  if (!ok) return false;
  if (!f.commit()) {
    error = f.error();
    return false;
  }
  return true;
}

}  // namespace

float half_to_float(uint16_t h) {
  const uint32_t sign = uint32_t(h & 0x8000u) << 16;
  uint32_t exponent = (h >> 10) & 0x1fu, mantissa = h & 0x3ffu, bits = sign;
  if (exponent == 31) {
    bits |= 0x7f800000u | (mantissa << 13);  // infinity or NaN
  } else if (exponent != 0) {
    bits |= ((exponent + 112) << 23) | (mantissa << 13);
  } else if (mantissa != 0) {
    // A subnormal half is a normal float: shift the leading one into place.
    exponent = 113;
    while (!(mantissa & 0x400u)) {
      mantissa <<= 1;
      --exponent;
    }
    bits |= (exponent << 23) | ((mantissa & 0x3ffu) << 13);
  }
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void halves_to_floats(const uint16_t* in, float* out, size_t n) {
  static const bool f16c = __builtin_cpu_supports("f16c") && __builtin_cpu_supports("avx");
  if (f16c) {
    halves_to_floats_f16c(in, out, n);
    return;
  }
  for (size_t i = 0; i < n; ++i) out[i] = half_to_float(in[i]);
}

void read_back_layer(const layer& l, const canvas_size& c, layer_snapshot& out) {
  const int w = c.canvas_width, h = c.canvas_height;
  const bool undone = (l.UNDO_GET & undo_bits::undone) != 0;
  const render_target& col = undone ? l.undo_col : l.fbo_col;
  const render_target& mat = undone ? l.undo_mat : l.fbo_mat;
  out.settings = settings_of(l);
  out.color.resize(size_t(w) * h * 4);
  out.material.resize(size_t(w) * h);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, col.framebuffer());
  glReadPixels(0, 0, w, h, GL_RGBA, GL_HALF_FLOAT_ARB, out.color.data());
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mat.framebuffer());
  glReadPixels(0, 0, w, h, GL_RED, GL_FLOAT, out.material.data());
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

void take_project_snapshot(const project_state& s, project_snapshot& out) {
  out.header = make_header(s);
  out.width = s.canvas.canvas_width;
  out.height = s.canvas.canvas_height;
  out.layers.resize(s.layers.size());
  for (size_t i = 0; i < out.layers.size(); ++i)
    read_back_layer(*s.layers.layer_list[i], s.canvas, out.layers[i]);
}

bool write_project_snapshot(const std::string& path, const project_snapshot& snap,
                            std::string& error, const std::atomic<bool>* stop) {
  safe_file f;
  if (!f.open(path)) {
    error = f.error();
    return false;
  }
  auto record_at = [&snap](size_t i, std::vector<uint8_t>& record) {
    snapshot_record(snap.layers[i], snap.width, snap.height, record);
  };
  return write_project_segments(f, snap.header, snap.layers.size(), record_at, 0, nullptr, error,
                                stop);
}

bool save_project_file(const std::string& path, project_state& s,
                       const std::function<void(float)>& progress, std::string& error) {
  safe_file f;
  if (!f.open(path)) {
    error = f.error();
    return false;
  }
  // Each layer is read back here while the ones before it are packed.
  auto record_at = [&s](size_t i, std::vector<uint8_t>& record) {
    read_back_record(*s.layers.layer_list[i], s.canvas, record);
  };
  if (!write_project_segments(f, make_header(s), s.layers.size(), record_at,
                              packing_threads(s.canvas.canvas_width, s.canvas.canvas_height),
                              progress, error))
    return false;
  // The file holds each layer as shown: an undone state is now the content.
  for (auto& l : s.layers.layer_list) commit_undone(*l);
  return true;
}

// ---- loading ------------------------------------------------------------------------

namespace {

// Half floats for the colour targets: uploaded as they are stored, so the
// driver does not convert every texel. Only where the processor converts in
// hardware; elsewhere the floats go up and the driver converts.
bool halves_in_hardware() {
  static const bool yes = __builtin_cpu_supports("f16c") && __builtin_cpu_supports("avx");
  return yes;
}

__attribute__((target("f16c,avx"))) void floats_to_halves(const float* in, uint16_t* out,
                                                           size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 v = _mm256_loadu_ps(in + i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT));
  }
  for (; i < n; ++i) out[i] = uint16_t(_cvtss_sh(in[i], _MM_FROUND_TO_NEAREST_INT));
}

// What reading holds besides the layers, per pixel of the canvas: the
// unpacked record (24 bytes) and two layers read ahead as floats with their
// half floats (28 bytes each).
constexpr uint64_t load_bytes_per_pixel = 24 + 2 * 28;

// One layer read (and converted) off the main thread.
struct read_layer {
  int status = 0;  // as project_reader::next_layer
  std::string error;
  project_layer layer;
  std::vector<uint16_t> halves;  // the colour as half floats, when converted
};

// Uploads one layer's settings and images into its live targets and its undo copies.
void upload_layer(layer& l, const read_layer& r, int w, int h) {
  const project_layer_settings& st = r.layer.settings;
  l.hidden = st.hidden;
  l.bump = st.bump;
  l.glossiness = st.glossiness;
  l.diffusion = st.diffusion;
  l.metallic = st.metallic;
  l.opacity = st.opacity;
  std::copy(st.color, st.color + 3, l.color);
  l.style = st.style;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, l.fbo_col.texture());
  if (!r.halves.empty())
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_HALF_FLOAT_ARB, r.halves.data());
  else
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, r.layer.color.data());
  glBindTexture(GL_TEXTURE_2D, l.fbo_mat.texture());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RED, GL_FLOAT, r.layer.material.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  l.store_undo();
  l.UNDO_GET = 0;
}

}  // namespace

bool load_project_file(const std::string& path, project_state& s,
                       const std::function<void(float)>& progress, std::string& error,
                       const sound_layers_question& open_sound_layers) {
  std::vector<uint8_t> bytes;
  if (!read_whole_file(path, bytes, error)) return false;
  return load_project_bytes(bytes, s, progress, error, open_sound_layers);
}

bool load_project_bytes(const std::vector<uint8_t>& bytes, project_state& s,
                        const std::function<void(float)>& progress, std::string& error,
                        const sound_layers_question& open_sound_layers) {
  project_reader reader;
  if (!reader.open(bytes.data(), bytes.size(), error)) return false;
  const int w = reader.width(), h = reader.height();
  // Everything the file asks for must fit before the first layer is made: its
  // layers and the canvas's buffers, beside the painting that stays until the
  // whole file is read.
  const int asked = reader.layers_in_file();
  const canvas_limits limits = query_canvas_limits();
  const uint64_t px = uint64_t(w) * uint64_t(h);
  const uint64_t old_work =
      canvas_work_bytes(s.canvas.canvas_width, s.canvas.canvas_height, s.buffers.sim_downscale,
                        limits.max_texture_size);
  const canvas_refusal refusal =
      check_canvas_budget(w, h, size_t(std::max(1, asked)), s.buffers.sim_downscale, limits,
                          px * load_bytes_per_pixel, old_work);
  if (refusal) {
    if (refusal.bytes_needed == 0) {
      error = "the canvas of " + std::to_string(w) + " x " + std::to_string(h) +
              " pixels is larger than the graphics card allows";
    } else {
      const double mib = 1024.0 * 1024.0;
      char text[200];
      std::snprintf(text, sizeof text,
                    "not enough memory: its %d layers of %d x %d pixels need about %.0f MiB, "
                    "only %.0f MiB are free",
                    asked, w, h, double(refusal.bytes_needed) / mib,
                    double(refusal.bytes_available) / mib);
      error = text;
    }
    return false;
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  // Every layer goes into a stack of its own first; the current layers are
  // replaced only once the whole file has been read. The next layer is
  // unpacked on a worker thread while this one is uploaded.
  canvas_size size;
  size.set(w, h);
  layer_stack staged;
  const int expected = std::max(1, int(reader.header().layer_count));
  const bool halves = halves_in_hardware();
  auto read_next = [&reader, halves](read_layer&& buffers) {
    return std::async(std::launch::async, [&reader, halves, r = std::move(buffers)]() mutable {
      r.status = reader.next_layer(r.layer, r.error);
      if (r.status == 1 && halves) {
        r.halves.resize(r.layer.color.size());
        floats_to_halves(r.layer.color.data(), r.halves.data(), r.halves.size());
      }
      return std::move(r);
    });
  };
  read_layer spare;
  std::future<read_layer> next = read_next(std::move(spare));
  for (;;) {
    read_layer current = next.get();
    if (current.status < 0) {
      error = current.error;
      // The layers before the damage are sound: the user may take them.
      if (staged.size() > 0 && open_sound_layers && open_sound_layers(int(staged.size()))) break;
      return false;
    }
    if (current.status == 0) break;
    next = read_next(std::move(spare));
    // Memory taken meanwhile by anything else still stops the load before
    // the machine runs out.
    const uint64_t free_now = available_memory_bytes();
    if (free_now > 0 && free_now < layer_bytes(w, h) + px * load_bytes_per_pixel) {
      next.wait();
      error = "not enough memory for layer " + std::to_string(staged.size() + 1);
      return false;
    }
    layer* l = create_layer(staged, staged.layer_list.empty() ? nullptr
                                                              : staged.layer_list.back().get(),
                            size, 0, 0, float(w), float(h), 0);
    upload_layer(*l, current, w, h);
    if (glGetError() == GL_OUT_OF_MEMORY) {
      error = "not enough graphics memory for layer " + std::to_string(staged.size());
      return false;
    }
    if (progress) progress(std::min(1.0f, float(staged.size()) / float(expected)));
    spare = std::move(current);
  }
  if (staged.size() == 0) {
    error = "the file holds no layer";
    return false;
  }

  // Everything is read: the project replaces the painting.
  put_opened_layers(staged, w, h, s);
  apply_header(reader.header(), s);
  finish_opening(s);
  return true;
}

void put_opened_layers(layer_stack& staged, int w, int h, project_state& s) {
  // The canvas is made anew even at the same size, so that no wetness, motion
  // or mask of the old painting acts on the opened one. The work buffers are
  // re-made once the new layers are in place, so that the edge mode reaches
  // them.
  s.canvas.set(w, h);
  // An opened painting starts a new history.
  if (s.layers.history) s.layers.history->clear();
  s.layers.layer_list = std::move(staged.layer_list);
  s.layers.active_layer = s.layers.layer_list.back().get();
  if (s.canvas_resized) s.canvas_resized();
}

void finish_opening(project_state& s) {
  s.set.drying = 1;
  s.view.view_zoom = 1;
  s.view.view_pan_x = s.view.view_pan_y = 0;
  view_update(s.view, s.canvas);
  sync_layer_settings(s.gadgets, *s.layers.active_layer);
  s.retint.retint_pending = true;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}
