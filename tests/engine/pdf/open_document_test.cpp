/*
 * Checks how PelPdfDocument opens PDF bytes and files. The page count, the catalog number and
 * object loading must hold across every cross-reference layout the test writer produces. Missing,
 * empty, NUL-containing, directory and non-regular paths must be refused, borrowed bytes read in
 * place, and offsets past 4 GiB honoured. Documents are built in memory with PelTest::PdfWriter
 * and opened either from bytes or from temporary files. read_whole_file is also tested on its own,
 * for exact copies at many sizes and for the reason text it gives when it refuses, which
 * open_from_file must report word for word.
 */
#include "pdf/open_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "tests/engine/support/pdf_writer.h"

using namespace PelExtract;
using PelTest::PdfWriteOptions;
using PelTest::XrefKind;

namespace {

// Unique to the process: test runs of other checkouts share the temporary folder.
std::filesystem::path temp_path(const std::string& name) {
  // The caller's name is appended after the process id, so two tests in one process must pass
  // different names to avoid sharing a file.
  return std::filesystem::temp_directory_path() /
         ("pellura_open_" + std::to_string(::getpid()) + "_" + name);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  // Binary mode keeps every byte as given; if the open fails the stream stays failed, nothing is
  // written, and the assertions that follow catch it.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Every case builds the same five-page document, so the page count, catalog object 1 and font
// object 3 must not depend on how the cross-reference data is laid out.
TEST(OpenDocument, PageCountsAcrossCrossReferenceForms) {
  struct Case {
    const char* label;
    PdfWriteOptions options;
  };
  PdfWriteOptions classic;
  PdfWriteOptions stream;
  stream.xref = XrefKind::Stream;
  // The packed cases start from the stream case, because objects stored inside object streams can
  // only be located through a cross-reference stream.
  PdfWriteOptions packed = stream;
  packed.object_streams = true;
  // Three objects per stream spreads the document's objects over several object streams rather
  // than one.
  packed.objects_per_stream = 3;
  PdfWriteOptions packed_raw = packed;
  // Turning compression off for both kinds of stream makes the opener read them without any
  // filter.
  packed_raw.compress_object_streams = false;
  packed_raw.compress_xref_stream = false;
  PdfWriteOptions hybrid;
  hybrid.xref = XrefKind::Hybrid;
  hybrid.object_streams = true;
  // The wide case starts from the stream case and changes only the three field widths.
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
    // ASSERT stops the whole test at the first case that fails to open, since the lines below
    // dereference doc.
    ASSERT_NE(doc, nullptr) << c.label;
    EXPECT_EQ(doc->page_count(), 5u) << c.label;
    EXPECT_EQ(doc->root_object, 1) << c.label;
    EXPECT_TRUE(doc->fallback_pages.empty()) << c.label;
    EXPECT_FALSE(doc->is_encrypted) << c.label;
    // Object 3 may sit inside an object stream in the packed cases, so this also checks loading
    // from such a slot.
    const PelPdfObject font = doc->load_object(3);
    EXPECT_EQ(font.dict_text, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        << c.label;
  }
}

// The file is read whole: a program that truncates or rewrites it afterwards changes nothing
// the document reads.
TEST(OpenDocument, FileChangedAfterOpeningIsNotSeen) {
  const std::string pdf = PelTest::make_text_document(3).build();
  // The UTF-8 file name checks that the path string reaches the system byte for byte.
  const auto path = temp_path("caf\xC3\xA9.pdf");
  write_file(path, pdf);
  const auto doc = PelPdfDocument::open_from_file(path.string());
  ASSERT_NE(doc, nullptr);
  // No file view is kept, so the document's bytes are its own and the truncation below cannot
  // reach them.
  EXPECT_EQ(doc->file.view, nullptr);
  EXPECT_EQ(doc->bytes(), pdf);
  // Truncating to zero length after opening: a document still reading from the file would now find
  // nothing.
  std::filesystem::resize_file(path, 0);
  EXPECT_EQ(doc->page_count(), 3u);
  EXPECT_EQ(doc->load_object(3).dict_text,
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::filesystem::remove(path);
}

TEST(OpenDocument, MissingEmptyAndDirectoryPaths) {
  EXPECT_EQ(PelPdfDocument::open_from_file("/nonexistent/dir/file.pdf"), nullptr);
  EXPECT_EQ(PelPdfDocument::open_from_file(""), nullptr);
  {
    const auto real = temp_path("nul.pdf");
    write_file(real, PelTest::make_text_document(1).build());
    // Cut at the NUL, this path would name a real, readable PDF, so the refusal shows that the
    // whole string is checked rather than silently shortened by the system call.
    EXPECT_EQ(PelPdfDocument::open_from_file(real.string() + std::string("\0junk", 5)), nullptr);
    std::filesystem::remove(real);
  }
  // A directory exists and can be opened, yet it must still be refused.
  EXPECT_EQ(PelPdfDocument::open_from_file(std::filesystem::temp_directory_path().string()),
            nullptr);
  const auto path = temp_path("empty.pdf");
  write_file(path, "");
  // An empty regular file is not an error: it opens as a document with no pages and root -1.
  const auto doc = PelPdfDocument::open_from_file(path.string());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->data_size, 0u);
  EXPECT_EQ(doc->page_count(), 0u);
  EXPECT_EQ(doc->root_object, -1);
  std::filesystem::remove(path);

  // Empty bytes behave exactly like an empty file.
  const auto from_bytes = PelPdfDocument::open_from_bytes({});
  ASSERT_NE(from_bytes, nullptr);
  EXPECT_EQ(from_bytes->page_count(), 0u);
  EXPECT_EQ(from_bytes->root_object, -1);
}

// Borrowed bytes are read where they lie, without a copy.
TEST(OpenDocument, BorrowedBytesAreReadInPlace) {
  const std::vector<uint8_t> bytes = PelTest::to_bytes(PelTest::make_text_document(2).build());
  const auto doc = PelPdfDocument::open_borrowed_bytes(bytes);
  ASSERT_NE(doc, nullptr);
  // data points into the caller's vector, so that vector must outlive doc; the document's own
  // buffer stays empty because nothing is copied.
  EXPECT_EQ(doc->data, bytes.data());
  EXPECT_TRUE(doc->buffer.empty());
  EXPECT_EQ(doc->page_count(), 2u);
  // The second page's dictionary, loaded straight from the borrowed bytes, still names its content
  // stream.
  EXPECT_NE(doc->load_object(doc->page_objects[1]).dict_text.find("/Contents"),
            std::string::npos);
}

// Only regular files are read: a device has no end and a FIFO without a writer would block.
TEST(OpenDocument, SpecialFilesAreRefusedWithoutBlocking) {
  EXPECT_EQ(PelPdfDocument::open_from_file("/dev/zero"), nullptr);
  EXPECT_EQ(PelPdfDocument::open_from_file("/dev/null"), nullptr);
  const auto fifo = temp_path("fifo.pdf");
  // No process ever opens the FIFO for writing, so an open that waited for a writer would hang
  // this test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(PelPdfDocument::open_from_file(fifo.string()), nullptr);
  std::filesystem::remove(fifo);

  const auto real = temp_path("target.pdf");
  const auto link = temp_path("link.pdf");
  write_file(real, PelTest::make_text_document(2).build());
  // A symbolic link to a regular file is accepted, so the regular-file check is applied to the
  // target and not to the link.
  std::filesystem::create_symlink(real, link);
  const auto doc = PelPdfDocument::open_from_file(link.string());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->page_count(), 2u);
  std::filesystem::remove(link);
  std::filesystem::remove(real);
}

TEST(OpenDocument, EncryptedTrailerIsFlagged) {
  for (const XrefKind kind : {XrefKind::Classic, XrefKind::Stream}) {
    PelTest::PdfWriter writer = PelTest::make_text_document(1);
    // add returns the new object's number, which the trailer then references as /Encrypt.
    const int encrypt = writer.add("<< /Filter /Standard /V 1 /R 2 >>");
    writer.trailer_extra = "/Encrypt " + std::to_string(encrypt) + " 0 R";
    PdfWriteOptions options;
    options.xref = kind;
    const auto doc = PelPdfDocument::open_from_bytes(PelTest::to_bytes(writer.build(options)));
    // doc is dereferenced without a null check, so an encrypted trailer must never stop the
    // document from opening.
    EXPECT_TRUE(doc->is_encrypted);
    EXPECT_EQ(doc->page_count(), 1u);
  }
}

TEST(OpenDocument, RealProducerFiles) {
  // File names end in "_N_pages.pdf"; the files come from tools/make_real_pdf_fixtures.sh.
  const std::filesystem::path folder = std::filesystem::path(PELLURA_TEST_DATA_DIR) / "pdf" / "real";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const size_t suffix = name.rfind("_pages.pdf");
    if (suffix == std::string::npos) continue;
    // For "doc_12_pages.pdf", suffix is the '_' before "pages" and rfind from suffix - 1 finds the
    // '_' before "12"; stoull stops at the next '_' and yields 12.
    const uint64_t expected = std::stoull(name.substr(name.rfind('_', suffix - 1) + 1));
    SCOPED_TRACE(name);
    ++files;
    const auto doc = PelPdfDocument::open_from_file(entry.path().string());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->page_count(), expected);
    EXPECT_FALSE(doc->page_objects.empty());

    const std::string bytes(reinterpret_cast<const char*>(doc->data), doc->data_size);
    // Without its "startxref" the file is read through the recovery scan (objects inside object
    // streams are then out of reach, and content streams stand in for their pages).
    std::string unpointed = bytes;
    for (size_t at = unpointed.find("startxref"); at != std::string::npos;
         at = unpointed.find("startxref", at + 1)) {
      // Index 5 is the 'x', so each keyword becomes "startXref" and no longer matches, while the
      // file length and every offset stay the same.
      unpointed[at + 5] = 'X';
    }
    // The result is dereferenced directly: recovery must open the file and still find every page.
    EXPECT_EQ(PelPdfDocument::open_from_bytes(PelTest::to_bytes(unpointed))->page_count(), expected);
    // Truncated copies open without faults.
    for (int tenth = 1; tenth < 10; ++tenth) {
      // Prefixes of 10% to 90% of the file, each cut at whatever byte it lands on.
      const auto cut = PelPdfDocument::open_from_bytes(
          PelTest::to_bytes(std::string_view(bytes).substr(0, bytes.size() * tenth / 10)));
      EXPECT_LE(cut->page_count(), expected + 8);
    }
  }
  // At least five fixture files must match, so the loop cannot pass merely because the folder is
  // empty.
  EXPECT_GE(files, 5);
}

TEST(OpenDocument, OffsetsBeyondFourGigabytes) {
  // A sparse file whose objects and cross-reference section lie past 4 GiB.
  const auto path = temp_path("sparse.pdf");
  PelTest::PdfWriter writer = PelTest::make_text_document(2);
  std::string tail_objects;
  // 4294967296 + 4096 = 4294971392, so every object offset and the table offset need more than 32
  // bits.
  const uint64_t base = (uint64_t{1} << 32) + 4096;
  std::map<int, uint64_t> offsets;
  // The objects are laid end to end from base, and each object's offset is recorded before its
  // text is appended.
  for (const auto& [number, object] : writer.objects) {
    offsets[number] = base + tail_objects.size();
    tail_objects += std::to_string(number) + " 0 obj\n" + object.body + "\nendobj\n";
  }
  const uint64_t xref = base + tail_objects.size();
  // A single subsection starting at 0 is built, so this assumes writer.objects is numbered 1 to n
  // without gaps, in the ascending order of the map.
  std::string table = "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (const auto& [number, offset] : offsets) {
    char line[32];
    // Ten digits hold offsets up to 9999999999, which covers the 4294971392 onwards used here.
    std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
    table += line;
  }
  table += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  {
    std::ofstream out(path, std::ios::binary);
    out << "%PDF-1.7\n";
    // Seeking past the end leaves a hole that a filesystem with sparse files stores without using
    // space.
    out.seekp(static_cast<std::streamoff>(base));
    out << tail_objects << table;
    // The test is skipped, not failed, where the filesystem cannot hold a file this large.
    if (!out) GTEST_SKIP() << "cannot write a sparse file here";
  }
  const auto doc = PelPdfDocument::open_from_file(path.string());
  // The file is removed before any assertion can end the test, so a failure never leaves a file
  // larger than 4 GiB behind; the document already holds its bytes.
  std::filesystem::remove(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_GT(doc->data_size, base);
  // The recorded offset must equal the full 64-bit value, not one cut to 32 bits.
  EXPECT_EQ(doc->xref_offsets.offset_of(1), offsets.at(1));
  EXPECT_EQ(doc->page_count(), 2u);
  EXPECT_EQ(doc->load_object(3).dict_text, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
}

TEST(OpenDocument, ReadWholeFileReadsEveryByteAtAnySize) {
  // Large files are read in parts at once: sizes around the parts' bounds.
  constexpr size_t kMiB = size_t{1} << 20;
  const size_t sizes[] = {0, 1, kMiB, 16 * kMiB - 1, 16 * kMiB, 24 * kMiB + 3, 41 * kMiB + 17};
  for (const size_t size : sizes) {
    std::string content(size, '\0');
    // The seed comes from the size and has its low bit set, so each size gets its own pattern and
    // the state never starts at zero.
    uint32_t state = static_cast<uint32_t>(size) | 1u;
    for (char& c : content) {
      state = state * 1664525u + 1013904223u;
      // The top byte of the state is the least regular one, so shifting by 24 keeps neighbouring
      // bytes from repeating in short cycles.
      c = static_cast<char>(state >> 24);
    }
    const auto path = temp_path("sizes.bin");
    write_file(path, content);
    std::vector<uint8_t> as_vector;
    // The same file is read through both overloads, into a vector and into PelFileBytes, and each
    // must match the content exactly.
    PelFileBytes as_copy;
    ASSERT_TRUE(read_whole_file(path.string(), as_vector));
    ASSERT_TRUE(read_whole_file(path.string(), as_copy));
    std::filesystem::remove(path);
    ASSERT_EQ(as_vector.size(), size);
    ASSERT_EQ(as_copy.size(), size);
    EXPECT_TRUE(std::equal(as_vector.begin(), as_vector.end(),
                           reinterpret_cast<const uint8_t*>(content.data())))
        << size;
    EXPECT_TRUE(std::equal(as_copy.data(), as_copy.data() + as_copy.size(),
                           reinterpret_cast<const uint8_t*>(content.data())))
        << size;
  }
}

TEST(OpenDocument, ReadWholeFileSaysWhyItRefuses) {
  const std::filesystem::path fifo = temp_path("fifo");
  // A FIFO left over from an earlier run under the same process id would make mkfifo fail.
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The device and FIFO reasons are the function's own words; the others are the system's error
  // texts.
  const struct {
    std::string path;
    const char* reason;
  } refusals[] = {
      {"/nonexistent/file.pdf", "No such file or directory"},
      {"", "No such file or directory"},
      {std::string("/etc/hostname\0x", 15), "Invalid argument"},
      {std::filesystem::temp_directory_path().string(), "Is a directory"},
      {"/dev/null", "not a regular file (a device)"},
      {fifo.string(), "not a regular file (a FIFO)"},
  };
  for (const auto& refusal : refusals) {
    std::vector<uint8_t> bytes;
    std::string reason;
    EXPECT_FALSE(read_whole_file(refusal.path, bytes, &reason));
    EXPECT_EQ(reason, refusal.reason) << refusal.path;
    // open_from_file must pass on the very reason that read_whole_file gives.
    EXPECT_EQ(PelPdfDocument::open_from_file(refusal.path, &reason), nullptr);
    EXPECT_EQ(reason, refusal.reason) << refusal.path;
  }
  std::filesystem::remove(fifo);
}
