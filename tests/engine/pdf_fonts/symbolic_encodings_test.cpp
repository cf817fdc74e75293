/*
 * Checks the four built-in symbolic code-to-Unicode tables: their sizes, codes each is expected to
 * lack, chosen entries against the layouts named below, and that concurrent first calls of an
 * accessor hand back one table. The lookup helper turns a miss into -1, so absences and hits
 * compare through the same EXPECT_EQ.
 */
#include "pdf_fonts/symbolic_encodings.h"

#include <gtest/gtest.h>

#include <thread>

namespace PelExtract {
namespace {

// -1 is never a Unicode value, so it can mark a code the map lacks; for example
// lookup(symbol_font_map(), 0x20) gives -1, as the first test expects.
std::int32_t lookup(const SymbolicEncodingMap& map, std::int32_t code) {
    const auto hit = map.find(code);
    return hit == map.end() ? -1 : hit->second;
}

TEST(SymbolicEncodings, TablesHoldTheirCodes) {
    EXPECT_EQ(tex_math_italic_map().size(), 127u);
    EXPECT_EQ(tex_math_symbol_map().size(), 128u);
    EXPECT_EQ(symbol_font_map().size(), 187u);
    EXPECT_EQ(dingbats_font_map().size(), 96u);
    // These codes are gaps in the Symbol table, and a hit on any of them would also push the count
    // above 187; streaming the code names the failing one.
    for (std::int32_t code : {0x20, 0x7F, 0xA0, 0xF0, 0xFF}) EXPECT_EQ(lookup(symbol_font_map(), code), -1) << code;
    EXPECT_EQ(lookup(tex_math_italic_map(), 0x7F), -1);
}

// Each row was checked against the published Adobe Symbol encoding and the OML/OMS layouts of cmmi/cmsy.
TEST(SymbolicEncodings, FollowThePublishedLayouts) {
    // The map is held by reference, which only works because each accessor returns one long-lived
    // table, the same property the concurrency test below checks by address.
    struct Case {
        const SymbolicEncodingMap& map;
        std::int32_t code;
        std::int32_t expected;
    };
    const Case cases[] = {
        {symbol_font_map(), 0x27, 0x220B},  // suchthat
        {symbol_font_map(), 0x4E, 0x039D},  // Nu
        {symbol_font_map(), 0x58, 0x039E},  // Xi
        {symbol_font_map(), 0x66, 0x03C6},  // phi
        {symbol_font_map(), 0x6A, 0x03D5},  // phi1
        {symbol_font_map(), 0xE0, 0x25CA},  // lozenge
        {symbol_font_map(), 0xF3, 0x2320},  // integraltp
        {symbol_font_map(), 0xF4, 0x23AE},  // integralex
        {symbol_font_map(), 0xF5, 0x2321},  // integralbt
        {symbol_font_map(), 0xF6, 0x239E},  // parenrighttp
        {symbol_font_map(), 0xF9, 0x23A4},  // bracketrighttp
        {symbol_font_map(), 0xFB, 0x23A6},  // bracketrightbt
        {symbol_font_map(), 0xFC, 0x23AB},  // bracerighttp
        {symbol_font_map(), 0xFE, 0x23AD},  // bracerightbt
        {symbol_font_map(), 0x60, 0xF8E5},  // radicalex stays in the private use area
        {symbol_font_map(), 0xD2, 0x00AE},
        {symbol_font_map(), 0xE2, 0x00AE},
        {tex_math_italic_map(), 0x0F, 0x03F5},   // \epsilon
        {tex_math_italic_map(), 0x22, 0x03B5},   // \varepsilon
        {tex_math_italic_map(), 0x25, 0x03F1},   // \varrho
        {tex_math_italic_map(), 0x7E, 0x20D7},
        {tex_math_symbol_map(), 0x16, 0x2AAF},   // \preceq
        {tex_math_symbol_map(), 0x17, 0x2AB0},   // \succeq
        {tex_math_symbol_map(), 0x27, 0x2243},   // \simeq
        {tex_math_symbol_map(), 0x28, 0x21D0},   // \Leftarrow
        {tex_math_symbol_map(), 0x29, 0x21D2},   // \Rightarrow
        {tex_math_symbol_map(), 0x2A, 0x21D1},   // \Uparrow
        {tex_math_symbol_map(), 0x2B, 0x21D3},   // \Downarrow
        {tex_math_symbol_map(), 0x2C, 0x21D4},   // \Leftrightarrow
        {tex_math_symbol_map(), 0x2D, 0x2196},   // \nwarrow
        {tex_math_symbol_map(), 0x2E, 0x2199},   // \swarrow
        {tex_math_symbol_map(), 0x2F, 0x221D},   // \propto
        {tex_math_symbol_map(), 0x21, 0x2192},
        {tex_math_symbol_map(), 0x41, 0x1D49C},
        {dingbats_font_map(), 0x20, 0x0020},
        {dingbats_font_map(), 0x21, 0x2701},
        {dingbats_font_map(), 0x25, 0x260E},
        {dingbats_font_map(), 0x6C, 0x25CF},
        {dingbats_font_map(), 0x77, 0x25D7},
        {dingbats_font_map(), 0x7E, 0x275E},
    };
    // std::hex makes a failure print the code the way the table writes it, so a wrong 0xF4 row
    // reports f4.
    for (const Case& c : cases) EXPECT_EQ(lookup(c.map, c.code), c.expected) << std::hex << c.code;
}

TEST(SymbolicEncodings, ConcurrentFirstUseSeesOneTable) {
    // Two threads race on the first call of dingbats_font_map(); equal addresses mean both saw one
    // table rather than two built side by side, and the size check shows it was complete when
    // read.
    const SymbolicEncodingMap* seen[2] = {};
    std::thread a([&] { seen[0] = &dingbats_font_map(); });
    std::thread b([&] { seen[1] = &dingbats_font_map(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0]->size(), 96u);
}

}  // namespace
}  // namespace PelExtract
