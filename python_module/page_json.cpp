/*
 * Turns an extracted text page into the page JSON in two ways that must give the same bytes:
 * page_to_json builds an nlohmann value whose objects sort their keys, and PageJsonWriter writes
 * the compact text by hand with its keys already in that byte order. Both take one display matrix
 * and size per page, walk the blocks from blocks_in_order, the lines, and the spans from
 * build_line_spans, and send every box, point and direction through the matrix. A key added to one
 * path has to be added to the other at its sorted place.
 */
#include "python_module/page_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "python_module/line_spans.h"
#include "python_module/page_display_matrix.h"
#include "python_module/reading_order.h"
#include "python_module/utf8_text.h"

using nlohmann::json;

namespace PelPython {

namespace {

// The float is widened to double, so the JSON holds the double's shortest digits: 0.1f is written
// as 0.10000000149011612.
json number(float value) { return json(static_cast<double>(value)); }

json box_json(const PelBox& box) {
  return json::array({number(box[0]), number(box[1]), number(box[2]), number(box[3])});
}

json point_json(const PelPoint& point) { return json::array({number(point[0]), number(point[1])}); }

// Keys can be set in any order here because the object sorts them. The flags are computed once per
// span and repeated in every character.
json span_json(const SpanRecord& span, bool include_chars, const PelMatrix& m) {
  const std::int32_t flags = span_flags(span);
  json s = json::object();
  s["ascender"] = number(span.ascender);
  s["bbox"] = box_json(transform_rect_bbox(span.bbox, m));
  if (include_chars) {
    json chars = json::array();
    for (const PelExtract::PelCharRecord* ch : span.chars) {
      json c = json::object();
      c["bbox"] = box_json(transform_rect_bbox(quad_bbox(ch->quad), m));
      c["bidi"] = ch->bidi;
      c["c"] = code_point_to_utf8(ch->code_point);
      c["flags"] = flags;
      c["origin"] = point_json(transform_point(ch->origin, m));
      c["u"] = ch->code_point;
      c["wmode"] = span.wmode;
      chars.push_back(std::move(c));
    }
    s["chars"] = std::move(chars);
  }
  s["color"] = static_cast<std::uint32_t>(span.color);
  s["descender"] = number(span.descender);
  s["flags"] = flags;
  s["font"] = utf8_with_replacement(span.font);
  // The span's origin is its first character's origin, and front() needs span.chars to hold at
  // least one character.
  s["origin"] = point_json(transform_point(span.chars.front()->origin, m));
  s["size"] = number(span.size);
  s["text"] = span_text_utf8(span);
  return s;
}

json line_json(const PelExtract::PelLineRecord& line, bool include_chars, const PelMatrix& m) {
  json spans = json::array();
  for (const SpanRecord& span : build_line_spans(line)) spans.push_back(span_json(span, include_chars, m));
  json l = json::object();
  l["bbox"] = box_json(transform_rect_bbox(line.bbox, m));
  // Only the linear part applies to a direction. At 0 degrees (1, 0) stays (1, 0), and (0, 1)
  // becomes (0, -1) through the y flip.
  l["dir"] = point_json(transform_direction(line.dir, m));
  l["spans"] = std::move(spans);
  l["wmode"] = line.wmode;
  return l;
}

json block_json(const PelExtract::PelBlockRecord& block, bool include_chars, const PelMatrix& m) {
  json b = json::object();
  b["bbox"] = box_json(transform_rect_bbox(block.bbox, m));
  // An image block carries its picture fields and no "lines"; color_space and decode_array appear
  // only when they are non-empty.
  if (block.type == PelExtract::kImageBlock) {
    const PelExtract::PelBlockPicture& picture = block.picture();
    if (!picture.color_space.empty()) b["color_space"] = utf8_with_replacement(picture.color_space);
    if (!picture.decode_array.empty()) {
      json decode = json::array();
      for (const float v : picture.decode_array) decode.push_back(number(v));
      b["decode_array"] = std::move(decode);
    }
    b["ext"] = utf8_with_replacement(picture.ext);
    b["height"] = picture.height;
    b["image"] = utf8_with_replacement(picture.image);
    b["type"] = 1;
    b["width"] = picture.width;
    return b;
  }
  json lines = json::array();
  for (const PelExtract::PelLineRecord& line : block.lines) lines.push_back(line_json(line, include_chars, m));
  b["lines"] = std::move(lines);
  // Any block type other than text is written as 1, the same value image blocks get.
  b["type"] = block.type == PelExtract::kTextBlock ? 0 : 1;
  return b;
}

}  // namespace

json page_to_json(const PelExtract::PelTextPage& page, std::int32_t page_index, bool include_chars,
                  bool sort) {
  // One matrix serves the whole page, and the width and height are those of the crop box as
  // displayed, not of the visible area.
  const PelMatrix m = page_display_matrix(page);
  const PelPoint size = displayed_page_size(page.crop_box, m);
  json blocks = json::array();
  for (const PelExtract::PelBlockRecord* block : blocks_in_order(page, m, sort)) {
    blocks.push_back(block_json(*block, include_chars, m));
  }
  json p = json::object();
  p["blocks"] = std::move(blocks);
  p["height"] = number(size[1]);
  p["page_num"] = page_index;
  p["width"] = number(size[0]);
  return p;
}

namespace {

// The JSON text of a number as the library writes it, kept per thread for the values met last: a
// page repeats its sizes, ascenders, line positions and directions many times, and finding the
// shortest digits that read back as the same double is the dearest step of writing a page.
class NumberTexts {
 public:
  std::string_view text(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Multiplying the bits (wrapping modulo 2^32) and keeping the top kIndexBits bits picks one of
    // 1024 slots. A value that lands on an occupied slot simply replaces it.
    Entry& entry = entries_[(bits * 2654435761u) >> (32 - kIndexBits)];
    // Length 0 marks an unused slot, because to_chars writes at least one character. This matters
    // for +0.0f, whose bits equal the zero that unused entries start with.
    if (entry.length == 0 || entry.bits != bits) {
      // The library's own float formatter, so the cached text matches what dump writes for the
      // same double.
      const char* end = nlohmann::detail::to_chars(entry.text.data(), entry.text.data() + entry.text.size(),
                                                   static_cast<double>(value));
      entry.bits = bits;
      entry.length = static_cast<std::uint8_t>(end - entry.text.data());
    }
    return {entry.text.data(), entry.length};
  }

 private:
  static constexpr int kIndexBits = 10;
  struct Entry {
    std::uint32_t bits = 0;
    std::uint8_t length = 0;  // 0: empty
    std::array<char, 27> text;
  };
  std::array<Entry, std::size_t{1} << kIndexBits> entries_{};
};

// Writes the compact text of the page JSON directly, without building the JSON value first: the
// same keys in the same (byte) order, numbers and strings written as the JSON library's compact
// dump writes them.
struct PageJsonWriter {
  // Every method appends to this string; the writer holds a reference to the caller's string and
  // to its matrix.
  std::string& out;
  bool include_chars;
  const PelMatrix& m;

  void key(std::string_view name) {
    out += '"';
    out += name;
    out += "\":";
  }
  void number(float value) {
    const double v = static_cast<double>(value);
    // Non-finite values are written as null, as the library's dump writes NaN and infinities.
    if (!std::isfinite(v)) {
      out += "null";
      return;
    }
    // Each thread has its own cache, so writers on worker threads share no state and need no lock.
    thread_local NumberTexts texts;
    out += texts.text(value);
  }
  void integer(std::int64_t value) {
    // 24 characters hold any int64, whose longest text, the minimum with its sign, takes 20.
    std::array<char, 24> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
  }
  static bool is_plain(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
  }
  void string(std::string_view text) {
    // Printable ASCII other than the quote and the backslash is written as it is; anything else
    // takes the library's own escaping and replacement of bytes that are not UTF-8.
    if (!is_plain(text)) {
      // This slower path copies the text into a json value so that escapes and U+FFFD replacements
      // come out exactly as the dump writes them.
      out += dump_compact_json(json(std::string(text)));
      return;
    }
    out += '"';
    out += text;
    out += '"';
  }
  // A name or picture text that the page JSON passes through utf8_with_replacement first.
  void replaced_text(std::string_view raw) {
    // Printable ASCII skips utf8_with_replacement and is written directly.
    if (is_plain(raw)) {
      string(raw);
    } else {
      string(utf8_with_replacement(raw));
    }
  }
  void box(const PelBox& b) {
    out += '[';
    for (std::size_t i = 0; i < 4; ++i) {
      if (i > 0) out += ',';
      number(b[i]);
    }
    out += ']';
  }
  void point(const PelPoint& p) {
    out += '[';
    number(p[0]);
    out += ',';
    number(p[1]);
    out += ']';
  }

  void span(const SpanRecord& span) {
    const std::int32_t flags = span_flags(span);
    // Keys follow byte order: ascender, bbox, chars, color, descender, flags, font, origin, size,
    // text. The comma before chars sits inside the if because that key is optional.
    out += '{';
    key("ascender");
    number(span.ascender);
    out += ',';
    key("bbox");
    box(transform_rect_bbox(span.bbox, m));
    if (include_chars) {
      out += ',';
      key("chars");
      out += '[';
      bool first = true;
      for (const PelExtract::PelCharRecord* ch : span.chars) {
        if (!first) out += ',';
        first = false;
        // Character keys in byte order: bbox, bidi, c, flags, origin, u, wmode.
        out += '{';
        key("bbox");
        box(transform_rect_bbox(quad_bbox(ch->quad), m));
        out += ',';
        key("bidi");
        integer(ch->bidi);
        out += ',';
        key("c");
        string(code_point_to_utf8(ch->code_point));
        out += ',';
        key("flags");
        integer(flags);
        out += ',';
        key("origin");
        point(transform_point(ch->origin, m));
        out += ',';
        key("u");
        integer(ch->code_point);
        out += ',';
        key("wmode");
        integer(span.wmode);
        out += '}';
      }
      out += ']';
    }
    out += ',';
    key("color");
    // Cast to unsigned to match span_json, so a colour with the top bit set is written as a
    // positive number.
    integer(static_cast<std::uint32_t>(span.color));
    out += ',';
    key("descender");
    number(span.descender);
    out += ',';
    key("flags");
    integer(flags);
    out += ',';
    key("font");
    replaced_text(span.font);
    out += ',';
    key("origin");
    point(transform_point(span.chars.front()->origin, m));
    out += ',';
    key("size");
    number(span.size);
    out += ',';
    key("text");
    string(span_text_utf8(span));
    out += '}';
  }

  void line(const PelExtract::PelLineRecord& line) {
    // Line keys in byte order: bbox, dir, spans, wmode.
    out += '{';
    key("bbox");
    box(transform_rect_bbox(line.bbox, m));
    out += ',';
    key("dir");
    point(transform_direction(line.dir, m));
    out += ',';
    key("spans");
    out += '[';
    bool first = true;
    for (const SpanRecord& s : build_line_spans(line)) {
      if (!first) out += ',';
      first = false;
      span(s);
    }
    out += "],";
    key("wmode");
    integer(line.wmode);
    out += '}';
  }

  void block(const PelExtract::PelBlockRecord& block) {
    // Image blocks write bbox, color_space, decode_array, ext, height, image, type, width; text
    // blocks write bbox, lines, type. Each list is in byte order, and an optional key brings its
    // own leading comma.
    out += '{';
    key("bbox");
    box(transform_rect_bbox(block.bbox, m));
    if (block.type == PelExtract::kImageBlock) {
      const PelExtract::PelBlockPicture& picture = block.picture();
      if (!picture.color_space.empty()) {
        out += ',';
        key("color_space");
        replaced_text(picture.color_space);
      }
      if (!picture.decode_array.empty()) {
        out += ',';
        key("decode_array");
        out += '[';
        for (std::size_t i = 0; i < picture.decode_array.size(); ++i) {
          if (i > 0) out += ',';
          number(picture.decode_array[i]);
        }
        out += ']';
      }
      out += ',';
      key("ext");
      replaced_text(picture.ext);
      out += ',';
      key("height");
      integer(picture.height);
      out += ',';
      key("image");
      replaced_text(picture.image);
      out += ',';
      key("type");
      integer(1);
      out += ',';
      key("width");
      integer(picture.width);
      out += '}';
      return;
    }
    out += ',';
    key("lines");
    out += '[';
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
      if (i > 0) out += ',';
      line(block.lines[i]);
    }
    out += "],";
    key("type");
    integer(block.type == PelExtract::kTextBlock ? 0 : 1);
    out += '}';
  }
};

}  // namespace

std::string page_json_text(const PelExtract::PelTextPage& page, std::int32_t page_index,
                           bool include_chars, bool sort) {
  std::string out;
  // The returned text is the same as what append_page_json_text writes into an empty string.
  append_page_json_text(out, page, page_index, include_chars, sort);
  return out;
}

void append_page_json_text(std::string& out, const PelExtract::PelTextPage& page, std::int32_t page_index,
                           bool include_chars, bool sort) {
  // Appends to whatever out already holds, so several pages can be written into one buffer. The
  // page keys blocks, height, page_num and width are written in byte order around the block loop.
  const PelMatrix m = page_display_matrix(page);
  const PelPoint size = displayed_page_size(page.crop_box, m);
  PageJsonWriter writer{out, include_chars, m};
  out += "{\"blocks\":[";
  bool first = true;
  for (const PelExtract::PelBlockRecord* block : blocks_in_order(page, m, sort)) {
    if (!first) out += ',';
    first = false;
    writer.block(*block);
  }
  out += "],";
  writer.key("height");
  writer.number(size[1]);
  out += ',';
  writer.key("page_num");
  writer.integer(page_index);
  out += ',';
  writer.key("width");
  writer.number(size[0]);
  out += '}';
}

std::string dump_compact_json(const json& value) {
  // An indent of -1 means no newlines or indentation, and false for ensure_ascii keeps non-ASCII
  // text as UTF-8. The replace handler turns invalid bytes into U+FFFD instead of throwing.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Accepts any JSON value. A page that is not an object, has no "blocks" array, or has only
// non-object blocks yields an empty array, and each matching block is copied into the result.
json image_blocks_json(const json& page) {
  json images = json::array();
  if (!page.is_object()) return images;
  const auto blocks = page.find("blocks");
  if (blocks == page.end() || !blocks->is_array()) return images;
  for (const json& block : *blocks) {
    if (!block.is_object()) continue;
    const auto type = block.find("type");
    if (type != block.end() && *type == 1) images.push_back(block);
  }
  return images;
}

}  // namespace PelPython
