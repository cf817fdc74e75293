/*
 * Checks that release_page_caches empties a document's object cache and all of its XObject cache
 * maps, and that later page reads fill them again with the same output. image_document builds a
 * one-page PDF whose content draws text, then an image directly, then a form that draws the same
 * image again. cached_entries adds up every cache size so one comparison can show they are all
 * empty. A second test runs extraction on four threads while the main thread keeps releasing the
 * caches, and each extraction must still return three blocks.
 */
#include "python_module/page_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "extract/page_extraction.h"
#include "extract/xobject_caches.h"
#include "pdf/document.h"
#include "python_module/plain_text.h"
#include "tests/engine/support/pdf_writer.h"

namespace PelPython {
namespace {

using PelExtract::PelPdfDocument;

// One page with text, an image and a form that draws the image again.
std::shared_ptr<PelPdfDocument> image_document() {
  PelTest::PdfWriter w;
  w.root = 1;
  // Objects 1 to 7 are the catalog, page tree, page, font, image, form and page content, and root
  // points at the catalog.
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R >> "
           "/XObject << /Im1 5 0 R /Fm1 6 0 R >> >> /Contents 7 0 R >>");
  w.set(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  w.set_stream(5, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                  "/BitsPerComponent 8", std::string("\x00\x40\x80\xFF", 4));
  w.set_stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Im1 5 0 R >> >>",
               "10 0 0 10 0 0 cm /Im1 Do");
  // The content draws the text, then the image scaled to 50 by 50, then the form; with pictures
  // on, the threaded test counts this as three blocks.
  w.set_stream(7, "", "BT /F1 12 Tf 20 150 Td (Cached) Tj ET q 50 0 0 50 20 20 cm /Im1 Do Q /Fm1 Do");
  return PelPdfDocument::open_from_bytes(PelTest::to_bytes(w.build()));
}

std::size_t cached_entries(PelPdfDocument& doc) {
  std::size_t n = doc.object_cache.size();
  // The XObject maps are summed under object_mutex; when xobject_caches is null, only the object
  // cache counts.
  std::lock_guard lock(doc.object_mutex);
  if (doc.xobject_caches) {
    const PelExtract::PelXObjectCaches& c = *doc.xobject_caches;
    n += c.page_form_maps.size() + c.resources_form_maps.size() + c.form_contents.size() +
         c.page_image_maps.size() + c.resources_image_maps.size() + c.page_image_records.size() +
         c.resources_image_records.size() + c.image_data_cache.size();
  }
  return n;
}

TEST(PageCache, ReleasesObjectsFormsAndImagesAndLaterReadsRebuildThem) {
  const std::shared_ptr<PelPdfDocument> doc = image_document();
  ASSERT_TRUE(doc);
  // This first read fills the caches that the assertions below inspect.
  const std::string text = page_text_plain(*doc, 0, false);
  EXPECT_EQ(text, "Cached\n");  // the image blocks that follow still get their separator
  ASSERT_GT(doc->object_cache.size(), 0u);
  // A text read keeps the page's image records, without their samples.
  ASSERT_GT(doc->xobject_caches->page_image_records.size(), 0u);
  ASSERT_EQ(doc->xobject_caches->image_data_cache.size(), 0u);
  ASSERT_GT(doc->xobject_caches->form_contents.size(), 0u);

  release_page_caches(*doc);
  // Every counted map must be empty, not only the object cache.
  EXPECT_EQ(cached_entries(*doc), 0u);

  // A read after release must give the same text as before, and the count shows the caches are
  // filled again.
  EXPECT_EQ(page_text_plain(*doc, 0, false), text);
  EXPECT_GT(cached_entries(*doc), 0u);
}

TEST(PageCache, ReleaseWhileOtherThreadsReadPages) {
  const std::shared_ptr<PelPdfDocument> doc = image_document();
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    // Each reader captures doc by reference, which stays valid because every thread is joined
    // before the test returns.
    readers.emplace_back([&] {
      for (int k = 0; k < 20; ++k) {
        PelExtract::PelPageExtractionOptions options;
        options.make_pictures = true;
        EXPECT_EQ(PelExtract::extract_text_page(*doc, 0, options).blocks.size(), 3u);
      }
    });
  }
  // The releases race with the readers, and the block count checked in each reader is what catches
  // a read broken by a release.
  for (int k = 0; k < 50; ++k) release_page_caches(*doc);
  for (std::thread& t : readers) t.join();
}

}  // namespace
}  // namespace PelPython
