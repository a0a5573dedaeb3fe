/*
 * Loads a project file, composites it once and writes the picture or an OpenRaster file, without a
 * frame loop. render_project drives it in a fixed order: check the arguments, read the file, get
 * an OpenGL context, build a render_world, load, draw, write. The first step that fails decides
 * the exit status and adds its own words to the error. Everything on the GPU lives in
 * render_world, which depends on the context made before it.
 */
#include "app/headless.h"

#include <GL/glew.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "files/file_commands.h"
#include "files/image_codec.h"
#include "files/image_scale.h"
#include "files/openraster_export.h"
#include "files/project_io.h"
#include "files/safe_file.h"
#include "gpu/catalogue.h"
#include "gpu/gl_state.h"
#include "platform/offscreen_gl.h"
#include "platform/platform.h"
#include "ui/interface.h"

render_kind render_kind_of(const std::string& path) {
  std::string lower = path;
  // The character goes through unsigned char because tolower is undefined for negative values,
  // which bytes of non-ASCII names can be.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  auto ends = [&lower](const char* suffix) {
    const std::string s = suffix;
    // The name must be longer than the suffix, so a bare ".png" counts as no kind.
    return lower.size() > s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
  };
  if (ends(".png")) return render_kind::png;
  if (ends(".jpg") || ends(".jpeg")) return render_kind::jpeg;
  if (ends(".ora")) return render_kind::openraster;
  return render_kind::none;
}

namespace {

// The painting state a project restores, without the window, the panels or
// the simulation. Its GPU objects are freed by the destructor, which runs
// while the context still exists.
struct render_world {
  settings set;
  stroke_state stroke;
  light_state light;
  brush_presets presets;
  grid_state grid;
  layer_stack layers;
  canvas_size canvas;
  sim_buffers buffers;
  shader_catalogue shaders;
  view_state view;
  retint_state retint;
  gadget_list gadgets;

  // The program's start-up state of OpenGL, shaders and work buffers.
  render_world() {
    // A placeholder size: the work buffers below need some canvas before a project has told its
    // own.
    canvas.set(16, 16);
    set_initial_gl_state(canvas);
    shaders.build();
    disable_color_clamping();
    create_sim_buffers(buffers, canvas);
  }
  ~render_world() {
    // The pointer is cleared before the list is emptied, so it never refers to a layer already
    // gone.
    layers.active_layer = nullptr;
    layers.layer_list.clear();
    release_sim_buffers(buffers);
  }
  project_state state() {
    // The callback captures this, so a project_state must not be used after its render_world is
    // gone.
    return project_state{set, stroke, light, presets, grid, layers, canvas, buffers, shaders, view,
                         retint, gadgets,
                         // A project of any size gets work buffers of its size.
                         [this] {
                           // Frees the old buffers before making new ones, and reads canvas when
                           // called, so the new size must be set by then.
                           release_sim_buffers(buffers);
                           create_sim_buffers(buffers, canvas);
                           fill_background(buffers, light, canvas);
                         }};
  }
  // The lit composite and the picture as the frame loop makes them after a
  // project was opened (the grid is held back while a picture is saved).
  void draw() {
    composite_modes m;
    m.high_quality = set.high_quality != 0;
    m.color_drp_gamma = set.color_drp_gamma;
    m.mirror_mode = stroke.mirror_mode;
    composite_frame(buffers, layers, light, canvas, shaders, m);
    present_frame(buffers, light, canvas, shaders, set.dither != 0);
  }
};

// The context: an offscreen one, else a hidden window (which needs a display).
struct render_context {
  offscreen_gl offscreen;
  std::unique_ptr<platform> window;

  bool open(std::string& error) {
    std::string offscreen_error;
    if (offscreen.open(offscreen_error)) return true;
    window = std::make_unique<platform>();
    platform_options o;
    o.hidden = true;
    std::string window_error;
    if (window->load_script(o, window_error) && window->open_window("Tempa", 64, 64, window_error))
      return true;
    // Drops the half-opened window; the message then carries the reasons of both attempts.
    window.reset();
    error = "no OpenGL context: " + offscreen_error + "; hidden window: " + window_error;
    return false;
  }
};

bool write_picture(render_world& wd, render_kind kind, const std::string& path, int max_side,
                   std::string& error) {
  project_state s = wd.state();
  if (kind == render_kind::openraster) return save_openraster_file(path, s, error);
  const int w = wd.canvas.canvas_width, h = wd.canvas.canvas_height;
  int ow = 0, oh = 0;
  fit_size(w, h, max_side, ow, oh);
  const bool scaled = ow != w || oh != h;
  if (kind == render_kind::png) {
    // The PNG path stays in floats up to the writer, so scaling loses nothing to 8-bit rounding.
    std::vector<float> rgb;
    read_picture(s, rgb);
    if (scaled) rgb = scale_down(rgb.data(), w, h, 3, ow, oh);
    return write_png16(rgb.data(), ow, oh, path, 9, 2, error);
  }
  std::vector<uint8_t> rgba, jpeg;
  read_picture_rgba8(s, rgba);
  // Scaling works on floats, so the 8-bit picture is converted, reduced with its four channels and
  // converted back.
  if (scaled) rgba = floats_to_bytes(scale_down(bytes_to_floats(rgba).data(), w, h, 4, ow, oh));
  // The file is written only if encoding succeeded, so a failed encode leaves an existing output
  // alone.
  return encode_jpeg(rgba.data(), ow, oh, 100, jpeg, error) && write_file_safely(path, jpeg, error);
}

}  // namespace

int render_project(const std::string& project, const std::string& output, int max_side,
                   std::string& error) {
  // The name and size are checked before anything is read, so a bad command line is reported even
  // when the project is missing too.
  const render_kind kind = render_kind_of(output);
  if (kind == render_kind::none) {
    error = "cannot tell what to write from the name " + output +
            ": it ends in none of .png, .jpg, .jpeg, .ora";
    return render_status::usage;
  }
  if (kind == render_kind::openraster && max_side > 0) {
    error = "--size applies to .png and .jpg output, not to OpenRaster files";
    return render_status::usage;
  }
  std::vector<uint8_t> bytes;
  if (!read_whole_file(project, bytes, error)) {
    error = "cannot read " + project + ": " + error;
    return render_status::unreadable;
  }
  render_context context;
  if (!context.open(error)) return render_status::no_opengl;
  // Declared after the context and so destroyed before it, on the early returns as well; swapping
  // the two would free GPU objects without a context.
  render_world wd;
  {
    // The scope ends this state before drawing; write_picture asks the world for a fresh one.
    project_state s = wd.state();
    if (!load_project_bytes(bytes, s, nullptr, error)) {
      error = "cannot open " + project + ": " + error;
      return render_status::damaged;
    }
  }
  wd.draw();
  if (!write_picture(wd, kind, output, max_side, error)) {
    error = "cannot write " + output + ": " + error;
    return render_status::write_failed;
  }
  return render_status::ok;
}
