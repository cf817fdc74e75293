#include "pdfium_layer/pdfium_startup.h"

#include <gtest/gtest.h>

#include "pdfium_layer/fpdf_api.h"

TEST(PdfiumStartup, NewDocumentOpensAndCloses) {
  PelPdfium::ensure_pdfium_started();
  PelPdfium::ensure_pdfium_started();  // a second call is a no-op
  ASSERT_TRUE(PelPdfium::pdfium_running());
  FPDF_DOCUMENT doc = PelPdfium::fpdf().FPDF_CreateNewDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(PelPdfium::fpdf().FPDF_GetPageCount(doc), 0);
  PelPdfium::fpdf().FPDF_CloseDocument(doc);
}

#include <cstdlib>
#include <string_view>

#include "pdfium_layer/editor_document.h"
#include "pdfium_layer/page_drawings.h"
#include "pdfium_layer/page_render.h"
#include "tests/engine/pdfium_layer/fixture_pdf.h"

namespace {

bool refused_as_invalid(const PelPdfium::EditorFailure& failure) {
  return failure.text() == PelPdfium::kInvalidDocument;
}

// Runs in a child process: shuts pdfium down while an editor document is still open, then uses
// every entry point. Exits 0 only when each refuses without entering pdfium.
[[noreturn]] void use_everything_after_shutdown() {
  using namespace PelPdfium;
  const std::string pdf = PelPdfiumTest::simple_pdf({"1 0 0 rg 10 10 50 50 re f\n"});
  auto editor = std::make_unique<PdfiumEditorDocument>();
  if (editor_load_bytes(*editor, PelPdfiumTest::as_bytes(pdf))) std::_Exit(10);
  PdfiumEditorDocument fresh;
  editor_create_new(fresh, 0);
  if (!editor_pdfium_document(fresh)) std::_Exit(11);

  destroy_pdfium_library();
  destroy_pdfium_library();  // a second shutdown is a no-op
  if (pdfium_running() || ensure_pdfium_started()) std::_Exit(12);

  std::vector<uint8_t> bytes;
  if (!refused_as_invalid(editor_save_to_bytes(*editor, bytes))) std::_Exit(13);
  if (!refused_as_invalid(editor_clean_contents(*editor, 0))) std::_Exit(14);
  if (!refused_as_invalid(editor_import_pages(fresh, *editor, ""))) std::_Exit(15);
  RenderedBitmap bitmap;
  std::string error;
  if (render_page_to_bytes("<memory>", PelPdfiumTest::as_bytes(pdf), 0, 1.0f, std::nullopt,
                           bitmap, &error) ||
      error != "FPDF_InitLibrary failed")
    std::_Exit(16);
  if (!load_page_drawings("<memory>", PelPdfiumTest::as_bytes(pdf), 0).empty()) std::_Exit(17);
  PdfiumEditorDocument late;
  editor_create_new(late, 0);
  if (editor_pdfium_document(late) || !editor_load_bytes(late, PelPdfiumTest::as_bytes(pdf))) std::_Exit(18);

  editor_close(fresh);
  editor.reset();  // the documents outlived pdfium: dropped without closing
  std::_Exit(0);
}

}  // namespace

TEST(PdfiumStartupDeathTest, NothingEntersPdfiumAfterShutdown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(use_everything_after_shutdown(), ::testing::ExitedWithCode(0), "");
}
