#include "pdfium_layer/pdfium_startup.h"

#include <gtest/gtest.h>

#include "pdfium_layer/fpdf_api.h"

TEST(PdfiumStartup, NewDocumentOpensAndCloses) {
  PelPdfium::ensure_pdfium_started();
  PelPdfium::ensure_pdfium_started();  // a second call is a no-op
  FPDF_DOCUMENT doc = FPDF_CreateNewDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(FPDF_GetPageCount(doc), 0);
  FPDF_CloseDocument(doc);
}
