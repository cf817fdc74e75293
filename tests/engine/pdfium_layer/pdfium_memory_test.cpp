#include "pdfium_layer/pdfium_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "pdfium_layer/memory_headroom.h"
#include "pdfium_layer/page_render.h"
#include "pdfium_layer/pdfium_startup.h"
#include "tests/engine/pdfium_layer/fixture_pdf.h"

namespace {

using PelPdfiumTest::as_bytes;
using PelPdfiumTest::stream_object;
using PelPdfiumTest::write_pdf;

constexpr const char* kRedSquare = "1 0 0 rg 100 100 400 400 re f";

// One page drawing form 5, which draws form 6 and so on, `depth` forms deep; the last draws
// `inner`. `page_extra` goes into the page dictionary before its resources; `extra` objects
// follow the forms.
std::string nested_forms_pdf(int depth, const std::string& inner,
                             const std::string& page_extra = "",
                             const std::vector<std::string>& extra = {}) {
  const int image = 5 + depth;
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " + page_extra +
          " /Resources << /XObject << /X 5 0 R >> >> >>",
      stream_object("", "q /X Do Q")};
  for (int level = 0; level < depth; ++level) {
    objects.push_back(stream_object(
        "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /X " +
            std::to_string(6 + level) + " 0 R /Im " + std::to_string(image) + " 0 R >> >>",
        level + 1 < depth ? "/X Do" : inner));
  }
  objects.insert(objects.end(), extra.begin(), extra.end());
  return write_pdf(objects);
}

std::string nested_dictionary(int depth, const std::string& inside) {
  std::string text;
  for (int level = 0; level < depth; ++level) text += "<< /A ";
  text += inside;
  for (int level = 0; level < depth; ++level) text += " >>";
  return text;
}

struct Rendered {
  bool ok = false;
  std::string error;
  std::vector<uint8_t> samples;
};

Rendered render(const std::string& pdf) {
  PelPdfium::HeldPdfiumDocument held("<memory>", as_bytes(pdf));
  PelPdfium::RenderedBitmap bitmap;
  Rendered result;
  result.ok = PelPdfium::render_page_to_bytes(held, 0, 0.25f, std::nullopt, bitmap, &result.error);
  result.samples = std::move(bitmap.samples);
  return result;
}

size_t red_pixels(const Rendered& rendered) {
  size_t count = 0;
  for (size_t i = 0; i + 3 < rendered.samples.size(); i += 4)
    count += rendered.samples[i] == 255 && rendered.samples[i + 1] == 0;
  return count;
}

// Runs in a child process (what the failed calls leak is no concern of the leak checker): fails
// two renders for memory deep inside pdfium, one on another thread, then checks that pdfium draws
// and parses as deep as before. Exits 0 when it does.
[[noreturn]] void fail_deep_then_draw_again() {
  using namespace PelPdfium;
  // pdfium's renderer stops some 40 forms deep, its object parser 64 objects deep (a parser
  // stopped earlier closes the page dictionary before its resources, which draw the square).
  const std::string deep_page = nested_forms_pdf(35, kRedSquare);
  const std::string deep_dictionary =
      nested_forms_pdf(1, kRedSquare, "/Deep " + nested_dictionary(50, "1"));
  // A 6000 x 6000 image drawn 30 forms deep, and a 16 MB string 30 dictionaries deep.
  const std::string image_samples(size_t{6000} * 6000, '\x80');
  const std::string deep_image = nested_forms_pdf(
      30, "q 612 0 0 792 0 0 cm /Im Do Q", "",
      {stream_object("/Type /XObject /Subtype /Image /Width 6000 /Height 6000 "
                     "/ColorSpace /DeviceGray /BitsPerComponent 8",
                     image_samples, true)});
  const std::string deep_string = nested_forms_pdf(
      1, kRedSquare,
      "/Deep " + nested_dictionary(30, "(" + std::string(size_t{16} << 20, 'a') + ")"));

  const Rendered page_before = render(deep_page);
  const Rendered dictionary_before = render(deep_dictionary);
  const Rendered image_before = render(deep_image);
  if (!page_before.ok || red_pixels(page_before) == 0 || !dictionary_before.ok ||
      red_pixels(dictionary_before) == 0 || !image_before.ok) {
    std::_Exit(2);
  }

  cap_pdfium_call_allowance_for_testing(uint64_t{4} << 20);
  Rendered image_failed;
  std::thread([&] { image_failed = render(deep_image); }).join();
  const Rendered string_failed = render(deep_string);
  cap_pdfium_call_allowance_for_testing(0);
  if (image_failed.ok || image_failed.error != kOutOfMemory) std::_Exit(3);
  if (string_failed.ok || string_failed.error != kOutOfMemory) std::_Exit(4);

  const Rendered page_after = render(deep_page);
  const Rendered dictionary_after = render(deep_dictionary);
  if (!page_after.ok || page_after.samples != page_before.samples) std::_Exit(5);
  if (!dictionary_after.ok || dictionary_after.samples != dictionary_before.samples)
    std::_Exit(6);
  const Rendered image_after = render(deep_image);
  if (!image_after.ok || image_after.samples != image_before.samples) std::_Exit(7);
  std::_Exit(0);
}

}  // namespace

TEST(PdfiumMemory, AllocationsAreBoundedInThisBuild) {
  ASSERT_TRUE(PelPdfium::ensure_pdfium_started());
  EXPECT_TRUE(PelPdfium::pdfium_allocations_bounded());
}

TEST(PdfiumMemoryDeathTest, FailedCallsLeavePdfiumDrawingAndParsingAsDeep) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fail_deep_then_draw_again(), ::testing::ExitedWithCode(0), "");
}
