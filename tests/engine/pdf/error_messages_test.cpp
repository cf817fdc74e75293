/*
 * Tests the text of error messages: the page range messages, and printable_text, which passes
 * valid UTF-8 through, writes control bytes, DEL, NUL and invalid sequences as \xHH, and can cut
 * its output to a limit followed by "...".
 */
#include "pdf/error_messages.h"

#include <gtest/gtest.h>

#include <string>

using namespace PelExtract;

TEST(ErrorMessages, PageOutOfRangeNamesThePageAndTheCount) {
  // The count is pluralised, as in "3 pages" and "1 page", and an optional last argument names the
  // document in place of "the document".
  EXPECT_EQ(page_out_of_range("page_index", 5, 3),
            "page_index out of range: page 5 does not exist (the document has 3 pages)");
  EXPECT_EQ(page_out_of_range("src_page", -1, 1, "src"),
            "src_page out of range: page -1 does not exist (src has 1 page)");
  EXPECT_EQ(page_not_in_document(0, 0), "page 0 does not exist (the document has 0 pages)");
}

// What goes into a message becomes a Python string: it must be UTF-8, on one line, uncut by a NUL.
TEST(ErrorMessages, PrintableTextKeepsUtf8AndEscapesTheRest) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"/tmp/r\xC3\xA9sum\xC3\xA9.pdf", "/tmp/r\xC3\xA9sum\xC3\xA9.pdf"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"line\nbreak\x7F", "line\\x0Abreak\\x7F"},
      {"latin1 \xE9t\xE9", "latin1 \\xE9t\\xE9"},
      {"\xC0\xAF overlong", "\\xC0\\xAF overlong"},
      {"\xED\xA0\x80 surrogate", "\\xED\\xA0\\x80 surrogate"},
      {"\xF0\x9F\x98\x80 emoji", "\xF0\x9F\x98\x80 emoji"},
      {"cut \xE2\x82", "cut \\xE2\\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable_text(c.text), c.shown) << c.text;
  // A limit of 3 keeps three bytes and then adds "...".
  EXPECT_EQ(printable_text("abcdef", 3), "abc...");
  // file_failure quotes the escaped path in single quotes, then adds the reason.
  EXPECT_EQ(file_failure("/x\ny", "Permission denied"), "'/x\\x0Ay': Permission denied");
  EXPECT_EQ(system_reason(2), "No such file or directory");
}
