/*
 * Turns the painting into an OpenRaster file by drawing its layers one at a time into
 * display_buffer and reading them back from the graphics driver. Each layer's pixels are encoded
 * as a PNG before the next layer is drawn, because the buffer and the pixel vector are used again.
 * The picture as shown and its thumbnail follow, and the finished document goes to
 * encode_openraster. The path is written to only once the whole archive exists, and a current
 * OpenGL context is needed throughout.
 */
#include "files/openraster_export.h"

#include <GL/glew.h>

#include <algorithm>

#include "files/file_commands.h"
#include "files/image_codec.h"
#include "files/image_scale.h"
#include "files/openraster.h"
#include "files/safe_file.h"
#include "gpu/gl_state.h"

std::string ora_layer_name(size_t index) {
  return "Layer " + std::to_string(index + 1);
}

namespace {

// display_buffer as RGBA floats clamped to 0..1, bottom row first.
void read_display_rgba(project_state& s, std::vector<float>& out) {
  const int w = s.canvas.canvas_width, h = s.canvas.canvas_height;
  out.resize(size_t(w) * h * 4);
  // With read clamping on, values above 1 come back as 1. It is turned off again below, and the
  // framebuffer binding reset to 0, so later reads get unclamped values.
  glClampColorARB(GL_CLAMP_READ_COLOR_ARB, GL_TRUE);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, s.buffers.display_buffer().framebuffer());
  glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, out.data());
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glClampColorARB(GL_CLAMP_READ_COLOR_ARB, GL_FALSE);
}

// The thumbnail of a picture stored bottom row first: at most
// ora_thumbnail_max pixels on its longer side, 8-bit RGB, rows top first.
bool thumbnail_png(const std::vector<float>& rgb, int w, int h, std::vector<uint8_t>& out,
                   std::string& error) {
  std::vector<float> top_first(rgb.size());
  // Three floats to a pixel, so this takes the RGB picture and not the RGBA layers. For h = 4,
  // output row 0 is copied from stored row 3.
  const size_t row = size_t(w) * 3;
  for (int y = 0; y < h; ++y)
    std::copy_n(&rgb[size_t(h - 1 - y) * row], row, &top_first[size_t(y) * row]);
  int tw = 0, th = 0;
  fit_size(w, h, ora_thumbnail_max, tw, th);
  const std::vector<uint8_t> bytes = floats_to_bytes(scale_down(top_first.data(), w, h, 3, tw, th));
  return encode_png8(bytes.data(), tw, th, 2, 9, out, error);
}

}  // namespace

bool save_openraster_file(const std::string& path, project_state& s, std::string& error) {
  const int w = s.canvas.canvas_width, h = s.canvas.canvas_height;
  ora_document doc;
  doc.width = w;
  doc.height = h;
  std::vector<float> pixels;
  for (size_t i = 0; i < s.layers.size(); ++i) {
    const layer& l = *s.layers.layer_list[i];
    set_ortho_target(w, h);
    draw_layer_flat_alone(s.buffers, l, s.canvas, s.shaders, s.stroke.mirror_mode);
    read_display_rgba(s, pixels);
    ora_layer_info info;
    // Only the name in the file is filled in; the layer of the painting keeps its empty one.
    info.name = l.name.empty() ? ora_layer_name(i) : l.name;
    info.visible = l.hidden == 0;
    info.opacity = l.opacity;
    info.style = l.style;
    info.bump = l.bump;
    info.glossiness = l.glossiness;
    info.diffusion = l.diffusion;
    info.metallic = l.metallic;
    std::copy(l.color, l.color + 3, info.tint);
    doc.layers.push_back(info);
    // The PNG's slot is added together with the layer's description, so the two lists stay matched
    // by index.
    doc.layer_pngs.emplace_back();
    if (!encode_png16(pixels.data(), w, h, 6, 6, doc.layer_pngs.back(), error)) return false;
  }
  // Replaces the contents of the vector the layers used; from here on it holds three floats to a
  // pixel.
  read_picture(s, pixels);
  if (!encode_png16(pixels.data(), w, h, 2, 6, doc.merged_png, error) ||
      !thumbnail_png(pixels, w, h, doc.thumbnail_png, error))
    return false;
  std::vector<uint8_t> archive;
  // The && keeps a failed encoding from reaching write_file_safely.
  return encode_openraster(doc, archive, error) && write_file_safely(path, archive, error);
}
