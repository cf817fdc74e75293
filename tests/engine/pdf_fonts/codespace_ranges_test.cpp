/*
 * Checks that parse_codespace_ranges gathers every begincodespacerange block in CMap bytes into
 * (byte length, low, high) entries. Longer codes come first, and lower starts come first within
 * one length.
 */
#include "pdf_fonts/codespace_ranges.h"

#include <gtest/gtest.h>

#include <string>

namespace PelExtract {
namespace {

PelCodeSpaceRanges parse(const std::string& text) {
    // The text's characters are copied byte for byte into the input vector.
    return parse_codespace_ranges(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// An odd hex digit count is padded with a trailing zero (<123> gives 0x1230). A bad hex digit or a
// zero, negative or missing count gives an empty result. Reversed bounds are kept. A string
// operand is skipped. A count larger than the pairs inside the block reads on into the next block,
// keeping a pair whose two ends have the same byte length.
TEST(CodespaceRanges, Table) {
    struct Case {
        const char* cmap;
        PelCodeSpaceRanges expected;
    };
    const Case cases[] = {
        {"1 begincodespacerange <00> <FF> endcodespacerange", {{1, 0x00, 0xFF}}},
        {"2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange", {{2, 0x8140, 0x9FFC}, {1, 0x00, 0x80}}},
        {"2 begincodespacerange <8140> <9FFC> <0000> <0080> endcodespacerange",
         {{2, 0x0000, 0x0080}, {2, 0x8140, 0x9FFC}}},
        {"1 begincodespacerange <0000> <FFFF> endcodespacerange", {{2, 0, 0xFFFF}}},
        {"2 begincodespacerange <00> <FFFF> <0000000000> <FFFFFFFFFF> endcodespacerange", {}},
        {"1 begincodespacerange <123> <456> endcodespacerange", {{2, 0x1230, 0x4560}}},
        {"1 begincodespacerange <0G> <FF> endcodespacerange", {}},
        {"0 begincodespacerange <00> <FF> endcodespacerange", {}},
        {"-1 begincodespacerange <00> <FF> endcodespacerange", {}},
        {"x begincodespacerange <00> <FF> endcodespacerange", {}},
        {"begincodespacerange <00> <FF> endcodespacerange", {}},
        {"1 begincodespacerange <FF> <00> endcodespacerange", {{1, 0xFF, 0x00}}},
        {"1 begincodespacerange (ab) <00> <7F> endcodespacerange", {{1, 0x00, 0x7F}}},
        {"1 beginbfchar <01> <0041> endbfchar", {}},
        {"3 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange 1 beginbfchar <01> <0041> endbfchar",
         {{2, 0x8000, 0xFFFF}, {1, 0x00, 0x7F}}},
        {"3 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange 1 beginbfchar <0001> <0041> endbfchar",
         {{2, 0x0001, 0x0041}, {2, 0x8000, 0xFFFF}, {1, 0x00, 0x7F}}},
        {"1 begincodespacerange <000000> <FFFFFF> endcodespacerange 1 begincodespacerange <00> <7F> endcodespacerange",
         {{3, 0, 0xFFFFFF}, {1, 0, 0x7F}}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.cmap), c.expected) << c.cmap;
}

}  // namespace
}  // namespace PelExtract
