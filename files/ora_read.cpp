/*
 * Reads an OpenRaster archive from memory in stages, each of which refuses bad input with a
 * reason. zip_reader unpacks single entries under a size cap, xml_parser turns stack.xml into a
 * tree of elements, and stack_reader walks that tree into a flat list of layers, bottom first,
 * with the enclosing offsets, opacities and visibility folded in. read_openraster runs the stages
 * in order and then decodes the PNGs one after another, handing each to the caller. The list is
 * complete before the first picture is decoded.
 */
#include "files/ora_read.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>

// ---- the archive ----------------------------------------------------------------------

zip_reader::~zip_reader() {
  // The archive was opened for reading only, so it is discarded rather than closed; this also
  // frees the source it took over in open.
  if (za_) zip_discard(za_);
}

// The bytes are not copied, so `data` must stay alive and unchanged for as long as entries are
// read from this object.
bool zip_reader::open(const uint8_t* data, size_t size, std::string& error) {
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_buffer_create(data, size, 0, &ze);
  if (!src) {
    error = std::string("not a ZIP archive: ") + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  // ZIP_CHECKCONS makes libzip run further consistency checks on the archive and refuse it when
  // they fail. On success the archive owns src; on failure it is still ours to free.
  za_ = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
  if (!za_) {
    zip_source_free(src);
    error = std::string("not a ZIP archive: ") + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  zip_error_fini(&ze);
  return true;
}

bool zip_reader::read(const std::string& name, uint64_t cap, std::vector<uint8_t>& out,
                      std::string& error) {
  out.clear();
  if (!za_) {
    error = "no archive";
    return false;
  }
  const zip_int64_t index = zip_name_locate(za_, name.c_str(), ZIP_FL_ENC_GUESS);
  if (index < 0) {
    error = "the archive holds no " + name;
    return false;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za_, zip_uint64_t(index), 0, &st) != 0) {
    error = "cannot read " + name + ": " + zip_strerror(za_);
    return false;
  }
  // Refuses early, before anything is unpacked, when the archive itself states a size above the
  // cap.
  if ((st.valid & ZIP_STAT_SIZE) && st.size > cap) {
    error = name + " is larger than " + std::to_string(cap) + " bytes";
    return false;
  }
  zip_file_t* f = zip_fopen_index(za_, zip_uint64_t(index), 0);
  if (!f) {
    error = "cannot read " + name + ": " + zip_strerror(za_);
    return false;
  }
  // The stated size may lie: the data is read in pieces and the cap holds for
  // what actually comes out.
  const uint64_t hint = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  // The reservation is held to the cap as well, so a stated size cannot ask for more memory than
  // that.
  out.reserve(size_t(std::min<uint64_t>(hint, cap)));
  uint8_t buf[65536];
  for (;;) {
    const zip_int64_t n = zip_fread(f, buf, sizeof buf);
    if (n < 0) {
      error = "cannot unpack " + name + ": " + zip_file_strerror(f);
      zip_fclose(f);
      out.clear();
      return false;
    }
    if (n == 0) break;
    // Tested before the piece is added, so `out` never grows past the cap. Exactly `cap` bytes are
    // still accepted.
    if (out.size() + uint64_t(n) > cap) {
      error = name + " unpacks to more than " + std::to_string(cap) + " bytes";
      zip_fclose(f);
      out.clear();
      return false;
    }
    out.insert(out.end(), buf, buf + n);
  }
  zip_fclose(f);
  return true;
}

// ---- a small strict XML reader ------------------------------------------------------------

namespace {

// Attributes keep the order of the file. Text between elements is not stored.
struct xml_element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<std::unique_ptr<xml_element>> children;

  // The pointer leads into `attributes` and holds only until that vector changes; null means the
  // attribute is not there.
  const std::string* attribute(const std::string& n) const {
    for (const auto& a : attributes)
      if (a.first == n) return &a.second;
    return nullptr;
  }
};

// A recursive descent parser over one string with at_ as its cursor. The helpers move at_ past
// what they accept and return false through fail() otherwise, which ends the whole parse. The text
// is held by reference and must outlive the parser.
class xml_parser {
 public:
  explicit xml_parser(const std::string& text) : s_(text) {}

  // The document's one root element.
  bool parse(xml_element& root, std::string& error) {
    // Skips a UTF-8 byte order mark, which would otherwise stand where the first '<' is expected.
    if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) at_ = 3;
    if (!misc() || !element(root, 0) || !misc()) {
      error = "stack.xml: " + error_ + " (at byte " + std::to_string(at_) + ")";
      return false;
    }
    // The second misc() stops at the first thing it does not know, so any bytes left over here are
    // a second root or stray text.
    if (at_ != s_.size()) {
      error = "stack.xml: text after the root element";
      return false;
    }
    return true;
  }

 private:
  const std::string& s_;
  size_t at_ = 0;
  size_t elements_ = 0;
  std::string error_;

  bool fail(const std::string& why) {
    // Keeps the first reason, the one nearest to the cause.
    if (error_.empty()) error_ = why;
    return false;
  }
  // compare() shortens the range at the end of the text, so near the end this is simply false and
  // reads nothing beyond it.
  bool starts(const char* t) const { return s_.compare(at_, std::char_traits<char>::length(t), t) == 0; }
  bool space() const {
    return at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r');
  }
  void skip_space() {
    while (space()) ++at_;
  }
  // Skips to just after `end`; false when the text ends first.
  bool skip_past(const char* end) {
    const size_t e = s_.find(end, at_);
    if (e == std::string::npos) return fail(std::string("missing ") + end);
    at_ = e + std::char_traits<char>::length(end);
    return true;
  }

  // Space, comments and processing instructions (the declaration among them)
  // around the root element; a document type is refused.
  bool misc() {
    for (;;) {
      skip_space();
      // The longer "<!--" has to be tested before "<!", or comments would be refused as
      // declarations.
      if (starts("<!--")) {
        if (!skip_past("-->")) return false;
      } else if (starts("<?")) {
        if (!skip_past("?>")) return false;
      } else if (starts("<!")) {
        return fail("document types and declarations are not accepted");
      } else {
        return true;
      }
    }
  }

  // Works on bytes: anything from 0x80 up counts as part of a name, so names in UTF-8 pass without
  // being decoded.
  static bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.' || c == ':' || (static_cast<unsigned char>(c) >= 0x80);
  }
  bool name(std::string& out) {
    const size_t from = at_;
    while (at_ < s_.size() && name_char(s_[at_])) ++at_;
    if (at_ == from || (s_[from] >= '0' && s_[from] <= '9') || s_[from] == '-' || s_[from] == '.')
      return fail("a name was expected");
    out.assign(s_, from, at_ - from);
    return true;
  }

  // Splits the code point into groups of 6 bits behind a lead byte. 0xE9 takes two bytes: 0xC0 | 3
  // = 0xC3, then 0x80 | 0x29 = 0xA9.
  static void put_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xc0 | (c >> 6));
      out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      out += char(0xe0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3f));
      out += char(0x80 | (c & 0x3f));
    } else {
      out += char(0xf0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3f));
      out += char(0x80 | ((c >> 6) & 0x3f));
      out += char(0x80 | (c & 0x3f));
    }
  }

  // One reference after '&': the five predefined entities and character
  // references; anything else is refused.
  bool reference(std::string& out) {
    const size_t semi = s_.find(';', at_);
    // The limit of 12 characters turns a stray '&' into an error even when a ';' happens to stand
    // much further on.
    if (semi == std::string::npos || semi - at_ > 12) return fail("a bad reference");
    const std::string ref = s_.substr(at_, semi - at_);
    at_ = semi + 1;
    if (ref == "amp") out += '&';
    else if (ref == "lt") out += '<';
    else if (ref == "gt") out += '>';
    else if (ref == "quot") out += '"';
    else if (ref == "apos") out += '\'';
    else if (ref.size() >= 2 && ref[0] == '#') {
      // For &#x41; ref is "#x41", so the digits start at 2 and are read in base 16, giving 65,
      // 'A'. A number too large for 32 bits fails through r.ec.
      const bool hex = ref[1] == 'x';
      const char* b = ref.data() + (hex ? 2 : 1);
      const char* e = ref.data() + ref.size();
      uint32_t c = 0;
      const auto r = std::from_chars(b, e, c, hex ? 16 : 10);
      if (b == e || r.ec != std::errc() || r.ptr != e) return fail("a bad character reference");
      // Leaves out zero, the surrogates 0xd800 to 0xdfff, 0xfffe and 0xffff, and anything above
      // 0x10ffff, so put_utf8 gets only values it can encode.
      const bool allowed = c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) ||
                           (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
      if (!allowed) return fail("a character reference to a character XML does not allow");
      put_utf8(out, c);
    } else {
      return fail("the entity &" + ref + "; is not one XML predefines");
    }
    return true;
  }

  bool attribute_value(std::string& out) {
    if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\'')) return fail("a quoted value was expected");
    const char quote = s_[at_++];
    for (;;) {
      if (at_ >= s_.size()) return fail("an unterminated value");
      const char c = s_[at_];
      if (c == quote) {
        ++at_;
        return true;
      }
      if (c == '<') return fail("'<' inside a value");
      if (c == '&') {
        // What a reference yields goes straight to `out` and is not normalised: &#10; stays a line
        // feed, while a raw line feed becomes a space. This is how a line break in a layer name
        // survives being written and read.
        ++at_;
        if (!reference(out)) return false;
        continue;
      }
      // Attribute values are normalised: white space becomes a space.
      out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
      ++at_;
    }
  }

  // Reads one element from its '<' to its end, calling itself for children. The depth limit bounds
  // the recursion and so the use of the call stack; the count bounds the size of the tree over the
  // whole document.
  bool element(xml_element& e, int depth) {
    if (depth > ora_max_depth) return fail("elements nested too deeply");
    if (++elements_ > 100000) return fail("too many elements");
    if (!starts("<")) return fail("an element was expected");
    ++at_;
    if (!name(e.name)) return false;
    for (;;) {
      // Remembered before the space is skipped, since it matters only if another attribute
      // follows: <a/> and <a > are fine, but x="1"y="2" is refused.
      const bool had_space = space();
      skip_space();
      if (starts("/>")) {
        at_ += 2;
        return true;
      }
      if (starts(">")) {
        ++at_;
        break;
      }
      if (!had_space) return fail("space was expected between attributes");
      std::string n, v;
      if (!name(n)) return false;
      skip_space();
      if (!starts("=")) return fail("'=' was expected after " + n);
      ++at_;
      skip_space();
      if (!attribute_value(v)) return false;
      // Since names are unique within an element, attribute() can return the first match.
      if (e.attribute(n)) return fail("the attribute " + n + " is given twice");
      e.attributes.emplace_back(std::move(n), std::move(v));
    }
    // Content: text (not needed, but its references must be sound), comments,
    // processing instructions, character data sections and child elements.
    for (;;) {
      if (at_ >= s_.size()) return fail("the element " + e.name + " is not closed");
      if (starts("</")) {
        at_ += 2;
        std::string n;
        if (!name(n)) return false;
        // Names are compared with their prefix as written, so a closing tag must repeat the
        // opening one exactly.
        if (n != e.name) return fail("</" + n + "> closes <" + e.name + ">");
        skip_space();
        if (!starts(">")) return fail("'>' was expected");
        ++at_;
        return true;
      }
      if (starts("<!--")) {
        if (!skip_past("-->")) return false;
      } else if (starts("<![CDATA[")) {
        if (!skip_past("]]>")) return false;
      } else if (starts("<?")) {
        if (!skip_past("?>")) return false;
      } else if (starts("<!")) {
        return fail("declarations are not accepted inside elements");
      } else if (starts("<")) {
        // The child is added first and filled in place. It lives on the heap, so its address holds
        // while its own children are read.
        e.children.push_back(std::make_unique<xml_element>());
        if (!element(*e.children.back(), depth + 1)) return false;
      } else if (s_[at_] == '&') {
        ++at_;
        std::string ignored;
        if (!reference(ignored)) return false;
      } else {
        ++at_;
      }
    }
  }
};

// ---- the stack ---------------------------------------------------------------------------

bool read_number(const std::string& text, double& v) {
  // strtod reads the locale's decimal point; the file's is always '.'.
  const char* b = text.data();
  // Spaces at both ends are allowed, and a leading '+' is stepped over because from_chars does not
  // take one. Requiring r.ptr == e refuses "0.5px", and isfinite refuses "inf" and "nan", which
  // from_chars does read.
  const char* e = b + text.size();
  while (b < e && *b == ' ') ++b;
  while (e > b && e[-1] == ' ') --e;
  if (b < e && *b == '+') ++b;
  const auto r = std::from_chars(b, e, v);
  return b != e && r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

// The prefixes bound to our namespace by the element and its ancestors.
struct walk_context {
  // Totals over the enclosing stacks: offsets are added, opacities multiplied, and one hidden
  // ancestor hides everything in it.
  double x = 0, y = 0;
  double opacity = 1;
  bool visible = true;
  std::vector<std::string> our_prefixes;
};

// Walks the element tree and appends to `out`. It holds `limits` and `out` by reference, and its
// methods return false with the reason left in `error`.
struct stack_reader {
  const read_limits& limits;
  ora_stack& out;
  std::string error;

  bool fail(const std::string& why) {
    error = "stack.xml: " + why;
    return false;
  }

  // A numeric attribute, `fallback` when missing; false when it does not read.
  bool number(const xml_element& e, const char* n, double fallback, double& v) {
    // A missing attribute is not an error, but one that is present must read as a number; the
    // fallback never covers up bad text.
    const std::string* a = e.attribute(n);
    if (!a) {
      v = fallback;
      return true;
    }
    if (!read_number(*a, v)) return fail("the " + std::string(n) + " of a " + e.name + " is not a number: \"" + a->substr(0, 40) + "\"");
    return true;
  }

  // Offsets and opacity shared by stacks and layers, with the enclosing ones
  // folded in.
  bool common(const xml_element& e, const walk_context& outer, walk_context& inner) {
    // Starts from a copy, so what a child adds does not reach its siblings or its parent.
    inner = outer;
    for (const auto& a : e.attributes)
      if (a.first.compare(0, 6, "xmlns:") == 0 && a.second == ora_tempa_namespace)
        inner.our_prefixes.push_back(a.first.substr(6));
    double x, y, opacity;
    if (!number(e, "x", 0, x) || !number(e, "y", 0, y) || !number(e, "opacity", 1, opacity))
      return false;
    // Beyond the canvas limit on either side nothing of the layer can show; the
    // bound keeps the sums finite and the cast to int sound.
    const double far = 4.0 * std::max(limits.max_width, limits.max_height) + 1;
    // The bound is put on the running totals, not on single offsets. With limits of 1000 x 1000 it
    // is 4001, so a layer at 2000 inside a stack at 3000 is refused, though either alone would
    // pass.
    inner.x += x;
    inner.y += y;
    if (std::fabs(inner.x) > far || std::fabs(inner.y) > far)
      return fail("a " + e.name + " lies far outside the canvas");
    // Clamped before multiplying: 1.5 counts as 1, and a layer of 0.5 in a stack of 0.5 ends at
    // 0.25.
    inner.opacity *= std::clamp(opacity, 0.0, 1.0);
    if (const std::string* v = e.attribute("visibility")) {
      // "visible" never sets the flag back, so a visible layer in a hidden stack stays hidden.
      if (*v == "hidden") inner.visible = false;
      else if (*v != "visible") return fail("the visibility \"" + v->substr(0, 40) + "\" is neither visible nor hidden");
    }
    return true;
  }

  // Our surface settings, when the layer carries them under a prefix bound to
  // our namespace.
  bool surface(const xml_element& e, const walk_context& c, ora_stack_layer& l) {
    // The first prefix under which the layer has one of the settings decides, and the rest are not
    // looked at. Settings absent under that prefix take the fallbacks.
    for (const std::string& p : c.our_prefixes) {
      double v[4];
      const char* names[4] = {"bump", "glossiness", "diffusion", "metallic"};
      bool any = false;
      for (int i = 0; i < 4; ++i) {
        const std::string n = p + ":" + names[i];
        any = any || e.attribute(n);
        const double fallback[4] = {0.5, 0.5, 0.1, 0.0};
        if (!number(e, n.c_str(), fallback[i], v[i])) return false;
      }
      const std::string* tint = e.attribute(p + ":tint");
      // has_surface stays false when no prefix matches, which tells a layer without these settings
      // from one that holds the default values.
      if (!any && !tint) continue;
      l.has_surface = true;
      l.surface.bump = float(v[0]);
      l.surface.glossiness = float(v[1]);
      l.surface.diffusion = float(v[2]);
      l.surface.metallic = float(v[3]);
      if (tint) {
        // Three numbers apart by spaces.
        size_t from = 0;
        // For "1 0.5 0.25" the pieces are [0,1), [2,5) and [6,10). With fewer than three numbers
        // the next piece is empty, and read_number refuses it.
        for (int i = 0; i < 3; ++i) {
          while (from < tint->size() && (*tint)[from] == ' ') ++from;
          size_t to = tint->find(' ', from);
          if (to == std::string::npos) to = tint->size();
          double t;
          if (!read_number(tint->substr(from, to - from), t))
            return fail("the tint \"" + tint->substr(0, 40) + "\" is not three numbers");
          l.surface.tint[i] = float(t);
          from = to;
        }
        while (from < tint->size() && (*tint)[from] == ' ') ++from;
        // Anything left after the third number, such as a fourth, is refused.
        if (from != tint->size()) return fail("the tint \"" + tint->substr(0, 40) + "\" is not three numbers");
      }
      return true;
    }
    return true;
  }

  // The children of a stack, top first: collected bottom first into `out`.
  bool stack(const xml_element& e, const walk_context& c) {
    // The file lists the top layer first, so going backwards at each level gives one list from the
    // bottom up. Children A, stack(B, C), D come out as D, C, B, A.
    for (size_t i = e.children.size(); i-- > 0;) {
      const xml_element& child = *e.children[i];
      walk_context inner;
      if (child.name == "stack") {
        if (!common(child, c, inner) || !stack(child, inner)) return false;
      } else if (child.name == "layer") {
        if (!common(child, c, inner) || !layer(child, inner)) return false;
      }
      // Anything else (text, filters, elements of later versions) is skipped.
    }
    return true;
  }

  bool layer(const xml_element& e, const walk_context& c) {
    // Tested before the layer is added, so the list never holds more than ora_max_layers. The
    // count runs over nested stacks too, as they share `out`.
    if (out.layers.size() >= ora_max_layers)
      return fail("more than " + std::to_string(ora_max_layers) + " layers");
    ora_stack_layer l;
    const std::string* src = e.attribute("src");
    if (!src || src->empty()) return fail("a layer without src");
    l.src = *src;
    if (const std::string* n = e.attribute("name")) l.name = *n;
    // Rounded once, after all offsets are added: 0.4 in a stack and 0.4 in the layer make 0.8 and
    // so 1, where rounding each would give 0. The bound in common keeps the value within int.
    l.x = int(std::lround(c.x));
    l.y = int(std::lround(c.y));
    l.opacity = float(c.opacity);
    l.visible = c.visible;
    const std::string* op = e.attribute("composite-op");
    const int style = op ? ora_style_of(*op) : 0;
    // An operation without a matching style does not fail the file: the layer becomes a normal one
    // and the operation is noted for replaced_ops_message. The list stops at 16 entries of at most
    // 40 characters.
    if (style < 0) {
      bool known = false;
      for (const std::string& r : out.replaced_ops) known = known || r == *op;
      if (!known && out.replaced_ops.size() < 16) out.replaced_ops.push_back(op->substr(0, 40));
    }
    l.style = uint8_t(style < 0 ? 0 : style);
    if (!surface(e, c, l)) return false;
    out.layers.push_back(std::move(l));
    return true;
  }
};

}  // namespace

// The reverse of ora_composite_op. -1 marks an operation with no style here, unlike 0, which is a
// real src-over.
int ora_style_of(const std::string& op) {
  if (op == "svg:src-over") return 0;
  if (op == "svg:plus") return 1;
  if (op == "svg:multiply") return 2;
  return -1;
}

bool parse_stack_xml(const std::string& text, const read_limits& limits, ora_stack& out,
                     std::string& error) {
  // Clears what an earlier call left. After a failure `out` may hold part of the layers and must
  // not be used.
  out = ora_stack{};
  xml_element root;
  xml_parser parser(text);
  if (!parser.parse(root, error)) return false;
  if (root.name != "image") {
    error = "stack.xml: the root element is <" + root.name + ">, not <image>";
    return false;
  }
  stack_reader reader{limits, out, {}};
  double w = 0, h = 0;
  if (!root.attribute("w") || !root.attribute("h")) {
    error = "stack.xml: the image has no w or h";
    return false;
  }
  if (!reader.number(root, "w", 0, w) || !reader.number(root, "h", 0, h)) {
    error = reader.error;
    return false;
  }
  // Checked while still double, so the casts below cannot overflow. A width of 800.0 passes and
  // 800.5 does not.
  if (w != std::floor(w) || h != std::floor(h) || w < 1 || h < 1 ||
      w > limits.max_width || h > limits.max_height) {
    error = "stack.xml: the canvas of " + root.attribute("w")->substr(0, 20) + " x " +
            root.attribute("h")->substr(0, 20) + " pixels is not a whole size within " +
            std::to_string(limits.max_width) + " x " + std::to_string(limits.max_height);
    return false;
  }
  out.w = int(w);
  out.h = int(h);
  walk_context top;
  // common() is not called for the root, so namespaces declared on <image> are gathered here.
  // encode_openraster's files declare theirs there.
  for (const auto& a : root.attributes)
    if (a.first.compare(0, 6, "xmlns:") == 0 && a.second == ora_tempa_namespace)
      top.our_prefixes.push_back(a.first.substr(6));
  // Only the first stack directly under the image is read; others beside it are passed over.
  const xml_element* first_stack = nullptr;
  for (const auto& c : root.children)
    if (c->name == "stack") {
      first_stack = c.get();
      break;
    }
  if (!first_stack) {
    error = "stack.xml: the image holds no stack";
    return false;
  }
  // The outermost stack goes through common() like the nested ones, so its own offset, opacity and
  // visibility apply to all the layers.
  walk_context inner;
  if (!reader.common(*first_stack, top, inner) || !reader.stack(*first_stack, inner)) {
    error = reader.error;
    return false;
  }
  if (out.layers.empty()) {
    error = "stack.xml: the image holds no layer";
    return false;
  }
  return true;
}

std::string replaced_ops_message(const std::vector<std::string>& ops) {
  if (ops.empty()) return {};
  std::string list;
  for (size_t i = 0; i < ops.size(); ++i) list += (i ? ", " : "") + ops[i];
  return "Drawn as normal layers (no such blend here): " + list;
}

// `each` is called with the index of the layer in out.layers, bottom first, and may stop the
// reading by returning false with a reason. It may also be empty, and then the pictures are only
// decoded as a check. A failure can come after earlier layers were handed over, so the caller must
// be able to drop them.
bool read_openraster(const uint8_t* data, size_t size, const read_limits& limits, ora_stack& out,
                     const std::function<bool(size_t, const decoded_image&, std::string&)>& each,
                     std::string& error) {
  zip_reader zip;
  if (!zip.open(data, size, error)) return false;
  std::vector<uint8_t> bytes;
  if (!zip.read("mimetype", 256, bytes, error)) return false;
  // The whole entry must match; even a line feed at its end is refused.
  if (std::string(bytes.begin(), bytes.end()) != "image/openraster") {
    error = "the archive is not an OpenRaster file";
    return false;
  }
  if (!zip.read("stack.xml", ora_stack_xml_cap, bytes, error)) return false;
  if (!parse_stack_xml(std::string(bytes.begin(), bytes.end()), limits, out, error)) return false;
  // The image and `bytes` are used again for each layer, which keeps only one picture in memory at
  // a time. `each` must copy what it wants to keep.
  decoded_image img;
  for (size_t i = 0; i < out.layers.size(); ++i) {
    // Two layers may name the same src; the entry is then unpacked and decoded once for each of
    // them.
    if (!zip.read(out.layers[i].src, limits.max_bytes, bytes, error)) return false;
    if (!decode_png(bytes.data(), bytes.size(), limits, img, error)) {
      error = out.layers[i].src.substr(0, 80) + ": " + error;
      return false;
    }
    if (each && !each(i, img, error)) return false;
  }
  return true;
}
