/*
 * Tests text_page_plain, which writes a page's lines with one newline between lines and between
 * blocks, joins hyphenated lines, writes nothing for image blocks, and puts higher blocks first
 * when its second argument is true.
 */
#include "python_module/plain_text.h"

#include <gtest/gtest.h>

#include "tests/engine/python_module/output_test_support.h"

namespace PelPython {
namespace {

using namespace PelOutputTest;

TEST(PlainText, LinesAndBlocksSeparatedBySingleNewlines) {
  const PelTextPage page = make_page({make_block({make_line("one", 72, 700), make_line("two", 72, 680)}),
                                      make_block({make_line("three", 72, 600), make_line("four", 72, 580)})});
  EXPECT_EQ(text_page_plain(page, false), "one\ntwo\nthree\nfour");
  // An empty page gives an empty string.
  EXPECT_EQ(text_page_plain(make_page({}), false), "");
}

TEST(PlainText, HyphenatedLinesJoin) {
  PelLineRecord minus = make_line("exam-", 72, 700);
  minus.hyphenated = true;
  PelLineRecord soft = make_line("co-", 72, 680);
  soft.hyphenated = true;
  soft.chars.back().code_point = 0xAD;
  PelLineRecord unhyphenated_dash = make_line("a-", 72, 660);
  const PelTextPage page = make_page({make_block({minus, make_line("ple", 72, 690), soft,
                                                  make_line("op", 72, 670), unhyphenated_dash,
                                                  make_line("b", 72, 650)})});
  // The hyphen or soft hyphen (0xAD) ending a line marked hyphenated is dropped and the next line
  // joined on; a dash on an unmarked line stays, followed by a newline.
  EXPECT_EQ(text_page_plain(page, false), "example\ncoop\na-\nb");
}

TEST(PlainText, ImageBlocksWriteNothingButCountAsEntries) {
  const PelTextPage page = make_page({make_image_block({0, 0, 10, 10}), make_block({make_line("text", 72, 700)}),
                                      make_image_block({0, 0, 10, 10})});
  // Only the trailing image shows, as the newline left after "text"; the leading one adds nothing.
  EXPECT_EQ(text_page_plain(page, false), "text\n");
}

TEST(PlainText, SortPutsHigherBlocksFirst) {
  const PelTextPage page = make_page({make_block({make_line("low", 72, 100)}),
                                      make_block({make_line("high", 72, 700)})});
  // Unsorted, blocks keep their stored order even when the lower one comes first.
  EXPECT_EQ(text_page_plain(page, false), "low\nhigh");
  EXPECT_EQ(text_page_plain(page, true), "high\nlow");
}

}  // namespace
}  // namespace PelPython
