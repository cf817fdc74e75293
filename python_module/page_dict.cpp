#include "python_module/page_dict.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "python_module/line_spans.h"
#include "python_module/page_display_matrix.h"
#include "python_module/python_values.h"
#include "python_module/reading_order.h"
#include "python_module/utf8_text.h"

namespace py = pybind11;

namespace PelPython {

namespace {

// The key strings, made once per page rather than once per record.
struct DictKeys {
  py::str page_num = py_str("page_num"), width = py_str("width"), height = py_str("height");
  py::str blocks = py_str("blocks"), type = py_str("type"), bbox = py_str("bbox");
  py::str lines = py_str("lines"), wmode = py_str("wmode"), dir = py_str("dir");
  py::str spans = py_str("spans"), text = py_str("text"), origin = py_str("origin");
  py::str font = py_str("font"), size = py_str("size"), ascender = py_str("ascender");
  py::str descender = py_str("descender"), color = py_str("color"), flags = py_str("flags");
  py::str chars = py_str("chars"), c = py_str("c"), u = py_str("u"), bidi = py_str("bidi");
};

// Neighbouring spans mostly share font, size and colour: the (immutable) Python values of the
// last span that had them are handed out again instead of being made anew for every span.
struct RepeatedSpanValues {
  std::string font_bytes;
  py::object font;
  std::array<std::uint32_t, 3> metric_bits{};  // size, ascender, descender, bit for bit
  std::array<py::object, 3> metrics;
  std::int32_t color = 0;
  py::object py_color;

  const py::object& font_of(const std::string& bytes) {
    if (!font || bytes != font_bytes) {
      font = py_str_from_file_bytes(bytes);
      font_bytes = bytes;
    }
    return font;
  }
  const py::object& metric_of(std::size_t which, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    if (!metrics[which] || bits != metric_bits[which]) {
      metrics[which] = py_float(value);
      metric_bits[which] = bits;
    }
    return metrics[which];
  }
  const py::object& color_of(std::int32_t value) {
    if (!py_color || value != color) {
      py_color = py_int(value);
      color = value;
    }
    return py_color;
  }
};

// Coordinates repeat across a page's records (the baseline of a line's spans and characters,
// their tops and bottoms): a float is made once per value, bit for bit, and handed out again
// while its slot of this small table keeps it.
struct RepeatedFloats {
  static constexpr std::size_t kSlotBits = 8;
  std::array<std::uint32_t, std::size_t{1} << kSlotBits> bits{};
  std::array<py::object, std::size_t{1} << kSlotBits> values;

  py::object of(float value) {
    const auto b = std::bit_cast<std::uint32_t>(value);
    // Fibonacci hashing: the top bits of the product spread neighbouring values over the slots.
    const std::size_t slot = (b * 2654435769u) >> (32 - kSlotBits);
    if (!values[slot] || bits[slot] != b) {
      values[slot] = py_float(value);
      bits[slot] = b;
    }
    return values[slot];
  }

  // The tuple holds only floats, so it can never be part of a reference cycle: it leaves the
  // cycle collector's list at once. The collector runs as soon as the call returns, with the
  // whole page alive, and would otherwise visit every box and point before dropping them itself.
  template <std::size_t N>
  py::object tuple_of(const std::array<float, N>& floats) {
    py::object t = owned(PyTuple_New(N), kTupleNotMade);
    for (std::size_t i = 0; i < N; ++i) PyTuple_SET_ITEM(t.ptr(), i, of(floats[i]).release().ptr());
    PyObject_GC_UnTrack(t.ptr());
    return t;
  }
};

// A dict holding the keys in order, each with None.
py::dict record_prototype(std::initializer_list<const py::str*> keys) {
  py::dict prototype = py_dict();
  for (const py::str* key : keys) set_item(prototype, *key, Py_None);
  return prototype;
}

// Spans and characters are many, all with the same keys in the same order, and neighbours share
// most values (a span's font, size and colour, a character's direction and flags), which are
// handed out as the same objects while they repeat. Each record is therefore made as a copy of
// the one made before it (its table of keys taken in one piece, with the values), and a shared
// value is set only when it is another object than the one the copy holds. Inserting every key
// into a new dict costs several times more.
template <std::size_t SharedValues>
struct PreviousRecord {
  py::object dict;  // the record made last; before the first, the keys with None
  std::array<PyObject*, SharedValues> shared{};  // borrowed: what `dict` holds under those keys

  void start(py::dict prototype) {
    dict = std::move(prototype);
    shared.fill(Py_None);
  }
  py::dict next() const { return py_dict_copy(dict); }
  void set_shared(const py::dict& d, std::size_t which, const py::str& key, const py::object& value) {
    if (value.ptr() == shared[which]) return;
    set_item(d, key, value);
    shared[which] = value.ptr();
  }
  void keep(const py::dict& d) { dict = d; }
};

enum SpanSharedValue : std::size_t { kSpanFont, kSpanSize, kSpanAscender, kSpanDescender, kSpanColor, kSpanFlags, kSpanShared };
enum CharSharedValue : std::size_t { kCharBidi, kCharWmode, kCharFlags, kCharShared };

// What every record of one page is made with.
struct PageDictContext {
  const PelMatrix& m;
  bool include_chars;
  DictKeys keys;
  RepeatedSpanValues repeated;
  RepeatedFloats floats;
  std::vector<LineSpan> spans;  // the current line's, kept for the next line's storage
  PreviousRecord<kSpanShared> previous_span;
  PreviousRecord<kCharShared> previous_char;  // the raw form's

  py::object box(const PelBox& page_box) { return floats.tuple_of(transform_rect_bbox(page_box, m)); }
  py::object point(const PelPoint& page_point) { return floats.tuple_of(transform_point(page_point, m)); }
};

template <class Unit>
void store_text_code_points(std::span<const PelExtract::PelCharRecord> chars, Unit* out) {
  for (const PelExtract::PelCharRecord& ch : chars) {
    const std::uint32_t cp = text_code_point(ch.code_point);
    if (cp != 0) *out++ = static_cast<Unit>(cp);
  }
}

// The span's text as a str made from its code points directly, the characters
// append_code_point_utf8 would write (no UTF-8 form in between).
py::object span_text(std::span<const PelExtract::PelCharRecord> chars) {
  Py_ssize_t length = 0;
  std::uint32_t widest = 0;
  for (const PelExtract::PelCharRecord& ch : chars) {
    const std::uint32_t cp = text_code_point(ch.code_point);
    if (cp == 0) continue;
    ++length;
    widest = std::max(widest, cp);
  }
  // One character: the interpreter's shared string for it where it keeps one.
  if (length == 1) return owned(PyUnicode_FromOrdinal(static_cast<int>(widest)), kStringNotMade);
  py::object text = owned(PyUnicode_New(length, widest), kStringNotMade);
  switch (PyUnicode_KIND(text.ptr())) {
    case PyUnicode_1BYTE_KIND:
      store_text_code_points(chars, PyUnicode_1BYTE_DATA(text.ptr()));
      break;
    case PyUnicode_2BYTE_KIND:
      store_text_code_points(chars, PyUnicode_2BYTE_DATA(text.ptr()));
      break;
    default:
      store_text_code_points(chars, PyUnicode_4BYTE_DATA(text.ptr()));
      break;
  }
  return text;
}

// The "c" of a character: the character itself, or empty when its code point stands for none.
py::object char_text(std::int32_t code_point) {
  const std::uint32_t cp = char_code_point(code_point);
  if (cp == 0) return owned(PyUnicode_New(0, 0), kStringNotMade);
  return owned(PyUnicode_FromOrdinal(static_cast<int>(cp)), kStringNotMade);
}

py::object chars_list(const LineSpan& span, std::int32_t wmode, const py::object& flags,
                      PageDictContext& page) {
  const DictKeys& k = page.keys;
  py::object chars = owned(PyList_New(static_cast<Py_ssize_t>(span.chars.size())), kListNotMade);
  const py::object py_wmode = py_int(wmode);
  Py_ssize_t i = 0;
  for (const PelExtract::PelCharRecord& ch : span.chars) {
    PreviousRecord<kCharShared>& previous = page.previous_char;
    py::dict d = previous.next();
    set_item(d, k.c, char_text(ch.code_point));
    set_item(d, k.u, py_int(ch.code_point));
    set_item(d, k.origin, page.point(ch.origin));
    set_item(d, k.bbox, page.box(quad_bbox(ch.quad)));
    previous.set_shared(d, kCharBidi, k.bidi, py_int(ch.bidi));
    previous.set_shared(d, kCharWmode, k.wmode, py_wmode);
    previous.set_shared(d, kCharFlags, k.flags, flags);
    previous.keep(d);
    PyList_SET_ITEM(chars.ptr(), i++, d.release().ptr());
  }
  return chars;
}

py::dict span_dict(const LineSpan& span, std::int32_t wmode, PageDictContext& page) {
  const DictKeys& k = page.keys;
  const PelExtract::PelCharRecord& first = span.chars.front();
  const py::object flags = py_int(span_flags(span));
  PreviousRecord<kSpanShared>& previous = page.previous_span;
  RepeatedSpanValues& repeated = page.repeated;
  py::dict d = previous.next();
  set_item(d, k.text, span_text(span.chars));
  set_item(d, k.bbox, page.box(span.bbox));
  set_item(d, k.origin, page.point(first.origin));
  previous.set_shared(d, kSpanFont, k.font, repeated.font_of(first.font));
  previous.set_shared(d, kSpanSize, k.size, repeated.metric_of(0, first.size));
  previous.set_shared(d, kSpanAscender, k.ascender, repeated.metric_of(1, first.ascender));
  previous.set_shared(d, kSpanDescender, k.descender, repeated.metric_of(2, first.descender));
  previous.set_shared(d, kSpanColor, k.color, repeated.color_of(first.color));
  previous.set_shared(d, kSpanFlags, k.flags, flags);
  if (page.include_chars) set_item(d, k.chars, chars_list(span, wmode, flags, page));
  previous.keep(d);
  return d;
}

py::dict line_dict(const PelExtract::PelLineRecord& line, PageDictContext& page) {
  const DictKeys& k = page.keys;
  py::dict d = py_dict();
  set_item(d, k.bbox, page.box(line.bbox));
  set_item(d, k.wmode, py_int(line.wmode));
  set_item(d, k.dir, page.floats.tuple_of(transform_direction(line.dir, page.m)));
  collect_line_spans(line, page.spans);
  py::object span_list = owned(PyList_New(static_cast<Py_ssize_t>(page.spans.size())), kListNotMade);
  for (std::size_t i = 0; i < page.spans.size(); ++i) {
    PyList_SET_ITEM(span_list.ptr(), i, span_dict(page.spans[i], line.wmode, page).release().ptr());
  }
  set_item(d, k.spans, span_list);
  return d;
}

py::dict block_dict(const PelExtract::PelBlockRecord& block, PageDictContext& page) {
  const DictKeys& k = page.keys;
  const bool text_block = block.type == PelExtract::kTextBlock;
  py::dict d = py_dict();
  set_item(d, k.type, py_int(text_block ? 0 : 1));
  set_item(d, k.bbox, page.box(block.bbox));
  const std::size_t line_count = text_block ? block.lines.size() : 0;
  py::object lines = owned(PyList_New(static_cast<Py_ssize_t>(line_count)), kListNotMade);
  for (std::size_t i = 0; i < line_count; ++i) {
    PyList_SET_ITEM(lines.ptr(), i, line_dict(block.lines[i], page).release().ptr());
  }
  set_item(d, k.lines, lines);
  return d;
}

}  // namespace

py::dict page_to_pydict(const PelExtract::PelTextPage& page, std::int32_t page_index,
                        bool include_chars, bool sort) {
  const PelMatrix m = page_display_matrix(page);
  const PelPoint size = displayed_page_size(page.crop_box, m);
  const std::vector<const PelExtract::PelBlockRecord*> blocks = blocks_in_order(page, m, sort);
  PageDictContext context{m, include_chars, {}, {}, {}, {}, {}, {}};
  const DictKeys& k = context.keys;
  py::dict span_keys = record_prototype({&k.text, &k.bbox, &k.origin, &k.font, &k.size,
                                         &k.ascender, &k.descender, &k.color, &k.flags});
  if (include_chars) {
    set_item(span_keys, k.chars, Py_None);
    context.previous_char.start(record_prototype({&k.c, &k.u, &k.origin, &k.bbox, &k.bidi, &k.wmode, &k.flags}));
  }
  context.previous_span.start(std::move(span_keys));

  py::dict d = py_dict();
  set_item(d, k.page_num, py_int(page_index));
  set_item(d, k.width, py_float(size[0]));
  set_item(d, k.height, py_float(size[1]));
  py::object block_list = owned(PyList_New(static_cast<Py_ssize_t>(blocks.size())), kListNotMade);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    PyList_SET_ITEM(block_list.ptr(), i, block_dict(*blocks[i], context).release().ptr());
  }
  set_item(d, k.blocks, block_list);
  return d;
}

}  // namespace PelPython
