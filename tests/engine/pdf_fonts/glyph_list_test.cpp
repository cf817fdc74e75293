#include "pdf_fonts/glyph_list.h"

#include <gtest/gtest.h>

namespace PelExtract {
namespace {

TEST(GlyphList, HoldsEveryNameOfTheListWithTheFirstCodePointOfSequences) {
    const GlyphListMap& list = glyph_list();
    EXPECT_EQ(list.size(), 4281u);
    EXPECT_EQ(&list, &glyph_list());
    EXPECT_EQ(list.at("dalethatafpatah"), 0x05D3u);
    EXPECT_EQ(list.at("Omega"), 0x2126u);
}

TEST(GlyphNameToUnicode, ResolvesEveryNameForm) {
    struct Case {
        const char* name;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"A", 0x41},          {"A.sc", 0x41},        {".notdef", 0},          {"", 0},
        {"f_i", 0xFB01},      {"fi", 0xFB01},        {"f_f_l", 0xFB04},       {"f_f", 0},
        {"T_h", 0x54},        {"Euro", 0x20AC},      {"dalethatafpatah", 0x5D3},
        {"uni20AC", 0x20AC},  {"uni20ac", 0x20AC},   {"uni20AC0041", 0x20AC}, {"uni0000", 0},
        {"uniD800", 0xD800},  {"u20AC", 0x20AC},     {"u1F600", 0x1F600},     {"u123", 0},
        {"u1234567", 0},      {"uFFFFFF", 0xFFFFFF}, {"a65", 65},             {"g32", 32},
        {"65", 65},           {"g3x", 0},            {"a999999999999", 0},    {"a0", 0},
        {"7", 7},             {"zzz", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(glyph_name_to_unicode(c.name), c.expected) << c.name;
}

TEST(GlyphNameToUnicodeSequence, LigatureNamesStandForEveryComponent) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> expected;
    };
    const Case cases[] = {
        {"f_f", {'f', 'f'}},          {"f_f_i", {0xFB03}},         {"f_i", {0xFB01}},
        {"T_h", {'T', 'h'}},          {"a.sc", {'a'}},             {"f_f.alt", {'f', 'f'}},
        {"uni0644_uni0627", {0x644, 0x627}},                      {"s_t", {'s', 't'}},
        {"A", {'A'}},                 {"zzz", {}},                 {".notdef", {}},
        {"x_zzz_y", {'x', 'y'}},      {"uniD800", {}},             {"_", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(glyph_name_to_unicode_sequence(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace PelExtract
