/*
 * Tests for collecting a page's image XObjects into name-keyed record maps, for add_image turning
 * those records into image blocks, and for the optional PNG data-URI pictures made from them. Each
 * test writes a small PDF with PdfWriter, usually through pages_with, and opens it with
 * open_written. Some checks depend on how records and pictures are cached: maps are shared by
 * pages with the same resources, and decoded buffers are shared wherever the same object appears.
 * The extraction code prints DEBUG lines, so tests capture stdout, and several tests compare those
 * lines exactly. Other tests cover bounded recursion through forms, filter chains, hostile sizes
 * and soft-mask /Decode arrays.
 */
#include "extract/image_xobject.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "extract/image_block.h"
#include "extract/page_extraction.h"
#include "extract/text_page_builder.h"
#include "extract/xobject_caches.h"
#include "pdf/document.h"
#include "tests/engine/extract/image_test_codecs.h"
#include "tests/engine/support/pdf_writer.h"
#include "tests/engine/support/poppler_run.h"
#include "tests/engine/support/written_document.h"

namespace PelExtract {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the characters as bytes so they can be compared with a record's data vector.
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Catalog 1, pages 2, and pages from 3 on, each with the given /Resources text.
PelTest::PdfWriter pages_with(const std::vector<std::string>& resources) {
  PelTest::PdfWriter w;
  w.root = 1;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Page i becomes object 3 + i. For two resource strings, this gives pages 3 and 4 with Kids "3 0
  // R 4 0 R ". Later tests call set(3, ...) to give the first page a MediaBox or a content stream.
  for (size_t i = 0; i < resources.size(); ++i) {
    int page = 3 + int(i);
    w.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " +
                    resources[i] + " >>");
    kids += std::to_string(page) + " 0 R ";
  }
  w.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(resources.size()) + " >>");
  return w;
}

// Two pages share resources object 20, which names one image per case. The map for page 0 is
// collected while stdout is captured into printed.
struct ImageFixture {
  std::shared_ptr<PelPdfDocument> document;
  std::shared_ptr<const ImageXObjectMap> map;
  std::string printed;

  ImageFixture() {
    PelTest::PdfWriter w = pages_with({"20 0 R", "20 0 R"});
    const std::string jpeg = Testing::make_jpeg(Bytes(8 * 8 * 3, 90), 8, 8, 3);
    // The trailing true gives the stream a FlateDecode filter, as the Im1 record's filter shows.
    // The 12 bytes are 2 x 2 RGB samples, which the record holds decoded.
    w.set_stream(30, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                     "/ColorSpace /DeviceRGB", std::string(12, '\x40'), true);
    // Im2's soft mask is object 32, which is compressed. Its decoded bytes become the record's
    // smask.
    w.set_stream(31, "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /SMask 32 0 R",
                 "\x10\x20");
    w.set_stream(32, "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray", "\xFF\x80", true);
    // The palette comes from an inline hex string, and the record stores it as 6 bytes.
    w.set_stream(33, "/Subtype /Image /Width 3 /Height 1 /BitsPerComponent 8 "
                     "/ColorSpace [/Indexed /DeviceRGB 1 <FF0000 00FF00>]", std::string("\0\1\2", 3));
    // The lookup table is a separate compressed stream, 35. Decoding it gives 6 bytes and the one
    // "Decoded palette stream size" line.
    w.set_stream(34, "/Subtype /Image /Width 1 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 35 0 R]",
                 std::string("\1", 1));
    w.set_stream(35, "", std::string("\x01\x02\x03\x04\x05\x06", 6), true);
    w.set_stream(36, "/Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /Filter /DCTDecode",
                 jpeg);
    w.set_stream(37, "/Subtype /Image /Width 1 /Height 1 /Filter [/FlateDecode /DCTDecode]", "xyz");
    // The base is an ICC stream named by reference; the lookup is the fourth element.
    w.set_stream(38, "/Subtype /Image /Width 2 /Height 1 "
                     "/ColorSpace [/Indexed [/ICCBased 39 0 R] 1 <000000FFFFFF>] /Decode [0 1]",
                 std::string("\0\1", 2));
    w.set_stream(39, "/N 3", "profile bytes");
    // No /Width gives width 0. The color space is reached by reference to 41, whose literal
    // string's octal and parenthesis escapes give the four palette bytes the test expects.
    w.set_stream(40, "/Subtype /Image /Height 1 /ColorSpace 41 0 R", "\x01");
    w.set(41, "[/Indexed /DeviceRGB 0 (\\377\\000\\(x)]");
    // A width beyond int and a negative height both come out as 0.
    w.set_stream(42, "/Subtype /Image /Width 99999999999 /Height -4", "\x01\x02");
    // The form names itself as /Fm2, and its image is keyed Fm0_Im1.
    w.set_stream(50, "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im1 30 0 R /Fm2 50 0 R >> >>",
                 "/Im1 Do");
    w.set_stream(51, "/Subtype /Form /BBox [0 0 1 1]", "q Q");
    // /Missing names an object that is not written. The map has 10 entries: the nine direct images
    // plus Fm0_Im1. The two forms and Missing add no records of their own.
    w.set(20, "<< /XObject << /Im1 30 0 R /Im2 31 0 R /Ix 33 0 R /Iy 34 0 R /Jp 36 0 R /Arr 37 0 R "
              "/Icc 38 0 R /NoW 40 0 R /Huge 42 0 R /Fm0 50 0 R /Fm1 51 0 R /Missing 99 0 R >> >>");
    document = PelTest::open_written(w);
    testing::internal::CaptureStdout();
    map = collect_page_image_xobjects(*document, 0);
    // Flushing before reading the capture makes any buffered C stdio output count as printed.
    std::fflush(stdout);
    printed = testing::internal::GetCapturedStdout();
  }
};

// Reads that show no pictures take the records without samples or soft masks: every other field
// as in the records with them, the palette lines printed once whichever read came first, and no
// image decoded.
TEST(ImageXObjects, RecordsWithoutSamples) {
  // Both orders are run. The record without samples must match the one with them whether it is
  // made first or second.
  for (const bool samples_first : {false, true}) {
    ImageFixture f;  // made the records with samples for page 0
    testing::internal::CaptureStdout();
    std::shared_ptr<const ImageXObjectMap> with, without;
    if (samples_first) with = collect_page_image_xobjects(*f.document, 1);
    without = collect_page_image_xobjects(*f.document, 1, false);
    if (!samples_first) with = collect_page_image_xobjects(*f.document, 1);
    std::fflush(stdout);
    // Page 1 shares page 0's resources: its maps were made with page 0's, palette lines and all.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(with->size(), without->size());
    for (const auto& [name, image] : *with) {
      const PelImageXObject& bare = without->at(name);
      EXPECT_EQ(bare.obj_id, image.obj_id) << name;
      EXPECT_EQ(bare.width, image.width) << name;
      EXPECT_EQ(bare.height, image.height) << name;
      EXPECT_EQ(bare.color_space, image.color_space) << name;
      EXPECT_EQ(bare.filter, image.filter) << name;
      EXPECT_EQ(bare.decode, image.decode) << name;
      EXPECT_EQ(bare.indexed_palette, image.indexed_palette) << name;
      // A record without samples still reports that the image has data.
      EXPECT_TRUE(image_has_data(bare)) << name;
      // The null data and soft mask are required only when the bare map is made first. When the
      // sample-bearing map already exists, the test leaves that unasserted.
      if (!samples_first) {
        EXPECT_FALSE(bare.data || bare.smask) << name;
      }
    }
  }
  // A document read for its text alone decodes no image, and prints its palette lines once.
  PelTest::PdfWriter w = pages_with({"20 0 R"});
  w.set_stream(31, "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /SMask 32 0 R", "\x10\x20");
  w.set_stream(32, "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray", "\xFF\x80", true);
  w.set_stream(34, "/Subtype /Image /Width 1 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 35 0 R]",
               std::string("\1", 1));
  w.set_stream(35, "", std::string("\x01\x02\x03\x04\x05\x06", 6), true);
  w.set(20, "<< /XObject << /Im2 31 0 R /Iy 34 0 R >> >>");
  // The first page gets content stream 4. It draws Im2 at 10 x 10 at the origin, and Iy at 10 x 10
  // at (20, 20).
  w.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 20 0 R /Contents 4 0 R >>");
  w.set_stream(4, "", "q 10 0 0 10 0 0 cm /Im2 Do Q q 10 0 0 10 20 20 cm /Iy Do Q");
  const auto document = PelTest::open_written(w);
  testing::internal::CaptureStdout();
  const PelTextPage text = extract_text_page(*document, 0);
  // Extraction without make_pictures leaves the image data cache empty.
  EXPECT_TRUE(document->xobject_caches->image_data_cache.empty());
  PelPageExtractionOptions pictures;
  pictures.make_pictures = true;
  const PelTextPage json = extract_text_page(*document, 0, pictures);
  std::fflush(stdout);
  // The palette line appears once for the document. Each extraction then prints one add_image line
  // per drawn image, which gives four lines in all.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "DEBUG: Decoded palette stream size: 6\n"
            "DEBUG add_image: obj_id 31, indexed_palette.size() = 0\n"
            "DEBUG add_image: obj_id 34, indexed_palette.size() = 6\n"
            "DEBUG add_image: obj_id 31, indexed_palette.size() = 0\n"
            "DEBUG add_image: obj_id 34, indexed_palette.size() = 6\n");
  ASSERT_EQ(text.blocks.size(), 2u);
  ASSERT_EQ(json.blocks.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(text.blocks[i].type, kImageBlock);
    EXPECT_EQ(text.blocks[i].bbox, json.blocks[i].bbox);
  }
  EXPECT_FALSE(json.blocks[0].picture().image.empty());
}

TEST(ImageXObjects, RecordsOfAPage) {
  ImageFixture f;
  const ImageXObjectMap& m = *f.map;
  EXPECT_EQ(m.size(), 10u);

  const PelImageXObject& rgb = m.at("Im1");
  EXPECT_EQ(rgb.obj_id, 30);
  EXPECT_EQ(rgb.width, 2);
  EXPECT_EQ(rgb.bits_per_component, 8);
  EXPECT_EQ(rgb.color_space, "DeviceRGB");
  EXPECT_EQ(rgb.filter, "FlateDecode");
  // The data is stored after decoding, without the FlateDecode layer.
  EXPECT_EQ(*rgb.data, Bytes(12, 0x40));

  const PelImageXObject& masked = m.at("Im2");
  ASSERT_TRUE(masked.smask);
  EXPECT_EQ(*masked.smask, (Bytes{0xFF, 0x80}));

  EXPECT_EQ(m.at("Ix").indexed_palette, (Bytes{0xFF, 0, 0, 0, 0xFF, 0}));
  EXPECT_EQ(m.at("Iy").indexed_palette, (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(f.printed, "DEBUG: Decoded palette stream size: 6\n");

  const PelImageXObject& jpeg = m.at("Jp");
  EXPECT_EQ(jpeg.filter, "DCTDecode");
  // JPEG data is kept as the stream's own bytes, not as decoded samples.
  EXPECT_EQ(jpeg.data->size(), f.document->load_object(36).stream.size());

  // A filter array is kept as its source text.
  EXPECT_EQ(m.at("Arr").filter, "[/FlateDecode /DCTDecode]");
  // The data equals the raw stream bytes, and the test expects no decoding.
  EXPECT_EQ(*m.at("Arr").data, bytes_of("xyz"));

  const PelImageXObject& icc = m.at("Icc");
  EXPECT_EQ(icc.indexed_palette, (Bytes{0, 0, 0, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(icc.color_space, "[/Indexed [/ICCBased 39 0 R] 1 <000000FFFFFF>]");
  EXPECT_EQ(icc.decode, (std::vector<float>{0, 1}));

  const PelImageXObject& no_width = m.at("NoW");
  EXPECT_EQ(no_width.width, 0);
  EXPECT_EQ(no_width.indexed_palette, (Bytes{0xFF, 0, '(', 'x'}));

  EXPECT_EQ(m.at("Huge").width, 0);
  EXPECT_EQ(m.at("Huge").height, 0);

  // Forms: the image of Fm0 under Fm0_Im1; Fm0 names itself and is entered once; Fm1 has no
  // resources of its own and is not entered.
  EXPECT_EQ(m.at("Fm0_Im1").obj_id, 30);
  // Fm0 names itself as Fm2. Entering a form already on the path is skipped, so no doubled key
  // appears.
  EXPECT_EQ(m.count("Fm0_Fm2_Im1"), 0u);
  EXPECT_EQ(m.count("Fm1"), 0u);
}

TEST(ImageXObjects, SharedAcrossPagesAndCached) {
  ImageFixture f;
  auto second = collect_page_image_xobjects(*f.document, 1);
  // Pages 0 and 1 point to the same resources object, so the second call returns the cached map
  // itself.
  EXPECT_EQ(second.get(), f.map.get());  // same resources object: same map
  EXPECT_EQ(collect_page_image_xobjects(*f.document, 0).get(), f.map.get());
  EXPECT_EQ(f.map->at("Fm0_Im1").data.get(), f.map->at("Im1").data.get());

  // Page 7 does not exist, which gives an empty map rather than null. That map is cached as well,
  // as the next line checks.
  auto none = collect_page_image_xobjects(*f.document, 7);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(collect_page_image_xobjects(*f.document, 7).get(), none.get());
}

TEST(ImageXObjects, DifferentPagesShareDecodedData) {
  PelTest::PdfWriter w = pages_with({"<< /XObject << /A 30 0 R >> >>", "<< /XObject << /B 30 0 R >> >>"});
  w.set_stream(30, "/Subtype /Image /Width 1 /Height 1", "\x01", true);
  auto document = PelTest::open_written(w);
  auto first = collect_page_image_xobjects(*document, 0);
  auto second = collect_page_image_xobjects(*document, 1);
  // The resources dictionaries differ, so the maps differ. Object 30 is still decoded once, and
  // both records hold the same buffer.
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(first->at("A").data.get(), second->at("B").data.get());
}

// Each form names the next one twice, each time with resources of its own: without a budget the
// collector would walk 2^40 paths.
TEST(ImageXObjects, WebOfFormsStaysBounded) {
  PelTest::PdfWriter w = pages_with({"<< /XObject << /A 100 0 R >> >>"});
  w.set_stream(99, "/Subtype /Image /Width 1 /Height 1", "\x01");
  const int depth = 40;
  for (int k = 0; k < depth; ++k) {
    const int form = 100 + k, next = form + 1;
    // Both /L and /R name the next form, which gives 2^40 paths. The /K<k> entry makes each form's
    // resources dictionary unlike every other.
    std::string own = "<< /XObject << /L " + std::to_string(next) + " 0 R /R " +
                      std::to_string(next) + " 0 R /I 99 0 R >> /K" + std::to_string(k) + " 1 >>";
    w.set_stream(form, "/Subtype /Form /Resources " + own, "q Q");
  }
  w.set_stream(100 + depth, "/Subtype /Form /Resources << /XObject << /I 99 0 R >> >>", "q Q");
  auto document = PelTest::open_written(w);
  auto map = collect_page_image_xobjects(*document, 0);
  EXPECT_FALSE(map->empty());
  // A cap of 20000 entries is far below 2^40. It shows that the walk is cut short, while A_I, the
  // first image reached, is still recorded.
  EXPECT_LE(map->size(), 20000u);
  EXPECT_EQ(map->at("A_I").obj_id, 99);
}

// A chain of forms deeper than the nesting limit stops there instead of using the stack.
TEST(ImageXObjects, DeepChainOfFormsStops) {
  PelTest::PdfWriter w = pages_with({"<< /XObject << /F 100 0 R >> >>"});
  w.set_stream(99, "/Subtype /Image /Width 1 /Height 1", "\x01");
  const int depth = 500;
  for (int k = 0; k < depth; ++k)
    w.set_stream(100 + k, "/Subtype /Form /Resources << /XObject << /F " + std::to_string(101 + k) +
                              " 0 R /I 99 0 R >> >>", "q Q");
  auto document = PelTest::open_written(w);
  auto map = collect_page_image_xobjects(*document, 0);
  // Each form in the chain names the image once, so walking all 500 levels would give 500 keys
  // (F_I, F_F_I, and so on). Fewer than 500 shows that the walk stopped at the nesting limit.
  EXPECT_EQ(map->count("F_I"), 1u);
  EXPECT_LT(map->size(), size_t(depth));
}

TEST(ImageBlocks, AddImageAppendsBlockAndPicturesOnRequest) {
  ImageFixture f;
  PelTextPageBuilder builder;
  builder.reset(100, 100);
  // A block is marked as open, so the test can see that add_image closes it.
  builder.current_block = 0;
  const PelBox box{1, 2, 3, 4};
  testing::internal::CaptureStdout();
  add_image(builder, box, f.map->at("Jp"), true);
  add_image(builder, box, f.map->at("Im1"), false);
  add_image(builder, box, f.map->at("Huge"), true);
  // A default record is expected to add no block and no DEBUG line. That leaves 4 blocks and 4
  // lines from the 5 calls.
  add_image(builder, box, PelImageXObject{}, true);
  add_image(builder, box, f.map->at("Arr"), true);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "DEBUG add_image: obj_id 36, indexed_palette.size() = 0\n"
            "DEBUG add_image: obj_id 30, indexed_palette.size() = 0\n"
            "DEBUG add_image: obj_id 42, indexed_palette.size() = 0\n"
            "DEBUG add_image: obj_id 37, indexed_palette.size() = 0\n");
  ASSERT_EQ(builder.blocks.size(), 4u);
  // add_image leaves no block or line open, so text that follows starts a new block.
  EXPECT_EQ(builder.current_block, -1);
  EXPECT_EQ(builder.current_line, -1);
  const PelBlockRecord& jpeg = builder.blocks[0];
  EXPECT_EQ(jpeg.type, kImageBlock);
  EXPECT_EQ(jpeg.bbox, box);
  EXPECT_EQ(jpeg.picture().ext, "png");
  EXPECT_EQ(jpeg.picture().width, 8);
  EXPECT_EQ(jpeg.picture().color_space, "DeviceRGB");
  // A JPEG record's picture is re-encoded as a PNG data URI.
  EXPECT_EQ(jpeg.picture().image.rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
  EXPECT_EQ(builder.blocks[1].picture().image, "");  // not asked for
  EXPECT_EQ(builder.blocks[1].picture().width, 2);
  EXPECT_EQ(builder.blocks[2].picture().image, "");  // hostile size: no picture
  // The array filter's data does not decode to a JPEG, so the block has no picture. Its ext still
  // says png.
  EXPECT_EQ(builder.blocks[3].picture().image, "");
  EXPECT_EQ(builder.blocks[3].picture().ext, "png");
}

TEST(ImageBlocks, PicturesOfOnePageAreMadeOncePerImage) {
  ImageFixture f;
  PelTextPageBuilder builder;
  builder.reset(100, 100);
  PelPagePictures pictures;
  const PelImageXObject& jpeg = f.map->at("Jp");
  testing::internal::CaptureStdout();
  // Both drawings of Jp go through the same pictures map, keyed by the record's data pointer. The
  // picture is made for the first drawing and reused for the second.
  add_image(builder, {0, 0, 1, 1}, jpeg, true, &pictures);
  add_image(builder, {1, 1, 2, 2}, jpeg, true, &pictures);
  // A picture already made for the image's data is taken as it is, not made again.
  pictures[f.map->at("Im1").data.get()] = "made before";
  add_image(builder, {2, 2, 3, 3}, f.map->at("Im1"), true, &pictures);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(builder.blocks.size(), 3u);
  EXPECT_EQ(builder.blocks[0].picture().image, image_data_uri(jpeg));
  EXPECT_EQ(builder.blocks[1].picture().image, builder.blocks[0].picture().image);
  EXPECT_EQ(builder.blocks[2].picture().image, "made before");
  // There are two entries: the one made for Jp's data and the one set by hand for Im1's.
  EXPECT_EQ(pictures.size(), 2u);
}

// One JPEG named by three forms: every record shares its data and knows it for JPEG data, so each
// drawing shows the picture, whichever record is drawn first.
TEST(ImageBlocks, AJpegNamedByManyFormsKeepsItsPictureInEach) {
  const std::string jpeg = Testing::make_jpeg(Bytes(8 * 8 * 3, 90), 8, 8, 3);
  PelTest::PdfWriter w = pages_with({"<< /XObject << /Fm2 10 0 R /Fm3 11 0 R /Fm4 12 0 R >> >>"});
  // Forms 10 to 12 each name the same object 20 as Im1, which gives three records keyed FmN_Im1.
  for (int form = 10; form <= 12; ++form) {
    w.set_stream(form, "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im1 20 0 R >> >>",
                 "/Im1 Do");
  }
  w.set_stream(20, "/Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                   "/Filter /DCTDecode", jpeg);
  auto document = PelTest::open_written(w);
  testing::internal::CaptureStdout();
  auto map = collect_page_image_xobjects(*document, 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(map->size(), 3u);
  for (const char* name : {"Fm2_Im1", "Fm3_Im1", "Fm4_Im1"}) {
    // Each record marks its data as JPEG, so any one of them can be turned into a picture,
    // whichever one comes first.
    EXPECT_EQ(map->at(name).data_kind, PelImageData::jpeg) << name;
    EXPECT_EQ(image_data_uri(map->at(name)).rfind("data:image/png;base64,", 0), 0u) << name;
  }
}

// Four 200 x 200 JPEGs, each drawn by its own form, the forms drawn eight times over a page: one
// block per drawing, each with its own image's picture.
TEST(ImageBlocks, JpegsDrawnManyTimesThroughForms) {
  PelTest::PdfWriter w = pages_with({"<< /XObject << /Fm0 10 0 R /Fm1 11 0 R /Fm2 12 0 R /Fm3 13 0 R >> >>"});
  w.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 800 1600] /Contents 9 0 R /Resources "
           "<< /XObject << /Fm0 10 0 R /Fm1 11 0 R /Fm2 12 0 R /Fm3 13 0 R >> >> >>");
  std::string content;
  for (int row = 0; row < 8; ++row) {
    for (int k = 0; k < 4; ++k) {
      // Row r, column k draws form k translated to (200k, 200r). This gives 8 x 4 = 32 drawings on
      // the 800 x 1600 page.
      content += "q 1 0 0 1 " + std::to_string(k * 200) + " " + std::to_string(row * 200) +
                 " cm /Fm" + std::to_string(k) + " Do Q\n";
    }
  }
  w.set_stream(9, "", content);
  for (int k = 0; k < 4; ++k) {
    // The shades are 40, 100, 160 and 220. Each image's picture is therefore different, which is
    // what the last check relies on.
    const auto shade = static_cast<uint8_t>(40 + 60 * k);
    w.set_stream(20 + k, "/Type /XObject /Subtype /Image /Width 200 /Height 200 /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8 /Filter /DCTDecode",
                 Testing::make_jpeg(Bytes(200 * 200 * 3, shade), 200, 200, 3));
    w.set_stream(10 + k, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /Im0 " +
                             std::to_string(20 + k) + " 0 R >> >>",
                 "q 200 0 0 200 0 0 cm /Im0 Do Q");
  }
  const auto document = PelTest::open_written(w);
  PelPageExtractionOptions options;
  options.make_pictures = true;
  testing::internal::CaptureStdout();
  const PelTextPage page = extract_text_page(*document, 0, options);
  testing::internal::GetCapturedStdout();
  const std::shared_ptr<const ImageXObjectMap> images = collect_page_image_xobjects(*document, 0);
  ASSERT_EQ(page.blocks.size(), 32u);
  for (size_t b = 0; b < page.blocks.size(); ++b) {
    const PelBlockRecord& block = page.blocks[b];
    const std::string own = "Fm" + std::to_string(b % 4) + "_Im0";
    EXPECT_EQ(block.type, kImageBlock);
    // Block b comes from column b % 4 and row b / 4. For example, b = 5 gives form 1 and the box
    // (200, 200, 400, 400).
    EXPECT_EQ(block.bbox, (PelBox{float(b % 4 * 200), float(b / 4 * 200), float(b % 4 * 200 + 200),
                                  float(b / 4 * 200 + 200)}));
    EXPECT_EQ(block.picture().width, 200);
    EXPECT_EQ(block.picture().image, image_data_uri(images->at(own))) << b;
  }
  EXPECT_NE(page.blocks[0].picture().image, page.blocks[1].picture().image);
}

// Declared sizes far beyond the data, or a JPEG header claiming 60000 x 60000 pixels: each gets a
// block without a picture, and nothing is allocated for the declared size.
TEST(ImageBlocks, HostileImagesInAPdf) {
  std::string jpeg = Testing::make_jpeg(Bytes(8 * 8, 128), 8, 8, 1);
  const size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // sof + 5 skips the marker, the segment length and the precision byte, and lands on the frame's
  // 2-byte height and 2-byte width. The four bytes replace both.
  jpeg.replace(sof + 5, 4, "\xEA\x60\xEA\x60");
  PelTest::PdfWriter w = pages_with({"<< /XObject << /J 30 0 R /S 31 0 R /G 32 0 R /N 33 0 R "
                                     "/P 34 0 R /F 35 0 R >> >>"});
  w.set_stream(30, "/Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /Filter /DCTDecode",
               jpeg);
  // 64 x 64 RGB needs 12288 bytes, but the stream has 100.
  w.set_stream(31, "/Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB", std::string(100, 'x'),
               true);
  w.set_stream(32, "/Subtype /Image /Width 4294967296 /Height 4294967296", "\x01\x02\x03", true);
  w.set_stream(33, "/Subtype /Image /Width -2 /Height -2", "\x01\x02\x03\x04");
  // The declared size is huge, and the soft mask is S, whose own data is too short.
  w.set_stream(34, "/Subtype /Image /Width 100000 /Height 100000 "
                   "/ColorSpace [/Indexed /DeviceRGB 0 <FFFFFF>] /SMask 31 0 R", "\x00", true);
  // Not hostile, but 4 bits per component never becomes a picture either.
  w.set_stream(35, "/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 4 /ColorSpace /DeviceGray",
               "\x12\x34", true);
  auto document = PelTest::open_written(w);
  auto map = collect_page_image_xobjects(*document, 0);
  ASSERT_EQ(map->size(), 6u);
  EXPECT_EQ(map->at("F").bits_per_component, 4);
  EXPECT_EQ(map->at("G").width, 0);  // beyond 32 bits: not wrapped to a small size
  EXPECT_EQ(map->at("N").width, 0);
  PelTextPageBuilder builder;
  builder.reset(100, 100);
  testing::internal::CaptureStdout();
  for (const char* name : {"J", "S", "G", "N", "P", "F"})
    add_image(builder, {0, 0, 1, 1}, map->at(name), true);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(builder.blocks.size(), 6u);
  for (const PelBlockRecord& block : builder.blocks) EXPECT_EQ(block.picture().image, "");
  // Only the JPEG header's size is refused. The record's own size of 8 is still used for the
  // block's width.
  EXPECT_EQ(builder.blocks[0].picture().width, 8);  // the JPEG's size is refused, the record's stays
}

// Each byte becomes two uppercase hex digits and a space. The '>' end-of-data marker closes the
// output.
std::string ascii_hex(std::string_view data) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : data) out += {digits[c >> 4], digits[c & 15], ' '};
  return out + ">";
}

// Each 4-byte group becomes five base-85 digits counted from '!'. A final group of n bytes is
// padded with zeros and keeps only n + 1 digits. Every group is written out in full, with no 'z'
// shortcut, and "~>" ends the data.
std::string ascii85(std::string_view data) {
  std::string out;
  for (size_t i = 0; i < data.size(); i += 4) {
    const size_t n = std::min<size_t>(4, data.size() - i);
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = word << 8 | (k < n ? uint8_t(data[i + k]) : 0u);
    char group[5];
    for (int k = 4; k >= 0; --k) {
      group[k] = char('!' + word % 85);
      word /= 85;
    }
    out.append(group, n + 1);
  }
  return out + "~>";
}

// LZW of a short input: the clear code, each byte as a 9-bit literal code, the end code.
std::string lzw_literals(std::string_view data) {
  std::vector<int> codes{256};
  for (unsigned char c : data) codes.push_back(c);
  codes.push_back(257);
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (int code : codes) {
    bits = bits << 9 | uint32_t(code);
    for (count += 9; count >= 8; count -= 8) out += char((bits >> (count - 8)) & 0xFF);
  }
  if (count > 0) out += char((bits << (8 - count)) & 0xFF);
  return out;
}

std::string run_length(std::string_view data) {
  // A single literal run: the length byte holds size - 1 (11 for the 12 sample bytes), then the
  // data, then the 128 end-of-data byte. This only works for inputs of 1 to 128 bytes.
  return std::string(1, char(data.size() - 1)) + std::string(data) + "\x80";
}

// An image's picture whatever its filters are called, in whatever chain, as long as the object
// layer decodes them to 8-bit samples, or hands a DCT codec its JPEG data: the same picture as the
// unfiltered image's. The data of other codecs, and chains that do not decode, make none.
TEST(ImageBlocks, PicturesWhateverTheFiltersAreCalled) {
  std::string samples;
  // Four RGB pixels, the 12 samples of a 2 x 2 image.
  for (int i = 0; i < 4; ++i) samples += {char(60 * i), char(200 - 40 * i), char(17 * i)};
  const std::string jpeg = Testing::make_jpeg(Bytes(8 * 8 * 3, 90), 8, 8, 3);
  const std::string deflated = PelTest::zlib_compress(samples, 6);
  struct Case {
    const char* filter;
    std::string data;
    PelImageData kind;
  };
  const Case cases[] = {
      {"", samples, PelImageData::samples},
      {"/Filter /FlateDecode", deflated, PelImageData::samples},
      {"/Filter [/FlateDecode]", deflated, PelImageData::samples},
      {"/Filter /Fl", deflated, PelImageData::samples},
      {"/Filter [ /Fl ]", deflated, PelImageData::samples},
      {"/Filter /ASCIIHexDecode", ascii_hex(samples), PelImageData::samples},
      {"/Filter /AHx", ascii_hex(samples), PelImageData::samples},
      {"/Filter [/ASCII85Decode /FlateDecode]", ascii85(deflated), PelImageData::samples},
      {"/Filter [/A85 /Fl]", ascii85(deflated), PelImageData::samples},
      {"/Filter /LZWDecode", lzw_literals(samples), PelImageData::samples},
      {"/Filter [/ASCIIHexDecode /LZWDecode]", ascii_hex(lzw_literals(samples)), PelImageData::samples},
      {"/Filter /RunLengthDecode", run_length(samples), PelImageData::samples},
      {"/Filter /RL", run_length(samples), PelImageData::samples},
      {"/Filter /DCTDecode", jpeg, PelImageData::jpeg},
      {"/Filter /DCT", jpeg, PelImageData::jpeg},
      {"/Filter [/DCTDecode]", jpeg, PelImageData::jpeg},
      {"/Filter [/ASCII85Decode /DCTDecode]", ascii85(jpeg), PelImageData::jpeg},
      {"/Filter [/AHx /DCT]", ascii_hex(jpeg), PelImageData::jpeg},
      {"/Filter [/FlateDecode /DCTDecode]", PelTest::zlib_compress(jpeg, 6), PelImageData::jpeg},
      {"/Filter /JPXDecode", "jpx codestream", PelImageData::other},
      {"/Filter [/ASCIIHexDecode /JPXDecode]", ascii_hex("jpx codestream"), PelImageData::other},
      {"/Filter /JBIG2Decode", "jbig2 segments", PelImageData::other},
      {"/Filter /CCITTFaxDecode", "fax", PelImageData::other},
      {"/Filter /CCF", "fax", PelImageData::other},
      {"/Filter /FlateDecode", "not deflated", PelImageData::other},
      {"/Filter [/FlateDecode /DCTDecode]", "not deflated", PelImageData::other},
      {"/Filter /NoSuchDecode", samples, PelImageData::other},
      {"/Filter [/DCTDecode /FlateDecode]", PelTest::zlib_compress(jpeg, 6), PelImageData::other},
  };
  std::string names;
  PelTest::PdfWriter w = pages_with({"20 0 R"});
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Every case whose filter contains DCT is declared 8 x 8 to match the JPEG, including the
    // chain where DCT does not come last.
    const bool jpeg_case = std::string_view(cases[i].filter).find("DCT") != std::string_view::npos;
    w.set_stream(30 + int(i), std::string("/Subtype /Image /Width ") + (jpeg_case ? "8 /Height 8" : "2 /Height 2") +
                                  " /BitsPerComponent 8 /ColorSpace /DeviceRGB " + cases[i].filter,
                 cases[i].data);
    names += "/I" + std::to_string(i) + " " + std::to_string(30 + i) + " 0 R ";
  }
  w.set(20, "<< /XObject << " + names + ">> >>");
  auto document = PelTest::open_written(w);
  testing::internal::CaptureStdout();
  auto map = collect_page_image_xobjects(*document, 0);
  testing::internal::GetCapturedStdout();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const PelImageXObject& image = map->at("I" + std::to_string(i));
    EXPECT_EQ(image.data_kind, c.kind) << c.filter;
    const std::string picture = image_data_uri(image);
    switch (c.kind) {
      case PelImageData::samples:
        EXPECT_EQ(*image.data, bytes_of(samples)) << c.filter;
        // Each chain that decodes to samples must give the same picture as I0, the unfiltered
        // image.
        EXPECT_EQ(picture, image_data_uri(map->at("I0"))) << c.filter;
        break;
      case PelImageData::jpeg: {
        EXPECT_EQ(*image.data, bytes_of(jpeg)) << c.filter;
        Testing::DecodedPng png;
        ASSERT_TRUE(Testing::decode_png(picture, png)) << c.filter;
        EXPECT_EQ(png.width, 8) << c.filter;
        // JPEG is lossy, so the decoded gray of 90 is allowed to differ by up to 4.
        EXPECT_NEAR(png.pixels[0], 90, 4) << c.filter;
        break;
      }
      case PelImageData::other:
        EXPECT_EQ(picture, "") << c.filter;
        break;
    }
  }
  // The codec's own bytes, the filters before it decoded: what get_images hands out.
  EXPECT_EQ(*map->at("I20").data, bytes_of("jpx codestream"));
}

}  // namespace
}  // namespace PelExtract

namespace PelExtract {
namespace {

// A soft mask's /Decode maps its samples to alpha, as for any image; [1 0] inverts them.
TEST(ImageXObjects, SoftMaskDecodeArray) {
  struct Case {
    const char* what;
    std::string mask_entries;
    bool flate;
    Bytes alpha;
  };
  const Case cases[] = {
      {"no decode", "", true, {0x00, 0x40, 0xFF}},
      {"decode [0 1]", "/Decode [0 1]", true, {0x00, 0x40, 0xFF}},
      {"decode [1 0] inverts", "/Decode [1 0]", true, {0xFF, 0xBF, 0x00}},
      {"decode [1.0 0.0] unfiltered", "/Decode [1.0 0.0]", false, {0xFF, 0xBF, 0x00}},
      {"decode [0 0.5] halves", "/Decode [0 0.5]", true, {0x00, 0x20, 0x80}},
      {"decode beyond [0 1] is clamped", "/Decode [-1 2]", true, {0x00, 0x00, 0xFF}},
      {"16-bit samples are left alone", "/Decode [1 0] /BitsPerComponent 16", true,
       {0x00, 0x40, 0xFF}},
  };
  for (const Case& c : cases) {
    PelTest::PdfWriter w = pages_with({"<< /XObject << /Im 30 0 R >> >>"});
    w.set_stream(30, "/Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceGray /SMask 31 0 R",
                 "\x10\x20\x30");
    w.set_stream(31, "/Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceGray " + c.mask_entries,
                 std::string("\x00\x40\xFF", 3), c.flate);
    const auto document = PelTest::open_written(w);
    const auto map = collect_page_image_xobjects(*document, 0);
    ASSERT_TRUE(map->count("Im") && map->at("Im").smask) << c.what;
    EXPECT_EQ(*map->at("Im").smask, c.alpha) << c.what;
  }
}

// An inverted soft mask as pdftoppm shows it: its opaque half is the picture's, the other the
// white page; the picture's alpha says the same.
TEST(ImageXObjects, InvertedSoftMaskAgreesWithPoppler) {
  PelTest::PdfWriter w = pages_with({"<< /XObject << /Im 30 0 R >> >>"});
  w.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] "
           "/Resources << /XObject << /Im 30 0 R >> >> /Contents 32 0 R >>");
  w.set_stream(30, "/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 "
                   "/ColorSpace /DeviceGray /SMask 31 0 R", std::string("\x00\x00", 2), true);
  w.set_stream(31, "/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 "
                   "/ColorSpace /DeviceGray /Decode [1 0]", std::string("\x00\xFF", 2), true);
  w.set_stream(32, "", "q 100 0 0 100 0 0 cm /Im Do Q");
  const std::string pdf = w.build();
  const PelTest::RenderedPage rendered = PelTest::render_page(pdf);
  ASSERT_EQ(rendered.width, 100);
  // The left half shows the black image. The right half shows the white page through alpha 0.
  EXPECT_EQ(rendered.at(25, 50), (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(rendered.at(75, 50), (std::array<uint8_t, 3>{255, 255, 255}));

  const auto document = PelPdfDocument::open_from_bytes(PelTest::to_bytes(pdf));
  Testing::DecodedPng png;
  ASSERT_TRUE(Testing::decode_png(image_data_uri(collect_page_image_xobjects(*document, 0)->at("Im")), png));
  ASSERT_EQ(png.channels, 2);
  // The PNG is gray plus alpha: pixel 0 is black and opaque, pixel 1 is black and fully
  // transparent.
  EXPECT_EQ(png.pixels, (Bytes{0, 255, 0, 0}));  // gray and alpha of each pixel
}

}  // namespace
}  // namespace PelExtract
