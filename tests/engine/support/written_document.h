// Opens written fixture files as engine documents.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "tests/engine/support/pdf_writer.h"

namespace PelTest {

inline std::shared_ptr<PelExtract::PelPdfDocument> open_pdf(const std::string& pdf) {
  return PelExtract::PelPdfDocument::open_from_bytes(to_bytes(pdf));
}

inline std::shared_ptr<PelExtract::PelPdfDocument> open_written(PdfWriter& writer) {
  return open_pdf(writer.build());
}

// Written bytes as text, for searching them.
inline std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace PelTest
