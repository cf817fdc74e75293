/*
 * Checks collect_page_box, which reads a page's media box, crop box and rotation from a document
 * built in memory. box_of writes a catalog, a /Pages node and one page carrying the entries each
 * case supplies, plus spare objects 4 to 8 that cases reach by reference. Each table compares the
 * three results. The cases cover inheritance from the parent, defaults of [0 0 595 842] and
 * rotation 0, crop boxes cut to the media box, numbers held in indirect objects, page indices
 * outside the list and a parent chain that loops.
 */
#include "extract/page_box.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pdf/document.h"
#include "tests/engine/support/pdf_writer.h"

namespace PelExtract {
namespace {

// One page (object 3) below a /Pages node (object 2) with the given entries.
PelPageBox box_of(const std::string& pages_entries, const std::string& page_entries,
                  int32_t page_index = 0) {
  PelTest::PdfWriter w;
  w.root = 1;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + pages_entries + " >>");
  w.set(3, "<< /Type /Page /Parent 2 0 R " + page_entries + " >>");
  // Object 4 is a whole box for "box by reference"; "reference to a non-number" points at it from
  // inside an array, where it does not read as a number, so the page's box is unreadable and the
  // parent's is used.
  w.set(4, "[0 0 200 100]");
  // Numbers stored as objects of their own, as some writers keep every number of a box.
  w.set(5, "0");
  w.set(6, "10.5");
  w.set(7, "300");
  w.set(8, "200");
  // page_index is passed through unchecked, so cases can ask for pages that do not exist.
  const auto document = PelPdfDocument::open_from_bytes(PelTest::to_bytes(w.build()));
  return collect_page_box(*document, page_index);
}

TEST(PageBox, InheritanceAndDefaults) {
  struct Case {
    const char* name;
    std::string pages;
    std::string page;
    PelBox media;
    PelBox crop;
    int32_t rotate;
  };
  // An unreadable own value falls back to the parent's: a three-number box gives the parent's [0 0
  // 5 5], and /Rotate /x gives the inherited 180. Corners are kept as written, not reordered.
  const Case cases[] = {
      {"inherited media box", "/MediaBox [0 0 612 792]", "", {0, 0, 612, 792}, {0, 0, 612, 792}, 0},
      {"own crop box, inherited media box", "/MediaBox [0 0 612 792]",
       "/CropBox [10 10 600 780]", {0, 0, 612, 792}, {10, 10, 600, 780}, 0},
      {"reversed corners kept", "", "/MediaBox [612 792 0 0]", {612, 792, 0, 0}, {612, 792, 0, 0},
       0},
      {"lower-case key", "", "/mediabox [0 0 300 300]", {0, 0, 300, 300}, {0, 0, 300, 300}, 0},
      {"box by reference", "", "/MediaBox 4 0 R", {0, 0, 200, 100}, {0, 0, 200, 100}, 0},
      {"unreadable own box: the parent's", "/MediaBox [0 0 5 5]", "/MediaBox [0 0 1]",
       {0, 0, 5, 5}, {0, 0, 5, 5}, 0},
      {"negative rotation", "", "/Rotate -90", {0, 0, 595, 842}, {0, 0, 595, 842}, -90},
      {"comment before the rotation", "", "/Rotate % quarter turn\n90", {0, 0, 595, 842},
       {0, 0, 595, 842}, 90},
      {"inherited rotation", "/Rotate 270", "", {0, 0, 595, 842}, {0, 0, 595, 842}, 270},
      {"own rotation wins", "/Rotate 270", "/Rotate 90", {0, 0, 595, 842}, {0, 0, 595, 842}, 90},
      {"rotation without digits", "/Rotate 180", "/Rotate /x", {0, 0, 595, 842}, {0, 0, 595, 842},
       180},
      {"nothing anywhere", "", "", {0, 0, 595, 842}, {0, 0, 595, 842}, 0},
  };
  for (const Case& c : cases) {
    const PelPageBox box = box_of(c.pages, c.page);
    EXPECT_EQ(box.media_box, c.media) << c.name;
    EXPECT_EQ(box.crop_box, c.crop) << c.name;
    EXPECT_EQ(box.rotate, c.rotate) << c.name;
  }
}

// Viewers show the part of the crop box that lies on the media box; every box the module uses is
// that part, and boxes whose numbers are indirect objects read as the numbers.
TEST(PageBox, VisibleBoxAndIndirectNumbers) {
  struct Case {
    const char* name;
    std::string pages;
    std::string page;
    PelBox media;
    PelBox crop;
  };
  // Crop [-100 -50 1000 700] on media [0 0 612 792] is cut to [0 0 612 700]. For the reversed
  // pair, the media box spans x 0..612 and y 0..792, and the crop box spans x 100..700 and y
  // -20..700, which meet in [100 0 612 700]. A crop box with no overlap gives the media box. With
  // no media box anywhere, the crop box is not cut to the default.
  const Case cases[] = {
      {"indirect media box numbers", "", "/MediaBox [5 0 R 6 0 R 7 0 R 8 0 R]", {0, 10.5f, 300, 200},
       {0, 10.5f, 300, 200}},
      {"indirect crop box numbers", "", "/MediaBox [0 0 400 400] /CropBox [5 0 R 6 0 R 7 0 R 8 0 R]",
       {0, 0, 400, 400}, {0, 10.5f, 300, 200}},
      {"mixed numbers and references", "", "/MediaBox [0 5 0 R 7 0 R 8 0 R]", {0, 0, 300, 200},
       {0, 0, 300, 200}},
      {"reference to a non-number", "/MediaBox [0 0 50 50]", "/MediaBox [0 0 4 0 R 8 0 R]",
       {0, 0, 50, 50}, {0, 0, 50, 50}},
      {"crop box reaching outside", "", "/MediaBox [0 0 612 792] /CropBox [-100 -50 1000 700]",
       {0, 0, 612, 792}, {0, 0, 612, 700}},
      {"crop box inside, corners kept as written", "", "/MediaBox [0 0 612 792] /CropBox [600 780 10 10]",
       {0, 0, 612, 792}, {600, 780, 10, 10}},
      {"reversed crop box reaching outside", "", "/MediaBox [612 792 0 0] /CropBox [700 700 100 -20]",
       {612, 792, 0, 0}, {100, 0, 612, 700}},
      {"crop box off the media box", "", "/MediaBox [0 0 612 792] /CropBox [700 800 900 900]",
       {0, 0, 612, 792}, {0, 0, 612, 792}},
      {"inherited media box cuts the page's crop box", "/MediaBox [0 0 300 300]",
       "/CropBox [0 0 612 792]", {0, 0, 300, 300}, {0, 0, 300, 300}},
      {"no media box anywhere: crop box as written", "", "/CropBox [0 0 612 900]",
       {0, 0, 595, 842}, {0, 0, 612, 900}},
  };
  for (const Case& c : cases) {
    const PelPageBox box = box_of(c.pages, c.page);
    EXPECT_EQ(box.media_box, c.media) << c.name;
    EXPECT_EQ(box.crop_box, c.crop) << c.name;
  }
}

TEST(PageBox, IndicesOutsideThePageListAndParentCycles) {
  const PelPageBox defaults;
  // Indices -1 and 1 both fall outside the one-page list; every field then equals a
  // default-constructed PelPageBox.
  for (int32_t index : {-1, 1}) {
    const PelPageBox box = box_of("/MediaBox [0 0 1 1]", "", index);
    EXPECT_EQ(box.media_box, defaults.media_box);
    EXPECT_EQ(box.crop_box, defaults.crop_box);
    EXPECT_EQ(box.rotate, 0);
  }
  // The /Pages node names the page as its parent: the walk stops at the repeat.
  const PelPageBox cyclic = box_of("/Parent 3 0 R", "/Rotate 90");
  EXPECT_EQ(cyclic.rotate, 90);
  EXPECT_EQ(cyclic.media_box, defaults.media_box);
}

}  // namespace
}  // namespace PelExtract
