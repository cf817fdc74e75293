#include "insert_text/resave_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>

#include "pdf/document.h"
#include "pdf/document_rewrite.h"
#include "tests/engine/support/pdf_writer.h"

namespace PelExtract {
namespace {

std::vector<uint8_t> variant(void (*change)(PelTest::PdfWriter&)) {
  PelTest::PdfWriter writer = PelTest::make_text_document(2);
  if (change) change(writer);
  return PelTest::to_bytes(writer.build());
}

// Two pages: objects 4 and 6, drawn by streams 5 and 7.
TEST(ResaveCheck, EveryPageMustKeepItsContent) {
  const std::vector<uint8_t> updated = variant(nullptr);
  const struct {
    const char* name;
    std::vector<uint8_t> resaved;
    bool kept;
  } cases[] = {
      {"the same file", updated, true},
      // Another writer compresses an unfiltered stream: the same content.
      {"compressed stream",
       variant([](PelTest::PdfWriter& w) {
         w.set_stream(5, "", "BT /F1 12 Tf 72 720 Td (Page 1) Tj ET", true);
       }),
       true},
      {"contents dropped",
       variant([](PelTest::PdfWriter& w) {
         w.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
       }),
       false},
      {"other content",
       variant([](PelTest::PdfWriter& w) { w.set_stream(7, "", "BT ET"); }), false},
      {"a page lost",
       variant([](PelTest::PdfWriter& w) {
         w.set(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
       }),
       false},
      {"no PDF at all", PelTest::to_bytes("not a PDF"), false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> result = updated;
    const CompleteResave resave = [&](std::span<const uint8_t> bytes, std::vector<uint8_t>& out) {
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), updated.begin(), updated.end()));
      out = c.resaved;
      return true;
    };
    keep_sound_resave(result, resave);
    EXPECT_EQ(result, c.kept ? c.resaved : updated) << c.name;
  }
  // A page that draws nothing must still draw nothing (a content object the newest revision
  // freed, brought back by the re-save).
  const std::vector<uint8_t> empty_page = variant([](PelTest::PdfWriter& w) {
    w.set(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  });
  std::vector<uint8_t> kept = empty_page;
  keep_sound_resave(kept, [&](std::span<const uint8_t>, std::vector<uint8_t>& out) {
    out = updated;
    return true;
  });
  EXPECT_EQ(kept, empty_page);
  // A re-save that fails leaves the update.
  std::vector<uint8_t> result = updated;
  keep_sound_resave(result, [](std::span<const uint8_t>, std::vector<uint8_t>&) { return false; });
  EXPECT_EQ(result, updated);
}

// The document's own rewrite is checked on the pages written, what makes them pages of the tree
// and the nodes above them.
TEST(ResaveCheck, RewriteReadsBackWithThePagesWritten) {
  // Two pages: objects 4 and 6, drawn by streams 5 and 7; page 0 gets stream 8 after its own.
  const auto document = PelPdfDocument::open_from_bytes(variant(nullptr));
  PelDocumentEdits edits;
  ASSERT_TRUE(add_object_text(edits, "8 0 obj\n<< /Length 5 >>\nstream\nBT ET\nendstream\nendobj\n"));
  ASSERT_TRUE(add_object_text(edits, "4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                     "/Contents [5 0 R 8 0 R] >>\nendobj\n"));
  const std::vector<uint8_t> rewritten = rewrite_document(*document, edits);
  ASSERT_FALSE(rewritten.empty());
  const std::map<int32_t, std::vector<int32_t>> drawn{{0, {5, 8}}};
  EXPECT_TRUE(rewrite_keeps_pages(*document, rewritten, edits, drawn));

  // The file as written, changed where the check must see it.
  auto changed = [&](std::string_view from, std::string_view to) {
    std::string text(rewritten.begin(), rewritten.end());
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    return PelTest::to_bytes(text);
  };
  PelDocumentEdits other_data = edits;
  other_data.streams[8].data = PelTest::to_bytes("BT ET ");
  PelDocumentEdits page_lost = edits;  // the tree itself rewritten
  page_lost.values[2] = "<< /Type /Pages /Kids [4 0 R] /Count 1 >>";
  PelDocumentEdits no_page = edits;  // the written page no longer one of the tree's pages
  no_page.values[4] = "<< /Type /Pages /Parent 2 0 R /Contents [5 0 R 8 0 R] >>";
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    std::map<int32_t, std::vector<int32_t>> drawn;
    const PelDocumentEdits& edits;
  } refused[] = {
      {"other streams drawn", rewritten, {{0, {8}}}, edits},
      {"other data", rewrite_document(*document, other_data), drawn, edits},
      {"other data read back", changed("BT ET", "BT EX"), drawn, edits},
      {"a page lost", rewrite_document(*document, page_lost), drawn, page_lost},
      {"no longer a page", rewrite_document(*document, no_page), drawn, no_page},
      {"the node above it changed", changed("/Count 2", "/Count 1"), drawn, edits},
      {"an offset leading elsewhere", changed("\n4 0 obj", "\nxx4 0 obj"), drawn, edits},
      {"no PDF at all", PelTest::to_bytes("not a PDF"), drawn, edits},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(rewrite_keeps_pages(*document, c.file, c.edits, c.drawn)) << c.name;
  }
}

// Long documents are compared on several threads: a change on any one page is found.
TEST(ResaveCheck, EveryPageOfALongDocumentIsCompared) {
  constexpr int kPages = 300;
  const std::vector<uint8_t> updated = PelTest::to_bytes(PelTest::make_text_document(kPages).build());
  for (const int changed : {-1, 0, kPages - 1}) {
    PelTest::PdfWriter writer = PelTest::make_text_document(kPages);
    // Page k is object 4 + 2k, drawn by stream 5 + 2k.
    if (changed >= 0) writer.set_stream(5 + 2 * changed, "", "BT ET");
    const std::vector<uint8_t> resaved = PelTest::to_bytes(writer.build());
    std::vector<uint8_t> result = updated;
    keep_sound_resave(result, [&](std::span<const uint8_t>, std::vector<uint8_t>& out) {
      out = resaved;
      return true;
    });
    EXPECT_EQ(result, changed < 0 ? resaved : updated) << changed;
  }
}

}  // namespace
}  // namespace PelExtract
