// Randomised mutations of writer-made documents, opened and walked object by object. CI runs a
// small fixed number; PELLURA_FUZZ_ITERATIONS (and PELLURA_FUZZ_SEED) run longer locally, each
// mutant being written to PELLURA_FUZZ_CURRENT first so that a crash leaves its input behind.
// Inputs that once broke the reader live in tests/data/pdf/regressions and are replayed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "pdf/content_operands.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/filters/filter_chain.h"
#include "pdf/indirect_lookups.h"
#include "tests/engine/support/pdf_writer.h"

using namespace PelExtract;
using PelTest::PdfWriteOptions;
using PelTest::XrefKind;

namespace {

// Gathers the inputs to mutate: make_text_document(3) built once per cross-reference layout
// (classic table, stream, stream with object streams of four, hybrid), a packed document with
// extra filtered streams and a nested array, an incrementally updated file, and each file of the
// real-producer folder.
std::vector<std::string> seed_documents() {
  std::vector<std::string> seeds;
  PdfWriteOptions classic;
  PdfWriteOptions stream;
  stream.xref = XrefKind::Stream;
  PdfWriteOptions packed = stream;
  packed.object_streams = true;
  packed.objects_per_stream = 4;
  PdfWriteOptions hybrid;
  hybrid.xref = XrefKind::Hybrid;
  hybrid.object_streams = true;
  for (const PdfWriteOptions& options : {classic, stream, packed, hybrid}) {
    seeds.push_back(PelTest::make_text_document(3).build(options));
  }
  PelTest::PdfWriter w = PelTest::make_text_document(2);
  // Objects 20 to 23 give each named decode filter its own stream, so byte edits also land inside
  // data that those decoders must read.
  w.set_stream(20, "/Filter /ASCII85Decode", "87cURDZ~>");
  w.set_stream(21, "/Filter /LZWDecode", std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9));
  w.set_stream(22, "/Filter /RunLengthDecode", std::string("\x02" "abc\xFE" "x\x80", 7));
  w.set_stream(23, "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >>",
               PelTest::zlib_compress(std::string("\x02\x01\x02\x03\x04\x02\x01\x01\x01\x01", 10)));
  // Nested arrays around a dictionary holding strings, a hexadecimal string and a reference push
  // the parsers through several levels at once.
  w.set(24, "[[[[<< /A [1 2 (x) <41>] /B << /C 3 0 R >> >>]]]]");
  seeds.push_back(w.build(packed));
  seeds.push_back(PelTest::append_incremental_update(
      PelTest::make_text_document(2).build(), {{3, "<< /Type /Font /BaseFont /Courier >>"}}, 1, 9));
  // Files of real producers.
  const auto real = std::filesystem::path(PELLURA_TEST_DATA_DIR) / "pdf" / "real";
  // directory_iterator lists entries in no set order, so which real file a given seed index picks
  // follows the filesystem's listing.
  for (const auto& entry : std::filesystem::directory_iterator(real)) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return seeds;
}

// Fragments that case 1 of mutate inserts whole: structural keywords, numbers too large for 32
// bits, and keys with extreme widths, index ranges, counts and predictor columns.
const char* const kTokens[] = {
    "<<", ">>", "[", "]", "(", ")", "<", ">", "obj", "endobj", "stream", "endstream", "xref",
    "trailer", "startxref", " R ", " 0 ", "-1", "99999999999", "4294967297", "/Length", "/Prev",
    "/XRefStm", "/Kids", "/Type /Page", "/Type /Pages", "/W [0 0 0]", "/W [1 8 1]",
    "/Index [0 2000000000]", "/Filter /FlateDecode", "/Filter /LZWDecode", "/N 1000000",
    "/First 999999", "/DecodeParms << /Predictor 12 /Columns 100000000 >>", "\n", "\r", " ", "%",
    "\\", "1 0 R", "2 0 obj", "0000000000 65535 f \n"};

// Applies one to four edits, each at a fresh random position below the current size. On empty
// input only insertions change anything: with size 0, erase and resize at 0 do nothing. erase and
// substr clamp their counts, so an edit near the end takes only what remains.
std::string mutate(std::string input, std::mt19937& rng) {
  const int operations = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < operations; ++k) {
    const size_t size = input.size();
    const size_t at = size == 0 ? 0 : rng() % size;
    switch (rng() % 7) {
      case 0:
        if (size) input[at] = static_cast<char>(rng());
        break;
      case 1:
        input.insert(at, kTokens[rng() % std::size(kTokens)]);
        break;
      case 2:
        input.erase(at, rng() % 64);
        break;
      case 3:
        if (size) input.insert(at, input.substr(rng() % size, rng() % 256));
        break;
      case 4:
        input.resize(at);
        break;
      case 5: {  // change a number
        const size_t digit = input.find_first_of("0123456789", at);
        // Replaces a single digit with a number below 100000, so a value such as 12 can become
        // 1<digits>2 and turn into a far larger offset or length.
        if (digit != std::string::npos) input.replace(digit, 1, std::to_string(rng() % 100000));
        break;
      }
      default:
        if (size) input[at] = static_cast<char>(input[at] ^ (1 << (rng() % 8)));
        break;
    }
  }
  return input;
}

// Opens the bytes and touches everything reachable, as later readers will.
void exercise(const std::string& pdf) {
  const auto doc = PelPdfDocument::open_from_bytes(PelTest::to_bytes(pdf));
  ASSERT_NE(doc, nullptr);
  (void)doc->page_count();
  (void)doc->max_object_number();
  // One budget of 200 covers both loops. Breaking at --budget < 0 allows exactly 200 loads: if the
  // table holds 150 entries, 50 remain for compressed objects; if it holds more, budget ends at -1
  // and the second loop stops at once.
  int budget = 200;
  for (const auto& [number, offset] : doc->xref_offsets) {
    if (--budget < 0) break;
    const PelPdfObject object = doc->load_object(number);
    (void)parse_dict_entries(object.dict_text);
    (void)references_of_key(*doc, object.dict_text, "/Kids");
    if (object.has_stream) {
      const auto decoded = decode_stream(object.stream, object.dict_text, doc.get());
      size_t p = 0;
      // At most 2000 values are read from each decoded stream; when a read fails, p steps one
      // byte, so the loop moves forward even over bytes that read as nothing.
      for (int values = 0; values < 2000 && p < decoded.size(); ++values) {
        PelContentValue value;
        if (!read_content_value(decoded, p, value)) ++p;
      }
    }
  }
  for (const auto& [number, ref] : doc->compressed_objects) {
    if (--budget < 0) break;
    (void)doc->load_object(number);
  }
  // The writers over the same damaged input; their output must open again.
  int32_t some_stream = 0;
  // Picks the highest-numbered cached object that has a stream, or 0 when none was loaded, as the
  // stream the content writer replaces.
  for (const auto& shard : doc->object_cache.shards) {
    for (const auto& [number, object] : shard.objects) {
      if (object->has_stream) some_stream = std::max(some_stream, number);
    }
  }
  const auto updated = doc->save_multiple_pages_content_incremental_to_bytes(
      {{0, PelTest::to_bytes("BT ET")}}, {{some_stream, PelTest::to_bytes("q Q")}});
  if (!updated.empty()) (void)PelPdfDocument::open_from_bytes(updated)->page_count();
  // Computed in 64 bits because max_object_number() may already be INT32_MAX; then fresh is
  // 2147483648 and the append is skipped.
  const int64_t fresh = int64_t{doc->max_object_number()} + 1;
  if (fresh > INT32_MAX) return;
  const auto appended = doc->save_objects_incremental_to_bytes(
      {}, {{static_cast<int32_t>(fresh), std::to_string(fresh) + " 0 obj\n<< >>\nendobj\n"}});
  if (!appended.empty()) (void)PelPdfDocument::open_from_bytes(appended)->page_count();
}

int64_t env_number(const char* name, int64_t fallback) {
  const char* value = std::getenv(name);
  // strtoll returns 0 for text with no leading digits, so a non-numeric PELLURA_FUZZ_ITERATIONS
  // runs no mutants.
  return value != nullptr ? std::strtoll(value, nullptr, 10) : fallback;
}

}  // namespace

TEST(OpenDocumentMutation, MutantsOpenWithoutFaults) {
  const int64_t iterations = env_number("PELLURA_FUZZ_ITERATIONS", 400);
  const auto seed = static_cast<unsigned>(env_number("PELLURA_FUZZ_SEED", 20261214));
  const char* current = std::getenv("PELLURA_FUZZ_CURRENT");
  const std::vector<std::string> seeds = seed_documents();
  // The same seed over the same seed list yields the same sequence of mutants, since mutate draws
  // only from this generator.
  std::mt19937 rng(seed);
  double slowest = 0;
  for (int64_t k = 0; k < iterations; ++k) {
    const std::string mutant = mutate(seeds[rng() % seeds.size()], rng);
    if (current != nullptr) {
      // Opening the stream truncates the file, so it always holds just the mutant being exercised.
      std::ofstream(current, std::ios::binary).write(mutant.data(),
                                                     static_cast<std::streamsize>(mutant.size()));
    }
    // The time covers opening, the object walk and both writers with their reopenings.
    const auto start = std::chrono::steady_clock::now();
    exercise(mutant);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > slowest) slowest = seconds;
  }
  if (current != nullptr) std::cout << "slowest mutant: " << slowest << " s\n";
}

TEST(OpenDocumentMutation, RegressionInputsReplay) {
  const std::filesystem::path folder = std::filesystem::path(PELLURA_TEST_DATA_DIR) / "pdf" / "regressions";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Failures inside exercise carry the file name, so the input at fault is known.
    SCOPED_TRACE(entry.path().filename().string());
    exercise(bytes);
  }
}
