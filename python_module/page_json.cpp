#include "python_module/page_json.h"

#include <vector>

#include "python_module/line_spans.h"
#include "python_module/page_display_matrix.h"
#include "python_module/reading_order.h"
#include "python_module/utf8_text.h"

using nlohmann::json;

namespace PelPython {

namespace {

json number(float value) { return json(static_cast<double>(value)); }

json box_json(const PelBox& box) {
  return json::array({number(box[0]), number(box[1]), number(box[2]), number(box[3])});
}

json point_json(const PelPoint& point) { return json::array({number(point[0]), number(point[1])}); }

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
  l["dir"] = point_json(transform_direction(line.dir, m));
  l["spans"] = std::move(spans);
  l["wmode"] = line.wmode;
  return l;
}

json block_json(const PelExtract::PelBlockRecord& block, bool include_chars, const PelMatrix& m) {
  json b = json::object();
  b["bbox"] = box_json(transform_rect_bbox(block.bbox, m));
  if (block.type == PelExtract::kImageBlock) {
    if (!block.color_space.empty()) b["color_space"] = utf8_with_replacement(block.color_space);
    if (!block.decode_array.empty()) {
      json decode = json::array();
      for (const float v : block.decode_array) decode.push_back(number(v));
      b["decode_array"] = std::move(decode);
    }
    b["ext"] = utf8_with_replacement(block.ext);
    b["height"] = block.height;
    b["image"] = utf8_with_replacement(block.image);
    b["type"] = 1;
    b["width"] = block.width;
    return b;
  }
  json lines = json::array();
  for (const PelExtract::PelLineRecord& line : block.lines) lines.push_back(line_json(line, include_chars, m));
  b["lines"] = std::move(lines);
  b["type"] = block.type == PelExtract::kTextBlock ? 0 : 1;
  return b;
}

}  // namespace

json page_to_json(const PelExtract::PelTextPage& page, std::int32_t page_index, bool include_chars,
                  bool sort) {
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

std::string dump_compact_json(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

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
