#include "pdf/open_document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/engine/support/pdf_writer.h"

using namespace PelExtract;
using PelTest::PdfWriteOptions;
using PelTest::XrefKind;

namespace {

std::filesystem::path temp_path(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("pellura_open_" + name);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(OpenDocument, PageCountsAcrossCrossReferenceForms) {
  struct Case {
    const char* label;
    PdfWriteOptions options;
  };
  PdfWriteOptions classic;
  PdfWriteOptions stream;
  stream.xref = XrefKind::Stream;
  PdfWriteOptions packed = stream;
  packed.object_streams = true;
  packed.objects_per_stream = 3;
  PdfWriteOptions packed_raw = packed;
  packed_raw.compress_object_streams = false;
  packed_raw.compress_xref_stream = false;
  PdfWriteOptions hybrid;
  hybrid.xref = XrefKind::Hybrid;
  hybrid.object_streams = true;
  PdfWriteOptions wide = stream;
  wide.w0 = 0;
  wide.w1 = 8;
  wide.w2 = 0;
  const Case cases[] = {{"classic", classic}, {"stream", stream},   {"object streams", packed},
                        {"raw object streams", packed_raw}, {"hybrid", hybrid}, {"wide", wide}};
  for (const Case& c : cases) {
    PelTest::PdfWriter writer = PelTest::make_text_document(5);
    const std::string pdf = writer.build(c.options);
    const auto doc = PelPdfDocument::open_from_bytes(PelTest::to_bytes(pdf));
    ASSERT_NE(doc, nullptr) << c.label;
    EXPECT_EQ(doc->page_count(), 5u) << c.label;
    EXPECT_EQ(doc->root_object, 1) << c.label;
    EXPECT_TRUE(doc->fallback_pages.empty()) << c.label;
    EXPECT_FALSE(doc->is_encrypted) << c.label;
    const PelPdfObject font = doc->load_object(3);
    EXPECT_EQ(font.dict_text, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        << c.label;
  }
}

TEST(OpenDocument, PathMappingAndWholeReadAgree) {
  const std::string pdf = PelTest::make_text_document(3).build();
  const auto path = temp_path("caf\xC3\xA9.pdf");
  write_file(path, pdf);
  const auto doc = PelPdfDocument::open_from_file(path.string());
  ASSERT_NE(doc, nullptr);
  EXPECT_NE(doc->file.view, nullptr);
  EXPECT_TRUE(doc->buffer.empty());
  EXPECT_EQ(doc->page_count(), 3u);
  std::filesystem::remove(path);
}

TEST(OpenDocument, MissingEmptyAndDirectoryPaths) {
  EXPECT_EQ(PelPdfDocument::open_from_file("/nonexistent/dir/file.pdf"), nullptr);
  EXPECT_EQ(PelPdfDocument::open_from_file(""), nullptr);
  EXPECT_EQ(PelPdfDocument::open_from_file(std::filesystem::temp_directory_path().string()),
            nullptr);
  const auto path = temp_path("empty.pdf");
  write_file(path, "");
  const auto doc = PelPdfDocument::open_from_file(path.string());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->data_size, 0u);
  EXPECT_EQ(doc->page_count(), 0u);
  EXPECT_EQ(doc->root_object, -1);
  std::filesystem::remove(path);

  const auto from_bytes = PelPdfDocument::open_from_bytes({});
  ASSERT_NE(from_bytes, nullptr);
  EXPECT_EQ(from_bytes->page_count(), 0u);
  EXPECT_EQ(from_bytes->root_object, -1);
}

TEST(OpenDocument, EncryptedTrailerIsFlagged) {
  for (const XrefKind kind : {XrefKind::Classic, XrefKind::Stream}) {
    PelTest::PdfWriter writer = PelTest::make_text_document(1);
    const int encrypt = writer.add("<< /Filter /Standard /V 1 /R 2 >>");
    writer.trailer_extra = "/Encrypt " + std::to_string(encrypt) + " 0 R";
    PdfWriteOptions options;
    options.xref = kind;
    const auto doc = PelPdfDocument::open_from_bytes(PelTest::to_bytes(writer.build(options)));
    EXPECT_TRUE(doc->is_encrypted);
    EXPECT_EQ(doc->page_count(), 1u);
  }
}
