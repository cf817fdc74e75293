/*
 * Tests the content-stream tokenizer. scan_content_token reads one token starting at a position
 * and returns the next position. skip_inline_image_data finds where an inline image's data ends.
 * append_content_token, append_operator_line and append_bare_operator_line write tokens back out.
 * tokens_of scans a whole buffer and written serializes each token, so each expected string shows
 * both what was parsed and how it is written.
 */
#include "redact/content_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/support/written_document.h"

using namespace PelExtract;

namespace {

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<PelContentToken> tokens_of(std::string_view text) {
  const auto data = bytes_of(text);
  std::vector<PelContentToken> out;
  size_t position = 0;
  while (position < data.size()) {
    PelContentToken token;
    // The token is kept even when the scan makes no progress, and the loop then stops rather than
    // spinning at one position.
    const size_t next = scan_content_token(data.data(), position, data.size(), token);
    out.push_back(token);
    if (next <= position) break;
    position = next;
  }
  return out;
}

// The written forms of the tokens, each kind shown by its serializer; keywords as "<kw:...>".
std::string written(const std::vector<PelContentToken>& tokens) {
  std::string out;
  for (const PelContentToken& t : tokens) {
    // Keywords and none tokens are shown with markers instead of being passed to the serializer.
    if (t.kind == ContentTokenKind::keyword) out += " <kw:" + t.keyword + ">";
    else if (t.kind == ContentTokenKind::none) out += " <none>";
    else append_content_token(out, t);
  }
  return out;
}

using PelTest::text_of;

// This is the same helper as in the serializer tests, so the number cases below match those.
std::string number_text(float value) {
  char buffer[64];
  format_trimmed_number(buffer, sizeof buffer, value);
  return buffer;
}

}  // namespace

// Strings are written back as hex, so (a) becomes <61>; 1.2.3 gives the single number 1.2, while
// 1e5 splits into 1 and the keyword e5. A NUL byte stays inside a keyword, and #20 in a name is
// written as read. An unclosed dictionary yields nothing, while an unclosed array is closed at the
// end of the data, and a bracket inside a string does not close it.
TEST(ContentTokenizer, TokenSequences) {
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"  % note\r\n/F1 12 Tf", " /F1 12 <kw:Tf>"},
      {"<< /A << /B (>>) >> /C [1] >>", " << /A << /B (>>) >> /C [1] >>"},
      {"[ (a) 1.5 true /N [2] ]", " [<61> 1.5 /N [ 2]]"},
      {"-.5 1.2.3 --5 1e5", " -0.5 1.200000048 0 -5 1 <kw:e5>"},
      {") } x", " <none> <none> <kw:x>"},
      {std::string("a\0b c", 5), std::string(" <kw:a\0b> <kw:c>", 16)},
      {"/ /A#20B", " / /A#20B"},
      {"<< /A 1", ""},
      {"[1 [2 (x]) 3", " [ 1 [ 2<785D> 3]]"},
  };
  for (const Case& c : cases) {
    std::string got = written(tokens_of(c.input));
    // The final read at the end of the data gives a none token only when nothing else is left.
    if (got.size() >= 7 && got.compare(got.size() - 7, 7, " <none>") == 0 &&
        c.expected.find("<none>") == std::string::npos)
      got.resize(got.size() - 7);
    EXPECT_EQ(got, c.expected) << c.input;
  }
}

TEST(ContentTokenizer, UnbalancedDictionaryEndsTheScan) {
  const auto data = bytes_of("<< /A 1 Tf");
  PelContentToken token;
  // An unclosed dictionary consumes the rest of the data and gives a none token with no dictionary
  // text, so the scan ends there.
  EXPECT_EQ(scan_content_token(data.data(), 0, data.size(), token), data.size());
  EXPECT_EQ(token.kind, ContentTokenKind::none);
  EXPECT_TRUE(token.dict_text.empty());
}

// Octal escapes take up to three digits, and \777 wraps into one byte. An unknown escape such as
// \q or \8 keeps only its character, and a backslash before a line end joins the lines.
// Unterminated strings keep what was read. Hex strings skip spaces and non-hex characters and pad
// an odd final digit with zero.
TEST(ContentTokenizer, Strings) {
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"(a\\(b\\)c\\\\d)", "a(b)c\\d"},
      {"(x(y)z)", "x(y)z"},
      {"(\\101\\60\\7)", "\x41\x30\x07"},
      {"(a\\qb)", "aqb"},
      {"(ab\\\r\ncd)", "abcd"},
      {"(ab\\\ncd\\\rx)", "abcdx"},
      {"(\\n\\r\\t\\b\\f\\8)", "\n\r\t\b\f8"},
      {"(\\777)", "\xFF"},
      {"(open", "open"},
      {"(tail\\", "tail\\"},
      {"<48 65 6C6c6F>", "Hello"},
      {"<414>", "\x41\x40"},
      {"<4G1>", "\x41"},
      {"<41", "A"},
      {"<", ""},
  };
  for (const Case& c : cases) {
    const auto data = bytes_of(c.input);
    PelContentToken token;
    scan_content_token(data.data(), 0, data.size(), token);
    EXPECT_EQ(token.kind, ContentTokenKind::string) << c.input;
    EXPECT_EQ(text_of(token.bytes), c.expected) << c.input;
  }
}

TEST(ContentTokenizer, DeepArraysAreBoundedAndEndAtTheirBracket) {
  // A hundred thousand nested brackets: the nesting depth is bounded, yet the array still ends at
  // its matching bracket, so Tj is the next token.
  std::string deep(100000, '[');
  deep += "(x)";
  deep += std::string(100000, ']');
  deep += " Tj";
  const auto tokens = tokens_of(deep);
  ASSERT_GE(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].kind, ContentTokenKind::array);
  EXPECT_EQ(tokens[1].kind, ContentTokenKind::keyword);
  EXPECT_EQ(tokens[1].keyword, "Tj");
  std::string out;
  append_content_token(out, tokens[0]);  // finite nesting to write back
  EXPECT_FALSE(out.empty());
}

// Scanning starts after BI and stops just past the EI that ends the data. An EI counts only when
// whitespace or the end of the data follows it. An ID inside a string or dictionary of the image's
// entries does not start the data.
TEST(ContentTokenizer, InlineImageData) {
  struct Case {
    std::string input;  // text after "BI"
    std::string rest;   // what follows the end of the image
  } cases[] = {
      {"/W 4 /H 1 /BPC 8 /CS /G ID xxEIyy EI Q", " Q"},
      {"/W 1 /H 1 ID abcEI", ""},
      {"/W 1 ID a EI\x01 EI Q", " Q"},
      {"/W 1 ID no end", ""},
      {"/D [1 (ID) <</X 1>>] ID\r\nEI EI Q", " EI Q"},
  };
  for (const Case& c : cases) {
    const auto data = bytes_of(c.input);
    const size_t end = skip_inline_image_data(data.data(), 0, data.size());
    ASSERT_LE(end, data.size());
    EXPECT_EQ(c.input.substr(end), c.rest) << c.input;
  }
}

TEST(ContentTokenizer, NumberTexts) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {12.0f, "12"},        {0.5f, "0.5"},           {0.1f, "0.100000001"},
      {72.12f, "72.120002747"}, {-1234.5678f, "-1234.567749023"}, {-1e-10f, "-0"},
      {0.0f, "0"},          {100.0f, "100"},         {-3.5f, "-3.5"},
      {123456789.0f, "123456792"}, {-0.0f, "-0"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
  // Values past 1e30 get their plain digits, an infinite one the largest float.
  EXPECT_EQ(number_text(1e30f), "1000000015047466219876688855040");
  EXPECT_EQ(number_text(-std::numeric_limits<float>::infinity()),
            "-340282346638528859811704183484516925440");
  // append_number_operand writes a double beyond float range as the largest float, with a leading
  // space.
  std::string out;
  append_number_operand(out, 1e300);
  EXPECT_EQ(out, " 340282346638528859811704183484516925440");
}

TEST(ContentTokenizer, WrittenForms) {
  PelContentToken array;
  array.kind = ContentTokenKind::array;
  PelContentToken a, one, b;
  a.kind = b.kind = ContentTokenKind::string;
  a.bytes = {'a'};
  b.bytes = {'b'};
  one.kind = ContentTokenKind::number;
  one.number = 1;
  array.items = {a, one, b};
  std::string out;
  append_content_token(out, array);
  // Array items are separated by a space before numbers but not before hex strings.
  EXPECT_EQ(out, " [<61> 1<62>]");
  out.clear();
  append_operator_line(out, "Tf");
  append_bare_operator_line(out, "BT");
  // append_operator_line starts with a space, while append_bare_operator_line does not; both end
  // with a newline.
  EXPECT_EQ(out, " Tf\nBT\n");
}
