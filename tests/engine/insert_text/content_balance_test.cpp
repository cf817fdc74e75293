#include "insert_text/content_balance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PelExtract {
namespace {

ContentBalance balance_of(const std::string& content) {
  return content_balance(std::vector<uint8_t>(content.begin(), content.end()));
}

TEST(ContentBalance, CountsWhatTheContentLeavesOpen) {
  struct Case {
    const char* content;
    int64_t unmatched_restores;
    int64_t open_saves;
    bool in_text_object;
    int64_t open_marked_content;
  };
  const Case cases[] = {
      {"", 0, 0, false, 0},
      {"q 1 0 0 1 5 5 cm Q", 0, 0, false, 0},
      {"2 0 0 2 0 0 cm q 0 0 9 9 re W n", 0, 1, false, 0},
      {"q Q Q 0.2 0 0 0.2 0 0 cm", 1, 0, false, 0},
      {"Q Q q", 2, 1, false, 0},
      {"q q Q Q Q q q", 1, 2, false, 0},
      // Operators inside strings, names, arrays, dictionaries, comments and inline images.
      {"(q q) Tj [(Q) 5 (q)] TJ /q gs <</Q 1>> BDC %q q\n EMC BI /W 1 /H 1 ID qQqQ EI Q", 1, 0,
       false, 0},
      {"qQ", 0, 0, false, 0},  // one operator named "qQ", neither a save nor a restore
      {"BT /F1 9 Tf (a) Tj", 0, 0, true, 0},
      {"BT ET /P BMC /Span <</ActualText (x)>> BDC EMC EMC EMC /X BMC", 0, 0, false, 1},
  };
  for (const Case& c : cases) {
    const ContentBalance b = balance_of(c.content);
    EXPECT_EQ(b.unmatched_restores, c.unmatched_restores) << c.content;
    EXPECT_EQ(b.open_saves, c.open_saves) << c.content;
    EXPECT_EQ(b.in_text_object, c.in_text_object) << c.content;
    EXPECT_EQ(b.open_marked_content, c.open_marked_content) << c.content;
  }
}

// Saves before the content, the content, the closing and one restore: the depth never falls
// below the saves made for the page and ends where it began, and the text object ends before
// any restore (a clipping text object ended after it would clip what follows).
TEST(ContentBalance, ClosingReturnsToTheInitialState) {
  for (const char* content : {"", "q", "Q", "Q Q q q q", "q Q Q q", "BT /Span <<>> BDC q",
                              "q BT 7 Tr /F1 9 Tf (a) Tj"}) {
    const ContentBalance b = balance_of(content);
    const int64_t saves = saves_needed_before(b) + 2;  // another page may need more
    const std::string closing = close_left_open(b, saves);
    if (b.in_text_object) {
      EXPECT_LT(closing.find("ET"), closing.find('Q')) << content;
    }
    std::string whole;
    for (int64_t i = 0; i < saves; ++i) whole += "q\n";
    whole += std::string(content) + "\n" + closing + "Q\n";
    int64_t depth = 0;
    int64_t lowest = 0;
    for (char c : whole) {
      depth += c == 'q' ? 1 : c == 'Q' ? -1 : 0;
      if (c == 'Q') lowest = std::min(lowest, depth);
    }
    EXPECT_EQ(depth, 0) << content;
    EXPECT_GE(lowest, 0) << content;
    const ContentBalance after = balance_of(whole);
    EXPECT_FALSE(after.in_text_object) << content;
    EXPECT_EQ(after.open_marked_content, 0) << content;
  }
  // Content that leaves nothing open needs no closing.
  EXPECT_EQ(close_left_open(balance_of("q BT ET Q"), 1), "");
  EXPECT_EQ(save_stream_object(7, 1),
            "7 0 obj\n<< /Length 3 >>\nstream\n\nq\n\nendstream\nendobj\n");
  EXPECT_EQ(save_stream_object(7, 2),
            "7 0 obj\n<< /Length 5 >>\nstream\n\nq\nq\n\nendstream\nendobj\n");
}

// A string, array or dictionary left open at the end would swallow what follows it: the closing
// ends it first, innermost first.
TEST(ContentBalance, OpenValuesAreEnded) {
  struct Case {
    const char* content;
    const char* closers;
  };
  const Case cases[] = {
      {"BT (abc Tj\n", ")"},
      {"BT (a (nested) b (deeper\n", "))"},
      {"BT (a line continued \\", ")"},
      {"BT <4142 Tj\n", ">"},
      {"BT [(a) 5 (b\n", ")]"},
      {"/P << /MCID 3 /Inner << /A [1 2\n", "]>>>>"},
      // A key without its value gets null: readers that refuse the dictionary else refuse more.
      {"/P << /Oops\n", "null >>"},
      {"/P << /A << /B\n", "null >>>>"},
      {"/P << /A 1.5 /B (x\n", ")>>"},
      {"/P << /A [1 (x) /N] /B true /C\n", "null >>"},
      {"BT (closed) Tj [(a)] TJ\n", ""},
  };
  for (const Case& c : cases) {
    const ContentBalance b = balance_of(std::string(c.content) + "\n");
    EXPECT_EQ(b.open_value_closers, c.closers) << c.content;
    // Once closed, the content reads to its end and the closing ET stands as an operator.
    const std::string whole = std::string(c.content) + "\n" + close_left_open(b, 1) + "Q\n";
    const ContentBalance after = balance_of(whole);
    EXPECT_EQ(after.open_value_closers, "") << c.content;
    EXPECT_FALSE(after.in_text_object) << c.content;
  }
}

// Image data without its EI runs to the end and would take the content placed after it for more
// of the image: the closing ends it first, on a line of its own.
TEST(ContentBalance, ImageDataLeftOpenIsEnded) {
  struct Case {
    std::string content;
    bool open;
  };
  const Case cases[] = {
      {"q BT ET BI /W 1 /H 1 /CS /G /BPC 8 /F /Fl ID x\x9c", true},
      {"BI /W 4 /H 4 /CS /G /BPC 8 ID abc", true},  // shorter than its size
      {"BI /W 4 /H 4 /CS /G /BPC 8 ID QQQ Q EI", false},
      {"BI /W 1 /H 1 /CS /G /BPC 8 /F /AHx ID 00>EI", false},
      {"BI /W 1 /H 1 /CS /G /BPC 8 ID a EI Q", false},
  };
  for (const Case& c : cases) {
    const ContentBalance b = balance_of(c.content);
    EXPECT_EQ(b.in_inline_image, c.open) << c.content;
    const std::string closing = close_left_open(b, saves_needed_before(b));
    EXPECT_EQ(closing.rfind("\nEI\n", 0) == 0, c.open) << c.content;
    const std::string whole = c.content + "\n" + closing + "Q\n";
    const ContentBalance after = balance_of(whole);
    EXPECT_FALSE(after.in_inline_image) << c.content;
    EXPECT_EQ(after.open_saves, 0) << c.content;
  }
}

}  // namespace
}  // namespace PelExtract
