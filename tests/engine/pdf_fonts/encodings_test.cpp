/*
 * Checks the built-in single-byte encoding tables and the helpers that build code maps from them.
 * It covers the number of named slots in each table, spot values from base_encoding_map, the
 * identity byte map, /Differences parsing against a map filled with sentinels, placeholder repair,
 * and the Type3 subtype and width helpers. Each test builds its own maps, so the tests share no
 * state.
 */
#include "pdf_fonts/encodings.h"

#include <gtest/gtest.h>

namespace PelExtract {
namespace {

// Counts the slots of a glyph-name table that hold a name; a null slot is a code the encoding
// leaves unnamed.
std::size_t named_codes(const PelGlyphNameTable& table) {
    std::size_t count = 0;
    for (const char* name : table) count += name != nullptr;
    return count;
}

// The counts pin each table's size exactly, so adding or dropping a single name in a table fails
// here.
TEST(StandardEncodings, NameTheCodesOfTheLatinAndExpertTables) {
    EXPECT_EQ(named_codes(kStandardEncodingNames), 149u);
    EXPECT_EQ(named_codes(kMacRomanEncodingNames), 208u);
    EXPECT_EQ(named_codes(kMacExpertEncodingNames), 165u);
    EXPECT_EQ(named_codes(kWinAnsiEncodingNames), 224u);
}

// Names are matched exactly: a leading slash, a change of letter case or an empty name gives an
// empty map. WinAnsi leaves codes 0 to 0x1F unmapped, and 0x7F and 0x9D map to the same value.
TEST(BaseEncodingMap, SpotChecks) {
    const EncodingMap win = base_encoding_map("WinAnsiEncoding");
    EXPECT_EQ(win.at(0x80), 0x20AC);
    EXPECT_EQ(win.at(0xA0), 0x20);
    EXPECT_EQ(win.at(0xAD), 0x2D);
    EXPECT_EQ(win.at(0x7F), 0x2022);
    EXPECT_EQ(win.at(0x9D), 0x2022);
    EXPECT_EQ(win.at(0x27), 0x27);
    for (int code = 0; code < 0x20; ++code) EXPECT_EQ(win.count(code), 0u);

    const EncodingMap standard = base_encoding_map("StandardEncoding");
    EXPECT_EQ(standard.at(0x27), 0x2019);
    EXPECT_EQ(standard.at(0x60), 0x2018);
    EXPECT_EQ(standard.count(0x7F), 0u);

    const EncodingMap mac = base_encoding_map("MacRomanEncoding");
    EXPECT_EQ(mac.at(0xDB), 0xA4);
    EXPECT_EQ(mac.at(0xCA), 0x20);
    EXPECT_EQ(base_encoding_map("MacExpertEncoding").at(0x56), 0xFB00);  // ff

    EXPECT_TRUE(base_encoding_map("/WinAnsiEncoding").empty());
    EXPECT_TRUE(base_encoding_map("winansiencoding").empty());
    EXPECT_TRUE(base_encoding_map("").empty());
}

TEST(IdentityByteMap, MapsEveryByteToItself) {
    const EncodingMap map = identity_byte_map();
    ASSERT_EQ(map.size(), 256u);
    EXPECT_EQ(map.at(0), 0);
    EXPECT_EQ(map.at(255), 255);
}

TEST(ApplyDifferences, WalksTheRunningCode) {
    struct Case {
        const char* dict;
        std::map<std::int32_t, std::int32_t> expected_changes;
    };
    // In [254 /A /B /C] the third name would fall on 256, past the byte range, so only 254 and 255
    // change. A name before any number ([/A 65 /B]) changes nothing, and /Z after -3 changes no
    // code in 0..255.
    const Case cases[] = {
        {"<< /Differences [32 /space /A] >>", {{32, 0x20}, {33, 0x41}}},
        {"<< /Differences [/A 65 /B] >>", {{65, 0x42}}},
        {"<< /Differences [254 /A /B /C] >>", {{254, 0x41}, {255, 0x42}}},
        // An unknown name keeps the base value and still advances; u and uni forms outside Unicode are dropped.
        {"<< /Differences [40 /nosuchglyph /B] >>", {{41, 0x42}}},
        {"<< /Differences [40 /uniD800 /uFFFFFF /C] >>", {{42, 0x43}}},
        {"<< /Differences[10/a65/g66 -3 /Z] >>", {{10, 65}, {11, 66}}},
        // A key written twice takes its last value, as every reader takes it; names of nested
        // dictionaries, strings and comments are no key.
        {"<< /Differences [65 /B] /Differences [66 /C] >>", {{66, 0x43}}},
        {"<< /X << /Differences [65 /B] >> /Y (/Differences [65 /B]) % /Differences [65 /B]\n"
         "/Differences [67 /A] >>",
         {{67, 0x41}}},
    };
    for (const Case& c : cases) {
        EncodingMap map;
        // Every code starts at 1000 + code, so any code not listed in expected_changes must still
        // hold its sentinel. For example, [32 /space /A] sets 32 and then 33, because a number
        // sets the running code and each name advances it by one.
        for (int code = 0; code < 256; ++code) map[code] = 1000 + code;
        apply_differences(c.dict, map);
        for (int code = 0; code < 256; ++code) {
            const auto change = c.expected_changes.find(code);
            EXPECT_EQ(map.at(code), change != c.expected_changes.end() ? change->second : 1000 + code)
                << c.dict << " code " << code;
        }
    }
}

// None of these calls has a usable array: the key stands alone, is absent, holds a number, or
// holds a reference. The array under /Other is not taken in its place, so the map must still equal
// a fresh identity map.
TEST(ApplyDifferences, IgnoresShortOrMissingArrays) {
    EncodingMap map = identity_byte_map();
    apply_differences("/Differences", map);
    apply_differences("<< /Type /Encoding >>", map);
    apply_differences("<< /Differences 5 >>", map);
    apply_differences("<< /Differences 5 0 R /Other [65 /B] >>", map);
    EXPECT_EQ(map, identity_byte_map());
}

// Repair needs all 256 codes to be present: with code 0 missing, the partial map keeps its
// placeholders. In the full map, code 65 gets its own value back, while 127 and the two-value
// entry at 66 are left as they were.
TEST(RestoreAsciiPlaceholders, RepairsOnlyCompleteMaps) {
    CodeToUnicodeMap map;
    for (int code = 0; code < 256; ++code) map[code] = {0xFFFD};
    map[66] = {0xFFFD, 0xFFFD};
    restore_ascii_placeholders(map);
    EXPECT_EQ(map[65], std::vector<std::int32_t>{0x41});
    EXPECT_EQ(map[127], std::vector<std::int32_t>{0xFFFD});
    EXPECT_EQ(map[66], (std::vector<std::int32_t>{0xFFFD, 0xFFFD}));

    CodeToUnicodeMap partial;
    for (int code = 1; code < 256; ++code) partial[code] = {0xFFFD};
    restore_ascii_placeholders(partial);
    EXPECT_EQ(partial[65], std::vector<std::int32_t>{0xFFFD});
}

// Accepts lower or capitalised "type3" and ignores surrounding whitespace and a leading slash, but
// rejects all caps and an inner space. The width is multiplied by the scale: 500 × 0.001 = 0.5.
TEST(Type3Helpers, SubtypeTestAndWidthScale) {
    EXPECT_TRUE(is_type3_subtype("Type3"));
    EXPECT_TRUE(is_type3_subtype("type3"));
    EXPECT_TRUE(is_type3_subtype("  /Type3\n"));
    EXPECT_FALSE(is_type3_subtype("TYPE3"));
    EXPECT_FALSE(is_type3_subtype("Type 3"));
    EXPECT_FLOAT_EQ(scale_type3_width(500.0f, 0.001f), 0.5f);
}

}  // namespace
}  // namespace PelExtract
