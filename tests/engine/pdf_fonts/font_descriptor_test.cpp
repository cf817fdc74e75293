/*
 * Tests the readers that find a font's descriptor and take numbers from it. They run against the
 * small document from font_objects, with fonts given as inline dictionary text. The cases cover
 * direct and inline descriptors, descriptors reached through a Type0 font's descendant (directly
 * or through an indirect array), numbers kept as separate objects, and what each reader returns
 * when a lookup fails. Each test opens its own document.
 */
#include "pdf_fonts/font_descriptor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "tests/engine/support/pdf_writer.h"

namespace PelExtract {
namespace {

// A document holding the descriptor 5, the array 6 and the CIDFont 7 that the fonts below refer to.
std::shared_ptr<PelPdfDocument> font_objects() {
    // Objects 1 and 2 only make the document well formed. Object 8 is an indirect descendant
    // array, and 9 is a bare number stored as its own object, so that references to numbers can be
    // tested.
    PelTest::PdfWriter writer;
    writer.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    writer.set(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    writer.set(5, "<< /Type /FontDescriptor /FontName /X /MissingWidth 250 /Ascent 700 >>");
    writer.set(6, "[0.001 0 0 0.001 0 0]");
    writer.set(7, "<< /Type /Font /Subtype /CIDFontType2 /FontDescriptor 5 0 R >>");
    writer.set(8, "[7 0 R]");
    writer.set(9, "650");
    writer.root = 1;
    return PelPdfDocument::open_from_bytes(PelTest::to_bytes(writer.build()));
}

// Only the number and the dictionary text are set; 50 is a number the document does not hold.
PelPdfObject font(const std::string& dict_text) {
    PelPdfObject object;
    object.number = 50;
    object.dict_text = dict_text;
    return object;
}

// Every case goes through both finders, which must agree. A 0 0 R reference and a missing object
// 99 both count as not found, and a lowercase "type0" subtype is not followed to its descendants.
TEST(FontDescriptor, FoundInTheFontOrItsDescendant) {
    const auto document = font_objects();
    struct Case {
        const char* font;
        bool found;
        const char* name;  // /FontName of the descriptor found
    };
    const Case cases[] = {
        {"<< /Type /Font /Subtype /TrueType /FontDescriptor 5 0 R >>", true, "X"},
        {"<< /Type /Font /Subtype /TrueType /FontDescriptor << /FontName /Inline >> >>", true, "Inline"},
        {"<< /Type /Font /Subtype /TrueType /FontDescriptor 0 0 R >>", false, ""},
        {"<< /Type /Font /Subtype /TrueType /FontDescriptor 99 0 R >>", false, ""},
        {"<< /Type /Font /Subtype /Type0 /DescendantFonts [7 0 R] >>", true, "X"},
        {"<< /Type /Font /Subtype /Type0 /DescendantFonts 8 0 R >>", true, "X"},
        {"<< /Type /Font /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType0 /FontDescriptor 5 0 R >>] >>",
         true, "X"},
        {"<< /Type /Font /Subtype /type0 /DescendantFonts [7 0 R] >>", false, ""},
    };
    for (const Case& c : cases) {
        std::string descriptor = "stale";
        EXPECT_EQ(find_font_descriptor(*document, font(c.font), descriptor), c.found) << c.font;
        EXPECT_EQ(name_value_of_key(descriptor, "/FontName"), c.name) << c.font;
        descriptor = "stale";
        EXPECT_EQ(find_font_descriptor_via_descendant(*document, font(c.font), descriptor), c.found) << c.font;
    }
}

// An indirect /DescendantFonts array resolves to object 7. A non-Type0 subtype is refused and
// leaves descendant's text empty, and a Type0 font without the key is refused too.
TEST(FontDescriptor, DescendantFont) {
    const auto document = font_objects();
    PelPdfObject descendant;
    EXPECT_TRUE(find_descendant_font(*document, font("<< /Subtype /Type0 /DescendantFonts 8 0 R >>"), descendant));
    EXPECT_EQ(descendant.number, 7);
    EXPECT_FALSE(find_descendant_font(*document, font("<< /Subtype /Type1 /DescendantFonts [7 0 R] >>"), descendant));
    EXPECT_TRUE(descendant.dict_text.empty());
    EXPECT_FALSE(find_descendant_font(*document, font("<< /Subtype /Type0 >>"), descendant));
}

// /MissingWidth is divided by 1000 (250 gives 0.25), and -1 is returned for a zero, negative or
// absent value. A Type0 font reads it from its descendant's descriptor. A reference to object 9
// yields its number (650 gives 0.65), while a reference to the array 6 or to the missing 404 gives
// -1.
TEST(FontDescriptor, MissingWidth) {
    const auto document = font_objects();
    const std::pair<const char*, float> cases[] = {
        {"<< /Subtype /Type1 /FontDescriptor << /MissingWidth 250 >> >>", 0.25f},
        {"<< /Subtype /Type1 /FontDescriptor << /MissingWidth 0 >> >>", -1.0f},
        {"<< /Subtype /Type1 /FontDescriptor << /MissingWidth -250 >> >>", -1.0f},
        {"<< /Subtype /Type1 /FontDescriptor << /Flags 4 >> >>", -1.0f},
        {"<< /Subtype /Type1 >>", -1.0f},
        {"<< /Subtype /Type0 /DescendantFonts [7 0 R] >>", 0.25f},
        // A number kept as an object of its own is that number; a reference to anything else is
        // none (never its object number).
        {"<< /Subtype /Type1 /FontDescriptor << /MissingWidth 9 0 R >> >>", 0.65f},
        {"<< /Subtype /Type1 /FontDescriptor << /MissingWidth 6 0 R >> >>", -1.0f},
        {"<< /Subtype /Type1 /FontDescriptor << /MissingWidth 404 0 R >> >>", -1.0f},
    };
    for (const auto& [text, width] : cases) EXPECT_FLOAT_EQ(read_missing_width(*document, font(text)), width) << text;
}

TEST(FontDescriptor, AscentDescentFlagsAndWeight) {
    struct Case {
        const char* descriptor;
        bool taken;
        float ascent, descent;
        std::int32_t flags;
        float weight;
    };
    // An /Ascent of -750 is taken by its size, 0.75, and a /Descent of 200 becomes -0.2. /Flags
    // 32.9 truncates to 32, and a repeated /Ascent takes its last value. A tiny ascent or a
    // reference to a missing object is not taken, though flags are still read. Values of 1e300
    // saturate at the float and int32 maxima.
    const Case cases[] = {
        {"<< /Ascent -750 /Descent 200 /Flags 32.9 /FontWeight 700 >>", true, 0.75f, -0.2f, 32, 700.0f},
        {"<< /Ascent 0.0005 /Flags 32 >>", false, 0.8f, -0.2f, 32, 400.0f},
        {"<< /Ascent 12 0 R >>", false, 0.8f, -0.2f, 0, 400.0f},
        {"<< /Ascent 9 0 R /Descent -180 /Flags 9 0 R /FontWeight 9 0 R >>", true, 0.65f, -0.18f, 650,
         650.0f},
        {"<< /Ascent 700 /Ascent 9 0 R >>", true, 0.65f, -0.2f, 0, 400.0f},
        {"<< /Ascent 1e300 /Descent -1e300 /Flags 1e20 /FontWeight 1e300 >>", true, 3.4028235e38f, -3.4028235e38f,
         2147483647, 3.4028235e38f},
    };
    const std::shared_ptr<PelPdfDocument> document = font_objects();
    for (const Case& c : cases) {
        PelFontVerticalMetrics metrics;
        EXPECT_EQ(read_descriptor_metrics(*document, c.descriptor, metrics), c.taken) << c.descriptor;
        EXPECT_FLOAT_EQ(metrics.ascent, c.ascent) << c.descriptor;
        EXPECT_FLOAT_EQ(metrics.descent, c.descent) << c.descriptor;
        EXPECT_EQ(metrics.flags, c.flags) << c.descriptor;
        EXPECT_FLOAT_EQ(metrics.weight, c.weight) << c.descriptor;
        // The pair starts from the same 0.8 and -0.2 that the metrics hold in the cases not taken,
        // so those cases compare equal as well.
        std::pair<float, float> pair{0.8f, -0.2f};
        EXPECT_EQ(read_descriptor_ascent_descent(*document, c.descriptor, pair), c.taken) << c.descriptor;
        EXPECT_FLOAT_EQ(pair.first, c.ascent) << c.descriptor;
    }
    // An empty descriptor is refused and leaves every field untouched, flags included.
    PelFontVerticalMetrics untouched;
    untouched.flags = 7;
    EXPECT_FALSE(read_descriptor_metrics(*document, "", untouched));
    EXPECT_EQ(untouched.flags, 7);
}

// A simple font has one-byte codes whatever its /Encoding says (Identity-H is a producer's
// mistake there); a Type0 font, or a dictionary of no simple subtype naming Identity-H, reads a CMap.
TEST(FontDescriptor, OnlyCompositeFontsReadCMapCodes) {
    const struct {
        const char* font;
        bool cmap;
    } cases[] = {
        {"<< /Subtype /Type0 /Encoding /UniGB-UTF8-H >>", true},
        {"<< /Subtype /TrueType /BaseFont /Journal /Encoding /Identity-H >>", false},
        {"<< /Subtype /Type1 /Encoding/Identity-H >>", false},
        {"<< /Subtype /Type3 /Encoding /Identity-H >>", false},
        {"<< /BaseFont /E /Encoding /Identity-H >>", true},
        {"<< /Subtype /TrueType /Encoding /WinAnsiEncoding >>", false},
    };
    // The last case shows that a simple font with a named byte encoding reads no CMap either.
    for (const auto& c : cases) EXPECT_EQ(reads_cmap_codes(c.font), c.cmap) << c.font;
}

// The scale is the first matrix entry, following a reference (6 0 R gives 0.001) and keeping zero
// and negative values. An empty array, no /FontMatrix at all, or a first entry that is not a
// number gives 1.
TEST(FontDescriptor, FontMatrixScale) {
    const auto document = font_objects();
    const std::pair<const char*, float> cases[] = {
        {"<< /FontMatrix [0.001 0 0 0.001 0 0] >>", 0.001f}, {"<< /FontMatrix [] >>", 1.0f},
        {"<< /Subtype /Type3 >>", 1.0f},                     {"<< /FontMatrix [0 0 0 0 0 0] >>", 0.0f},
        {"<< /FontMatrix 6 0 R >>", 0.001f},                  {"<< /FontMatrix [-2 0 0 1 0 0] >>", -2.0f},
        {"<< /FontMatrix [x 0 0 1 0 0] >>", 1.0f},
    };
    for (const auto& [text, scale] : cases) EXPECT_FLOAT_EQ(read_font_matrix_scale(*document, font(text)), scale) << text;
}

}  // namespace
}  // namespace PelExtract
