/*
 * Builds an OpenRaster archive in memory with libzip. encode_openraster checks the document, makes
 * the stack.xml text and takes the entry names from ora_entry_names, so the src attributes and the
 * archive entries both get their layer paths from ora_layer_path. The entries are added by
 * reference, and libzip reads and compresses them when the archive is closed, so the document and
 * the XML text must live until then. After the close the finished bytes are copied out of the
 * source the archive was written into.
 */
#include "files/openraster.h"

#include <zip.h>

#include <charconv>
#include <cmath>

#include "files/ora_read.h"

const char* ora_composite_op(uint8_t style) {
  switch (style) {
    case 1:
      return "svg:plus";
    case 2:
      return "svg:multiply";
    default:
      return "svg:src-over";
  }
}

std::string xml_attribute_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        // The cast to unsigned lets the bytes of UTF-8 characters, 0x80 and up, pass; as negative
        // signed chars they would be dropped here. The remaining bytes below 0x20 and 0x7f are
        // left out.
        if (c >= 0x20 && c != 0x7f) out += ch;
    }
  }
  return out;
}

std::string ora_layer_path(size_t index) {
  return "data/layer" + std::to_string(index) + ".png";
}

namespace {

// A number in the C locale's notation whatever the process's locale is (the
// dialogs set the user's), shortest form that reads back the same.
std::string decimal(float v) {
  // to_chars writes no terminating zero, so the string ends at r.ptr. 0.1f comes out as 0.1,
  // without the digits a conversion to double would add.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string ora_stack_xml(int w, int h, const std::vector<ora_layer_info>& bottom_first) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  x += "<image version=\"0.0.5\" w=\"" + std::to_string(w) + "\" h=\"" + std::to_string(h) +
       "\" xres=\"72\" yres=\"72\" xmlns:" + ora_tempa_prefix + "=\"" + ora_tempa_namespace +
       "\">\n";
  x += "  <stack>\n";
  // Counts down from the top layer while i still names the PNG counted from the bottom: three
  // layers are listed as layer2, layer1, layer0.
  for (size_t i = bottom_first.size(); i-- > 0;) {
    const ora_layer_info& l = bottom_first[i];
    // NaN is replaced first because it would slip through both comparisons of the clamp. After
    // that 1.7 is written as 1 and -0.2 as 0.
    float opacity = std::isfinite(l.opacity) ? l.opacity : 1.0f;
    opacity = opacity < 0 ? 0 : (opacity > 1 ? 1 : opacity);
    x += "    <layer src=\"" + ora_layer_path(i) + "\" x=\"0\" y=\"0\" name=\"" +
         xml_attribute_escape(l.name) + "\" visibility=\"" + (l.visible ? "visible" : "hidden") +
         "\" opacity=\"" + decimal(opacity) + "\" composite-op=\"" + ora_composite_op(l.style) + "\"";
    const std::string p = std::string(" ") + ora_tempa_prefix + ":";
    // A value that would not read back is written as the default.
    auto fin = [](float v, float d) { return std::isfinite(v) ? v : d; };
    // These values are kept finite but not clamped. The tint is one attribute with single spaces
    // between its numbers, the form stack_reader::surface splits again.
    x += p + "bump=\"" + decimal(fin(l.bump, 0.5f)) + "\"" + p + "glossiness=\"" + decimal(fin(l.glossiness, 0.5f)) +
         "\"" + p + "diffusion=\"" + decimal(fin(l.diffusion, 0.1f)) + "\"" + p + "metallic=\"" +
         decimal(fin(l.metallic, 0.0f)) + "\"" + p + "tint=\"" + decimal(fin(l.tint[0], 1.0f)) + " " +
         decimal(fin(l.tint[1], 1.0f)) + " " + decimal(fin(l.tint[2], 1.0f)) + "\"/>\n";
  }
  x += "  </stack>\n";
  x += "</image>\n";
  return x;
}

std::vector<std::string> ora_entry_names(size_t layer_count) {
  std::vector<std::string> names{"mimetype", "stack.xml"};
  for (size_t i = 0; i < layer_count; ++i) names.push_back(ora_layer_path(i));
  names.push_back("mergedimage.png");
  names.push_back("Thumbnails/thumbnail.png");
  return names;
}

namespace {

std::string zip_reason(zip_error_t* e) {
  // The text is copied before zip_error_fini, which may free the storage it lies in. The caller
  // must not finish the error a second time.
  const std::string r = zip_error_strerror(e);
  zip_error_fini(e);
  return r;
}

// Adds one entry from memory that stays alive until the archive is closed.
bool add_entry(zip_t* za, const std::string& name, const void* data, size_t size, bool deflate,
               std::string& error) {
  // The final 0 leaves the memory with the caller: libzip neither copies nor frees it.
  zip_source_t* s = zip_source_buffer(za, data, size, 0);
  if (!s) {
    error = "cannot add " + name + ": " + zip_strerror(za);
    return false;
  }
  const zip_int64_t index = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // zip_file_add takes the source over only when it succeeds, so here it must be freed by hand;
    // in the compression failure below it already belongs to the archive.
    zip_source_free(s);
    error = "cannot add " + name + ": " + zip_strerror(za);
    return false;
  }
  if (zip_set_file_compression(za, zip_uint64_t(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                               deflate ? 9 : 0) != 0) {
    error = "cannot set the compression of " + name + ": " + zip_strerror(za);
    return false;
  }
  return true;
}

// The bytes a closed in-memory archive left in its source.
bool source_bytes(zip_source_t* src, std::vector<uint8_t>& out, std::string& error) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(src, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(src) != 0) {
    error =
        std::string("cannot read the archive back: ") + zip_error_strerror(zip_source_error(src));
    return false;
  }
  out.resize(st.size);
  zip_uint64_t got = 0;
  // A read may return fewer bytes than asked for, so it is repeated until the stated size is
  // reached. An early end or an error leaves the loop and shows up as a wrong total.
  while (got < st.size) {
    const zip_int64_t n = zip_source_read(src, out.data() + got, st.size - got);
    if (n <= 0) break;
    got += zip_uint64_t(n);
  }
  zip_source_close(src);
  if (got != st.size) {
    error = "cannot read the archive back";
    out.clear();
    return false;
  }
  return true;
}

}  // namespace

bool encode_openraster(const ora_document& doc, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  // The layer descriptions and the PNGs are matched by index below, so both lists must be of the
  // same length.
  if (doc.width <= 0 || doc.height <= 0 || doc.layers.empty() ||
      doc.layer_pngs.size() != doc.layers.size() || doc.merged_png.empty() ||
      doc.thumbnail_png.empty()) {
    error = "nothing to write";
    return false;
  }
  const std::string stack = ora_stack_xml(doc.width, doc.height, doc.layers);
  const std::vector<std::string> names = ora_entry_names(doc.layers.size());

  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
  if (!src) {
    error = "cannot make the archive: " + zip_reason(&ze);
    return false;
  }
  zip_t* za = zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &ze);
  if (!za) {
    // A failed open does not take over the source, so it is freed here.
    zip_source_free(src);
    error = "cannot make the archive: " + zip_reason(&ze);
    return false;
  }
  zip_error_fini(&ze);
  // The source outlives the archive: closing the archive writes into it.
  zip_source_keep(src);

  // The mimetype goes in first and uncompressed, as the format asks; sizeof counts the terminating
  // zero, hence the - 1.
  bool ok = add_entry(za, names[0], ora_mimetype, sizeof ora_mimetype - 1, false, error) &&
            add_entry(za, names[1], stack.data(), stack.size(), true, error);
  for (size_t i = 0; ok && i < doc.layer_pngs.size(); ++i)
    ok = add_entry(za, names[2 + i], doc.layer_pngs[i].data(), doc.layer_pngs[i].size(), false,
                   error);
  // The names follow the order of adding. With 3 layers there are 7: the layers at 2 to 4, the
  // merged picture at 5 and the thumbnail at 6.
  const size_t n = names.size();
  ok =
      ok && add_entry(za, names[n - 2], doc.merged_png.data(), doc.merged_png.size(), false, error);
  ok = ok && add_entry(za, names[n - 1], doc.thumbnail_png.data(), doc.thumbnail_png.size(), false,
                       error);
  if (!ok) {
    // Discarding gives up the archive's hold on the source, and zip_source_free the one
    // zip_source_keep added; both are needed to release it.
    zip_discard(za);
    zip_source_free(src);
    return false;
  }
  // A failed close leaves the archive open, so it still has to be discarded.
  if (zip_close(za) != 0) {
    error = std::string("cannot write the archive: ") + zip_strerror(za);
    zip_discard(za);
    zip_source_free(src);
    return false;
  }
  ok = source_bytes(src, out, error);
  zip_source_free(src);
  return ok;
}
