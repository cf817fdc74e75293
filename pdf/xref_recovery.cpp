/*
 * Recovers what a file's scanned object headers still hold: the members of its object streams, its
 * newest trailer and objects of a given /Type. Each step first inverts document.xref_offsets into
 * a map from header offset to object number, so that any byte position found by a text search can
 * be charged to the object whose header precedes it. Candidates are then loaded with
 * document.load_object and judged by their /Type. index_scanned_object_streams rewrites
 * xref_offsets and compressed_objects, so its results shape what the later lookups see.
 */
#include "pdf/xref_recovery.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"

namespace PelExtract {
namespace {

constexpr size_t npos = std::string_view::npos;

using HeaderMap = std::map<uint64_t, int32_t>;  // offset of a scanned header -> object number

// emplace never overwrites, so when two numbers share one offset only the first one met keeps it.
HeaderMap headers_by_offset(const PelPdfDocument& document) {
  HeaderMap headers;
  for (const auto& [number, offset] : document.xref_offsets) headers.emplace(offset, number);
  return headers;
}

// The scanned object whose header comes last before `position`: the object that text there
// belongs to, if any does.
std::optional<std::pair<uint64_t, int32_t>> object_holding(const HeaderMap& headers,
                                                          size_t position) {
  // upper_bound gives the first header strictly after `position`; stepping back gives the last one
  // at or before it. With headers at 100 and 500, position 300 yields 100, position 500 yields 500
  // itself, and position 50 yields nothing.
  auto at = headers.upper_bound(position);
  if (at == headers.begin()) return std::nullopt;
  --at;
  return *at;
}

// Where an object stands in the file: its own header, or its object stream's; -1 when unknown.
int64_t file_position(const PelPdfDocument& document, int32_t number) {
  // A packed object is placed at its stream's header, so it compares against other copies by where
  // that stream stands.
  int32_t holder = number;
  {
    const auto packed = document.compressed_objects.find(number);
    if (packed != document.compressed_objects.end()) holder = packed->second.stream_object;
  }
  const auto direct = document.xref_offsets.find(holder);
  return direct == document.xref_offsets.end() ? -1 : static_cast<int64_t>(direct->second);
}

// Scanned objects whose dictionary mentions `word` and is typed `type`, in file order.
std::vector<std::pair<uint64_t, int32_t>> typed_objects_mentioning(PelPdfDocument& document,
                                                                   const HeaderMap& headers,
                                                                   std::string_view word,
                                                                   std::string_view type) {
  const std::string_view image = document.bytes();
  std::vector<std::pair<uint64_t, int32_t>> found;
  // Matches are met in increasing positions, so their holders never go backwards; skipping a
  // repeat of the last holder loads each object at most once, and `found` stays in file order.
  uint64_t last_checked = UINT64_MAX;
  for (size_t p = image.find(word); p != npos; p = image.find(word, p + word.size())) {
    const auto holder = object_holding(headers, p);
    if (!holder || holder->first == last_checked) continue;
    last_checked = holder->first;
    const PelPdfObject object = document.load_object(holder->second);
    if (name_value_of_key(object.dict_text, "/Type") == type) found.push_back(*holder);
  }
  return found;
}

}  // namespace

void index_scanned_object_streams(PelPdfDocument& document) {
  // Object streams are handled in file order, so a later stream overrides an earlier one for a
  // number both hold.
  const HeaderMap headers = headers_by_offset(document);
  const auto streams = typed_objects_mentioning(document, headers, "/ObjStm", "ObjStm");
  // The streams themselves are never indexed as members of another stream.
  std::set<int32_t> stream_numbers;
  for (const auto& [offset, number] : streams) stream_numbers.insert(number);
  std::lock_guard<std::recursive_mutex> lock(document.object_stream_mutex);
  for (const auto& [offset, number] : streams) {
    document.load_object_stream(number);
    const auto loaded = document.object_streams.find(number);
    if (loaded == document.object_streams.end()) continue;
    const auto& entries = loaded->second.entries;
    for (size_t i = 0; i < entries.size(); ++i) {
      const int32_t packed = entries[i].first;
      if (stream_numbers.count(packed) > 0) continue;
      // A copy standing after this stream's header is newer and stays. With object 7 direct at
      // 900, a stream at 400 leaves it alone, while a stream at 1200 takes it over.
      if (file_position(document, packed) > static_cast<int64_t>(offset)) continue;
      // Dropping the direct offset makes the stream copy the one that loads.
      document.xref_offsets.erase(packed);
      std::unique_lock index_lock(document.object_stream_index_mutex);
      document.compressed_objects[packed] = PelCompressedRef{number, static_cast<int32_t>(i)};
    }
  }
  // Objects loaded before their newer copies were placed would be served stale.
  document.object_cache.clear();
}

std::string newest_trailer(PelPdfDocument& document, int64_t after, bool with_streams) {
  const std::string_view image = document.bytes();
  std::string dict;
  // `at` is the position of the best candidate so far; a cross-reference stream must stand after
  // it to win.
  int64_t at = after;
  // Only the text after `after` is searched: an open of a sound file reads its tail alone.
  const size_t from = after < 0 ? 0 : std::min(image.size(), static_cast<size_t>(after) + 1);
  // rfind works on the substring, so a hit is shifted back into whole-file terms.
  size_t keyword = image.substr(from).rfind("trailer");
  if (keyword != npos) keyword += from;
  if (keyword != npos && static_cast<int64_t>(keyword) > at) {
    // The window is capped at kMaxTrailerBytes and cut at "startxref"; without one, find gives
    // npos and substr keeps the whole window.
    std::string_view window = image.substr(keyword, kMaxTrailerBytes);
    window = window.substr(0, window.find("startxref"));
    dict = first_dict_text(window);
    // `at` moves only when a dictionary was parsed, so an empty trailer does not hide an earlier
    // cross-reference stream.
    if (!dict.empty()) at = static_cast<int64_t>(keyword);
  }
  if (!with_streams) return dict;
  const HeaderMap headers = headers_by_offset(document);
  // Walks "/XRef" matches backwards, which also hits "/XRefStm" inside trailers; the /Type test
  // below tells them apart.
  for (size_t p = image.rfind("/XRef"); p != npos && static_cast<int64_t>(p) > at;
       p = p == 0 ? npos : image.rfind("/XRef", p - 1)) {
    const auto holder = object_holding(headers, p);
    // Every earlier match lies in this object or earlier ones, so none can stand after `at`.
    if (!holder || static_cast<int64_t>(holder->first) <= at) break;
    const PelPdfObject object = document.load_object(holder->second);
    if (name_value_of_key(object.dict_text, "/Type") == "XRef") return object.dict_text;
    // The next rfind starts just before this object's header, skipping its other matches.
    p = holder->first;  // the rest of this object is no cross-reference stream
  }
  return dict;
}

void apply_newest_trailer(PelPdfDocument& document, int64_t after, bool with_streams) {
  const std::string dict = newest_trailer(document, after, with_streams);
  if (dict.empty()) return;
  // Presence of the key alone marks encryption; it never clears a flag already set.
  if (key_value_position(dict, "/Encrypt") != npos) document.is_encrypted = true;
  // A catalog already known is kept; a /Root that does not parse to a positive number is ignored.
  if (document.root_object < 1) {
    const int32_t root = reference_of_key(dict, "/Root");
    if (root > 0) document.root_object = root;
  }
}

std::vector<int32_t> objects_of_type(PelPdfDocument& document, std::string_view type) {
  std::vector<std::pair<int64_t, int32_t>> found;  // (place in the file, number)
  const HeaderMap headers = headers_by_offset(document);
  const std::string word = "/" + std::string(type);
  // Direct objects are found by searching the raw text for "/<type>"; packed objects need the pass
  // below instead.
  for (const auto& [offset, number] : typed_objects_mentioning(document, headers, word, type)) {
    found.emplace_back(static_cast<int64_t>(offset), number);
  }
  std::vector<int32_t> packed;
  {
    // The numbers are copied under the lock, and the loads run after it is released.
    std::lock_guard<std::recursive_mutex> lock(document.object_stream_mutex);
    for (const auto& [number, place] : document.compressed_objects) packed.push_back(number);
  }
  for (const int32_t number : packed) {
    // Numbers that also have a direct offset were already covered by the text scan.
    if (document.xref_offsets.count(number) > 0) continue;
    const PelPdfObject object = document.load_object(number);
    if (name_value_of_key(object.dict_text, "/Type") == type) {
      // All members of one stream share its header's position, and an unknown stream gives -1,
      // which sorts first.
      found.emplace_back(file_position(document, number), number);
    }
  }
  // stable_sort keeps members of one stream in the order they were gathered.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<int32_t> numbers;
  numbers.reserve(found.size());
  for (const auto& [place, number] : found) numbers.push_back(number);
  return numbers;
}

int32_t find_catalog_object(PelPdfDocument& document) {
  const std::vector<int32_t> catalogs = objects_of_type(document, "Catalog");
  // The last one in the file is the newest copy.
  return catalogs.empty() ? -1 : catalogs.back();
}

}  // namespace PelExtract
