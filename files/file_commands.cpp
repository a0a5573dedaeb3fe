/*
 * Carries out the open and save commands, from the dialog to the file on disk, and reports each
 * outcome as a message. Opening reads the file into memory and picks a loader by the bytes; saving
 * picks a writer by the ending of `project_path`, and for PNG also by the modifier keys.
 * `project_path` links the two: a plain quick save writes to it after a question, and while it is
 * empty the next save shows the dialog. Exported pixels come back from GL framebuffers, so the
 * read-backs need a current GL context.
 */
#include "files/file_commands.h"

#include <GL/glew.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "files/image_codec.h"
#include "files/import.h"
#include "files/openraster_export.h"
#include "files/safe_file.h"
#include "gpu/gl_state.h"

namespace {

// A new outcome replaces the one on display and restarts the full frame count, so of two quick
// reports just the second stays on screen, while both reach standard error.
void tell(file_state& f, const std::string& text, bool is_error) {
  f.message = text;
  f.message_is_error = is_error;
  f.message_frames = file_message_frames;
  std::fprintf(stderr, "tempa: %s\n", text.c_str());
}

// The hook is optional; without it the commands do the same work with no progress shown.
void status(const file_context& ctx, const std::string& text, float progress, bool over_view) {
  if (ctx.hooks.status) ctx.hooks.status(text, progress, over_view);
}

}  // namespace

void tell_user(file_state& f, const std::string& text, bool is_error) { tell(f, text, is_error); }

// ---- names and modes -------------------------------------------------------------------

export_mode export_mode_of(uint8_t modifier_keys) {
  // The whole value is compared, not single bits, so a further modifier, as in 6 or 7, falls back
  // to the picture.
  if (modifier_keys == 2) return export_mode::layer;
  if (modifier_keys == 3) return export_mode::split;
  return export_mode::picture;
}

std::string save_filter(export_mode m) {
  // The filter does not bind the user: save_by_name goes by the ending of the chosen name, and the
  // mode changes what is written for PNG alone.
  if (m != export_mode::picture) return "export 16bit PNG(*.png):png;All Files:*";
  return "project(*.tpj):tpj;export 16bit PNG(*.png):png;export JPEG(*.jpg):jpg;"
         "OpenRaster(*.ora):ora;All Files:*";
}

std::string file_ending(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  // The last dot of the whole path may belong to a folder: in "/a.b/c" it is at 2 while the name
  // starts at 5, so the test below finds no ending.
  const size_t dot = path.find_last_of('.');
  // A leading dot makes a hidden name, not an ending.
  if (dot == std::string::npos || dot <= start) return "";
  std::string e = path.substr(dot);
  // tolower is undefined for negative values other than EOF, which the bytes of a non-ASCII name
  // can be where char is signed; hence the cast.
  for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

save_kind save_kind_of(const std::string& path) {
  const std::string e = file_ending(path);
  if (e == ".tpj") return save_kind::project;
  if (e == ".png") return save_kind::png;
  if (e == ".jpg" || e == ".jpeg") return save_kind::jpeg;
  if (e == ".ora") return save_kind::openraster;
  return save_kind::none;
}

std::string split_path(const std::string& path, const std::string& suffix) {
  if (file_ending(path) != ".png") return path + suffix;
  // file_ending lowers the case, so "/a/x.PNG" gets here too: its 8 characters are cut to 4 and
  // "_col.png" makes it "/a/x_col.png".
  return path.substr(0, path.size() - 4) + suffix;
}

std::string damaged_project_question(int sound) {
  const std::string n = std::to_string(sound);
  return "The file is damaged after layer " + n + ". Open the " + n +
         (sound == 1 ? " layer" : " layers") + " that could be read?";
}

// ---- read-backs -------------------------------------------------------------------------

namespace {

// glReadPixels does not know the vector's size, so it is set first: 2 by 3 pixels of GL_RGB need
// 18 floats. Any format but GL_RGBA is counted as three channels. Framebuffer 0 is left bound
// afterwards.
void read_target(const render_target& t, GLenum format, int w, int h, std::vector<float>& out) {
  out.resize(size_t(w) * h * (format == GL_RGBA ? 4 : 3));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t.framebuffer());
  glReadPixels(0, 0, w, h, format, GL_FLOAT, out.data());
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// While on, GL limits the floats it reads back to [0, 1]. The setting is GL state that outlasts
// the call, so a reader that turns it on turns it off again.
void clamp_reads(bool on) { glClampColorARB(GL_CLAMP_READ_COLOR_ARB, on ? GL_TRUE : GL_FALSE); }

}  // namespace

// Draws nothing: it takes what the presentation buffer holds at the moment of the call.
void read_picture(project_state& s, std::vector<float>& rgb) {
  clamp_reads(true);
  read_target(s.buffers.presentation_buffer(), GL_RGB, s.canvas.canvas_width,
              s.canvas.canvas_height, rgb);
  clamp_reads(false);
}

void read_active_layer(project_state& s, std::vector<float>& rgba) {
  const canvas_size& c = s.canvas;
  // Unlike the picture, the layer is drawn afresh for the export, so the projection has to fit the
  // canvas before the draw.
  set_ortho_target(c.canvas_width, c.canvas_height);
  draw_layer_alone(s.buffers, *s.layers.active_layer, s.light, c, s.shaders, s.stroke.mirror_mode,
                   s.set.color_drp_gamma);
  clamp_reads(true);
  read_target(s.buffers.display_buffer(), GL_RGBA, c.canvas_width, c.canvas_height, rgba);
  clamp_reads(false);
}

void read_split(project_state& s, std::vector<float>& color_rgba,
                std::vector<float>& material_rgb) {
  const canvas_size& c = s.canvas;
  set_ortho_target(c.canvas_width, c.canvas_height);
  // Both halves are read from the same display buffer, so the colours must be read back before the
  // materials are drawn.
  draw_flat_colors(s.buffers, s.layers, c, s.shaders, s.stroke.mirror_mode);
  // Unclamped, because material values above 1 must survive to be found as the maximum below.
  clamp_reads(false);
  read_target(s.buffers.display_buffer(), GL_RGBA, c.canvas_width, c.canvas_height, color_rgba);
  draw_flat_materials(s.buffers, s.layers, c, s.shaders, s.stroke.mirror_mode);
  read_target(s.buffers.display_buffer(), GL_RGB, c.canvas_width, c.canvas_height, material_rgb);
  // One maximum serves all three channels, which keeps their proportions: with a maximum of 2, the
  // pixel (0.5, 2, 1) becomes (0.25, 1, 0.5). If nothing is above 0 the values stay as they are,
  // which avoids a division by zero.
  float m = 0;
  for (float v : material_rgb) m = std::max(m, v);
  if (m > 0)
    for (float& v : material_rgb) v /= m;
}

void read_picture_rgba8(project_state& s, std::vector<uint8_t>& rgba) {
  const int w = s.canvas.canvas_width, h = s.canvas.canvas_height;
  std::vector<uint8_t> bottom_up(size_t(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, s.buffers.presentation_buffer().framebuffer());
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  rgba.resize(bottom_up.size());
  const size_t row = size_t(w) * 4;
  // GL returns the bottom row first and the JPEG encoder wants the top one first: with h = 3,
  // output row 0 is copied from row 2.
  for (int y = 0; y < h; ++y)
    std::copy_n(&bottom_up[size_t(h - 1 - y) * row], row, &rgba[size_t(y) * row]);
}

bool write_png16(const float* samples, int w, int h, const std::string& path, int level,
                 int color_type, std::string& error) {
  std::vector<uint8_t> png;
  // The PNG is complete in memory before the path is touched, so a failed encoding leaves an
  // existing file alone.
  if (!encode_png16(samples, w, h, color_type, level, png, error)) return false;
  return write_file_safely(path, png, error);
}

// ---- the commands -------------------------------------------------------------------------

std::string open_filter() {
  // The groups affect the choice in the dialog, not the loader: open_file_bytes goes by content,
  // so a misnamed file picked under All Files opens as what it is.
  return "All supported:tpj,ora,png,jpg,jpeg,PNG,JPG,JPEG;Tempa Projects:tpj;OpenRaster:ora;"
         "Pictures (PNG, JPEG):png,jpg,jpeg,PNG,JPG,JPEG;All Files:*";
}

std::string file_name_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool open_file_bytes(file_context& ctx, const std::string& path,
                     const std::vector<uint8_t>& bytes, std::string& error) {
  file_state& f = ctx.files;
  const file_kind kind = sniff_file_kind(bytes.data(), bytes.size());
  std::string notes;
  bool ok = false;
  int partial = 0;  // the layers opened from a damaged project
  switch (kind) {
    case file_kind::project:
      ok = load_project_bytes(
          bytes, ctx.project,
          [&ctx](float p) { status(ctx, "Loading project...", p, false); }, error,
          [&ctx, &partial](int sound) {
            // Without a confirm hook the answer is no. `partial` is set just on a yes, and its
            // being above 0 later marks the project as incompletely opened.
            const bool yes = ctx.hooks.confirm &&
                             ctx.hooks.confirm("Damaged Project", damaged_project_question(sound));
            if (yes) partial = sound;
            return yes;
          });
      break;
    case file_kind::openraster:
      ok = open_openraster_bytes(
          bytes, ctx.project,
          [&ctx](float p) { status(ctx, "Loading OpenRaster...", p, false); }, notes, error);
      break;
    case file_kind::png:
    case file_kind::jpeg:
      ok = open_image_bytes(bytes, kind, ctx.project, error);
      break;
    case file_kind::unknown:
      error = "not a project, OpenRaster, PNG or JPEG file";
      break;
  }
  // Returning here leaves `project_path`, the caption and the message alone; the caller reports
  // the reason in `error`.
  if (!ok) return false;
  if (partial > 0) {
    // What was opened is not what the file holds: a quick save must not
    // replace the file with it, so S asks for a name.
    f.project_path.clear();
    if (ctx.hooks.show_path) ctx.hooks.show_path("");
    // The load counts as a success, yet `error` still says what was damaged and goes into the
    // message. painting_in_file is not called on this path, since the file holds more than was
    // opened.
    tell(f,
         "Opened " + std::to_string(partial) + (partial == 1 ? " layer" : " layers") +
             " of the damaged file " + path + ": " + error,
         true);
    return true;
  }
  // Only a project is saved back where it came from; anything else asks
  // where on the next save.
  f.project_path = kind == file_kind::project ? path : std::string();
  if (ctx.hooks.show_path) ctx.hooks.show_path(kind == file_kind::project ? path : file_name_of(path));
  if (ctx.hooks.painting_in_file) ctx.hooks.painting_in_file();
  // Notes come from the OpenRaster loader; they replace the plain success line and are shown as an
  // error although the file was opened.
  if (!notes.empty()) tell(f, notes, true);
  else tell(f, "Opened " + path, false);
  return true;
}

bool load_project(file_context& ctx, bool skip_dialog) {
  file_state& f = ctx.files;
  // Kept so that a cancelled dialog or a failed load can put the old quick-save target back. With
  // `skip_dialog` the path names the very file to open, so it is cleared instead.
  const std::string previous = f.project_path;
  std::string path = f.project_path;
  if (!skip_dialog) {
    path = ctx.hooks.file_dialog ? ctx.hooks.file_dialog("Open", open_filter(), false, "")
                                 : std::string();
    if (ctx.hooks.discard_keys) ctx.hooks.discard_keys();
  }
  if (path.empty()) {
    f.project_path = skip_dialog ? std::string() : previous;
    return false;
  }

  status(ctx, "Loading...", -1, false);
  std::string error;
  std::vector<uint8_t> bytes;
  // The second call runs only if the read succeeded, so `error` holds the reason of whichever step
  // failed first.
  const bool ok = read_whole_file(path, bytes, error) && open_file_bytes(ctx, path, bytes, error);
  if (!ok) {
    // The painting stays, and so does the file a quick save would write to:
    // a file that did not load must not be overwritten by mistake.
    f.project_path = skip_dialog ? std::string() : previous;
    tell(f, "Cannot open " + path + ": " + error, true);
  }
  if (ctx.hooks.discard_mouse) ctx.hooks.discard_mouse();
  // Also reached after a failed load, which has been reported by then: the result tells whether
  // there was a name, not whether the file opened.
  return true;
}

namespace {

void save_by_name(file_context& ctx, bool from_button) {
  file_state& f = ctx.files;
  project_state& s = ctx.project;
  const export_mode mode = export_mode_of(ctx.modifier_keys);
  // A quick save needs all three: a known path, no modifier held, and the key rather than the
  // button.
  if (f.project_path.empty() || ctx.modifier_keys != 0 || from_button) {
    f.project_path = ctx.hooks.file_dialog
                         ? ctx.hooks.file_dialog("Save Image (*.png;*.jpg;*.tpj)",
                                                 save_filter(mode), true, f.project_path)
                         : std::string();
  } else {
    // A quick save over a file that may not be replaced is refused before the
    // question, as any direct write to it would be.
    std::string why;
    if (!target_writable(f.project_path, why)) {
      tell(f, "Cannot save " + f.project_path + ": " + why, true);
      return;
    }
    // A missing confirm hook counts as a refusal, so nothing is overwritten unasked.
    if (!ctx.hooks.confirm ||
        !ctx.hooks.confirm("File Replacement", "Overwrite " + f.project_path + "?"))
      return;
  }
  const std::string path = f.project_path;
  const int w = s.canvas.canvas_width, h = s.canvas.canvas_height;
  std::string error;
  switch (save_kind_of(path)) {
    case save_kind::none:
      // An empty path, as after a cancelled dialog, ends the save without a message.
      if (!path.empty())
        tell(f, "Nothing saved: the name " + path + " ends in none of .tpj, .png, .jpg, .ora",
             true);
      return;
    case save_kind::png: {
      std::vector<float> a, b;
      // The pixels are read before the status hook presents its frame, so the panel cannot end up
      // in the export.
      if (mode == export_mode::picture) read_picture(s, a);
      else if (mode == export_mode::layer) read_active_layer(s, a);
      else read_split(s, a, b);
      status(ctx, "Saving png(16bit)...", -1, true);
      std::string failures;
      // Failures are collected rather than returned, so that a split export can name both files'
      // reasons in one message, joined by "; ".
      auto write = [&](const std::vector<float>& px, const std::string& p, int type) {
        std::string e;
        if (!write_png16(px.data(), w, h, p, 9, type, e)) failures += (failures.empty() ? "" : "; ") + e;
      };
      if (mode == export_mode::split) {
        // The second file is still written after a failed first one.
        write(a, split_path(path, "_col.png"), 6);
        write(b, split_path(path, "_mat.png"), 2);
      } else {
        // The colour type must match the channels read: 2 for the RGB picture, 6 for the RGBA
        // layer. The encoder steps through the samples by it.
        write(a, path, mode == export_mode::picture ? 2 : 6);
      }
      if (failures.empty()) tell(f, "Saved " + path, false);
      else tell(f, "Cannot save " + path + ": " + failures, true);
      return;
    }
    case save_kind::jpeg: {
      std::vector<uint8_t> rgba, jpeg;
      read_picture_rgba8(s, rgba);
      status(ctx, "Saving Jpeg...", -1, true);
      // Writing is tried only after the encoding succeeded, and both steps put their reason in the
      // same `error`.
      if (encode_jpeg(rgba.data(), w, h, 100, jpeg, error) &&
          write_file_safely(path, jpeg, error))
        tell(f, "Saved " + path, false);
      else
        tell(f, "Cannot save " + path + ": " + error, true);
      return;
    }
    case save_kind::openraster: {
      status(ctx, "Saving OpenRaster...", -1, true);
      if (save_openraster_file(path, s, error))
        tell(f, "Saved " + path, false);
      else
        tell(f, "Cannot save " + path + ": " + error, true);
      return;
    }
    case save_kind::project: {
      status(ctx, "Saving project...", -1, true);
      if (save_project_file(
              path, s, [&ctx](float p) { status(ctx, "Saving project...", p, true); }, error)) {
        // The caption and the saved mark change only after the write succeeded; on failure both
        // stay as they were.
        if (ctx.hooks.show_path) ctx.hooks.show_path(path);
        if (ctx.hooks.painting_in_file) ctx.hooks.painting_in_file();
        tell(f, "Saved " + path, false);
      } else {
        tell(f, "Cannot save " + path + ": " + error, true);
      }
      return;
    }
  }
}

}  // namespace

// save_by_name returns from many places; discarding the keys out here covers them all, cancelled
// and refused saves included.
void save_dispatch(file_context& ctx, bool from_button) {
  save_by_name(ctx, from_button);
  if (ctx.hooks.discard_keys) ctx.hooks.discard_keys();
}
