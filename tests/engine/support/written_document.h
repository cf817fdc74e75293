// Opens a document written by the test writer, for tests that read it through the engine.
#pragma once

#include <memory>

#include "pdf/document.h"
#include "tests/engine/support/pdf_writer.h"

namespace PelTest {

inline std::shared_ptr<PelExtract::PelPdfDocument> open_written(PdfWriter& writer) {
  return PelExtract::PelPdfDocument::open_from_bytes(to_bytes(writer.build()));
}

}  // namespace PelTest
