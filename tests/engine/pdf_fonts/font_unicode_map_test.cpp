/*
 * Tests build_font_unicode_map and the font-dictionary name helpers against font dictionaries
 * written as text. Objects that a font refers to come from an in-memory FakeObjects table, handed
 * over as a PelFontObjectSource of three lookups by object number. Each test builds a map from one
 * dictionary string and reads it back through at(). The tests rely on at() giving an empty value
 * list for a code the map lacks, and on count() where presence alone matters. The cases cover
 * simple fonts with and without encodings and Differences, ToUnicode streams that take over,
 * composite fonts that reach a CID collection through their CMap, and fonts whose names pick a
 * symbol table.
 */
#include "pdf_fonts/font_unicode_map.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pdf_fonts/builtin_cmaps.h"
#include "pdf_fonts/font_descriptor.h"
#include "tests/engine/pdf_fonts/unicode_values.h"

namespace PelExtract {
namespace {

using PelFontTest::at;
using PelFontTest::Values;

// Objects of a small in-memory document: number -> (dictionary text, body text, stream bytes).
struct FakeObjects {
    // One object as the source hands it out: the text dict_text returns, the text body_text
    // returns, and the bytes stream_bytes returns.
    struct Object {
        std::string dict;
        std::string body;
        std::string stream;
    };
    // Keyed by object number. A number that is absent yields an empty string or an empty byte
    // vector, never an exception.
    std::map<std::int32_t, Object> objects;

    // The lambdas capture this, so the source reads the live map: objects added after source() is
    // called are visible, and the source must not outlive its FakeObjects.
    PelFontObjectSource source() const {
        PelFontObjectSource s;
        // Checking count before at() keeps an unknown number from throwing std::out_of_range; such
        // a number reads as an empty string.
        s.dict_text = [this](std::int32_t n) { return objects.count(n) ? objects.at(n).dict : std::string(); };
        s.body_text = [this](std::int32_t n) { return objects.count(n) ? objects.at(n).body : std::string(); };
        // The stream string is copied byte for byte into the vector, so a CMap written as text
        // arrives unchanged.
        s.stream_bytes = [this](std::int32_t n) {
            if (!objects.count(n)) return std::vector<std::uint8_t>();
            const std::string& bytes = objects.at(n).stream;
            return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        };
        return s;
    }
    // The dictionary is a fixed stub. stream_bytes returns the stored string whatever /Length
    // says, so a CMap of any length can be stored this way.
    void add_cmap(std::int32_t number, const std::string& cmap) { objects[number] = {"<< /Length 1 >>", "", cmap}; }
};

// Control codes name no character of a font without an encoding: they stay unmapped.
TEST(FontUnicodeMap, SimpleFontWithoutEncodingIsTheIdentityOutsideTheControls) {
    FakeObjects doc;
    const CodeToUnicodeMap map = build_font_unicode_map("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                                        doc.source());
    // C0 codes 0x00–0x1F are 32 codes, and 0x7F makes 33, so 256 - 33 = 223 entries remain once
    // the controls stay unmapped.
    ASSERT_EQ(map.size(), 256u - 33u);
    EXPECT_EQ(map.count(0), 0u);
    EXPECT_EQ(map.count(12), 0u);
    EXPECT_EQ(map.count(0x7F), 0u);
    EXPECT_EQ(at(map, 0x20), Values{0x20});
    // 0x92 is neither a C0 code nor 0x7F, so it maps to itself here; without an encoding it is not
    // read as Windows-1252 (compare the WinAnsi test).
    EXPECT_EQ(at(map, 0x92), Values{0x92});
}

// After 20 each name takes the next code: f_f 20, f_f_i 21, T_h 22, a.sc 23, uni0644_uni0627 24,
// zzz 25. Then 65 restarts the count, so the second zzz lands on 65.
TEST(FontUnicodeMap, DifferencesGlyphNamesFollowTheGlyphListRules) {
    FakeObjects doc;
    const CodeToUnicodeMap map = build_font_unicode_map(
        "<< /Type /Font /Subtype /Type1 /BaseFont /X /Encoding << /Differences "
        "[20 /f_f /f_f_i /T_h /a.sc /uni0644_uni0627 /zzz 65 /zzz] >> >>",
        doc.source());
    // An underscore-joined name yields one value per component, while f_f_i is expected as the
    // single ligature 0xFB03.
    EXPECT_EQ(at(map, 20), (Values{'f', 'f'}));
    EXPECT_EQ(at(map, 21), Values{0xFB03});
    EXPECT_EQ(at(map, 22), (Values{'T', 'h'}));
    // The suffix after the dot is ignored, so a.sc reads as plain a.
    EXPECT_EQ(at(map, 23), Values{'a'});
    EXPECT_EQ(at(map, 24), (Values{0x644, 0x627}));
    EXPECT_EQ(map.count(25), 0u);           // unresolved name on a control code: nothing
    EXPECT_EQ(at(map, 65), Values{'A'});    // unresolved name keeps the base value
}

TEST(FontUnicodeMap, WinAnsiFontWithPartialToUnicode) {
    FakeObjects doc;
    // Three bfchar sections, read together: 41→005A, 07→0001 (a control), 42→0093 (a C1 code),
    // 43→0081, 09→0009.
    doc.add_cmap(9, "2 beginbfchar <41> <005A> <07> <0001> endbfchar 1 beginbfchar <42> <0093> endbfchar "
                    "2 beginbfchar <43> <0081> <09> <0009> endbfchar");
    const CodeToUnicodeMap map = build_font_unicode_map(
        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial /Encoding /WinAnsiEncoding /ToUnicode 9 0 R >>",
        doc.source());
    EXPECT_EQ(at(map, 0x41), Values{0x5A});    // ToUnicode wins over the encoding
    EXPECT_EQ(at(map, 0x42), Values{0x201C});  // C1 control read as Windows-1252
    EXPECT_EQ(at(map, 0x43), Values{0x81});    // undefined in Windows-1252: kept
    EXPECT_EQ(at(map, 0x44), Values{0x44});    // from WinAnsiEncoding
    EXPECT_EQ(at(map, 0x80), Values{0x20AC});
    EXPECT_EQ(at(map, 0x09), Values{0x09});    // TAB survives the control-character repair
    EXPECT_TRUE(at(map, 0x07).empty());        // dropped, and WinAnsiEncoding names nothing there
    // 0x1F has no ToUnicode entry, and WinAnsiEncoding gives nothing for it, so the map holds
    // nothing there.
    EXPECT_TRUE(at(map, 0x1F).empty());
}

// The font has no /Encoding, so codes outside ToUnicode fall back to the identity. That fills
// 0x43, but not control code 7, whose own entry was dropped.
TEST(FontUnicodeMap, ControlEntryIsDroppedAndTheIdentityGivesNoControl) {
    FakeObjects doc;
    doc.add_cmap(9, "1 beginbfchar <07> <0001> <41> <0042> endbfchar");
    const CodeToUnicodeMap map =
        build_font_unicode_map("<< /Subtype /Type1 /BaseFont /Foo /ToUnicode 9 0 R >>", doc.source());
    EXPECT_TRUE(at(map, 7).empty());
    EXPECT_EQ(at(map, 0x41), Values{0x42});
    EXPECT_EQ(at(map, 0x43), Values{0x43});
}

TEST(FontUnicodeMap, ReferencedEncodingDictionaryWithDifferences) {
    FakeObjects doc;
    // The encoding is a separate dictionary reached by reference: a MacRoman base, with
    // Differences at 65 (Euro) and 66 (a surrogate uni name).
    doc.objects[5] = {"<< /Type /Encoding /BaseEncoding /MacRomanEncoding /Differences [65 /Euro /uniD800] >>", "", ""};
    const CodeToUnicodeMap map = build_font_unicode_map("<< /Subtype /Type1 /BaseFont /F /Encoding 5 0 R >>",
                                                        doc.source());
    EXPECT_EQ(at(map, 65), Values{0x20AC});
    EXPECT_EQ(at(map, 66), Values{0x42});  // a surrogate name leaves the base value
    // MacRomanEncoding's value at 0xCA is expected to come out as a plain space, 0x20.
    EXPECT_EQ(at(map, 0xCA), Values{0x20});
    // 0x10 is a control code that MacRoman names nothing for, so it stays empty.
    EXPECT_TRUE(at(map, 0x10).empty());
}

// Three fonts over one descendant: Identity-H without ToUnicode, a predefined UCS2 CMap, then
// Identity-H with its own ToUnicode.
TEST(FontUnicodeMap, CompositeFontTakesItsCollectionWithoutToUnicode) {
    FakeObjects doc;
    // The descendant names its collection through object 21 rather than inline, so the reference
    // has to be followed.
    doc.objects[20] = {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular "
                       "/CIDSystemInfo 21 0 R >>", "", ""};
    doc.objects[21] = {"<< /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>", "", ""};
    const std::string font = "<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular-Identity-H "
                             "/Encoding /Identity-H /DescendantFonts [20 0 R] >>";
    const CodeToUnicodeMap map = build_font_unicode_map(font, doc.source());
    // Under Identity-H each code is a CID, so the map has exactly as many entries as the
    // collection's builtin Adobe-Japan1-UCS2 CMap; CID 843 gives 0x3042.
    EXPECT_EQ(map.size(), find_builtin_cmap("Adobe-Japan1-UCS2").size());
    EXPECT_EQ(at(map, 843), Values{0x3042});
    EXPECT_TRUE(at(map, 0x1000000).empty());

    const std::string ucs2 = "<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular "
                             "/Encoding /UniJIS-UCS2-H /DescendantFonts [20 0 R] >>";
    // With the UniJIS-UCS2-H encoding the test expects no map at all.
    EXPECT_TRUE(build_font_unicode_map(ucs2, doc.source()).empty());

    doc.add_cmap(30, "1 beginbfchar <0003> <0041> endbfchar");
    // Drops the closing ">>" (two characters) and appends a /ToUnicode entry, keeping every other
    // key of the Identity-H font.
    const std::string with_tounicode = font.substr(0, font.size() - 2) + "/ToUnicode 30 0 R >>";
    const CodeToUnicodeMap own = build_font_unicode_map(with_tounicode, doc.source());
    // Once the font has its own ToUnicode, the collection is not merged in: one entry only.
    EXPECT_EQ(own.size(), 1u);
    EXPECT_EQ(at(own, 3), Values{0x41});
}

// Under a CMap other than the identity the code is no CID: it leads to one through the predefined
// CMap (Shift-JIS, EUC, ...) or the embedded CMap's cid sections, and the CID to the collection's
// characters.
TEST(FontUnicodeMap, CompositeFontCodesReachTheCollectionThroughTheirCMap) {
    FakeObjects doc;
    // The CIDSystemInfo is inline here, unlike the referenced one in the previous test.
    doc.objects[20] = {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular "
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> >>", "", ""};
    // A one-byte codespace: cidchar 41→843 and 42→845, cidrange 60–61→847 and 848. The /WMode line
    // comes before the sections.
    doc.add_cmap(31, "/WMode 1 def 1 begincodespacerange <00> <FF> endcodespacerange "
                     "2 begincidchar <41> 843 <42> 845 endcidchar 1 begincidrange <60> <61> 847 endcidrange");
    struct Case {
        const char* encoding;
        std::vector<std::pair<std::int32_t, Values>> expected;
        std::vector<std::int32_t> absent;
    };
    // Each case gives the /Encoding value, the codes with their expected values, and codes that
    // must be absent. 843 is a CID, not a code, under every one of these CMaps. 0x43 lies outside
    // the embedded CMap's cid sections.
    const Case cases[] = {
        {"/90ms-RKSJ-H", {{0x82A0, {0x3042}}, {0x41, {'A'}}, {0xB1, {0xFF71}}}, {843}},
        {"/90ms-RKSJ-V", {{0x82A0, {0x3042}}, {0x815B, {0x30FC}}}, {843}},
        {"/EUC-H", {{0xA4A2, {0x3042}}}, {843}},
        {"31 0 R", {{0x41, {0x3042}}, {0x42, {0x3044}}, {0x60, {0x3046}}, {0x61, {0x3047}}}, {843, 0x43}},
    };
    for (const Case& c : cases) {
        // A fresh Type0 dictionary per case, differing only in /Encoding; the descendant object 20
        // is shared.
        const std::string font = std::string("<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding ") +
                                 c.encoding + " /DescendantFonts [20 0 R] >>";
        const CodeToUnicodeMap map = build_font_unicode_map(font, doc.source());
        // On failure the message names the encoding and the code, so a failing case can be told
        // apart.
        for (const auto& [code, values] : c.expected) EXPECT_EQ(at(map, code), values) << c.encoding << " " << code;
        for (std::int32_t code : c.absent) EXPECT_TRUE(at(map, code).empty()) << c.encoding << " " << code;
    }
}

// /ToUnicode here is a name, not a stream reference, and is looked up among the builtin CMaps.
TEST(FontUnicodeMap, ToUnicodeNameUsesTheBuiltinCMap) {
    FakeObjects doc;
    const CodeToUnicodeMap map = build_font_unicode_map(
        "<< /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /ToUnicode /Identity-H >>", doc.source());
    EXPECT_EQ(at(map, 0x4E00), Values{0x4E00});
    // 0xD800 is a surrogate, so no entry is expected for it.
    EXPECT_TRUE(at(map, 0xD800).empty());
}

// Every one of the 256 codes is mapped to U+FFFD, the replacement character.
TEST(FontUnicodeMap, Type3PlaceholdersBecomeTheirAsciiCodes) {
    FakeObjects doc;
    std::string cmap = "256 beginbfchar\n";
    for (int code = 0; code < 256; ++code) {
        char line[32];
        // Each line reads "<XX> <FFFD>": the code as two upper-case hex digits. The 32-byte buffer
        // holds the 13 characters with room to spare.
        std::snprintf(line, sizeof line, "<%02X> <FFFD>\n", code);
        cmap += line;
    }
    doc.add_cmap(9, cmap + "endbfchar");
    const CodeToUnicodeMap map = build_font_unicode_map(
        "<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /ToUnicode 9 0 R >>", doc.source());
    // Code 65 is an ASCII code and becomes 0x41, while code 200 lies past ASCII and keeps 0xFFFD.
    EXPECT_EQ(at(map, 65), Values{0x41});
    EXPECT_EQ(at(map, 200), Values{0xFFFD});
}

TEST(FontUnicodeMap, SymbolicTablesFillMissingAndPrivateUseEntriesOfSimpleFonts) {
    FakeObjects doc;
    // One ToUnicode is shared by several fonts: 61→α (03B1), 62→a private-use value (F062),
    // 21→bullet (2022).
    doc.add_cmap(9, "3 beginbfchar <61> <03B1> <62> <F062> <21> <2022> endbfchar");
    const CodeToUnicodeMap symbol = build_font_unicode_map(
        "<< /Subtype /TrueType /BaseFont /ABCDEF+SymbolMT /ToUnicode 9 0 R >>", doc.source());
    EXPECT_EQ(at(symbol, 0x61), Values{0x03B1});  // the producer's own value stays
    EXPECT_EQ(at(symbol, 0x62), Values{0x03B2});  // a private-use value gives way to the table
    EXPECT_EQ(at(symbol, 0x63), Values{0x03C7});  // missing in ToUnicode: from the table
    EXPECT_EQ(at(symbol, 0x21), Values{0x2022});
    // 0x4E is not in ToUnicode, so it comes from the table picked by the SymbolMT name.
    EXPECT_EQ(at(symbol, 0x4E), Values{0x039D});

    const CodeToUnicodeMap open_symbol = build_font_unicode_map(
        "<< /Subtype /TrueType /BaseFont /BCDEFG+OpenSymbol /ToUnicode 9 0 R >>", doc.source());
    EXPECT_EQ(at(open_symbol, 0x21), Values{0x2022});  // LibreOffice bullets keep their ToUnicode value

    // CMMI10 has neither ToUnicode nor Encoding, so only its name's table and the identity can
    // supply values.
    const CodeToUnicodeMap cmmi = build_font_unicode_map("<< /Subtype /Type1 /BaseFont /CMMI10 >>", doc.source());
    EXPECT_EQ(at(cmmi, 0x0B), Values{0x03B1});
    // 0x41 is not in the CMMI table and falls back to the identity.
    EXPECT_EQ(at(cmmi, 0x41), Values{0x41});
    EXPECT_TRUE(at(cmmi, 0x7F).empty());  // the table holds no 0x7F, and the identity no control

    // The three names, one with a subset prefix, are all expected to pick the same table.
    for (const char* name : {"ABCDEF+CMSY10", "CMBSY7", "VRVCRQ+LMMathSymbols10-Regular"}) {
        const std::string font = std::string("<< /Subtype /Type1 /BaseFont /") + name + " >>";
        const CodeToUnicodeMap cmsy = build_font_unicode_map(font, doc.source());
        EXPECT_EQ(at(cmsy, 0x00), Values{0x2212}) << name;
        EXPECT_EQ(at(cmsy, 0x68), Values{0x27E8}) << name;  // langle, not the Symbol font's eta
    }
    const CodeToUnicodeMap lmmi = build_font_unicode_map(
        "<< /Subtype /Type1 /BaseFont /KTHAZK+LMMathItalic10-Regular >>", doc.source());
    EXPECT_EQ(at(lmmi, 0x0B), Values{0x03B1});
    // Both spellings are expected to give the same dingbat at 0x21.
    for (const char* name : {"ZapfDingbats", "Dingbats"}) {
        const std::string font = std::string("<< /Subtype /Type1 /BaseFont /") + name + " >>";
        EXPECT_EQ(at(build_font_unicode_map(font, doc.source()), 0x21), Values{0x2701}) << name;
    }
}

// Ghostscript writes the glyph names of a TeX math font into /Differences; a name the glyph list
// knows is the text, whatever table the font's name picks. Codes it leaves out, and names that
// stand for no character or for a private-use one, still come from the table.
TEST(FontUnicodeMap, GlyphsNamedByDifferencesWinOverTheNamesTable) {
    // Object 7: codes 0, 110 and 112 carry names the glyph list knows; 113 carries a name with no
    // character; 114 carries a private-use uni name.
    FakeObjects doc;
    doc.objects[7] = {"<< /Type /Encoding /BaseEncoding /WinAnsiEncoding "
                      "/Differences [0 /minus 110 /backslash 112 /radical 113 /g42 114 /uniF062] >>", "", ""};
    // Each of these fonts declares Flags 4 inline; the test expects the named codes to be the same
    // across all three names.
    for (const char* name : {"VNLJJP+LMMathSymbols10-Regular", "SymbolMT", "CMSY10"}) {
        const std::string font = std::string("<< /Subtype /Type1 /BaseFont /") + name +
                                 " /Encoding 7 0 R /FontDescriptor << /Flags 4 >> >>";
        const CodeToUnicodeMap map = build_font_unicode_map(font, doc.source());
        EXPECT_EQ(at(map, 0), Values{0x2212}) << name;
        EXPECT_EQ(at(map, 110), Values{0x5C}) << name;
        EXPECT_EQ(at(map, 112), Values{0x221A}) << name;
    }
    // The same encoding on SymbolMT without a descriptor: codes the Differences skip, or name
    // badly, fall to the table.
    const std::string symbol = "<< /Subtype /Type1 /BaseFont /SymbolMT /Encoding 7 0 R >>";
    const CodeToUnicodeMap map = build_font_unicode_map(symbol, doc.source());
    EXPECT_EQ(at(map, 0x61), Values{0x03B1});  // not named: the table
    EXPECT_EQ(at(map, 113), Values{0x03B8});   // a name without a character: the table
    EXPECT_EQ(at(map, 114), Values{0x03C1});   // a private-use character: the table
}

// A font that declares itself non-symbolic and names a standard encoding is read by it, whatever
// its name says; a symbolic one, or one without an encoding, is read by its name's table.
TEST(FontUnicodeMap, ExplicitEncodingOfANonsymbolicFontWinsOverTheName) {
    // Descriptor 7 declares Flags 32 and descriptor 8 declares Flags 4; the cases below refer to
    // them.
    FakeObjects doc;
    doc.objects[7] = {"<< /Type /FontDescriptor /Flags 32 >>", "", ""};
    doc.objects[8] = {"<< /Type /FontDescriptor /Flags 4 >>", "", ""};
    // w is the value expected for code 'W' (0x57): 'W' when WinAnsi decides, 0x03A9 when the
    // name's table decides.
    const struct {
        const char* font;
        std::int32_t w;
    } cases[] = {
        {"<< /Subtype /TrueType /BaseFont /SegoeUISymbol /Encoding /WinAnsiEncoding /FontDescriptor 7 0 R >>", 'W'},
        {"<< /Subtype /TrueType /BaseFont /SegoeUISymbol /Encoding << /BaseEncoding /WinAnsiEncoding >> "
         "/FontDescriptor << /Flags 32 >> >>", 'W'},
        {"<< /Subtype /TrueType /BaseFont /SegoeUISymbol /Encoding /WinAnsiEncoding /FontDescriptor 8 0 R >>", 0x03A9},
        {"<< /Subtype /TrueType /BaseFont /SegoeUISymbol /FontDescriptor 7 0 R >>", 0x03A9},
        {"<< /Subtype /TrueType /BaseFont /SegoeUISymbol /Encoding /WinAnsiEncoding >>", 0x03A9},
    };
    for (const auto& c : cases) {
        // The message names the font dictionary of a failing case.
        EXPECT_EQ(at(build_font_unicode_map(c.font, doc.source()), 'W'), Values{c.w}) << c.font;
    }
}

// A Type0 font whose name contains Symbol: no table entries are added to its one ToUnicode entry.
TEST(FontUnicodeMap, CompositeFontsNamedSymbolKeepTheirOwnMap) {
    FakeObjects doc;
    doc.add_cmap(9, "1 beginbfchar <0021> <2022> endbfchar");
    const CodeToUnicodeMap map = build_font_unicode_map(
        "<< /Subtype /Type0 /BaseFont /ABCDEF+MS-Symbol /Encoding /Identity-H /ToUnicode 9 0 R >>", doc.source());
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(at(map, 0x21), Values{0x2022});
}

// A short letter prefix before the first '+' is dropped (six, two or one letters), while eight
// letters or an empty prefix keep the name. A single leading '/' goes, and a comma is left alone.
TEST(FontDictionaryNames, NormalizeBaseFontName) {
    const std::pair<const char*, const char*> cases[] = {
        {"/ABCDEF+Helvetica-Bold", "Helvetica-Bold"}, {"A+B", "B"}, {"+Foo", "+Foo"},
        {"ABCDEFGH+Foo", "ABCDEFGH+Foo"}, {"AB+C+D", "C+D"}, {"//X", "/X"}, {"/", ""},
        {"Arial,BoldItalic", "Arial,BoldItalic"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize_base_font_name(in), out) << in;
}

// Registry and Ordering are joined with a hyphen, whether they are written as strings, names or
// hex strings. A missing Ordering, or an empty dictionary, gives an empty name.
TEST(FontDictionaryNames, CidCollectionName) {
    EXPECT_EQ(cid_collection_name("<< /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>"), "Adobe-Japan1");
    EXPECT_EQ(cid_collection_name("<< /Registry /Adobe /Ordering <4B6F72656131> >>"), "Adobe-Korea1");
    EXPECT_EQ(cid_collection_name("<< /Registry (Adobe) /Supplement 6 >>"), "");
    EXPECT_EQ(cid_collection_name(""), "");
}

// A direct array gives its first reference; a reference to an array (object 7's body) is followed.
// A reference to an object with no array body (8 is absent) is returned as it stands, and a
// missing key gives -1.
TEST(FontDictionaryNames, FirstDescendantFont) {
    FakeObjects doc;
    doc.objects[7] = {"", "[12 0 R]", ""};
    EXPECT_EQ(first_descendant_font("<< /DescendantFonts [ 4 0 R ] >>", doc.source()), 4);
    EXPECT_EQ(first_descendant_font("<< /DescendantFonts 7 0 R >>", doc.source()), 12);
    EXPECT_EQ(first_descendant_font("<< /DescendantFonts 8 0 R >>", doc.source()), 8);
    EXPECT_EQ(first_descendant_font("<< /Subtype /Type0 >>", doc.source()), -1);
}

}  // namespace
}  // namespace PelExtract
