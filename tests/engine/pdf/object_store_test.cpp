#include "pdf/object_store.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "pdf/document.h"
#include "pdf/filters/filter_chain.h"
#include "tests/engine/support/pdf_writer.h"

using namespace PelExtract;
using PelTest::PdfWriteOptions;
using PelTest::XrefKind;

namespace {

// A document over `pdf` whose cross-reference map is given directly.
std::shared_ptr<PelPdfDocument> with_offsets(const std::string& pdf,
                                             std::map<int32_t, uint64_t> offsets) {
  auto doc = std::make_shared<PelPdfDocument>();
  doc->buffer = PelTest::to_bytes(pdf);
  doc->data = doc->buffer.data();
  doc->data_size = doc->buffer.size();
  doc->xref_offsets = std::move(offsets);
  return doc;
}

std::string stream_text(const PelPdfObject& object) {
  return {object.stream.begin(), object.stream.end()};
}

}  // namespace

TEST(ObjectStore, HeaderWindowAndOffsets) {
  const std::string pdf = "%PDF\n\n   \n4 0 obj\n<< /A 1 >>\nendobj\n5 0 obj (x) endobj\n";
  auto doc = with_offsets(pdf, {{4, 5}, {7, pdf.find("5 0 obj")}});
  const PelPdfObject four = doc->load_object(4);
  EXPECT_EQ(four.number, 4);
  EXPECT_EQ(four.dict_text, "<< /A 1 >>");
  EXPECT_EQ(four.body_text, "<< /A 1 >>\n");
  // An offset that points at another object's header is a damaged entry: nothing is found,
  // and the document records the sign for the repair at opening.
  EXPECT_FALSE(doc->offsets_mismatched);
  EXPECT_FALSE(doc->load_object(7).has_content());
  EXPECT_EQ(doc->object_cache.find(7), nullptr);
  EXPECT_TRUE(doc->offsets_mismatched);
  // An offset onto the previous object's "endobj" leads to no header: damage too.
  const std::string runs = "1 0 obj\n(a)\nendobj\n2 0 obj\n(b)\nendobj\n";
  auto early = with_offsets(runs, {{2, runs.find("endobj")}});
  (void)early->load_object(2);
  EXPECT_TRUE(early->offsets_mismatched);
  // Blanks and comments before the header are no damage.
  auto commented = with_offsets("% note\n\n  4 0 obj\n(c)\nendobj\n", {{4, 0}});
  EXPECT_EQ(commented->load_object(4).body_text, "(c)\n");
  EXPECT_FALSE(commented->offsets_mismatched);
  // More than 128 bytes before "obj": not found.
  const std::string far = std::string(200, ' ') + "4 0 obj << >> endobj";
  EXPECT_FALSE(with_offsets(far, {{4, 0}})->load_object(4).has_content());
  EXPECT_FALSE(doc->load_object(99).has_content());
  EXPECT_EQ(doc->load_object(99).number, 99);
}

TEST(ObjectStore, StreamDataBoundaries) {
  struct Case {
    std::string object;
    std::string data;
  };
  const Case cases[] = {
      {"1 0 obj\n<< /Length 3 >>\nstream\r\nabc\nendstream\nendobj\n", "abc"},
      {"1 0 obj\n<< /Length 3 >>\nstream\rabc\nendstream\nendobj\n", "abc"},
      // A space after "stream" stays data; the length that then misses "endstream" gives way.
      {"1 0 obj\n<< /Length 3 >>\nstream abc\nendstream\nendobj\n", " abc"},
      // A stated length that does not end at "endstream" (allowing an end-of-line) is wrong.
      {"1 0 obj\n<< /Length 2 >>\nstream\nabcdef\nendstream\nendobj\n", "abcdef"},
      {"1 0 obj\n<< /Length 3 >>\nstream\nabcdef\r\nendstream\nendobj\n", "abcdef"},
      {"1 0 obj\n<< /Length 9 >>\nstream\nab\nendstream\nendobj\n2 0 obj\n(xy)\nendobj\n", "ab"},
      {"1 0 obj\n<< /Length 6 >>\nstream\nabcdef \r\n endstream\nendobj\n", "abcdef"},
      // No "endstream" within the object: the stated length stands.
      {"1 0 obj\n<< /Length 2 >>\nstream\nabcdef\nendobj\n2 0 obj\n<< >>\nstream\nendstream\n",
       "ab"},
      // Comments between the dictionary and "stream" are whitespace.
      {"1 0 obj\n<< /Length 2 >> % note\n% more\nstream\nhi\nendstream\nendobj\n", "hi"},
      // So are comments after the header, on its line or the next, and before /Length's value.
      {"1 0 obj % Contents of page 1\n<< /Length 2 >>\nstream\nhi\nendstream\nendobj\n", "hi"},
      {"1 0 obj\n% written by hand\n<< /Length % data\n2 >>\nstream\nhi\nendstream\nendobj\n",
       "hi"},
      {"1 0 obj\n<< /Length 0 >>\nstream\nabcd\nendstream\nendobj\n", "abcd\n"},
      // A stream of no data, the end-of-line before "endstream" none of it.
      {"1 0 obj\n<< /Length 0 /Filter /FlateDecode >>\nstream\n\nendstream\nendobj\n", ""},
      {"1 0 obj\n<< /Length 0 >>\nstream\r\nendstream\nendobj\n", ""},
      {"1 0 obj\n<< >>\nstream\nabcd\nendstream\nendobj\n", "abcd\n"},
      {"1 0 obj\n<< /Length 999 >>\nstream\nabcd\nendstream\nendobj\n", "abcd\n"},
      // /Length1 listed first must not give the stream's length.
      {"1 0 obj\n<< /Length1 2 /Length 6 >>\nstream\nabcdef\nendstream\nendobj\n", "abcdef"},
      // "endobj" inside the data does not cut the body when the length is known.
      {"1 0 obj\n<< /Length 8 >>\nstream\nxxendobj\nendstream\nendobj\n", "xxendobj"},
      // "stream" inside the dictionary is not the keyword.
      {"1 0 obj\n<< /Subtype /application#2Foctet-stream /Length 2 >>\nstream\nhi\nendstream\nendobj\n",
       "hi"},
      {"1 0 obj\n<< /T (a stream) /Length 2 >>\nstream\nhi\nendstream\nendobj\n", "hi"},
  };
  for (const Case& c : cases) {
    const auto doc = with_offsets(c.object, {{1, 0}});
    const PelPdfObject object = doc->load_object(1);
    EXPECT_TRUE(object.has_stream) << c.object;
    EXPECT_EQ(stream_text(object), c.data) << c.object;
  }
  // No /Length and no "endstream": no data, but the dictionary and body remain.
  const auto doc = with_offsets("1 0 obj\n<< /A 1 >>\nstream\nabc", {{1, 0}});
  const PelPdfObject object = doc->load_object(1);
  EXPECT_FALSE(object.has_stream);
  EXPECT_EQ(object.dict_text, "<< /A 1 >>");
  // A dictionary whose name merely contains "stream" has no stream at all.
  const auto named = with_offsets("1 0 obj\n<< /Subtype /octet-stream >>\nendobj\n", {{1, 0}});
  EXPECT_FALSE(named->load_object(1).has_stream);
}

TEST(ObjectStore, BodiesWithoutEndobjOrContent) {
  auto doc = with_offsets("1 0 obj\n<< /A 1 >>\n", {{1, 0}});
  EXPECT_EQ(doc->load_object(1).body_text, "<< /A 1 >>\n");
  // A body without "endobj" ends where the next object's header starts, on its line or not;
  // "obj" that is no header's keyword does not end it.
  const std::string unended = "1 0 obj\n<< /A 1 >>\n  2 0 obj << /B /x12 0 obj0 >> 3 0 obj (x)";
  doc = with_offsets(unended, {{1, 0}, {2, unended.find("2 0 obj")}, {3, unended.find("3 0 obj")}});
  EXPECT_EQ(doc->load_object(1).body_text, "<< /A 1 >>\n  ");
  EXPECT_EQ(doc->load_object(2).body_text, "<< /B /x12 0 obj0 >> ");
  EXPECT_EQ(doc->load_object(3).body_text, "(x)");
  // An empty object keeps an empty body instead of taking the rest of the file.
  const std::string pdf = "1 0 obj\nendobj\n2 0 obj\n<< /B 2 >>\nendobj\n";
  doc = with_offsets(pdf, {{1, 0}, {2, pdf.find("2 0 obj")}});
  EXPECT_FALSE(doc->load_object(1).has_content());
  EXPECT_EQ(doc->object_cache.find(1), nullptr);
  doc = with_offsets("1 0 obj\n   \nendobj\n", {{1, 0}});
  EXPECT_FALSE(doc->load_object(1).has_content());
}

TEST(ObjectStore, IndirectLengthChains) {
  const std::string pdf =
      "1 0 obj\n<< /Length 2 0 R >>\nstream\nabcdef\nendstream\nendobj\n"
      "2 0 obj\n6\nendobj\n"
      // 3 and 4 take their lengths from each other: the chain ends at "endstream".
      "3 0 obj\n<< /Length 4 0 R >>\nstream\nxy\nendstream\nendobj\n"
      "4 0 obj\n<< /Length 3 0 R >>\nstream\nzw\nendstream\nendobj\n"
      // A length that refers to the object itself reads its first number.
      "5 0 obj\n<< /Length 5 0 R >>\nstream\nabcdefgh\nendstream\nendobj\n";
  const auto doc = with_offsets(pdf, {{1, 0},
                                      {2, pdf.find("2 0 obj")},
                                      {3, pdf.find("3 0 obj")},
                                      {4, pdf.find("4 0 obj")},
                                      {5, pdf.find("5 0 obj")}});
  EXPECT_EQ(stream_text(doc->load_object(1)), "abcdef");
  EXPECT_EQ(stream_text(doc->load_object(3)), "xy\n");
  // A length that refers to the object itself reads its first number, 5, which misses
  // "endstream": the keyword gives the length.
  EXPECT_EQ(stream_text(doc->load_object(5)), "abcdefgh");
}

TEST(ObjectStore, ObjectStreams) {
  PelTest::PdfWriter writer;
  writer.set(1, "<< /Type /Catalog >>");
  writer.set(2, "[1 2 3]");
  writer.set(3, "<< /Last true >>");
  writer.root = 1;
  PdfWriteOptions options;
  options.xref = XrefKind::Stream;
  options.object_streams = true;
  const auto doc = PelPdfDocument::open_from_bytes(PelTest::to_bytes(writer.build(options)));
  EXPECT_EQ(doc->load_object(2).body_text, "[1 2 3]");
  const PelPdfObject last = doc->load_object(3);
  EXPECT_EQ(last.body_text, "<< /Last true >>");
  EXPECT_EQ(last.dict_text, "<< /Last true >>");
  EXPECT_EQ(last.generation, 0);
  EXPECT_EQ(doc->object_streams.size(), 1u);
  EXPECT_EQ(doc->max_object_number(), 5);

  // An index that does not match is found by searching the header.
  doc->compressed_objects[3].index = 0;
  doc->object_cache.clear();
  EXPECT_EQ(doc->load_object(3).body_text, "<< /Last true >>");
}

TEST(ObjectStore, BrokenObjectStreams) {
  const auto objstm = [](const std::string& dict, const std::string& data) {
    std::string pdf = "%PDF\n";
    const size_t at = pdf.size();
    pdf += "8 0 obj\n" + PelTest::stream_object(dict, data) + "\nendobj\n";
    auto doc = with_offsets(pdf, {{8, at}});
    doc->compressed_objects[2] = PelCompressedRef{8, 0};
    return doc;
  };
  EXPECT_FALSE(objstm("/Type /ObjStm /N 1 /First 40", "2 0 (a)")->load_object(2).has_content());
  EXPECT_FALSE(objstm("/Type /ObjStm /N 0 /First 4", "2 0 (a)")->load_object(2).has_content());
  // Offsets past the data or overflowing 32 bits are refused.
  EXPECT_FALSE(
      objstm("/Type /ObjStm /N 1 /First 14", "2 4294967296 (a)")->load_object(2).has_content());
  EXPECT_EQ(objstm("/Type /ObjStm /N 1 /First 4", "2 0 (a)")->load_object(2).body_text, "(a)");
  // A number listed twice: an index that does not match finds its first entry.
  auto twice = objstm("/Type /ObjStm /N 3 /First 12", "2 0 3 4 2 8 (a) (b) (c)");
  twice->load_object_stream(8);
  twice->compressed_objects[2].index = 7;
  EXPECT_EQ(twice->load_object(2).body_text, "(a)");
  EXPECT_EQ(twice->load_object(3).body_text, "(b)");
}

TEST(ObjectStore, MaxObjectNumberWithoutObjects) {
  const auto doc = with_offsets("nothing here", {});
  EXPECT_EQ(doc->max_object_number(), 0);
  EXPECT_EQ(doc->root_object, -1);
}

TEST(ObjectStore, ConcurrentLoadsAgree) {
  PdfWriteOptions options;
  options.xref = XrefKind::Stream;
  options.object_streams = true;
  options.objects_per_stream = 7;
  const auto doc =
      PelPdfDocument::open_from_bytes(PelTest::to_bytes(PelTest::make_text_document(40).build(options)));
  const int32_t highest = doc->max_object_number();
  std::vector<std::string> expected;
  for (int32_t n = 1; n <= highest; ++n) expected.push_back(doc->load_object(n).body_text);
  // Every stream decoded again, by whichever thread needs it first, while the others read the
  // objects of the streams decoded already: each thread starts at another place.
  doc->object_cache.clear();
  doc->object_streams.clear();
  std::vector<std::thread> threads;
  std::vector<int> found(4, 0);
  std::vector<int> differing(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int32_t k = 0; k < highest; ++k) {
        const int32_t n = 1 + (k + t * highest / 4) % highest;
        const PelPdfObject object = doc->load_object(n);
        if (object.has_content()) ++found[t];
        if (object.body_text != expected[static_cast<size_t>(n - 1)]) ++differing[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(found[t], found[0]);
    EXPECT_EQ(differing[t], 0);
  }
  EXPECT_GE(found[0], 83);
}
