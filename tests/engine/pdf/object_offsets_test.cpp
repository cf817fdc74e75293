#include "pdf/object_offsets.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "tests/engine/support/pdf_writer.h"

using namespace PelExtract;

namespace {

std::map<int32_t, uint64_t> entries_of(const PelObjectOffsets& offsets) {
  std::map<int32_t, uint64_t> entries;
  for (const auto& [number, offset] : offsets) entries.emplace(number, offset);
  return entries;
}

}  // namespace

// Numbers within the vector's range and far beyond it (negative ones, the largest int) answer
// alike: found, listed in ascending order, replaced, erased and counted as one set. A number far
// beyond the file's size costs no more than an entry.
TEST(ObjectOffsets, DenseAndFarNumbersBehaveAsOneMap) {
  PelObjectOffsets offsets;
  offsets.limit_dense_numbers(64 * 1024);  // numbers below 4096 go into the vector
  const std::map<int32_t, uint64_t> wanted = {
      {0, 7}, {1, 10}, {4095, 20}, {4096, 30}, {2'000'000'000, 40}, {-5, 50}, {2147483647, 60}};
  for (const auto& [number, offset] : wanted) EXPECT_TRUE(offsets.emplace(number, offset));
  EXPECT_FALSE(offsets.emplace(1, 99));  // the first entry for a number stays
  EXPECT_EQ(offsets.size(), wanted.size());
  EXPECT_EQ(entries_of(offsets), wanted);
  EXPECT_EQ(offsets.highest(), 2147483647);
  for (const auto& [number, offset] : wanted) {
    EXPECT_EQ(offsets.offset_of(number), offset) << number;
    EXPECT_EQ(offsets.count(number), 1u) << number;
  }
  for (const int32_t absent : {2, 4094, 4097, 1'999'999'999, -1}) {
    EXPECT_EQ(offsets.find(absent), offsets.end()) << absent;
    EXPECT_EQ(offsets.offset_of(absent), std::nullopt) << absent;
  }
  offsets.insert_or_assign(4095, 21);
  offsets.insert_or_assign(2'000'000'000, 41);
  offsets.erase(1);
  offsets.erase(2147483647);
  offsets.erase(3);  // absent: nothing changes
  offsets.erase_if([](const auto& entry) { return entry.second == 7; });
  EXPECT_EQ(entries_of(offsets),
            (std::map<int32_t, uint64_t>{{4095, 21}, {4096, 30}, {2'000'000'000, 41}, {-5, 50}}));
  EXPECT_EQ(offsets.size(), 4u);
  EXPECT_EQ(offsets, PelObjectOffsets(entries_of(offsets)));
  EXPECT_NE(offsets, PelObjectOffsets());
  offsets.clear();
  EXPECT_TRUE(offsets.empty());
  EXPECT_EQ(offsets.begin(), offsets.end());
  EXPECT_EQ(offsets.highest(), 0);
}

// A cross-reference table that numbers its objects from 2,000,000,000 in a file of a few hundred
// bytes opens with its objects found, and holds them without a vector of that many slots.
TEST(ObjectOffsets, FarNumbersOfASmallFileAreFound) {
  std::string pdf = "%PDF-1.4\n";
  const size_t catalog = pdf.size();
  pdf += "2000000000 0 obj\n<< /Type /Catalog /Pages 2000000001 0 R >>\nendobj\n";
  const size_t pages = pdf.size();
  pdf += "2000000001 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  const size_t xref = pdf.size();
  char line[64];
  pdf += "xref\n0 1\n0000000000 65535 f \n2000000000 2\n";
  for (const size_t offset : {catalog, pages}) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 2000000002 /Root 2000000000 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  auto doc = std::make_shared<PelPdfDocument>();
  doc->buffer = PelTest::to_bytes(pdf);
  doc->data = doc->buffer.data();
  doc->data_size = doc->buffer.size();
  doc->load_xref();
  EXPECT_EQ(doc->xref_offsets.size(), 2u);
  EXPECT_EQ(doc->xref_offsets.offset_of(2'000'000'000), catalog);
  EXPECT_EQ(doc->xref_offsets.offset_of(2'000'000'001), pages);
  EXPECT_EQ(doc->root_object, 2'000'000'000);
  EXPECT_EQ(doc->load_object(2'000'000'001).dict_text, "<< /Type /Pages /Kids [] /Count 0 >>");
}
