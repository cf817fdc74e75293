// Documents for the font collector tests: `page_count` pages sharing one /Font resource
// dictionary, plus the objects a test gives by number (use numbers from 100 on); the width maps
// those tests compare; and the maps collect_resource_font_maps fills.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf_fonts/base14_metrics.h"
#include "pdf_fonts/font_maps.h"
#include "pdf_fonts/form_font_maps.h"
#include "tests/engine/support/pdf_writer.h"

namespace PelFontTest {

inline std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(PELLURA_TEST_DATA_DIR) + "/fonts/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A real producer's file from the test data's producers/ folder.
inline std::shared_ptr<PelExtract::PelPdfDocument> open_producer_file(const std::string& name) {
  std::ifstream in(std::string(PELLURA_TEST_DATA_DIR) + "/producers/" + name, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return PelExtract::PelPdfDocument::open_from_bytes(std::move(bytes));
}

struct FontDocumentSpec {
  std::string font_resources;               // e.g. "/F1 100 0 R /F2 101 0 R"
  std::map<int, std::string> objects;       // number -> body
  std::map<int, std::string> font_streams;  // number -> stream data, stored Flate-compressed
  int page_count = 1;
};

inline std::shared_ptr<PelExtract::PelPdfDocument> make_font_document(const FontDocumentSpec& spec) {
  PelTest::PdfWriter writer;
  writer.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int k = 0; k < spec.page_count; ++k) {
    const int page = 3 + 2 * k;
    writer.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << " +
                         spec.font_resources + " >> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
    writer.set_stream(page + 1, "", "BT ET");
    kids += std::to_string(page) + " 0 R ";
  }
  writer.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(spec.page_count) + " >>");
  for (const auto& [number, body] : spec.objects) writer.set(number, body);
  for (const auto& [number, data] : spec.font_streams) writer.set_stream(number, "", data, true);
  writer.root = 1;
  return PelExtract::PelPdfDocument::open_from_bytes(PelTest::to_bytes(writer.build()));
}

// A width map in code order; empty for none.
inline std::map<std::int32_t, float> sorted(
    const std::shared_ptr<const PelExtract::CodeWidthMap>& widths) {
  return widths ? std::map<std::int32_t, float>(widths->begin(), widths->end())
                : std::map<std::int32_t, float>{};
}

// The base-14 default widths of `name` for the codes first..last.
inline std::map<std::int32_t, float> estimates(const std::string& name, std::int32_t first,
                                               std::int32_t last) {
  std::map<std::int32_t, float> result;
  for (std::int32_t code = first; code <= last; ++code) {
    result[code] = PelExtract::base14_default_width(name, static_cast<std::uint32_t>(code));
  }
  return result;
}

struct FontMapsSeen {
  PelExtract::FontUnicodeMaps unicode;
  PelExtract::FontWidthMaps widths;
  PelExtract::FontCodeBytes code_bytes;
  PelExtract::FontCodespaceRanges ranges;
  PelExtract::FontMatrices matrices;
  PelExtract::FontVerticalMetricsMap metrics;
  PelExtract::FontW2Maps w2;
};

// The maps of the fonts of `resources` over those given, as a form with these resources gets them.
inline FontMapsSeen form_maps(PelExtract::PelPdfDocument& document, const std::string& resources,
                              FontMapsSeen maps = {}) {
  PelExtract::collect_resource_font_maps(document, resources, maps.unicode, maps.widths,
                                         maps.code_bytes, maps.ranges, maps.matrices, maps.metrics,
                                         &maps.w2);
  return maps;
}

}  // namespace PelFontTest
