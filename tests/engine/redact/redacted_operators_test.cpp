#include "redact/redacted_operators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/actual_text.h"
#include "tests/engine/support/written_document.h"

using namespace PelExtract;

namespace {

using PelTest::text_of;

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// A TJ element: a string, or a number and the text it was written with (empty for none known).
struct Element {
  std::string text;
  float number = 0.0f;
  bool is_number = false;
};
Element S(std::string text) { return {std::move(text), 0.0f, false}; }
Element N(float number, std::string written = {}) { return {std::move(written), number, true}; }

// Removed glyph: element, offset, length, advance as a TJ number.
PelProbeGlyph G(uint32_t element, uint32_t offset, float adjustment, uint32_t length = 1) {
  PelProbeGlyph glyph;
  glyph.element = element;
  glyph.offset = offset;
  glyph.length = length;
  glyph.adjustment = adjustment;
  return glyph;
}

std::string pieces_text(const std::vector<Element>& array,
                        const std::vector<PelProbeGlyph>& glyphs) {
  std::vector<std::vector<uint8_t>> strings(array.size());
  std::vector<PelShownElement> elements;
  for (size_t i = 0; i < array.size(); ++i) {
    strings[i] = bytes_of(array[i].text);
    elements.push_back(array[i].is_number
                           ? PelShownElement{true, nullptr, array[i].number, array[i].text}
                           : PelShownElement{false, &strings[i], 0.0f, {}});
  }
  std::vector<const PelProbeGlyph*> removed;
  for (const PelProbeGlyph& glyph : glyphs) removed.push_back(&glyph);
  return shown_pieces_text(redacted_pieces(elements, removed));
}

}  // namespace

// A run of removed glyphs leaves one number, its whole advance, with the array's own numbers
// beside it folded in: no removed glyph's width and no kern next to removed text survives.
TEST(RedactedOperators, RemovedRunsBecomeOneAdjustment) {
  struct Case {
    const char* label;
    std::vector<Element> array;
    std::vector<PelProbeGlyph> removed;
    std::string expected;
  } cases[] = {
      {"nothing removed", {S("AB")}, {}, "[<4142>] TJ\n"},
      {"kept numbers stay", {S("A"), N(-200), S("B")}, {}, "[<41> -200 <42>] TJ\n"},
      // A number the redaction leaves alone is written as it stood, not rounded to a float.
      {"kept numbers stay as written", {S("A"), N(-20.385f, "-20.385"), S("BC"), N(7, "+7.")},
       {G(2, 1, -500)}, "[<41> -20.385 <42> -493] TJ\n"},
      {"last glyph", {S("AB")}, {G(0, 1, -500)}, "[<41> -500] TJ\n"},
      {"whole string", {S("AB")}, {G(0, 0, -500), G(0, 1, -500)}, "[-1000] TJ\n"},
      // [(Dear ) (J) 40 (o) -10 (hn) ( Smith,)] with John removed: one number, its whole advance
      // with the kerns inside, instead of each glyph's width and each kern.
      {"name across pieces",
       {S("Dear "), S("J"), N(40), S("o"), N(-10), S("hn"), S(" Smith,")},
       {G(1, 0, -500), G(3, 0, -556), G(5, 0, -556), G(5, 1, -556)},
       "[<4465617220> -2138 <20536D6974682C>] TJ\n"},
      {"kern before and after the run",
       {S("A"), N(-30), S("B"), N(25), S("C")},
       {G(2, 0, -500)},
       "[<41> -505 <43>] TJ\n"},
      {"two runs", {S("ABCD")}, {G(0, 0, -500), G(0, 2, -600)}, "[-500 <42> -600 <44>] TJ\n"},
      {"trailing numbers after a run", {S("AB"), N(100), N(50)}, {G(0, 1, -500)},
       "[<41> -350] TJ\n"},
      {"multi-byte code", {S("\x81\x40" "A")}, {G(0, 0, -1000, 2)}, "[-1000 <41>] TJ\n"},
      {"empty array", {}, {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pieces_text(c.array, c.removed), c.expected) << c.label;
}

TEST(RedactedOperators, ShowingOperatorsBecomeOneTJ) {
  const std::vector<uint8_t> content =
      bytes_of("(AB) Tj [(A) -20 (B)] TJ (AB) ' 1 2 (AB) \" [(A)-20.385(BC)]TJ .1 /x (AB) \" ");
  struct Case {
    PelProbeOperator op;
    std::vector<PelProbeGlyph> removed;
    std::string expected;
  } cases[] = {
      {{0, 0, 7, PelProbeOperatorKind::show_string}, {G(0, 0, -500)}, " [-500 <42>] TJ\n"},
      {{0, 8, 24, PelProbeOperatorKind::show_array}, {G(2, 0, -500)}, " [<41> -520] TJ\n"},
      {{0, 25, 31, PelProbeOperatorKind::next_line_show}, {G(0, 0, -500), G(0, 1, -500)},
       " T*\n[-1000] TJ\n"},
      {{0, 32, 42, PelProbeOperatorKind::spacing_show}, {G(0, 1, -500)},
       " 1 Tw 2 Tc\nT*\n[<41> -500] TJ\n"},
      // Numbers the redaction leaves alone keep their text; a non-number spacing reads as 0.
      {{0, 43, 61, PelProbeOperatorKind::show_array}, {G(2, 1, -500)},
       " [<41> -20.385 <42> -500] TJ\n"},
      {{0, 62, 74, PelProbeOperatorKind::spacing_show}, {G(0, 1, -500)},
       " .1 Tw 0 Tc\nT*\n[<41> -500] TJ\n"},
  };
  for (const Case& c : cases) {
    std::vector<const PelProbeGlyph*> removed;
    for (const PelProbeGlyph& glyph : c.removed) removed.push_back(&glyph);
    EXPECT_EQ(rewritten_show_operator(content, c.op, removed), c.expected) << c.op.start;
  }
}

// The property list of a sequence that lost glyphs loses every text entry, whatever its value,
// and keeps the rest.
TEST(RedactedOperators, MarkedTextEntriesAreDropped) {
  struct Case {
    std::string content;
    std::string expected;
  } cases[] = {
      {"/Span <</ActualText (Top Secret) /MCID 3>> BDC", " /Span << /MCID 3>> BDC\n"},
      {"/Span<</Alt<546F70>/E (x y)/Lang (en)>>BDC", " /Span <</Lang (en)>> BDC\n"},
      {"/P <</ActualText (a) /ActualText (b) /ActualTextX 1>> BDC",
       " /P <<  /ActualTextX 1>> BDC\n"},
      {"/P /MC0 BDC", " /P /MC0 BDC\n"},
      // Read with the content lexer: NUL ends the key as white space, an escaped key goes whole,
      // a bare word goes as the value, a stray delimiter takes the rest of the list.
      {std::string("/Span <</ActualText\0(Top Secret)/MCID 3>> BDC", 45),
       " /Span <</MCID 3>> BDC\n"},
      {"/Span <</Actual#54ext (x) /MCID 3>> BDC", " /Span << /MCID 3>> BDC\n"},
      {"/P <</Alt true /MCID 2>> BDC", " /P << /MCID 2>> BDC\n"},
      {"/P <</MCID 2 /ActualText ) (x) /Lang (en)>> BDC", " /P <</MCID 2 >> BDC\n"},
      {"/P <</K [/ActualText (x)] /E<</A (x)>>%c\n/MCID 2>> BDC", " /P <</K [/ActualText (x)] %c\n/MCID 2>> BDC\n"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> content = bytes_of(c.content);
    const PelProbeOperator op{0, 0, static_cast<uint32_t>(content.size()),
                              PelProbeOperatorKind::marked};
    EXPECT_EQ(rewritten_marked_operator(content, op), c.expected) << c.content;
  }
  const std::vector<uint8_t> point = bytes_of("/P <</ActualText (gone) /MCID 1>> DP");
  const PelProbeOperator dp{0, 0, static_cast<uint32_t>(point.size()),
                            PelProbeOperatorKind::marked_point};
  EXPECT_EQ(rewritten_marked_operator(point, dp), " /P << /MCID 1>> DP\n");
}

// Whatever extraction takes for a sequence's replacement text marks the sequence, and the
// rewritten list no longer has it.
TEST(RedactedOperators, NoReplacementTextSurvivesForExtraction) {
  const std::string lists[] = {
      "<</ActualText (a)>>",
      std::string("<<\0/ActualText\0(a)\0>>", 21),
      "<</A /B /ActualText (a)>>",
      "<</K ) /ActualText (a)>>",
      "<</K true/ActualText<0061>>>",
      "<</Actual#54ext (a) /ActualText (b)>>",
      "<< % /ActualText (c)\n/ActualText (a)>>",
      "<</X [1 2] /ActualText (a) /ActualText (b)>>",
  };
  for (const std::string& list : lists) {
    std::string text;
    ASSERT_TRUE(find_actual_text(list, text)) << list;
    // The probe marks the sequence for rewriting by the same reading.
    PelContentValue operand;
    operand.type = kContentDict;
    operand.dict_text = list;
    EXPECT_TRUE(operands_hold_marked_text(std::vector<PelContentValue>{operand})) << list;
    const std::vector<uint8_t> content = bytes_of("/Span " + list + " BDC");
    const PelProbeOperator op{0, 0, static_cast<uint32_t>(content.size()),
                              PelProbeOperatorKind::marked};
    const std::string rewritten = rewritten_marked_operator(content, op);
    const size_t open = rewritten.find("<<");
    const size_t close = rewritten.rfind(">>");
    ASSERT_NE(open, std::string::npos) << list;
    EXPECT_FALSE(find_actual_text(rewritten.substr(open, close + 2 - open), text))
        << list << " -> " << rewritten;
  }
}

TEST(RedactedOperators, EditsReplaceTheirSpansOnly) {
  const std::vector<uint8_t> content = bytes_of("q (A) Tj % note\n/Fm1 Do Q");
  std::vector<PelOperatorEdit> edits = {{16, 23, " /Copy1 Do\n"}, {2, 8, " [-500] TJ\n"}};
  EXPECT_EQ(text_of(apply_operator_edits(content, edits)),
            "q  [-500] TJ\n % note\n /Copy1 Do\n Q");
  std::vector<PelOperatorEdit> none;
  EXPECT_EQ(apply_operator_edits(content, none), content);
}
