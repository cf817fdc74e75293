#include "insert_text/resave_check.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/support/pdf_writer.h"

namespace PelExtract {
namespace {

std::vector<uint8_t> variant(void (*change)(PelTest::PdfWriter&)) {
  PelTest::PdfWriter writer = PelTest::make_text_document(2);
  if (change) change(writer);
  return PelTest::to_bytes(writer.build());
}

// Two pages: objects 4 and 6, drawn by streams 5 and 7.
TEST(ResaveCheck, WrittenPagesMustKeepTheirContent) {
  const std::vector<uint8_t> updated = variant(nullptr);
  const struct {
    const char* name;
    std::vector<uint8_t> resaved;
    std::vector<int32_t> pages;
    bool kept;
  } cases[] = {
      {"the same file", updated, {0, 1}, true},
      // Another writer compresses an unfiltered stream: the same content.
      {"compressed stream",
       variant([](PelTest::PdfWriter& w) {
         w.set_stream(5, "", "BT /F1 12 Tf 72 720 Td (Page 1) Tj ET", true);
       }),
       {0}, true},
      {"contents dropped",
       variant([](PelTest::PdfWriter& w) {
         w.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
       }),
       {0}, false},
      {"other content",
       variant([](PelTest::PdfWriter& w) { w.set_stream(5, "", "BT ET"); }), {0, 1}, false},
      {"other content on a page not written",
       variant([](PelTest::PdfWriter& w) { w.set_stream(5, "", "BT ET"); }), {1}, true},
      {"a page lost",
       variant([](PelTest::PdfWriter& w) {
         w.set(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
       }),
       {0}, false},
      {"no PDF at all", PelTest::to_bytes("not a PDF"), {0}, false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> before = updated;
    std::vector<uint8_t> after = c.resaved;
    EXPECT_EQ(resave_keeps_written_pages(before, after, c.pages), c.kept) << c.name;
    // Both files come back as they were.
    EXPECT_EQ(before, updated) << c.name;
    EXPECT_EQ(after, c.resaved) << c.name;
  }
}

}  // namespace
}  // namespace PelExtract
