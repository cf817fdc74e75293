/*
 * Checks the content-stream operand reader. read_content_value parses one number, name, string,
 * array or dictionary and advances the position. skip_content_value must stop in the same place
 * and report the same success without keeping anything. skip_inline_image_dict moves from after BI
 * to just past the EI that ends the image. The walked helper drives the reader as callers do, and
 * a value pool lets slots that are read into again hand string storage back and forth; the tests
 * check such slots read like fresh values.
 */
#include "pdf/content_operands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pdf/limits.h"
#include "pdf/text_primitives.h"
#include "tests/engine/support/pdf_writer.h"
#include "tests/engine/support/written_document.h"

using namespace PelExtract;
using PelTest::to_bytes;

namespace {

using PelTest::text_of;

// A value as the tables below write it: numbers by value, names with their slash, strings as
// their decoded bytes in parentheses, arrays bracketed, dictionaries as their raw text.
std::string described(const PelContentValue& value) {
  switch (value.type) {
    case kContentNumber: {
      char text[32];
      // %g drops trailing zeros, so the tables write 12 rather than 12.000000 and -.5 as -0.5.
      std::snprintf(text, sizeof text, "%g", value.number);
      return text;
    }
    case kContentName: return "/" + value.name;
    case kContentString: return "(" + text_of(value.bytes) + ")";
    case kContentArray: {
      std::string out = "[";
      for (const PelContentValue& item : value.items) out += " " + described(item);
      return out + " ]";
    }
    // Dictionaries land here and print their stored raw text.
    default: return value.dict_text;
  }
}

// The content as its readers walk it: operands read one after another; where none starts, a
// lone delimiter is stepped over ("skip:") or an operator runs to the next delimiter ("op:").
std::string walked(const std::string& text) {
  // Each pass skips white space and comments, then tries a value, a lone delimiter or an operator
  // in that order.
  const auto buffer = to_bytes(text);
  std::string out;
  size_t p = 0;
  while (true) {
    skip_content_space_and_comments(buffer, p);
    if (p >= buffer.size()) break;
    PelContentValue value;
    if (read_content_value(buffer, p, value)) {
      out += " " + described(value);
      continue;
    }
    // A failed read can run to the end, as an unclosed dictionary does, so the position is checked
    // again before indexing.
    if (p >= buffer.size()) break;
    if (is_pdf_delimiter(buffer[p])) {
      out += std::string(" skip:") + static_cast<char>(buffer[p++]);
      continue;
    }
    // p still points at a byte that is neither white space nor a delimiter, so the operator takes
    // at least one byte and the loop moves forward.
    const size_t begin = p;
    while (p < buffer.size() && !is_pdf_whitespace(buffer[p]) && !is_pdf_delimiter(buffer[p])) ++p;
    out += " op:" + text.substr(begin, p - begin);
  }
  return out;
}

}  // namespace

// In the number case "1.2.3" is consumed whole as 1.2. "--5" gives a lone "-" read as 0 and then
// -5, and "1e5" reads 1, leaving "e5" as an operator. A true inside an array adds no item, and an
// unclosed dictionary at the end yields nothing.
TEST(ContentOperands, ValueSequences) {
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"  % note\r\n/F1 12 Tf", " /F1 12 op:Tf"},
      {"<< /A << /B (>>) >> /C [1] >> BDC", " << /A << /B (>>) >> /C [1] >> op:BDC"},
      {"[ (a) 1.5 true /N [2] ] TJ", " [ (a) 1.5 /N [ 2 ] ] op:TJ"},
      {"-.5 1.2.3 --5 1e5", " -0.5 1.2 0 -5 1 op:e5"},
      {") } x", " skip:) skip:} op:x"},
      // NUL is white space in content, as in every other content reader.
      {std::string("a\0b c", 5), " op:a op:b op:c"},
      {"/ /A#20B%c\n/x", " / /A B /x"},
      {"<< /A 1", ""},
      {"[1 [2 (x]) 3", " [ 1 [ 2 (x]) 3 ] ]"},
  };
  for (const Case& c : cases) EXPECT_EQ(walked(c.input), c.expected) << c.input;
}

// Every field is compared, recursing into items, so a reused slot that kept a stale name, bytes,
// dictionary text or items from an earlier value shows up as different.
bool same_value(const PelContentValue& a, const PelContentValue& b) {
  if (a.type != b.type || a.number != b.number || a.name != b.name || a.bytes != b.bytes ||
      a.dict_text != b.dict_text || a.items.size() != b.items.size()) {
    return false;
  }
  for (size_t i = 0; i < a.items.size(); ++i) {
    if (!same_value(a.items[i], b.items[i])) return false;
  }
  return true;
}

// The interpreter reads each operand into a slot that held an earlier one, of any type, and
// passes string storage between slots through a pool: every field must read as in a fresh value.
TEST(ContentOperands, ReusedValuesReadAsFreshOnes) {
  // Values of every type follow each other, so each slot holds values of changing types.
  const std::string text =
      "[(long string one)-250(two)(three)[1 [/N (x)] <<>>]] 12 /Name#20X (lit) <414243> "
      "<< /A [1 2] >> [] [(a)] 3.5 [<00410042> 10 <0043> -20 (d) 5 (e) 6 (f)] /F1 "
      "[[[[1]]] (z)] <<unbalanced [1 2 (x)] (s) 7";
  const auto buffer = to_bytes(text);
  PelContentValuePool pool;
  // Slots are taken round-robin and each round starts one slot later, so the same value meets a
  // slot that held a different earlier value.
  std::vector<PelContentValue> slots(3);
  for (int round = 0; round < 3; ++round) {
    size_t fresh_at = 0;
    size_t reused_at = 0;
    for (size_t n = round;; ++n) {
      PelContentValue fresh;
      const bool read = read_content_value(buffer, fresh_at, fresh);
      PelContentValue& reused = slots[n % slots.size()];
      // The reused read must agree with the fresh one on success and on the end position before
      // the values are compared.
      ASSERT_EQ(read_content_value(buffer, reused_at, reused, &pool), read);
      ASSERT_EQ(reused_at, fresh_at);
      if (!read) break;
      ASSERT_TRUE(same_value(reused, fresh)) << described(fresh) << " read as " << described(reused);
    }
  }
  // Some byte storage must have passed through the pool by the end.
  EXPECT_FALSE(pool.byte_buffers.empty());
}

// Literal strings nest parentheses and keep an unknown escape's letter. A backslash before CR LF,
// LF or CR joins lines. Octal takes up to three digits: \101 is 65, "A", and \777 is 511, kept as
// its low byte 0xFF. Hex strings skip spaces, pad an odd last digit with 0 (<414> gives 0x41 0x40)
// and count a non-hex byte as 0.
TEST(ContentOperands, StringTable) {
  struct Case {
    std::string input;
    std::string bytes;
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
      {"<4G1>", "\x40\x10"},  // a byte that is no digit counts as 0
      {"<41", "A"},
      {"<", ""},
  };
  for (const Case& c : cases) {
    const auto buffer = to_bytes(c.input);
    size_t p = 0;
    PelContentValue value;
    ASSERT_TRUE(read_content_value(buffer, p, value)) << c.input;
    EXPECT_EQ(value.type, kContentString) << c.input;
    EXPECT_EQ(text_of(value.bytes), c.bytes) << c.input;
    // Skipping the same input from the start must end where the read did.
    size_t skipped = 0;
    EXPECT_TRUE(skip_content_value(buffer, skipped));
    EXPECT_EQ(skipped, p) << c.input;
  }
}

TEST(ContentOperands, NumbersAndNames) {
  struct Case {
    std::string input;
    double number;
    size_t end;
  };
  const Case cases[] = {{"12 Tf", 12, 2}, {"-.5", -0.5, 3}, {"1.2.3", 1.2, 5},
                        {"--5", 0, 1},    {"+", 0, 1},      {"1e5", 1, 1}};
  for (const Case& c : cases) {
    const auto buffer = to_bytes(c.input);
    size_t p = 0;
    PelContentValue value;
    ASSERT_TRUE(read_content_value(buffer, p, value)) << c.input;
    EXPECT_EQ(value.type, kContentNumber);
    EXPECT_DOUBLE_EQ(value.number, c.number) << c.input;
    EXPECT_EQ(p, c.end) << c.input;
  }
  // Started one byte in, the same text reads -5, so the first minus alone was a number 0 of length
  // 1.
  const auto twice = to_bytes("--5");
  size_t p = 1;
  PelContentValue value;
  ASSERT_TRUE(read_content_value(twice, p, value));
  EXPECT_DOUBLE_EQ(value.number, -5);

  // A name ends at white space or a delimiter such as "(", #20 decodes to a space, and a bare
  // slash is an empty name of length 1.
  for (const auto& [input, name, end] :
       std::vector<std::tuple<std::string, std::string, size_t>>{
           {"/F1 12 Tf", "F1", 3}, {"/A#20B", "A B", 6}, {"/Name(x)", "Name", 5}, {"/ x", "", 1}}) {
    const auto buffer = to_bytes(input);
    size_t q = 0;
    PelContentValue v;
    ASSERT_TRUE(read_content_value(buffer, q, v)) << input;
    EXPECT_EQ(v.type, kContentName);
    EXPECT_EQ(v.name, name);
    EXPECT_EQ(q, end);
  }
}

TEST(ContentOperands, StringsArraysAndDictionaries) {
  auto buffer = to_bytes("(a\\) b) <48656C6C6F> <414>");
  size_t p = 0;
  PelContentValue v;
  ASSERT_TRUE(read_content_value(buffer, p, v));
  EXPECT_EQ(text_of(v.bytes), "a) b");
  ASSERT_TRUE(read_content_value(buffer, p, v));
  EXPECT_EQ(text_of(v.bytes), "Hello");
  ASSERT_TRUE(read_content_value(buffer, p, v));
  EXPECT_EQ(text_of(v.bytes), "A@");

  buffer = to_bytes("[1 (x) /N [2] true]");
  p = 0;
  PelContentValue array;
  // The true adds no item, so four items remain and the nested [2] is the fourth.
  ASSERT_TRUE(read_content_value(buffer, p, array));
  ASSERT_EQ(array.items.size(), 4u);
  EXPECT_EQ(array.items[2].name, "N");
  ASSERT_EQ(array.items[3].items.size(), 1u);
  EXPECT_EQ(p, buffer.size());

  buffer = to_bytes("<< /MCID 3 /Alt (>>) >> BDC");
  p = 0;
  PelContentValue dict;
  ASSERT_TRUE(read_content_value(buffer, p, dict));
  // The dictionary keeps its raw text, and the ">>" inside the string does not close it.
  EXPECT_EQ(dict.dict_text, "<< /MCID 3 /Alt (>>) >>");
  buffer = to_bytes("<< /A 1");
  p = 0;
  // The unclosed dictionary fails, yet its read still consumes the rest of the buffer.
  EXPECT_FALSE(read_content_value(buffer, p, dict));
  EXPECT_EQ(p, buffer.size());
}

TEST(ContentOperands, UnbalancedDictionariesStopAtTheSize) {
  for (const std::string input : {"[ << /A 1", "[<<", "<< [ (x"}) {
    const auto buffer = to_bytes(input);
    size_t p = 0;
    PelContentValue v;
    // Whether or not the read succeeds, the position must stop at the buffer's size and never pass
    // it.
    read_content_value(buffer, p, v);
    EXPECT_EQ(p, buffer.size()) << input;
  }
  const auto image = to_bytes("/W 1 <<");
  size_t p = 0;
  skip_inline_image_dict(image, p);
  EXPECT_EQ(p, image.size());
}

TEST(ContentOperands, OperatorsAndDepth) {
  for (const std::string input : {"Tj", ")", "}"}) {
    const auto buffer = to_bytes(input);
    size_t p = 0;
    PelContentValue v;
    EXPECT_FALSE(read_content_value(buffer, p, v)) << input;
    // Operators and stray closing delimiters fail without moving p.
    EXPECT_EQ(p, 0u);
  }
  const auto blank = to_bytes("  % comment\n ");
  size_t p = 0;
  PelContentValue v;
  // Input of only white space and a comment fails but is consumed to the end.
  EXPECT_FALSE(read_content_value(blank, p, v));
  EXPECT_EQ(p, blank.size());
  // Deep nesting is bounded and still consumed.
  const auto deep = to_bytes(std::string(100000, '[') + std::string(100000, ']') + " Tj");
  p = 0;
  EXPECT_TRUE(read_content_value(deep, p, v));
  EXPECT_EQ(p, 200000u);
}

TEST(ContentOperands, InlineImages) {
  auto buffer = to_bytes("/W 2 /H 1 /BPC 8 /CS /G ID AEIB EI Q");
  size_t p = 0;
  skip_inline_image_dict(buffer, p);
  // "AEIB" has no white space around its EI, so it is data. The image ends after the later " EI",
  // leaving " Q", the last two bytes.
  EXPECT_EQ(p, buffer.size() - 2);
  buffer = to_bytes("/W 2 ID EI rest EI Q");
  p = 0;
  skip_inline_image_dict(buffer, p);
  // The first EI with white space on both sides ends the image: "/W 2 ID EI" is 10 bytes.
  EXPECT_EQ(p, 10u);
  buffer = to_bytes("/W 1 ID\r\nEI Q");
  p = 0;
  skip_inline_image_dict(buffer, p);
  // The CR LF after ID separates it from the data, and the image ends after EI at byte 11.
  EXPECT_EQ(p, 11u);
  buffer = to_bytes("/W 1 ID xyz");
  p = 0;
  skip_inline_image_dict(buffer, p);
  // With no EI at all, the skip runs to the end.
  EXPECT_EQ(p, buffer.size());

  struct Case {
    std::string input;  // text after "BI"
    std::string rest;   // what follows the end of the image
  } cases[] = {
      {"/W 4 /H 1 /BPC 8 /CS /G ID xxEIyy EI Q", " Q"},
      {"/W 1 /H 1 ID abcEI", ""},
      {"/W 1 ID a EI\x01 EI Q", " Q"},
      {"/D [1 (ID) <</X 1>>] ID\r\nEI EI Q", " EI Q"},
  };
  // An ID inside a string or a nested dictionary is not the ID operator. An EI followed by a byte
  // such as 0x01, which is not white space, does not end the data.
  for (const Case& c : cases) {
    buffer = to_bytes(c.input);
    p = 0;
    skip_inline_image_dict(buffer, p);
    ASSERT_LE(p, buffer.size());
    EXPECT_EQ(c.input.substr(p), c.rest) << c.input;
  }
}

// ASCII-encoded data ends at its own end-of-data mark, which may touch the "EI"; without the
// mark in front of it, an "EI" needs white space before it as for any other data.
TEST(ContentOperands, InlineImagesWithAsciiDataEndAtTheirMark) {
  struct Case {
    std::string image;  // from after "BI"
    size_t end;         // the position after the "EI" that ends the image
  } cases[] = {
      {"/W 1 /H 1 /F /AHx ID 80>EI BT", 26},
      {"/W 1 /Filter [/ASCIIHexDecode /FlateDecode] ID 80> EI", 53},
      {"/W 1 /F /A85 ID 8E~>EI Q", 22},
      {"/W 1 /F /AHx ID 80>EIx EI", 25},      // no end there: the general search
      {"/W 1 /F /Fl ID 80>EI x EI", 25},      // not ASCII data: the mark means nothing
  };
  // In the first case "/W 1 /H 1 /F /AHx ID " is 21 bytes and the data "80>" ends at its mark at
  // 24. The touching EI then ends the image at 26.
  for (const Case& c : cases) {
    const auto buffer = to_bytes(c.image);
    size_t p = 0;
    skip_inline_image_dict(buffer, p);
    EXPECT_EQ(p, c.end) << c.image;
  }
}

// Scans that keep nothing must stop exactly where a reading scan stops, or the operators they see
// differ from the interpreter's.
TEST(ContentOperands, SkippingEndsWhereReadingEnds) {
  // The nesting goes three levels past kMaxValueNestingDepth, with a string holding "]" inside, so
  // both scans must agree beyond the bound.
  const std::string deep = std::string(kMaxValueNestingDepth + 3, '[') + "(a]) 1" +
                           std::string(kMaxValueNestingDepth + 3, ']') + " Tj";
  const std::string inputs[] = {
      "12 Tf", "-.5 x", "+", "--5", "/Name#20x Tf", "/ Tf", "(a (b) c) Tj", "(a \\) b) Tj",
      "(a \\\\) b) Tj", "(unterminated", "(\\", "<41 42 4> Tj", "<4142", "<<>> BDC",
      "<< /A (>>) /B <<>> >> BDC", "<< /A 1", "[(a) -20 (b) <43> /N [1 [2]] << /K 1 >>] TJ",
      "[(a) Tj", "[1 } 2] x", "[1 % comment ]\n 2] x", deep, "Tj", "] x", "{ x", "",
      "(ab\\\r\ncd) x", "(\\777(x)) y", "(tail\\", "<< /A <41 >> /B (<<) >> BDC",
      "<< /A <41 >> x", "[<4G1> (a\\)) ] TJ", std::string("a\0(b)\0[1]", 10),
  };
  for (const std::string& input : inputs) {
    const auto buffer = to_bytes(input);
    // Every start offset is tried, including ones inside strings, escapes and names, so the scans
    // must agree from any position, not just where values begin.
    for (size_t start = 0; start < buffer.size(); ++start) {
      size_t read_at = start, skip_at = start;
      PelContentValue value;
      const bool read = read_content_value(buffer, read_at, value);
      EXPECT_EQ(skip_content_value(buffer, skip_at), read) << input << " from " << start;
      EXPECT_EQ(skip_at, read_at) << input << " from " << start;
    }
  }
}
