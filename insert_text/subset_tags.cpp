#include "insert_text/subset_tags.h"

#include <mutex>
#include <vector>

#include "pdf/document.h"
#include "pdf/filters/filter_chain.h"

namespace PelExtract {
namespace {

constexpr size_t kSubsetTagLength = 6;
constexpr size_t kTagLetters = 26;

bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }

// Variant 0 is the slot's own tag; every other variant shifts letter j by digit j of `variant`
// in base 26, so distinct variants below 26^6 give distinct tags.
std::string subset_tag(size_t k, int bold, int italic, size_t variant) {
  std::string tag(kSubsetTagLength, 'A');
  for (size_t j = 0; j < kSubsetTagLength; ++j) {
    const size_t shift = variant % kTagLetters;
    variant /= kTagLetters;
    tag[j] = static_cast<char>(
        'A' + (k + static_cast<size_t>(bold + italic) + 7 * j + shift) % kTagLetters);
  }
  return tag;
}

}  // namespace

void collect_subset_tags(std::string_view text, std::set<std::string>& tags) {
  for (size_t plus = text.find('+', kSubsetTagLength + 1); plus != std::string_view::npos;
       plus = text.find('+', plus + 1)) {
    const size_t start = plus - kSubsetTagLength;
    if (text[start - 1] != '/') continue;
    bool capitals = true;
    for (size_t i = start; i < plus && capitals; ++i) capitals = is_capital(text[i]);
    if (capitals) tags.emplace(text.substr(start, kSubsetTagLength));
  }
}

std::set<std::string> subset_tags_in_use(PelPdfDocument& document) {
  std::set<std::string> tags;
  collect_subset_tags(document.bytes(), tags);
  std::set<int32_t> streams;
  {
    std::lock_guard<std::recursive_mutex> lock(document.object_stream_mutex);
    for (const auto& [number, ref] : document.compressed_objects) streams.insert(ref.stream_object);
  }
  // Each object stream is decoded, read and dropped in turn, not kept in the document's caches:
  // the memory this costs follows the largest stream, not the document.
  for (int32_t stream : streams) {
    const auto offset = document.xref_offsets.find(stream);
    if (offset == document.xref_offsets.end()) continue;
    const PelPdfObject object = document.parse_object_at(stream, offset->second);
    if (!object.has_stream) continue;
    const std::vector<uint8_t> data = decode_stream(object.stream, object.dict_text, &document);
    collect_subset_tags({reinterpret_cast<const char*>(data.data()), data.size()}, tags);
  }
  return tags;
}

std::string take_subset_tag(size_t k, int bold, int italic, std::set<std::string>& taken) {
  // Each taken tag rules out at most one variant, so the search ends.
  for (size_t variant = 0;; ++variant) {
    std::string tag = subset_tag(k, bold, italic, variant);
    if (taken.insert(tag).second) return tag;
  }
}

}  // namespace PelExtract
