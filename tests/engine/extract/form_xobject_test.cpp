/*
 * Tests the collection of a page's form XObjects into a map keyed by resource name, plus
 * `nested_forms_of`. The fixture writes a two-page document whose /Pages node carries the shared
 * resources. It then checks which entries become forms, and what each record holds: content,
 * matrix, and font and colour maps merged from the drawing parent. Other tests cover forms that
 * name themselves, cannot be decoded or have a malformed /Matrix, and forms that share their
 * parent's resources. The rest check that both pages get one cached map, and that webs and deep
 * chains of nested forms stay bounded.
 */
#include "extract/form_xobject.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "extract/page_resource_maps.h"
#include "pdf/document.h"
#include "tests/engine/support/pdf_writer.h"
#include "tests/engine/support/written_document.h"

namespace PelExtract {
namespace {

// Two pages under one /Pages node that carries the shared resources (object 20).
struct FormFixture {
  // The written document, kept alive with the map that was read from it.
  std::shared_ptr<PelPdfDocument> document;
  // Map for page 0, shared with later calls that resolve to the same resources.
  std::shared_ptr<const FormXObjectMap> map;

  FormFixture() {
    PelTest::PdfWriter w;
    w.root = 1;
    w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The resources sit on the /Pages node, so pages 3 and 4 both inherit object 20 and resolve to
    // one map.
    w.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources 20 0 R >>");
    w.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    w.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    w.set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    w.set(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    // The XObject dictionary has seven entries: six forms plus the image Im0, which the map must
    // leave out.
    w.set(20, "<< /Font << /F1 5 0 R >> /ColorSpace << /CS0 /DeviceCMYK >> "
              "/XObject << /Fm0 30 0 R /Fm2 32 0 R /Fm3 33 0 R /Fm4 34 0 R /Fm5 35 0 R "
              "/Same 36 0 R /Im0 40 0 R >> >>");
    // Fm0 has its own font F2, colour space CS1 and nested form Fm1, and a /Matrix that scales by
    // 2 and moves by 10.
    w.set_stream(30, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 10 10] "
                     "/Resources << /Font << /F2 6 0 R >> /ColorSpace << /CS1 /DeviceRGB >> "
                     "/XObject << /Fm1 31 0 R >> >>",
                 "BT /F2 10 Tf (a) Tj ET /Fm1 Do", true);
    // Fm1 is reachable only through Fm0, so its maps are F3 on top of everything Fm0 already
    // holds.
    w.set_stream(31, "/Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /F3 6 0 R >> >>",
                 "BT /F3 1 Tf (b) Tj ET");
    // Fm2 has no /Resources at all and sees only the page's maps.
    w.set_stream(32, "/Subtype /Form /BBox [0 0 1 1]", "BT /F1 1 Tf (c) Tj ET");
    // Fm3's resources name Fm3 itself, so collecting its nested forms leads straight back to it.
    w.set_stream(33, "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Fm3 33 0 R >> >>",
                 "/Fm3 Do");
    // The /DCTDecode filter cannot apply to form content, so the record keeps the stored bytes.
    w.set_stream(34, "/Subtype /Form /BBox [0 0 1 1] /Filter /DCTDecode", "raw bytes");
    // A /Matrix of three numbers instead of six, which the test expects to fall back to identity.
    w.set_stream(35, "/Subtype /Form /BBox [0 0 1 1] /Matrix [1 2 3]", "q Q");
    // Resources equal to the page's own: the forms it draws are its siblings.
    w.set_stream(36, "/Subtype /Form /BBox [0 0 1 1] /Resources 20 0 R", "/Fm0 Do");
    // An image XObject, listed only to prove that images stay out of the form map.
    w.set_stream(40, "/Subtype /Image /Width 1 /Height 1", "\x01");
    document = PelTest::open_written(w);
    map = collect_page_form_xobjects(*document, 0);
  }
};

TEST(FormXObjects, FormsOfAPage) {
  FormFixture f;
  const FormXObjectMap& m = *f.map;
  // Six forms out of seven XObject entries: Fm0, Fm2, Fm3, Fm4, Fm5 and Same.
  EXPECT_EQ(m.size(), 6u);
  EXPECT_EQ(m.count("Im0"), 0u);

  const PelFormXObject& fm0 = m.at("Fm0");
  EXPECT_EQ(fm0.object_number, 30);
  EXPECT_EQ(std::string(fm0.content->begin(), fm0.content->end()), "BT /F2 10 Tf (a) Tj ET /Fm1 Do");
  EXPECT_EQ(fm0.matrix, (std::array<float, 6>{2, 0, 0, 2, 10, 10}));
  // F1 comes from the page and F2 from Fm0's own fonts; a form with resources still keeps the
  // parent's.
  EXPECT_EQ(fm0.resources.unicode_maps.count("F1"), 1u);
  EXPECT_EQ(fm0.resources.unicode_maps.count("F2"), 1u);
  EXPECT_EQ(fm0.resources.color_spaces.at("CS0").kind, ColorSpaceKind::CMYK);
  EXPECT_EQ(fm0.resources.color_spaces.at("CS1").kind, ColorSpaceKind::RGB);
  // Both fonts are simple Type1 fonts with no /W2, so the merged vertical-metrics map stays empty.
  EXPECT_TRUE(fm0.resources.w2.empty());
  ASSERT_TRUE(fm0.forms);
  // Fm1 exists only in Fm0's nested map, not at page level.
  const PelFormXObject& fm1 = fm0.forms->at("Fm1");
  EXPECT_EQ(fm1.resources.unicode_maps.count("F1"), 1u);
  EXPECT_EQ(fm1.resources.unicode_maps.count("F2"), 1u);
  EXPECT_EQ(fm1.resources.unicode_maps.count("F3"), 1u);

  const PelFormXObject& fm2 = m.at("Fm2");  // no resources of its own
  EXPECT_EQ(fm2.resources.unicode_maps.count("F1"), 1u);
  // F2 belongs to Fm0 alone; it does not leak into a sibling form.
  EXPECT_EQ(fm2.resources.unicode_maps.count("F2"), 0u);
  EXPECT_FALSE(fm2.forms);

  const PelFormXObject& fm3 = m.at("Fm3");  // names itself
  ASSERT_TRUE(fm3.forms);
  // The self-reference is cut off: Fm3 gets a nested map, but an empty one, not an endless chain.
  EXPECT_TRUE(fm3.forms->empty());

  const PelFormXObject& fm4 = m.at("Fm4");  // undecodable: raw bytes
  EXPECT_EQ(std::string(fm4.content->begin(), fm4.content->end()), "raw bytes");

  // The three-number /Matrix gives way to the identity matrix.
  EXPECT_EQ(m.at("Fm5").matrix, (std::array<float, 6>{1, 0, 0, 1, 0, 0}));
}

// Same's /Resources is the very dictionary that lists it. It gets no nested map of its own, only
// the `uses_parent_forms` flag. `nested_forms_of` then hands back the parent map it was given, the
// one pointer itself.
TEST(FormXObjects, FormSharingItsParentsResourcesFindsItsSiblings) {
  FormFixture f;
  const PelFormXObject& same = f.map->at("Same");
  EXPECT_FALSE(same.forms);
  EXPECT_TRUE(same.uses_parent_forms);
  const FormXObjectMap* siblings = nested_forms_of(same, f.map.get());
  ASSERT_EQ(siblings, f.map.get());
  EXPECT_EQ(siblings->count("Fm0"), 1u);
  // A form without resources of its own keeps the parent's too; one with its own uses those.
  EXPECT_EQ(nested_forms_of(f.map->at("Fm0"), f.map.get()), f.map->at("Fm0").forms.get());
}

TEST(FormXObjects, CachesAndPageIndex) {
  FormFixture f;
  // Page 1 inherits the same /Pages resources, so the call returns the cached map object itself,
  // compared by pointer.
  EXPECT_EQ(collect_page_form_xobjects(*f.document, 1).get(), f.map.get());
  EXPECT_EQ(collect_page_form_xobjects(*f.document, 0).get(), f.map.get());
  // A negative page index still yields a non-null map, just an empty one.
  auto none = collect_page_form_xobjects(*f.document, -1);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // One decoded content per form object, shared by every record of it.
  auto& fm0 = f.map->at("Fm0");
  EXPECT_EQ(f.map->at("Same").object_number, 36);
  // The decoded content buffer is one shared object: the pointer matches across calls for
  // different pages.
  EXPECT_EQ(collect_page_form_xobjects(*f.document, 1)->at("Fm0").content.get(), fm0.content.get());
}

// Each form names the next one twice with resources of its own: 2^40 paths without a budget.
TEST(FormXObjects, WebOfFormsStaysBounded) {
  // Objects 100 to 140 form a chain in which each form names the next one twice, as /L and /R.
  PelTest::PdfWriter w;
  w.root = 1;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.set(3, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /A 100 0 R >> >> >>");
  const int depth = 40;
  for (int k = 0; k < depth; ++k) {
    const int next = 101 + k;
    // The /K<k> entry makes every resource dictionary differ from the others. The test only needs
    // collection to return with the top form and its nested map in place.
    w.set_stream(100 + k, "/Subtype /Form /Resources << /XObject << /L " + std::to_string(next) +
                              " 0 R /R " + std::to_string(next) + " 0 R >> /K" +
                              std::to_string(k) + " 1 >>", "q Q");
  }
  // The last form names no XObjects, ending the chain.
  w.set_stream(100 + depth, "/Subtype /Form /Resources << /K 1 >>", "q Q");
  auto document = PelTest::open_written(w);
  auto map = collect_page_form_xobjects(*document, 0);
  ASSERT_EQ(map->count("A"), 1u);
  ASSERT_TRUE(map->at("A").forms);
}

TEST(FormXObjects, DeepChainStopsAtTheNestingLimit) {
  PelTest::PdfWriter w;
  w.root = 1;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.set(3, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /F 100 0 R >> >> >>");
  // 500 forms, each naming the next as /F; collection must stop somewhere before the end.
  const int depth = 500;
  for (int k = 0; k < depth; ++k)
    w.set_stream(100 + k, "/Subtype /Form /Resources << /XObject << /F " + std::to_string(101 + k) +
                              " 0 R >> >>", "q Q");
  auto document = PelTest::open_written(w);
  auto map = collect_page_form_xobjects(*document, 0);
  int levels = 0;
  // Counts how many levels deep the /F chain was kept, following each record's nested map until it
  // runs out.
  for (const FormXObjectMap* m = map.get(); m && m->count("F"); m = m->at("F").forms.get()) ++levels;
  EXPECT_GT(levels, 10);
  // More than 10 levels survive but fewer than 500, so there is a nesting limit between the two.
  EXPECT_LT(levels, depth);
}

// A form takes every map of the page or form that draws it, the vertical metrics (/W2) of the
// page's fonts included, whether it has resources of its own or not.
TEST(FormXObjects, FormsInheritEveryMapOfTheirParent) {
  // Objects are numbered in list order from 1. Object 4 is a Type0 font whose descendant (5)
  // carries /W2, and 6 is Courier. Bare (7) has no resources; Own (8) adds F2 and names Nested
  // (9). Bare and Nested both draw with F1, which only the page defines.
  auto document = PelTest::open_pdf(PelTest::write_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R >> /Properties << /P1 << "
      "/MCID 0 >> >> /XObject << /Bare 7 0 R /Own 8 0 R >> >> >>",
      "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin /Encoding /Identity-V "
      "/DescendantFonts [5 0 R] >>",
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0 >> /W2 [1 3 -1500 500 880] >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
      PelTest::stream_object("/Subtype /Form /BBox [0 0 1 1]", "BT /F1 1 Tf <0001> Tj ET"),
      PelTest::stream_object("/Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /F2 6 0 R >> "
                             "/XObject << /Nested 9 0 R >> >>",
                             "/Nested Do"),
      PelTest::stream_object("/Subtype /Form /BBox [0 0 1 1]", "BT /F1 1 Tf <0001> Tj ET"),
  }));
  // Page-level maps, the reference that each form's inherited /W2 entry must equal.
  const PelResourceMaps page = collect_page_resource_maps(*document, 0);
  ASSERT_EQ(page.w2.count("F1"), 1u);
  auto map = collect_page_form_xobjects(*document, 0);
  const PelFormXObject& bare = map->at("Bare");
  const PelFormXObject& own = map->at("Own");
  ASSERT_TRUE(own.forms);
  const PelFormXObject& nested = own.forms->at("Nested");
  for (const PelFormXObject* form : {&bare, &own, &nested}) {
    ASSERT_EQ(form->resources.w2.count("F1"), 1u);
    EXPECT_EQ(form->resources.w2.at("F1"), page.w2.at("F1"));
    // Every form also inherits F1's vertical metrics with `vertical` set to 1, through two levels
    // of nesting.
    EXPECT_EQ(form->resources.vertical_metrics.at("F1").vertical, 1);
  }
  // Own's own font sits beside the inherited F1.
  EXPECT_EQ(own.resources.widths.count("F2"), 1u);
  // Property lists are the one map a form with resources does not inherit.
  EXPECT_EQ(bare.resources.properties.count("P1"), 1u);
  EXPECT_EQ(own.resources.properties.count("P1"), 0u);
}

}  // namespace
}  // namespace PelExtract
