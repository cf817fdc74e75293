#include "pdf/object_extent.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/document.h"

using namespace PelExtract;

namespace {

// A document over `pdf` whose cross-reference map is given directly.
std::shared_ptr<PelPdfDocument> with_offsets(const std::string& pdf,
                                             std::map<int32_t, uint64_t> offsets) {
  auto doc = std::make_shared<PelPdfDocument>();
  doc->buffer.assign(pdf.begin(), pdf.end());
  doc->data = doc->buffer.data();
  doc->data_size = doc->buffer.size();
  doc->xref_offsets = std::move(offsets);
  return doc;
}

// Bodies whose text holds the words that end an object, where no object ends.
struct BodyCase {
  const char* body;
};
constexpr BodyCase kBodies[] = {
    {"<< /Title (About the endobj keyword) /Author (me) >>"},
    {"<< /Title (see 12 0 obj here) /Next 3 0 R >>"},
    {"<< /Title (endobject) >>"},
    {"<< /S /endobj /T /obj >>"},
    {"<< /A 1 % endobj and 12 0 obj in a comment\n/B 2 >>"},
    {"<< /H <656e646f626a> /I <12 0 6f626a> >>"},
    {"<< /T (nested (endobj) parentheses (12 0 obj)) >>"},
    {"<< /T (an escaped \\) endobj \\( 12 0 obj) >>"},
    {"<< /T (a line\nendobj\nand 12 0 obj\n) >>"},
    {"[(endobj) 12 0 R (obj)]"},
    {"(endobj)"},
};

}  // namespace

TEST(ObjectExtent, KeywordsInsideTokensEndNothing) {
  for (const BodyCase& c : kBodies) {
    const std::string body = c.body;
    const std::string pdf = "%PDF-1.4\n4 0 obj\n" + body + "\nendobj\n5 0 obj\n(next)\nendobj\n";
    const size_t from = pdf.find("obj\n") + 4;
    const PelBodyScan scan = scan_object_body(pdf, from);
    EXPECT_EQ(scan.stop, PelBodyStop::endobj) << body;
    EXPECT_EQ(scan.position, pdf.find("\nendobj\n5 0") + 1) << body;

    auto doc = with_offsets(pdf, {{4, 9}, {5, pdf.find("5 0 obj")}});
    const PelPdfObject object = doc->load_object(4);
    EXPECT_EQ(object.body_text, body + "\n") << body;
    EXPECT_EQ(doc->load_object(5).body_text, "(next)\n") << body;
  }
}

TEST(ObjectExtent, StopsAndCuts) {
  // A body without "endobj" ends at the next header.
  std::string pdf = "1 0 obj\n<< /A (x) >>\n2 0 obj\n(y)\nendobj\n";
  PelBodyScan scan = scan_object_body(pdf, 7);
  EXPECT_EQ(scan.stop, PelBodyStop::next_header);
  EXPECT_EQ(scan.position, pdf.find("2 0 obj"));
  // The stream keyword after the dictionary: data follows.
  pdf = "1 0 obj\n<< /Length 6 >>\nstream\nendobj\nendstream\nendobj\n";
  scan = scan_object_body(pdf, 7);
  EXPECT_EQ(scan.stop, PelBodyStop::stream);
  EXPECT_EQ(scan.position, pdf.find("stream"));
  // The end of the text.
  scan = scan_object_body("1 0 obj\n<< /A 1 >>", 7);
  EXPECT_EQ(scan.stop, PelBodyStop::end_of_text);
  // A string left open by a damaged object reads nothing of its neighbour: the raw cut stands.
  pdf = "1 0 obj\n<< /T (open >>\nendobj\n2 0 obj\n<< /T (x) >>\nendobj\n";
  EXPECT_EQ(scan_object_body(pdf, 7).stop, PelBodyStop::open_string);
  size_t stream_keyword = 0;
  EXPECT_EQ(object_body_end(pdf, 7, &stream_keyword), pdf.find("endobj"));
  pdf = "1 0 obj\n<< /T (open >>\nendobj\n";
  EXPECT_EQ(object_body_end(pdf, 7, &stream_keyword), pdf.find("endobj"));
  // Raw cut: the first "endobj" or header.
  EXPECT_EQ(raw_object_end("(endobj) endobj", 0, true), 1u);
  EXPECT_EQ(raw_object_end("(a) 12 0 obj", 0, true), 4u);
  EXPECT_EQ(raw_object_end("(a) x12 0 obj", 0, true), 13u);
}

TEST(ObjectExtent, StreamsEndAtTheirLengthWhateverTheirData) {
  const std::string data = "BT (endobj) Tj ET\nendobj\n9 0 obj\n";
  const std::string pdf = "%PDF-1.4\n4 0 obj\n<< /Length " + std::to_string(data.size()) +
                          " /Title (endobj) >>\nstream\n" + data +
                          "\nendstream\nendobj\n5 0 obj\n(next)\nendobj\n";
  auto doc = with_offsets(pdf, {{4, 9}, {5, pdf.find("5 0 obj\n(next")}});
  const PelPdfObject object = doc->load_object(4);
  EXPECT_TRUE(object.has_stream);
  EXPECT_EQ(std::string(object.stream.begin(), object.stream.end()), data);
  EXPECT_TRUE(object.body_text.ends_with("\nendstream\n")) << object.body_text;
  EXPECT_EQ(doc->load_object(5).body_text, "(next)\n");

  // A dictionary whose string never closes (a palette of binary bytes holding a bare "(") is
  // read as the delimiters count it: the stream stays a stream.
  const std::string palette = "%PDF-1.4\n4 0 obj\n<< /ColorSpace [/Indexed /DeviceRGB 1 (\xff\x28)] "
                              "/Length 2 >>\nstream\nab\nendstream\nendobj\n5 0 obj\n(x)\nendobj\n";
  auto open_string = with_offsets(palette, {{4, 9}});
  const PelPdfObject image = open_string->load_object(4);
  EXPECT_TRUE(image.has_stream);
  EXPECT_TRUE(std::string(image.stream.begin(), image.stream.end()).starts_with("ab"));
}

TEST(ObjectExtent, RecoveryScanTakesNoHeaderInsideAnObject) {
  // A damaged file (no cross-reference data): the headers found are the objects' own, not text
  // inside strings or stream data that reads like one.
  const std::string data = "q\n7 0 obj\nQ";
  const std::string pdf =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R /T (a\n3 0 obj\n<< /Fake 1 >>\nendobj\n) >>\n"
      "endobj\n2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
      "3 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>\nendobj\n"
      "7 0 obj\n<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
      "\nendstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
  auto doc = PelPdfDocument::open_from_bytes(
      std::vector<uint8_t>(pdf.begin(), pdf.end()));
  ASSERT_EQ(doc->page_count(), 1);
  EXPECT_EQ(doc->load_object(3).dict_text, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>");
  EXPECT_TRUE(doc->load_object(7).has_stream);
  EXPECT_EQ(doc->xref_offsets.offset_of(7), pdf.find("7 0 obj\n<<"));
}

namespace {

struct PlainCase {
  const char* name;
  const char* body;  // the object's text between its header and "endobj"
  bool plain;
};
constexpr PlainCase kPlainCases[] = {
    {"page", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>", true},
    {"no spaces", "<</Type/Page/Kids[3 0 R]/Rotate -90>>", true},
    {"nested dictionaries", "<< /A << /B <<>> >> /C [<< >>] >>", true},
    {"keywords", "<< /A true /B null /C {1 add} >>", true},
    {"short", "<</A 1>>", true},
    {"literal string", "<< /T (x) >>", false},
    {"hexadecimal string", "<< /T <41> >>", false},
    {"comment", "<< /A 1 % note\n>>", false},
    {"NUL", nullptr, false},  // "<< /A 1 \0 >>", written below
    {"word obj in a name", "<< /Type /Page /Xobj 1 >>", false},
    {"word endobj in a name", "<< /S /endobj >>", false},
    {"word stream in a name", "<< /Subtype /octet-stream >>", false},
    {"stream object", "<< /Length 3 >>\nstream\nabc\nendstream", false},
    {"text after the dictionary", "<< /A 1 >> 7", false},
    {"stray closer", "<< /A 1 >>>", false},
    {"unclosed", "<< /A << /B 1 >>", false},
    {"not a dictionary", "[1 2 3]", false},
};

std::string object_file(std::string_view body) {
  return "%PDF-1.4\n4 0 obj\n" + std::string(body) + "\nendobj\n5 0 obj\n(next)\nendobj\n";
}

// What the general reading of an object takes from its body: the scan's "endobj" and the first
// dictionary counted in the text before it. A plain body must read exactly so.
void expect_read_alike(const std::string& pdf, size_t from, std::string_view plain,
                       const std::string& label) {
  const PelBodyScan scan = scan_object_body(pdf, from);
  ASSERT_EQ(scan.stop, PelBodyStop::endobj) << label;
  EXPECT_EQ(scan.position, from + plain.size()) << label;
  EXPECT_EQ(first_dict_text(plain), plain_dictionary_of_body(plain)) << label;
}

}  // namespace

TEST(ObjectExtent, PlainDictionaryBodies) {
  for (const PlainCase& c : kPlainCases) {
    const std::string body = c.body ? std::string(c.body) : std::string("<< /A 1 \0 >>", 12);
    const std::string pdf = object_file(body);
    const size_t from = pdf.find("obj\n") + 4;
    const std::string_view plain = plain_dictionary_body(pdf, from);
    EXPECT_EQ(!plain.empty(), c.plain) << c.name;
    if (plain.empty()) continue;
    EXPECT_EQ(plain, body + "\n") << c.name;
    expect_read_alike(pdf, from, plain, c.name);
    // The object store gives the same record either way.
    auto doc = with_offsets(pdf, {{4, 9}});
    const PelPdfObject object = doc->load_object(4);
    EXPECT_EQ(object.body_text, body + "\n") << c.name;
    EXPECT_EQ(object.dict_text, first_dict_text(object.body_text)) << c.name;
    EXPECT_FALSE(object.has_stream) << c.name;
  }
}

// Bodies pieced together from tokens, strings, comments and stray bytes: every one taken as
// plain reads as the general scan and count read it.
TEST(ObjectExtent, PlainBodiesReadAsTheGeneralScanReadsThem) {
  const std::vector<std::string> pieces = {
      "<<", ">>", "<<", ">>", "/Type", "/Page", "/Kids", "[", "]", "3 0 R", " ", "\n", "\r",
      "12", "-1.5", "true", "{", "}", "(s)", "(", ")", "<41>", "<", ">", "%c\n", "obj",
      "endobj", "stream", "/objx", "xstream", std::string(1, '\0'), "\t", "/A#20B", "R"};
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 14);
  int plain_bodies = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string body = "<<";
    for (int k = length(random); k > 0; --k) body += pieces[piece(random)];
    body += round % 3 == 0 ? ">>" : " >>";
    const std::string pdf = object_file(body);
    const size_t from = pdf.find("obj\n") + 4;
    const std::string_view plain = plain_dictionary_body(pdf, from);
    if (plain.empty()) continue;
    ++plain_bodies;
    expect_read_alike(pdf, from, plain, body);
  }
  EXPECT_GT(plain_bodies, 1000);  // the pieces make plain bodies often enough to test them
}
