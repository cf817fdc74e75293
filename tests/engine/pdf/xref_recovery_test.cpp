#include "pdf/xref_recovery.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/text_primitives.h"
#include "tests/engine/support/pdf_writer.h"
#include "tests/engine/support/written_document.h"

using namespace PelExtract;
using PelTest::PdfWriteOptions;
using PelTest::XrefKind;

namespace {

// A three-page document whose every object but the streams lies in object streams, cut where
// its cross-reference stream begins (so no trailer names the catalog), with `tail` appended.
std::string cut_packed_document(const std::string& tail = "") {
  PdfWriteOptions packed;
  packed.xref = XrefKind::Stream;
  packed.object_streams = true;
  PelTest::PdfWriter writer = PelTest::make_text_document(3);
  const std::string pdf = writer.build(packed);
  return pdf.substr(0, writer.xref_offset) + tail;
}

}  // namespace

TEST(XrefRecovery, ObjectsOfScannedObjectStreamsAreFound) {
  const auto doc = PelTest::open_pdf(cut_packed_document());
  EXPECT_TRUE(doc->offsets_from_scan);
  EXPECT_FALSE(doc->compressed_objects.empty());
  EXPECT_GT(doc->root_object, 0);  // found by its type
  EXPECT_EQ(doc->page_count(), 3u);
  EXPECT_FALSE(doc->pages_recovered);
  EXPECT_TRUE(doc->fallback_pages.empty());
}

TEST(XrefRecovery, TheCopyLaterInTheFileWins) {
  // Object 50 stored directly, then again in an object stream after it, then directly once more:
  // each copy replaces the one before, wherever it is stored.
  const std::string first = "%PDF-1.7\n50 0 obj\n(direct, old)\nendobj\n";
  const std::string header = "50 0 ";
  const std::string body = "(packed)";
  const std::string packed = "51 0 obj\n<< /Type /ObjStm /N 1 /First " +
                             std::to_string(header.size()) + " /Length " +
                             std::to_string(header.size() + body.size()) + " >>\nstream\n" +
                             header + body + "\nendstream\nendobj\n";
  const auto older = PelTest::open_pdf(first + packed);
  EXPECT_EQ(older->load_object(50).body_text, "(packed)");
  const auto newer = PelTest::open_pdf(first + packed + "50 0 obj\n(direct, new)\nendobj\n");
  EXPECT_EQ(trim_whitespace(newer->load_object(50).body_text), "(direct, new)");
}

TEST(XrefRecovery, TheNewestTrailerDecidesEncryptionAndCatalog) {
  // A cross-reference stream found by the scan names /Encrypt; a classic trailer appended after
  // the section "startxref" names does too.
  const std::string xref_stream =
      "60 0 obj\n<< /Type /XRef /Size 61 /W [1 2 1] /Root 1 0 R /Encrypt 59 0 R /Length 0 >>\n"
      "stream\n\nendstream\nendobj\n";
  const auto scanned = PelTest::open_pdf(cut_packed_document(xref_stream));
  EXPECT_TRUE(scanned->is_encrypted);
  EXPECT_EQ(scanned->root_object, 1);

  const std::string plain = PelTest::make_text_document(1).build();
  const std::string appended =
      plain + "trailer\n<< /Size 9 /Root 1 0 R /Encrypt 8 0 R >>\nstartxref\n%%EOF\n";
  EXPECT_FALSE(PelTest::open_pdf(plain)->is_encrypted);
  EXPECT_TRUE(PelTest::open_pdf(appended)->is_encrypted);
  // Only a trailer's own key counts.
  EXPECT_FALSE(PelTest::open_pdf(plain + "trailer\n<< /Info << /Encrypt 8 0 R >> >>\n")
                   ->is_encrypted);
}
