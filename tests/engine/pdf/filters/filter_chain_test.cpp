/*
 * Tests the filter chain. parse_filter_names expands short names and reads /Filter as a name or an
 * array. collect_decode_parms lines up one parameter text per filter, and parse_decode_parms
 * applies defaults and clamps. decode_stream runs each filter in order with its own parameters.
 * Unsupported filters, undecodable data and overlong chains give empty output, and a document
 * pointer lets a referenced /DecodeParms be resolved.
 */
#include "pdf/filters/filter_chain.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/document.h"
#include "tests/engine/support/pdf_writer.h"

using namespace PelExtract;
using PelTest::to_bytes;
using PelTest::zlib_compress;

namespace {

// Wraps decode_stream with strings in and out; without a document, references in the dictionary
// cannot be followed.
std::string decode(const std::string& raw, const std::string& dict, PelPdfDocument* doc = nullptr) {
  const auto out = decode_stream(to_bytes(raw), dict, doc);
  return {out.begin(), out.end()};
}

std::vector<std::string> names(const std::string& dict) { return parse_filter_names(dict); }

}  // namespace

TEST(FilterChain, FilterNames) {
  using V = std::vector<std::string>;
  EXPECT_EQ(names("<< /Filter /Fl >>"), V{"FlateDecode"});
  EXPECT_EQ(names("<< /Filter/FlateDecode>>"), V{"FlateDecode"});
  EXPECT_EQ(names("<< /Filter [/AHx /Fl] >>"), (V{"ASCIIHexDecode", "FlateDecode"}));
  EXPECT_EQ(names("<< /Filter [ /FlateDecode ] /Length 80 >>"), V{"FlateDecode"});
  // A reference used as /Filter gives no names, and a reference inside the array is skipped.
  EXPECT_EQ(names("<< /Filter 12 0 R >>"), V{});
  EXPECT_EQ(names("<< /Filter [/FlateDecode 7 0 R /LZWDecode] >>"), (V{"FlateDecode", "LZWDecode"}));
  EXPECT_EQ(names("<< /FilterX /A /Filter /RL >>"), V{"RunLengthDecode"});
  // An empty name "/" is skipped.
  EXPECT_EQ(names("<< /Filter [/ /DCT] >>"), V{"DCTDecode"});
  EXPECT_EQ(names("<< /Length 3 >>"), V{});
  // Comments are white space between a key and its value and inside the array.
  EXPECT_EQ(names("<< /Filter % compressed\n/Fl >>"), V{"FlateDecode"});
  EXPECT_EQ(names("<< /Filter [/AHx % first\n/Fl] >>"), (V{"ASCIIHexDecode", "FlateDecode"}));
  // A key written twice takes its last value, as every reader takes it; a name inside a nested
  // dictionary or a string is no key.
  EXPECT_EQ(names("<< /Filter /ASCIIHexDecode /Length 53 /Filter /FlateDecode >>"),
            V{"FlateDecode"});
  EXPECT_EQ(names("<< /Filter [/Fl] /Filter [/AHx /Fl] >>"), (V{"ASCIIHexDecode", "FlateDecode"}));
  EXPECT_EQ(names("<< /DecodeParms << /Filter /AHx >> /T (/Filter /AHx) >>"), V{});
  // A #xx escape in a key is resolved before matching, so this key counts as /Filter.
  EXPECT_EQ(names("<< /F#69lter /AHx >>"), V{"ASCIIHexDecode"});
}

TEST(FilterChain, DuplicateKeysOfAStreamDecodeAsTheLastSays) {
  const std::string text = "row data that repeats, row data that repeats";
  EXPECT_EQ(decode(zlib_compress(text), "<< /Filter /ASCIIHexDecode /Length 53 /Filter /FlateDecode >>"),
            text);
  // Two PNG rows of five bytes, tag 2 (up) on the second: the last /DecodeParms stands.
  const std::string rows = std::string("\x00" "abcde" "\x02" "\x01\x01\x01\x01\x01", 12);
  // Predictor 12 with 5 columns undoes the row tags: row 1, tag 0, stays "abcde", and row 2, tag
  // 2, adds each byte to the one above, 1 + 'a' = 'b' and so on, giving "bcdef".
  EXPECT_EQ(decode(zlib_compress(rows),
                   "<< /Filter /FlateDecode /DecodeParms << /Predictor 1 >> "
                   "/DecodeParms << /Predictor 12 /Columns 5 >> >>"),
            "abcdebcdef");
  // When /DecodeParms appears twice, the last array is the one collected.
  EXPECT_EQ(collect_decode_parms("<< /DecodeParms [null] /DecodeParms [<< /Columns 5 >>] >>", nullptr),
            (std::vector<std::string>{"<< /Columns 5 >>"}));
}

TEST(FilterChain, DecodeParmsAndDefaults) {
  // Empty text gives the defaults: predictor 1 and 8 bits per component.
  const PelDecodeParms d = parse_decode_parms("");
  EXPECT_EQ(d.predictor, 1);
  EXPECT_EQ(d.bits_per_component, 8);
  // Out-of-range values fall back: predictor 0 becomes 1, 0 bits becomes 8, early change 5 becomes
  // 1 and negative colors becomes 1.
  const PelDecodeParms clamped =
      parse_decode_parms("<< /Predictor 0 /BitsPerComponent 0 /EarlyChange 5 /Colors -2 >>");
  EXPECT_EQ(clamped.predictor, 1);
  EXPECT_EQ(clamped.bits_per_component, 8);
  EXPECT_EQ(clamped.early_change, 1);
  EXPECT_EQ(clamped.colors, 1);
  EXPECT_EQ(parse_decode_parms("<< /BitsPerComponent 16 /BPC 8 >>").bits_per_component, 8);

  // Array entries map to filters by position; null, a reference with no document and a bare number
  // each give an empty string.
  const auto list = collect_decode_parms(
      "<< /Filter [/A /B /C /D] /DecodeParms [null << /Columns 5 >> 9 0 R 7] >>", nullptr);
  EXPECT_EQ(list, (std::vector<std::string>{"", "<< /Columns 5 >>", "", ""}));
  // /DP is read as /DecodeParms, and a single dictionary makes a list of one.
  EXPECT_EQ(collect_decode_parms("<< /DP << /Predictor 2 /Columns 3 >> >>", nullptr),
            (std::vector<std::string>{"<< /Predictor 2 /Columns 3 >>"}));
  EXPECT_EQ(collect_decode_parms("<< /DecodeParms null >>", nullptr),
            (std::vector<std::string>{""}));
  EXPECT_EQ(collect_decode_parms("<< /DecodeParms % rows\n[ % none\nnull << /Columns 5 >>] >>",
                                 nullptr),
            (std::vector<std::string>{"", "<< /Columns 5 >>"}));

  size_t p = 0;
  int32_t v = 0;
  // read_signed_int_at reads a sign and digits from p and leaves p on the first other character,
  // index 3 here; a leading blank fails and leaves p unmoved.
  EXPECT_TRUE(read_signed_int_at("-12x", p, &v));
  EXPECT_EQ(v, -12);
  EXPECT_EQ(p, 3u);
  p = 0;
  EXPECT_FALSE(read_signed_int_at(" 1", p, &v));
  EXPECT_EQ(p, 0u);
}

TEST(FilterChain, RunsStepsInOrder) {
  const std::string text = "row data that repeats, row data that repeats";
  // Without /Filter the bytes pass through unchanged, even though a predictor is named.
  EXPECT_EQ(decode(text, "<< /Length 5 /DecodeParms << /Predictor 12 >> >>"), text);
  EXPECT_EQ(decode("", "<< /Filter /FlateDecode >>"), "");
  EXPECT_EQ(decode(zlib_compress(text), "<< /Filter /Fl >>"), text);

  // Hex-encodes the compressed bytes, high digit first, so the AHx-then-Fl chain reverses it.
  std::string hex;
  for (const unsigned char c : zlib_compress(text)) {
    const char digits[] = "0123456789ABCDEF";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  EXPECT_EQ(decode(hex + ">", "<< /Filter [/AHx /Fl] >>"), text);
  // Image and crypt filters are not decoded here; any of them anywhere in the chain gives empty
  // output.
  for (const char* unsupported :
       {"<< /Filter /DCTDecode >>", "<< /Filter [/FlateDecode /DCTDecode] >>",
        "<< /Filter /JPXDecode >>", "<< /Filter /Crypt >>"}) {
    EXPECT_EQ(decode(zlib_compress(text), unsupported), "") << unsupported;
  }
  EXPECT_EQ(decode("xyz", "<< /Filter /ASCIIHexDecode >>"), "");
  // Not deflate: Flate hands the bytes on unchanged.
  EXPECT_EQ(decode("4142>", "<< /Filter [/Fl /AHx] >>"), "AB");
  // A chain of seventeen filters is over the length limit, so even valid hex gives nothing.
  const std::string too_long =
      "<< /Filter [/AHx /AHx /AHx /AHx /AHx /AHx /AHx /AHx /AHx /AHx /AHx /AHx /AHx /AHx /AHx "
      "/AHx /AHx] >>";
  EXPECT_EQ(decode("41", too_long), "");
}

TEST(FilterChain, PredictorsFollowTheirOwnStep) {
  // Two PNG rows of five bytes, tag 2 (up) on the second.
  const std::string rows = std::string("\x00" "abcde" "\x02" "\x01\x01\x01\x01\x01", 12);
  const std::string packed = zlib_compress(rows);
  std::string a85;
  {
    // ASCII85 of the compressed bytes.
    for (size_t k = 0; k < packed.size(); k += 4) {
      uint32_t value = 0;
      const size_t n = std::min<size_t>(4, packed.size() - k);
      for (size_t j = 0; j < 4; ++j) {
        value = value * 256 + (j < n ? static_cast<unsigned char>(packed[k + j]) : 0);
      }
      char group[5];
      for (int j = 4; j >= 0; --j) {
        group[j] = static_cast<char>('!' + value % 85);
        value /= 85;
      }
      a85.append(group, n + 1);
    }
    a85 += "~>";
  }
  EXPECT_EQ(decode(packed, "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >> >>"),
            "abcdebcdef");
  // A single parameter dictionary belongs to the first filter, which ignores it.
  EXPECT_EQ(decode(a85, "<< /Filter [/A85 /Fl] /DecodeParms << /Predictor 12 /Columns 5 >> >>"),
            rows);
  // With null for the first filter, the predictor reaches Flate and the rows come back unfiltered.
  EXPECT_EQ(decode(a85, "<< /Filter [/A85 /Fl] /DecodeParms [null << /Predictor 12 /Columns 5 >>] >>"),
            "abcdebcdef");
}

TEST(FilterChain, ReferencedDecodeParms) {
  PelTest::PdfWriter writer;
  writer.set(1, "<< /Type /Catalog >>");
  writer.set(9, "<< /Predictor 12 /Columns 5 >>");
  writer.root = 1;
  const auto doc = PelPdfDocument::open_from_bytes(to_bytes(writer.build()));
  const std::string rows = std::string("\x00" "abcde", 6);
  // /DecodeParms is a reference to object 9, so it can be read only through the document; without
  // one, no predictor runs and the tagged row comes back whole.
  const std::string dict = "<< /Filter /FlateDecode /DecodeParms 9 0 R >>";
  EXPECT_EQ(decode(zlib_compress(rows), dict, doc.get()), "abcde");
  EXPECT_EQ(decode(zlib_compress(rows), dict, nullptr), rows);
}
