/*
 * Checks the PDF tokenizer primitives against tables of inputs: numbers, references, object
 * headers, names, bare tokens, literal and hex strings, and value skipping. Each case compares
 * both the result and how far the reader moved, through a `used` count or a position `p`, because
 * callers go on reading from that point. Many cases sit at edges: a view ending mid-number,
 * unterminated strings, overflow, deep nesting. Comments count as white space between tokens
 * throughout.
 */
#include "pdf/text_primitives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PelExtract;

namespace {

// The string readers take a byte vector, so the text is copied into one whose end is exactly the
// reader's end.
std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace

// Traced: "  -3.25x" uses 7 bytes, the two leading spaces plus "-3.25", stopping at x. A sign
// alone uses nothing, yet "." and "-." are consumed as 0. An exponent counts only with digits
// after it, so "1e" and "1e+" stop after "1"; "1,5" stops at the comma.
TEST(TextPrimitives, ParseRealTable) {
  struct Case {
    std::string text;
    double value;
    size_t consumed;
  };
  const Case cases[] = {
      {"  -3.25x", -3.25, 7}, {".5", 0.5, 2},   {"4.", 4.0, 2},    {".", 0.0, 1},
      {"-.", 0.0, 2},         {"+", 0.0, 0},    {"-x", 0.0, 0},    {"", 0.0, 0},
      {"1e3", 1000.0, 3},     {"2.5E-2", 0.025, 6}, {"1e", 1.0, 1}, {"1e+", 1.0, 1},
      {"1,5", 1.0, 1},
  };
  for (const Case& c : cases) {
    // Starting at 99 makes a case that never sets `used` fail, even where 0 is expected.
    size_t used = 99;
    EXPECT_DOUBLE_EQ(parse_real(c.text, &used), c.value) << c.text;
    EXPECT_EQ(used, c.consumed) << c.text;
  }
}

TEST(TextPrimitives, NumbersStopAtTheEndOfTheView) {
  // A number that ends on the last byte of a bounded view must not read past it.
  const std::string backing = "12345678";
  size_t used = 0;
  // The backing text goes on with '4', so a reader that stopped only at a non-digit would return
  // 1234, not 123.
  EXPECT_EQ(parse_integer(std::string_view(backing).substr(0, 3), &used), 123);
  EXPECT_EQ(used, 3u);
  EXPECT_DOUBLE_EQ(parse_real(std::string_view(backing).substr(0, 2), &used), 12.0);
  EXPECT_EQ(used, 2u);
  int64_t v = 0;
  EXPECT_TRUE(parse_int64(std::string_view(backing).substr(0, 4), &v, &used));
  EXPECT_EQ(v, 1234);
}

TEST(TextPrimitives, ParseIntegerTable) {
  size_t used = 0;
  EXPECT_EQ(parse_integer("+42 0 R", &used), 42);
  EXPECT_EQ(used, 3u);
  EXPECT_EQ(parse_integer("12.9", &used), 12);
  EXPECT_EQ(used, 2u);
  EXPECT_EQ(parse_integer("-", &used), 0);
  EXPECT_EQ(used, 0u);
  // 4294967297 is 2^32 + 1; the expected 1 is the low 32 bits, unlike parse_int64 below.
  EXPECT_EQ(parse_integer("4294967297", &used), 1);
}

// parse_int64 reports success separately: it reaches INT64_MIN exactly and refuses
// 9223372036854775808, one above INT64_MAX.
TEST(TextPrimitives, ParseInt64ReadsLargeOffsetsAndRefusesOverflow) {
  int64_t v = 0;
  size_t used = 0;
  EXPECT_TRUE(parse_int64(" 4294967297", &v, &used));
  EXPECT_EQ(v, 4294967297LL);
  EXPECT_TRUE(parse_int64("-9223372036854775808", &v, &used));
  EXPECT_EQ(v, INT64_MIN);
  EXPECT_FALSE(parse_int64("9223372036854775808", &v, &used));
  EXPECT_FALSE(parse_int64("x", &v, &used));
}

// Object number 0, negative numbers and a missing "R" are refused; an "R" inside a comment does
// not count, so "5 0 % R" fails.
TEST(TextPrimitives, ParseReferenceTable) {
  struct Case {
    std::string text;
    bool ok;
    int number;
    int generation;
  };
  const Case cases[] = {
      {"12 0 R", true, 12, 0}, {"12 0R", true, 12, 0},  {"12  3 R", true, 12, 3},
      {"5 0 RG", true, 5, 0},  {"0 0 R", false, 0, 0},  {"-5 0 R", false, 0, 0},
      {"5 -1 R", false, 0, 0}, {"5 0 obj", false, 0, 0}, {"5 0", false, 0, 0},
      // Object numbers that do not fit in 32 bits are refused instead of wrapping.
      {"4294967301 0 R", false, 0, 0},
      // The tokens may stand on separate lines, with comments between them.
      {"5\n0\nR", true, 5, 0}, {"5 % page content\r0 % generation\nR", true, 5, 0},
      {"% note\n5 0 R", true, 5, 0}, {"5 0 % R\n", false, 0, 0},
  };
  for (const Case& c : cases) {
    int n = -7;
    int g = -7;
    EXPECT_EQ(parse_reference(c.text, &n, &g), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(n, c.number) << c.text;
      EXPECT_EQ(g, c.generation) << c.text;
    } else {
      // On failure the outputs keep their sentinel values.
      EXPECT_EQ(n, -7) << c.text;
    }
  }
  int n = 0;
  EXPECT_TRUE(parse_reference_text("  7 0 R tail", &n));
  EXPECT_EQ(n, 7);
  // parse_reference_at leaves the position just after the "R", wherever the "R" stands.
  const std::string text = "/Contents 5\n0 % the R here is no keyword\nR /Type /Page";
  size_t at = text.find('5');
  int g = 0;
  // The comment's own "R" is skipped with the comment, so the position lands after the real
  // keyword on the next line.
  ASSERT_TRUE(parse_reference_at(text, at, &n, &g));
  EXPECT_EQ(text.substr(at), " /Type /Page");
  at = 0;
  // From 0 the text begins with a name; a failed read leaves the position where it was.
  EXPECT_FALSE(parse_reference_at(text, at, &n, &g));
  EXPECT_EQ(at, 0u);
}

TEST(TextPrimitives, ParseObjectHeader) {
  int n = 0;
  int g = 0;
  EXPECT_TRUE(parse_object_header("\n12 0 obj", &n, &g));
  EXPECT_EQ(n, 12);
  EXPECT_FALSE(parse_object_header("12 0 ob", &n, &g));
  EXPECT_FALSE(parse_object_header("0 0 obj", &n, &g));
  // Only white space or comments may precede the number, so text such as "endobj" before it makes
  // the header invalid.
  EXPECT_FALSE(parse_object_header("endobj 12 0 obj", &n, &g));
  // Comments are white space between the tokens as anywhere else.
  EXPECT_TRUE(parse_object_header("% written by hand\n13 % number\n0 obj", &n, &g));
  EXPECT_EQ(n, 13);
}

TEST(TextPrimitives, IntPairTokenAndNumberText) {
  int a = 0;
  int b = 0;
  char next = 0;
  size_t used = 0;
  // `next` is the character after the two integers and `used` includes it: "5 0 R" is 5 bytes.
  ASSERT_TRUE(parse_int_pair_token("5 0 R 7 0 R", &a, &b, &next, &used));
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(next, 'R');
  EXPECT_EQ(used, 5u);
  EXPECT_FALSE(parse_int_pair_token("5 0", &a, &b, &next, &used));
  ASSERT_TRUE(parse_int_pair_token("6 % a\n0 % b\nR", &a, &b, &next, &used));
  EXPECT_EQ(a, 6);
  EXPECT_EQ(next, 'R');
  // Traced: "6 % a\n" is 6 bytes, "0 % b\n" brings it to 12, and the "R" makes 13.
  EXPECT_EQ(used, 13u);

  float f = 0;
  EXPECT_TRUE(parse_number_text("  12.5 ", &f));
  EXPECT_FLOAT_EQ(f, 12.5f);
  // Only a single trimmed number succeeds; a second token fails it. "." passes because parse_real
  // reads it as 0.
  EXPECT_FALSE(parse_number_text("12.5 0", &f));
  EXPECT_FALSE(parse_number_text("1 0 R", &f));
  EXPECT_FALSE(parse_number_text("abc", &f));
  EXPECT_TRUE(parse_number_text(".", &f));
}

TEST(TextPrimitives, StringTokens) {
  EXPECT_TRUE(is_string_token("<>"));
  EXPECT_TRUE(is_string_token("(a)"));
  EXPECT_FALSE(is_string_token("<<"));
  EXPECT_FALSE(is_string_token("("));
  EXPECT_TRUE(is_string_token("<</A 1>>"));
}

TEST(TextPrimitives, ReadNameAndBareToken) {
  std::string text = "  /Font<<";
  size_t p = 0;
  std::string name;
  ASSERT_TRUE(read_name_at(text, p, text.size(), name));
  EXPECT_EQ(name, "Font");
  // The name stops at the '<' delimiter, 7, after the two leading spaces were skipped.
  EXPECT_EQ(p, 7u);
  text = "/A#20B ";
  p = 0;
  ASSERT_TRUE(read_name_at(text, p, text.size(), name));
  // The "#20" escape is kept as written, not decoded.
  EXPECT_EQ(name, "A#20B");
  text = "/ x";
  p = 0;
  EXPECT_FALSE(read_name_at(text, p, text.size(), name));
  // A bare slash fails with the position just past it.
  EXPECT_EQ(p, 1u);
  // The end bound is respected even when the name runs on in the backing text.
  text = "/LengthX";
  p = 0;
  ASSERT_TRUE(read_name_at(text, p, 7, name));
  EXPECT_EQ(name, "Length");
  EXPECT_EQ(parse_name_text(" % c\n/Type"), "Type");

  text = "  abc(";
  p = 0;
  std::string token;
  ASSERT_TRUE(read_bare_token_at(text, p, text.size(), token));
  EXPECT_EQ(token, "abc");
  // The second call starts at '(', a delimiter, so no bare token is read.
  EXPECT_FALSE(read_bare_token_at(text, p, text.size(), token));
}

TEST(TextPrimitives, SkipValueTable) {
  struct Case {
    std::string text;
    bool ok;
    size_t end;
  };
  // "12 0 obj" skips only the integer, since without "R" the pair is no reference; "(a\\)b(c)d)"
  // ends at 10 because the escaped ')' does not close and the inner pair balances.
  const Case cases[] = {
      {"(a\\)b(c)d) x", true, 10},
      {"<< /K [1 2] /L (x) >> x", true, 21},
      {"12 0 R x", true, 6},
      {"12 0 obj", true, 2},
      {")", false, 0},
      {"[1 2", false, 0},
      {"<414>", true, 5},
      {"<41", false, 0},
      {"(a\\\r\n\\101) x", true, 10},
      {"(tail\\", false, 0},
      {"(a(b)", false, 0},
  };
  for (const Case& c : cases) {
    size_t p = 0;
    EXPECT_EQ(skip_value_at(c.text, p, c.text.size()), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(p, c.end) << c.text;
    }
  }
}

TEST(TextPrimitives, SkipValueBoundsNesting) {
  const std::string deep(100000, '[');
  size_t p = 0;
  // 100000 open brackets are refused, where 30 levels pass and end exactly at the text's end.
  EXPECT_FALSE(skip_value_at(deep, p, deep.size()));
  std::string ok = std::string(30, '[') + std::string(30, ']');
  p = 0;
  EXPECT_TRUE(skip_value_at(ok, p, ok.size()));
  EXPECT_EQ(p, ok.size());
}

TEST(TextPrimitives, ReadLiteralStringTable) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  // \053 is '+', \101 is 'A' and \0 a NUL byte; a backslash before LF or CRLF drops the line
  // break; an unknown escape such as \q gives its letter. Unterminated text returns what was read.
  const Case cases[] = {
      {"(a\\053b\\\\c\\)d)", std::string("a+b\\c)d")},
      {"(x(y)z)", "x(y)z"},
      {"(\\101\\0)", std::string("A\0", 2)},
      {"(ab\\\ncd)", "abcd"},
      {"(ab\\\r\ncd)", "abcd"},
      {"(\\n\\t\\q)", "\n\tq"},
      {"(abc", "abc"},
      {"(a\\", "a\\"},
  };
  for (const Case& c : cases) {
    const auto buffer = bytes_of(c.text);
    size_t p = 0;
    const auto out = read_literal_string(buffer, p);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
  }
  const auto buffer = bytes_of("(abc");
  size_t p = 0;
  read_literal_string(buffer, p);
  EXPECT_EQ(p, buffer.size());
}

TEST(TextPrimitives, ReadHexStringTable) {
  struct Case {
    std::string text;
    std::string bytes;
    size_t end;
  };
  // An odd last digit is padded with 0, so "<414>" gives 0x41 0x40, "A@"; a non-hex digit counts
  // as 0, as hex_digit_value('g') shows below.
  const Case cases[] = {
      {"<48 65 6C6C 6F>", "Hello", 15},
      {"<414>", "A@", 5},
      {"<4 1\n4\t>", "A@", 8},  // white space inside a pair of digits
      {"<>", "", 2},
      {"<4G>", "@", 4},
      {"<", "", 1},
      {"<41", "A", 3},
  };
  for (const Case& c : cases) {
    const auto buffer = bytes_of(c.text);
    size_t p = 0;
    const auto out = read_hex_string(buffer, p);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
    EXPECT_EQ(p, c.end) << c.text;
  }
  const auto buffer = bytes_of("<<");
  size_t p = 0;
  EXPECT_TRUE(read_hex_string(buffer, p).empty());
  // "<<" opens a dictionary, not a hex string: nothing is read and the position stays 0.
  EXPECT_EQ(p, 0u);
}

TEST(TextPrimitives, SmallHelpers) {
  EXPECT_EQ(trim_whitespace(" \t\v a b\r\n"), "a b");
  EXPECT_EQ(trim_whitespace("   "), "");
  EXPECT_EQ(to_lower_ascii("AbC\xC4"), "abc\xC4");
  EXPECT_EQ(hex_digit_value('f'), 15);
  EXPECT_EQ(hex_digit_value('g'), 0);
  EXPECT_TRUE(is_pdf_delimiter('{'));
  EXPECT_FALSE(is_pdf_delimiter('#'));
  // \v is text white space but not PDF white space, while NUL is PDF white space.
  EXPECT_TRUE(is_text_whitespace('\v'));
  EXPECT_FALSE(is_pdf_whitespace('\v'));
  EXPECT_TRUE(is_pdf_whitespace('\0'));
  // The comment runs to the line end and the space after it is skipped, landing on 'y' at 7; a
  // start past the bound is returned unchanged.
  EXPECT_EQ(skip_space_and_comments(" % x\r\n y", 0, 8), 7u);
  EXPECT_EQ(skip_space_and_comments("   ", 5, 3), 5u);
}
