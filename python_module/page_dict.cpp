#include "python_module/page_dict.h"

#include <array>
#include <bit>
#include <cstdint>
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
  py::str page_num{"page_num"}, width{"width"}, height{"height"}, blocks{"blocks"};
  py::str type{"type"}, bbox{"bbox"}, lines{"lines"};
  py::str wmode{"wmode"}, dir{"dir"}, spans{"spans"};
  py::str text{"text"}, origin{"origin"}, font{"font"}, size{"size"}, ascender{"ascender"};
  py::str descender{"descender"}, color{"color"}, flags{"flags"}, chars{"chars"};
  py::str c{"c"}, u{"u"}, bidi{"bidi"};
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
      py_color = py::int_(value);
      color = value;
    }
    return py_color;
  }
};

py::list chars_list(const SpanRecord& span, std::int32_t flags, const PelMatrix& m,
                    const DictKeys& k) {
  py::list chars(span.chars.size());
  const py::int_ wmode(span.wmode);
  const py::int_ py_flags(flags);
  std::size_t i = 0;
  for (const PelExtract::PelCharRecord* ch : span.chars) {
    py::dict d;
    set_item(d, k.c, py::str(code_point_to_utf8(ch->code_point)));
    set_item(d, k.u, py::int_(ch->code_point));
    set_item(d, k.origin, py_point(transform_point(ch->origin, m)));
    set_item(d, k.bbox, py_box(transform_rect_bbox(quad_bbox(ch->quad), m)));
    set_item(d, k.bidi, py::int_(ch->bidi));
    set_item(d, k.wmode, wmode);
    set_item(d, k.flags, py_flags);
    PyList_SET_ITEM(chars.ptr(), i++, d.release().ptr());
  }
  return chars;
}

py::dict span_dict(const SpanRecord& span, bool include_chars, const PelMatrix& m,
                   const DictKeys& k, RepeatedSpanValues& repeated) {
  const std::int32_t flags = span_flags(span);
  py::dict d;
  set_item(d, k.text, py::str(span_text_utf8(span)));
  set_item(d, k.bbox, py_box(transform_rect_bbox(span.bbox, m)));
  set_item(d, k.origin, py_point(transform_point(span.chars.front()->origin, m)));
  set_item(d, k.font, repeated.font_of(span.font));
  set_item(d, k.size, repeated.metric_of(0, span.size));
  set_item(d, k.ascender, repeated.metric_of(1, span.ascender));
  set_item(d, k.descender, repeated.metric_of(2, span.descender));
  set_item(d, k.color, repeated.color_of(span.color));
  set_item(d, k.flags, py::int_(flags));
  if (include_chars) set_item(d, k.chars, chars_list(span, flags, m, k));
  return d;
}

py::dict line_dict(const PelExtract::PelLineRecord& line, bool include_chars, const PelMatrix& m,
                   const DictKeys& k, RepeatedSpanValues& repeated) {
  py::dict d;
  set_item(d, k.bbox, py_box(transform_rect_bbox(line.bbox, m)));
  set_item(d, k.wmode, py::int_(line.wmode));
  set_item(d, k.dir, py_point(transform_direction(line.dir, m)));
  const std::vector<SpanRecord> spans = build_line_spans(line);
  py::list span_list(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    PyList_SET_ITEM(span_list.ptr(), i, span_dict(spans[i], include_chars, m, k, repeated).release().ptr());
  }
  set_item(d, k.spans, span_list);
  return d;
}

py::dict block_dict(const PelExtract::PelBlockRecord& block, bool include_chars,
                    const PelMatrix& m, const DictKeys& k, RepeatedSpanValues& repeated) {
  const bool text_block = block.type == PelExtract::kTextBlock;
  py::dict d;
  set_item(d, k.type, py::int_(text_block ? 0 : 1));
  set_item(d, k.bbox, py_box(transform_rect_bbox(block.bbox, m)));
  py::list lines(text_block ? block.lines.size() : 0);
  if (text_block) {
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
      PyList_SET_ITEM(lines.ptr(), i, line_dict(block.lines[i], include_chars, m, k, repeated).release().ptr());
    }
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
  const DictKeys k;
  RepeatedSpanValues repeated;

  py::dict d;
  set_item(d, k.page_num, py::int_(page_index));
  set_item(d, k.width, py_float(size[0]));
  set_item(d, k.height, py_float(size[1]));
  py::list block_list(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    PyList_SET_ITEM(block_list.ptr(), i, block_dict(*blocks[i], include_chars, m, k, repeated).release().ptr());
  }
  set_item(d, k.blocks, block_list);
  return d;
}

}  // namespace PelPython
