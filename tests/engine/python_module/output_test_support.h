// Synthetic text pages for the page output tests.
#pragma once

#include <string>

#include "extract/text_page.h"

namespace PelOutputTest {

using namespace PelExtract;

// A character of width 10 and height `size` whose origin is (x, y), page space.
inline PelCharRecord make_char(std::int32_t code_point, float x, float y, float size = 10.0f) {
  PelCharRecord ch;
  ch.code_point = code_point;
  ch.origin = {x, y};
  ch.quad = {x, y + size, x + 10.0f, y + size, x, y, x + 10.0f, y};
  ch.size = size;
  ch.font = "Helvetica";
  return ch;
}

// A line of the text's characters (ASCII) starting at (x, y).
inline PelLineRecord make_line(const std::string& text, float x, float y) {
  PelLineRecord line;
  line.dir = {1.0f, 0.0f};
  for (const char c : text) {
    line.chars.push_back(make_char(static_cast<unsigned char>(c), x, y));
    x += 10.0f;
  }
  line.bbox = {line.chars.empty() ? x : line.chars.front().origin[0], y,
               x, y + 10.0f};
  return line;
}

inline PelBlockRecord make_block(std::initializer_list<PelLineRecord> lines) {
  PelBlockRecord block;
  block.lines = lines;
  block.bbox = block.lines.front().bbox;
  for (const PelLineRecord& l : block.lines) {
    block.bbox[0] = std::min(block.bbox[0], l.bbox[0]);
    block.bbox[1] = std::min(block.bbox[1], l.bbox[1]);
    block.bbox[2] = std::max(block.bbox[2], l.bbox[2]);
    block.bbox[3] = std::max(block.bbox[3], l.bbox[3]);
  }
  return block;
}

inline PelBlockRecord make_image_block(PelBox box) {
  PelBlockRecord block;
  block.type = kImageBlock;
  block.bbox = box;
  block.picture().ext = "png";
  block.picture().width = 2;
  block.picture().height = 2;
  return block;
}

// A 612 x 792 page.
inline PelTextPage make_page(std::initializer_list<PelBlockRecord> blocks, std::int32_t rotate = 0) {
  PelTextPage page;
  page.width = 612.0f;
  page.height = 792.0f;
  page.media_box = {0.0f, 0.0f, 612.0f, 792.0f};
  page.crop_box = page.media_box;
  page.rotate = rotate;
  page.blocks = blocks;
  return page;
}

}  // namespace PelOutputTest
