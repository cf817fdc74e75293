/*
 * Checks the fixed table of 25 named CMaps and the code-to-Unicode maps that find_builtin_cmap
 * expands from it on first use. Each name is built once and returned by reference from then on.
 * Any unknown name gets one shared empty map. builtin_unicode_map_for_collection picks a table
 * from a collection name. expand_builtin_cmap turns ranges, multi-value rows and a value pool into
 * a map, dropping values outside Unicode.
 */
#include "pdf_fonts/builtin_cmaps.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/engine/pdf_fonts/unicode_values.h"

namespace PelExtract {
namespace {

using PelFontTest::at;
using PelFontTest::Values;

// Table order is fixed: index 0 and index 24 are the first and last names. An entry can refer to
// another table by its usecmap name.
TEST(BuiltinCMaps, TableHoldsTheTwentyFiveNames) {
    ASSERT_EQ(kBuiltinCMapCount, 25u);
    EXPECT_STREQ(kBuiltinCMapTable[0].name, "Adobe-CNS1-UCS2");
    EXPECT_STREQ(kBuiltinCMapTable[24].name, "UniKS-UTF16-V");
    EXPECT_STREQ(kBuiltinCMapTable[5].cmap->usecmap_name, "Identity-H");
}

TEST(BuiltinCMaps, EntryCounts) {
    struct Case {
        const char* name;
        std::size_t entries;
    };
    const Case cases[] = {
        {"Adobe-CNS1-UCS2", 19088}, {"Adobe-GB1-UCS2", 30284}, {"Adobe-Japan1-UCS2", 23058},
        {"Adobe-Korea1-UCS2", 18076}, {"Identity-H", 63487},    {"Identity-V", 0},
        {"TrueType-UCS2", 255},     {"UniCNS-UCS2-H", 37},     {"UniCNS-UCS2-V", 20},
        {"UniCNS-UTF16-H", 3731},   {"UniCNS-UTF16-V", 20},    {"UniGB-UCS2-H", 3},
        {"UniGB-UCS2-V", 36},       {"UniGB-UTF16-H", 1372},   {"UniGB-UTF16-V", 35},
        {"UniJIS-UCS2-H", 57},      {"UniJIS-UCS2-V", 251},    {"UniJIS-UCS2-HW-H", 96},
        {"UniJIS-UCS2-HW-V", 347},  {"UniJIS-UTF16-H", 5644},  {"UniKS-UCS2-H", 0},
        {"UniKS-UCS2-V", 38},       {"UniKS-UTF16-H", 162},    {"UniKS-UTF16-V", 38},
    };
    // Identity-H's count follows from its rule: 65536 codes, minus code 0, minus the 2048
    // surrogates 0xD800..0xDFFF, gives 63487.
    for (const Case& c : cases) EXPECT_EQ(find_builtin_cmap(c.name).size(), c.entries) << c.name;
}

// The four Adobe collection maps agree that CID 0 maps to U+FFFD and CID 1 to a space. A value is
// a list: Japan1 CID 8189 yields three characters. Korea1 CID 8193 shows a gap inside the covered
// range.
TEST(BuiltinCMaps, TellingRows) {
    for (const char* name : {"Adobe-CNS1-UCS2", "Adobe-GB1-UCS2", "Adobe-Japan1-UCS2", "Adobe-Korea1-UCS2"}) {
        EXPECT_EQ(at(find_builtin_cmap(name), 0), Values{0xFFFD}) << name;
        EXPECT_EQ(at(find_builtin_cmap(name), 1), Values{0x20}) << name;
    }
    const CodeToUnicodeMap& japan = find_builtin_cmap("Adobe-Japan1-UCS2");
    EXPECT_EQ(at(japan, 843), Values{0x3042});
    EXPECT_EQ(at(japan, 8189), (Values{0x73, 0x65, 0x63}));
    EXPECT_TRUE(at(japan, 23058).empty());
    const CodeToUnicodeMap& korea = find_builtin_cmap("Adobe-Korea1-UCS2");
    EXPECT_EQ(at(korea, 1086), Values{0xAC00});
    EXPECT_EQ(at(korea, 8297), (Values{0x31, 0x20DE}));
    EXPECT_TRUE(at(korea, 8193).empty());
    EXPECT_EQ(at(find_builtin_cmap("Adobe-CNS1-UCS2"), 595), Values{0x4E00});

    const CodeToUnicodeMap& truetype = find_builtin_cmap("TrueType-UCS2");
    // Codes 3 and 36 map to U+0020 and U+0041, both code plus 29, while 210 and 257 break that
    // offset. Codes 0..2 have no entry.
    EXPECT_EQ(at(truetype, 3), Values{0x20});
    EXPECT_EQ(at(truetype, 36), Values{0x41});
    EXPECT_EQ(at(truetype, 210), Values{0xF8FF});
    EXPECT_EQ(at(truetype, 257), Values{0x111});
    EXPECT_TRUE(at(truetype, 2).empty());

    const CodeToUnicodeMap& half_width = find_builtin_cmap("UniJIS-UCS2-HW-H");
    // These Uni tables run from a Unicode code to a CID, so the values held here are CIDs: 0x20
    // gives 231.
    EXPECT_EQ(at(half_width, 0x20), Values{231});
    EXPECT_EQ(at(half_width, 0x21), Values{232});
    const CodeToUnicodeMap& gb = find_builtin_cmap("UniGB-UCS2-H");
    EXPECT_EQ(at(gb, 0x30F8), Values{22391});
    EXPECT_EQ(at(gb, 0x30F9), Values{22392});
    EXPECT_EQ(at(gb, 0x3127), Values{734});

    const CodeToUnicodeMap& identity = find_builtin_cmap("Identity-H");
    EXPECT_TRUE(at(identity, 0).empty());
    EXPECT_EQ(at(identity, 0xFFFF), Values{0xFFFF});
    EXPECT_EQ(at(identity, 0x41), Values{0x41});
    // Surrogate code units stand for no character.
    EXPECT_TRUE(at(identity, 0xD800).empty());
    EXPECT_TRUE(at(identity, 0xDFFF).empty());
}

TEST(BuiltinCMaps, Utf16RowsHoldNoFourByteCodes) {
    for (const char* name : {"UniJIS-UTF16-H", "UniCNS-UTF16-H", "UniGB-UTF16-H"}) {
        // ASSERT stops at the first code above 0xFFFF, so a failure names only one table.
        for (const auto& [code, values] : find_builtin_cmap(name)) ASSERT_LE(code, 0xFFFF) << name;
    }
}

TEST(BuiltinCMaps, UnknownNamesGiveTheSharedEmptyMap) {
    // Names are case-sensitive: "identity-h" is unknown.
    const CodeToUnicodeMap& empty = find_builtin_cmap("identity-h");
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(&empty, &find_builtin_cmap("UniGB-X"));
    EXPECT_EQ(&find_builtin_cmap("Identity-H"), &find_builtin_cmap("Identity-H"));
    // Matching addresses show that each call returns the cached object, not a copy.
    EXPECT_NE(&find_builtin_cmap("Identity-V"), &empty);  // an empty row is still cached under its name
}

TEST(BuiltinCMaps, CollectionNames) {
    // Adobe-Japan2 still resolves to the Japan1 table, while a lower-case name and Adobe-Identity
    // give an empty map.
    EXPECT_EQ(&builtin_unicode_map_for_collection("Adobe-Japan2"), &find_builtin_cmap("Adobe-Japan1-UCS2"));
    EXPECT_EQ(&builtin_unicode_map_for_collection("Adobe-GB1"), &find_builtin_cmap("Adobe-GB1-UCS2"));
    EXPECT_TRUE(builtin_unicode_map_for_collection("Adobe-Identity").empty());
    EXPECT_TRUE(builtin_unicode_map_for_collection("adobe-japan1").empty());
}

TEST(BuiltinCMaps, ExpansionDropsValuesOutsideUnicode) {
    // Traced by hand: the first range gives 0x10 the value 0xD7FF, but 0x11 and 0x12 would be
    // surrogates and are dropped. 0x20 gets 0x10FFFF, but 0x21 would exceed it. The top range adds
    // nothing.
    const PelCMapRange ranges[] = {{0x10, 0x12, 0xD7FF}, {0x20, 0x21, 0x10FFFF}, {0xFFFFFFFE, 0xFFFFFFFF, 1}};
    // Each multi entry points into the pool at a count followed by values. At offset 0 the count
    // is 3, with values 0x41, 0xDC00 and 0x42, and the surrogate is dropped. Offset 99 is past the
    // pool and adds nothing.
    const PelCMapMultiRange multi[] = {{0x30, 0}, {0x31, 4}, {0x32, 99}};
    const std::int32_t pool[] = {3, 0x41, 0xDC00, 0x42, 5, 1, 2};
    const PelBuiltinCMap cmap = {"Test", "", 3, ranges, 0, nullptr, 3, multi, 7, pool, 0};
    const CodeToUnicodeMap map = expand_builtin_cmap(cmap);
    EXPECT_EQ(at(map, 0x10), Values{0xD7FF});
    EXPECT_TRUE(at(map, 0x11).empty());
    EXPECT_TRUE(at(map, 0x21).empty());
    EXPECT_EQ(at(map, 0x20), Values{0x10FFFF});
    EXPECT_EQ(at(map, 0x30), (Values{0x41, 0x42}));
    EXPECT_TRUE(at(map, 0x31).empty());  // count runs past the pool
    // Only 0x10, 0x20 and 0x30 survive.
    EXPECT_EQ(map.size(), 3u);
}

TEST(BuiltinCMaps, ConcurrentFirstLookupBuildsOnce) {
    const CodeToUnicodeMap* seen[2] = {};
    // Both threads ask for the same name at once; equal addresses and the full count show that one
    // map was built and shared.
    std::thread a([&] { seen[0] = &find_builtin_cmap("Adobe-GB1-UCS2"); });
    std::thread b([&] { seen[1] = &find_builtin_cmap("Adobe-GB1-UCS2"); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0]->size(), 30284u);
}

}  // namespace
}  // namespace PelExtract
