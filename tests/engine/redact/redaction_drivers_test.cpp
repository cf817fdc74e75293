/*
 * Tests the drivers that redact many pages or a single page, and follows their results through the
 * save into a file that qpdf checks and pdftotext reads back. Each test builds a small document,
 * gives the driver jobs (a page index with display-space rectangles) and a function that maps a
 * page box to its display matrix, then saves the redacted pages. The checks cover which pages
 * change, how a form shared between pages is copied per page, how compressed and uncompressed
 * results compare, and how a page whose content cannot be decoded is reported.
 */
#include "redact/redaction_drivers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python_module/page_display_matrix.h"
#include "redact/redaction_save.h"
#include "tests/engine/redact/redaction_test_document.h"
#include "tests/engine/support/poppler_run.h"
#include "tests/engine/support/qpdf_check.h"
#include "tests/engine/support/written_document.h"

using namespace PelExtract;

namespace {

// The cast picks the page_display_matrix that takes a PelPageBox, so the pointer has the one
// function type the drivers accept.
const PelDisplayMatrixFunction kDisplayMatrix =
    static_cast<PelMatrix (*)(const PelPageBox&)>(&PelPython::page_display_matrix);

using PelTest::text_of;

// The text pdftotext reads from one page (1-based) of the file.
std::string pdftotext_page(const std::vector<uint8_t>& pdf, int page) {
  // pdf_text takes the file as a string, so the saved bytes are turned into text first.
  return PelTest::pdf_text(text_of(pdf), page);
}

// SECRET on a line at y 700 (display y 84..94), KEEP below it at y 680.
const char* kTwoLines = "BT /F1 10 Tf 100 700 Td (SECRET) Tj 0 -20 Td (KEEP) Tj ET";
// With 500-unit widths at size 10, the six glyphs of SECRET span x 100..130, as the [-3000] in
// SinglePage shows; display y 85..93 lies inside SECRET's 84..94 and misses KEEP's 104..114.
const PelRedactRect kOverSecret = {100, 85, 130, 93};

}  // namespace

// The count never exceeds the pages to do or the threads asked for; asking for 0 threads gives 4
// here for 7 pages, and no pages give no threads.
TEST(RedactionDrivers, ThreadCount) {
  EXPECT_EQ(redact_thread_count(16, 8), 8u);
  EXPECT_EQ(redact_thread_count(2, 8), 2u);
  EXPECT_EQ(redact_thread_count(7, 0), 4u);
  EXPECT_EQ(redact_thread_count(0, 8), 0u);
}

TEST(RedactionDrivers, PagesRedactedAndSaved) {
  std::vector<PelTest::RedactPageSpec> pages = {{kTwoLines}, {kTwoLines}, {kTwoLines}};
  const std::string original = PelTest::redaction_document(pages);
  auto doc = PelTest::open_pdf(original);
  ASSERT_EQ(doc->page_count(), 3u);
  // Page 1 has no job; page 2 has a job with no rectangles and still yields a result, so two pages
  // come back.
  const PelRedactedContents contents =
      redact_pages_contents(doc, {{0, {kOverSecret}}, {2, {}}}, kDisplayMatrix);
  EXPECT_FALSE(contents.failed);
  EXPECT_EQ(contents.pages.size(), 2u);
  const std::vector<uint8_t> saved = save_redacted_pages(*doc, contents.pages);
  std::string report;
  EXPECT_TRUE(PelTest::qpdf_check(text_of(saved), &report)) << report;
  const std::string first = pdftotext_page(saved, 1);
  EXPECT_EQ(first.find("SECRET"), std::string::npos) << first;
  EXPECT_NE(first.find("KEEP"), std::string::npos) << first;
  // Page 2 had no job and page 3 had no rectangles, so both keep SECRET.
  EXPECT_NE(pdftotext_page(saved, 2).find("SECRET"), std::string::npos);
  EXPECT_NE(pdftotext_page(saved, 3).find("SECRET"), std::string::npos);

  // No job: nothing to save.
  const PelRedactedContents none = redact_pages_contents(doc, {}, kDisplayMatrix);
  EXPECT_TRUE(none.pages.empty());
  EXPECT_TRUE(save_redacted_pages(*doc, none.pages).empty());
}

// Two pages draw one form. Each page's removals go into a copy of its own: neither page loses
// the other's text, and a page that was not redacted keeps the form as it was.
TEST(RedactionDrivers, FormSharedByPagesIsCopiedPerPage) {
  PelTest::PdfWriter writer;
  writer.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 68 "
                "/Widths [500 500 500 500] >>");
  writer.set_stream(4, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << "
                       "/F1 3 0 R >> >>",
                    "BT /F1 10 Tf 100 700 Td (CD) Tj ET");
  // Both pages name this one resources object, so a change made to form 4 itself would show on
  // both pages.
  writer.set(9, "<< /XObject << /Fm1 4 0 R >> >>");  // resources shared by both pages
  const std::string page_dict =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 9 0 R /Contents ";
  writer.set(5, page_dict + "6 0 R >>");
  writer.set_stream(6, "", "/Fm1 Do");
  writer.set(7, page_dict + "8 0 R >>");
  writer.set_stream(8, "", "/Fm1 Do");
  writer.set(2, "<< /Type /Pages /Kids [5 0 R 7 0 R] /Count 2 >>");
  writer.root = 1;
  const std::string original = writer.build();
  struct Case {
    std::vector<RedactJob> jobs;
    const char* first_page;
    const char* second_page;
  } cases[] = {
      {{{0, {{101, 86, 104, 92}}}, {1, {{108, 86, 110, 92}}}}, "D", "C"},
      {{{0, {{101, 86, 104, 92}}}}, "D", "CD"},
  };
  for (const Case& c : cases) {
    // Each case opens a fresh document from the same bytes.
    auto doc = PelTest::open_pdf(original);
    const PelRedactedContents contents = redact_pages_contents(doc, c.jobs, kDisplayMatrix);
    ASSERT_EQ(contents.pages.at(0).forms.size(), 1u);
    // Page 0's Do now names its own copy, not /Fm1.
    EXPECT_EQ(text_of(contents.pages.at(0).content), " /PelRedactedForm1 Do\n\n");
    const std::vector<uint8_t> saved = save_redacted_pages(*doc, contents.pages);
    std::string report;
    EXPECT_TRUE(PelTest::qpdf_check(text_of(saved), &report)) << report;
    // pdftotext ends a page with line feeds and a form feed; stripping them leaves only the shown
    // letters.
    auto trimmed = [](std::string text) {
      while (!text.empty() && (text.back() == '\n' || text.back() == '\f' || text.back() == ' '))
        text.pop_back();
      return text;
    };
    EXPECT_EQ(trimmed(pdftotext_page(saved, 1)), c.first_page);
    EXPECT_EQ(trimmed(pdftotext_page(saved, 2)), c.second_page);
    // The workers compress what the save writes; pages the save compresses itself give the same
    // file.
    PelRedactedPages unpacked;
    // The single-page driver run on the same jobs gives results without packed data, merged into
    // one set for the save.
    for (const RedactJob& job : c.jobs)
      unpacked.merge(redact_single_page(*doc, job.page_index, job.rects, kDisplayMatrix).pages);
    ASSERT_TRUE(contents.pages.at(0).packed.has_value());
    ASSERT_TRUE(contents.pages.at(0).forms.at(0).packed.has_value());
    EXPECT_FALSE(unpacked.at(0).packed.has_value());
    // Equal bytes show that the save compresses unpacked pages exactly as the workers do.
    EXPECT_EQ(save_redacted_pages(*doc, unpacked), saved);
  }
}

TEST(RedactionDrivers, SinglePage) {
  std::vector<PelTest::RedactPageSpec> pages = {{kTwoLines}};
  auto doc = PelTest::open_pdf(PelTest::redaction_document(pages));
  // No rectangle: the content stays as it was.
  const PelRedactedContents kept = redact_single_page(*doc, 0, {}, kDisplayMatrix);
  EXPECT_EQ(text_of(kept.pages.at(0).content), std::string(kTwoLines) + "\n");
  const PelRedactedContents removed = redact_single_page(*doc, 0, {kOverSecret}, kDisplayMatrix);
  EXPECT_EQ(text_of(removed.pages.at(0).content),
            "BT /F1 10 Tf 100 700 Td  [-3000] TJ\n 0 -20 Td (KEEP) Tj ET\n");
}

// Content that the filters cannot decode is reported by page instead of being redacted into
// nothing; a Flate stream of no data is an empty page, not a broken one.
TEST(RedactionDrivers, UndecodableContentIsReportedNotRedacted) {
  // Compressed empty data, which decodes to no content at all.
  const std::string empty_flate = PelTest::zlib_compress("");
  struct Case {
    const char* label;
    std::string content_stream;  // dictionary entries, a line feed, then the data
    std::string form_stream;     // the same for a form /Fm1 the page draws, or empty
    int32_t undecodable_page;
  } cases[] = {
      {"corrupt Flate", "/Filter /FlateDecode\nnot deflated at all", "", 2},
      {"unknown filter", "/Filter /JBIG2Decode\nBT /F1 10 Tf (A) Tj ET", "", 2},
      {"form", "\n/Fm1 Do", "/Filter /FlateDecode\nxx", 2},
      {"empty Flate", "/Filter /FlateDecode\n" + empty_flate, "", -1},
      {"form of an empty Flate", "\n/Fm1 Do", "/Filter /FlateDecode\n" + empty_flate, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PelTest::PdfWriter w;
    w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int page = 0; page < 3; ++page) {
      const int number = 10 + 2 * page;
      kids += std::to_string(number) + " 0 R ";
      // Every page names form 30, but only page 2 takes the case's stream; pages 0 and 1 draw a
      // plain line and never run Do.
      w.set(number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << "
                    "/XObject << /Fm1 30 0 R >> >> /Contents " + std::to_string(number + 1) + " 0 R >>");
      const std::string stream = page == 2 ? c.content_stream : std::string("\n0 0 m 1 1 l S");
      const size_t split = stream.find('\n');
      w.set_stream(number + 1, stream.substr(0, split), stream.substr(split + 1));
    }
    // A stream is split at its first line feed: dictionary entries before it, data after it.
    const std::string form = c.form_stream.empty() ? std::string("\n0 0 m") : c.form_stream;
    w.set_stream(30, "/Type /XObject /Subtype /Form /BBox [0 0 9 9] " + form.substr(0, form.find('\n')),
                 form.substr(form.find('\n') + 1));
    w.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count 3 >>");
    w.root = 1;
    auto doc = PelTest::open_written(w);
    // Only page 2 can be undecodable, so the driver reports 2 there and -1 when everything
    // decodes.
    const PelRedactedContents many =
        redact_pages_contents(doc, {{0, {kOverSecret}}, {1, {}}, {2, {kOverSecret}}}, kDisplayMatrix);
    EXPECT_EQ(many.undecodable_page, c.undecodable_page);
    EXPECT_EQ(redact_single_page(*doc, 2, {}, kDisplayMatrix).undecodable_page, c.undecodable_page);
    // Page 0 names the broken form but never draws it, so it is never reported.
    EXPECT_EQ(redact_single_page(*doc, 0, {}, kDisplayMatrix).undecodable_page, -1);
  }
}
