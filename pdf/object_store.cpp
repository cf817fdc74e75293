#include "pdf/object_store.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/filters/filter_chain.h"
#include "pdf/indirect_lookups.h"
#include "pdf/limits.h"
#include "pdf/object_extent.h"
#include "pdf/shared_record.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

// Objects and object streams whose loading is in progress on this thread, so that a chain of
// indirect /Length values or referenced parameters that comes back to one of them ends.
struct LoadFrame {
  const PelPdfDocument* document;
  int32_t number;
  bool object_stream;
};
thread_local std::vector<LoadFrame> t_loads_in_progress;

bool load_in_progress(const PelPdfDocument* document, int32_t number, bool object_stream) {
  return std::any_of(t_loads_in_progress.begin(), t_loads_in_progress.end(),
                     [&](const LoadFrame& frame) {
                       return frame.document == document && frame.number == number &&
                              frame.object_stream == object_stream;
                     });
}

// Marks a load as in progress for its lifetime; `entered` is false when the load may not start.
class LoadScope {
 public:
  LoadScope(const PelPdfDocument* document, int32_t number, bool object_stream) {
    if (load_in_progress(document, number, object_stream) ||
        t_loads_in_progress.size() >= static_cast<size_t>(kMaxNestedObjectLoads)) {
      return;
    }
    t_loads_in_progress.push_back({document, number, object_stream});
    entered_ = true;
  }
  ~LoadScope() {
    if (entered_) t_loads_in_progress.pop_back();
  }
  LoadScope(const LoadScope&) = delete;
  LoadScope& operator=(const LoadScope&) = delete;
  bool entered() const { return entered_; }

 private:
  bool entered_ = false;
};

// Where the "stream" keyword after the object's own dictionary starts, or npos. The dictionary
// must open the body; "stream" inside it (a name such as /application#2Foctet-stream, or a
// string) does not count.
size_t stream_keyword_position(std::string_view image, size_t body_start, size_t body_limit) {
  if (image.substr(body_start, 2) != "<<") return std::string_view::npos;
  const std::string_view window = image.substr(0, body_limit);
  size_t dict_end = body_start;
  if (!skip_value_at(window, dict_end, window.size())) {
    std::string ignored;
    if (!dict_text_at(window, body_start, ignored, dict_end)) return std::string_view::npos;
  }
  const size_t keyword = skip_space_and_comments(window, dict_end, window.size());
  if (window.substr(keyword, 6) != "stream") return std::string_view::npos;
  return keyword;
}

// Whether "endstream" follows `data_end`, after an end-of-line or other whitespace.
bool endstream_follows(std::string_view image, size_t data_end) {
  size_t p = data_end;
  while (p < image.size() && is_pdf_whitespace(static_cast<uint8_t>(image[p]))) ++p;
  return image.substr(p, 9) == "endstream";
}

// The end of the stream data starting at `data`, from the "endstream" keyword that closes it
// within its object (the end-of-line before the keyword is not data); npos when there is none.
size_t data_end_at_endstream(std::string_view image, size_t data) {
  const std::string_view object = image.substr(0, raw_object_end(image, data, false));
  size_t end = object.find("endstream", data);
  if (end == std::string_view::npos) return end;
  if (end > data && image[end - 1] == '\n') --end;
  if (end > data && image[end - 1] == '\r') --end;
  return end;
}

// The header as nearly every writer puts it, "N G obj" with single spaces right at `a`: what the
// general search below finds for it, read without searching (opening checks every object's).
bool read_plain_object_header(std::string_view image, size_t a, int32_t* number,
                              int32_t* generation, size_t* keyword) {
  size_t p = a;
  int64_t n = 0;
  int64_t g = 0;
  if (!read_short_digits(image, p, 10, &n) || n <= 0 || n > kMaxObjectNumber) return false;
  if (p >= image.size() || image[p++] != ' ') return false;
  if (!read_short_digits(image, p, 5, &g)) return false;
  if (p >= image.size() || image[p++] != ' ' || image.substr(p, 3) != "obj") return false;
  *number = static_cast<int32_t>(n);
  *generation = static_cast<int32_t>(g);
  *keyword = p;
  return true;
}

}  // namespace

bool find_object_header(std::string_view image, uint64_t offset, int32_t* number,
                        int32_t* generation, size_t* keyword) {
  const size_t size = image.size();
  if (offset >= size || size < 3 || offset > size - 3) return false;
  const auto a = static_cast<size_t>(offset);
  if (read_plain_object_header(image, a, number, generation, keyword)) return true;
  const size_t obj = image.substr(0, std::min(size, a + kObjectHeaderWindow + 3)).find("obj", a);
  if (obj == std::string_view::npos) return false;
  parse_object_header(image.substr(a, obj + 3 - a), number, generation);
  *keyword = obj;
  return true;
}

bool object_header_at(std::string_view image, uint64_t offset, int32_t* number) {
  int32_t found = 0;
  int32_t generation = -1;
  size_t keyword = 0;
  if (!find_object_header(image, offset, &found, &generation, &keyword) || generation < 0) {
    return false;
  }
  *number = found;
  return true;
}

bool PelPdfObject::has_content() const {
  return has_stream || !dict_text.empty() || !trim_whitespace(body_text).empty();
}

PelPdfObject PelPdfDocument::load_object(int32_t number) { return *load_object_view(number); }

std::shared_ptr<const PelPdfObject> PelPdfDocument::load_object_view(int32_t number) {
  return load_object_view(number, true);
}

std::shared_ptr<const PelPdfObject> PelPdfDocument::load_object_unkept(int32_t number) {
  return load_object_view(number, false);
}

std::shared_ptr<const PelPdfObject> PelPdfDocument::load_object_view(int32_t number, bool keep) {
  // The lock covers the cache lookup and insert only: records are shared and never changed.
  if (auto hit = object_cache.find(number)) return hit;
  if (is_page_object(number)) keep = false;
  auto result = [&](PelPdfObject object) {
    return keep ? store_in_object_cache(number, std::move(object))
                : std::make_shared<const PelPdfObject>(std::move(object));
  };
  auto empty = [number] {
    PelPdfObject record;
    record.number = number;
    return std::make_shared<const PelPdfObject>(std::move(record));
  };
  LoadScope scope(this, number, false);
  if (!scope.entered()) return empty();

  const auto offset = xref_offsets.find(number);
  if (offset != xref_offsets.end()) {
    // An offset that leads to no header, or to another object's, is a damaged entry; opening
    // answers it with a repair of the offsets.
    int32_t found = 0;
    if (!object_header_at(bytes(), offset->second, &found) || found != number) {
      offsets_mismatched = true;
    }
    PelPdfObject parsed = parse_object_at(number, offset->second);
    if (parsed.number == number && parsed.has_content()) return result(std::move(parsed));
  }
  PelPdfObject compressed = load_compressed_object(number);
  if (compressed.has_content()) return result(std::move(compressed));
  return empty();
}

std::string_view PelPdfDocument::dictionary_in_place(int32_t number) const {
  const std::optional<uint64_t> offset = xref_offsets.offset_of(number);
  if (!offset) return {};
  const std::string_view image = bytes();
  int32_t found = 0;
  int32_t generation = -1;
  size_t keyword = 0;
  // What load_object would take for a damaged entry, or from an object stream, is its to say.
  if (!find_object_header(image, *offset, &found, &generation, &keyword) ||
      generation < 0 || found != number) {
    return {};
  }
  return plain_dictionary_of_body(
      plain_dictionary_body(image, skip_space_and_comments(image, keyword + 3, image.size())));
}

std::shared_ptr<const PelPdfObject> PelPdfDocument::store_in_object_cache(int32_t number,
                                                                          PelPdfObject object) {
  auto shared = make_shared_record<const PelPdfObject>(std::move(object));
  keep_in_object_cache(number, shared);
  return shared;
}

void PelPdfDocument::keep_in_object_cache(int32_t number,
                                          std::shared_ptr<const PelPdfObject> object) {
  object_cache.store(number, std::move(object));
}

PelPdfObject PelPdfDocument::parse_object_at(int32_t expected_number, uint64_t offset) {
  PelPdfObject record;
  record.number = expected_number;
  const std::string_view image = bytes();
  const size_t size = image.size();
  size_t obj = 0;
  if (!find_object_header(image, offset, &record.number, &record.generation, &obj)) return record;
  // A comment may follow the header on its line ("7 0 obj % page 1").
  const size_t b = skip_space_and_comments(image, obj + 3, size);
  // Most objects are plain dictionaries, which need neither the body scan nor the count.
  const std::string_view plain = plain_dictionary_body(image, b);
  if (!plain.empty()) {
    record.body_text.assign(plain);
    record.dict_text.assign(plain_dictionary_of_body(plain));
    return record;
  }

  size_t stream_limit = std::string_view::npos;
  const size_t e0 = std::min(size, object_body_end(image, b, &stream_limit));
  size_t body_end = e0;

  if (stream_limit != std::string_view::npos) {
    const size_t keyword = stream_keyword_position(image, b, std::min(stream_limit, size));
    if (keyword != std::string_view::npos) {
      record.dict_text = first_dict_text(image.substr(b, keyword - b));
      size_t d = keyword + 6;
      if (d < size && image[d] == '\r') ++d;
      if (d < size && image[d] == '\n') ++d;

      int64_t length = -1;
      const std::string_view dict = record.dict_text;
      size_t at = dict.size() >= 7 ? key_value_position(dict, "/Length") : std::string_view::npos;
      if (at != std::string_view::npos) {
        at = skip_space_and_comments(dict, at, dict.size());
        int32_t ref = 0;
        int32_t ref_generation = 0;
        size_t used = 0;
        int64_t value = 0;
        if (parse_reference(dict.substr(at), &ref, &ref_generation) && ref != expected_number) {
          const PelPdfObject length_object = load_object(ref);
          const std::string_view body = length_object.body_text;
          const size_t number_at = skip_space_and_comments(body, 0, body.size());
          if (parse_int64(body.substr(number_at), &value, &used)) length = value;
        } else if (parse_int64(dict.substr(at), &value, &used)) {
          length = value;
        }
      }
      size_t data_end = std::string_view::npos;
      // A stated length of 0 with "endstream" after the end-of-line: a stream of no data (the
      // end-of-line before the keyword is none of it).
      const bool no_data = length == 0 && d <= size && endstream_follows(image, d);
      if (no_data) {
        data_end = d;
      } else if (length > 0 && static_cast<uint64_t>(length) <= size - std::min(size, d)) {
        data_end = d + static_cast<size_t>(length);
        // A stated length that does not end at "endstream" is wrong: the keyword tells.
        if (!endstream_follows(image, data_end)) {
          const size_t real_end = data_end_at_endstream(image, d);
          if (real_end != std::string_view::npos) data_end = real_end;
        }
      } else if (size >= 9 && d <= size - 9) {
        data_end = image.substr(0, raw_object_end(image, d, false)).find("endstream", d);
      }
      if (data_end != std::string_view::npos && (d < data_end || no_data) && data_end <= size) {
        record.has_stream = true;
        record.stream.assign(data + d, data + data_end);
        size_t ignored = std::string_view::npos;
        const size_t after = object_body_end(image, data_end, &ignored);
        body_end = after < size && ignored == std::string_view::npos ? after : e0;
      }
    }
  }
  // An empty body ("N 0 obj endobj") stays empty; a missing "endobj" runs to the next object.
  if (body_end < b || body_end > size) body_end = size;
  record.body_text.assign(image.substr(b, body_end - b));
  if (record.dict_text.empty()) record.dict_text = first_dict_text(record.body_text);
  return record;
}

namespace {

// The text of packed object `number` from its decoded stream `os`, found at header position
// `index_hint` or else by number; false when the stream holds no such object.
bool read_packed_object(const PelObjectStream& os, int32_t number, int32_t index_hint,
                        PelPdfObject& record) {
  int64_t index = index_hint;
  if (index < 0 || index >= static_cast<int64_t>(os.entries.size()) ||
      os.entries[static_cast<size_t>(index)].first != number) {
    // The first entry for the number, found without a linear walk of a large header.
    const auto found = std::lower_bound(os.by_number.begin(), os.by_number.end(),
                                        std::make_pair(number, INT32_MIN));
    if (found == os.by_number.end() || found->first != number) return false;
    index = found->second;
  }
  const int64_t g = os.entries[static_cast<size_t>(index)].second;
  if (g < 0) return false;
  const auto data_size_64 = static_cast<int64_t>(os.data.size());
  const int64_t start = os.first + g;
  int64_t end = data_size_64;
  const auto next = std::upper_bound(os.sorted_offsets.begin(), os.sorted_offsets.end(), g);
  if (next != os.sorted_offsets.end()) end = std::min(end, os.first + *next);
  if (start < end && end <= data_size_64) {
    const std::string_view text(reinterpret_cast<const char*>(os.data.data()) + start,
                                static_cast<size_t>(end - start));
    record.body_text = trim_whitespace(text);
    record.dict_text = first_dict_text(record.body_text);
  }
  return true;
}

}  // namespace

PelPdfObject PelPdfDocument::load_compressed_object(int32_t number) {
  PelPdfObject record;
  record.number = number;
  // Where the object's stream is decoded already (nearly always, after the first pages), the
  // shared index lock alone: readers wait only while a stream's entries are being added.
  int32_t stream_number = 0;
  {
    std::shared_lock index_lock(object_stream_index_mutex);
    const auto ref = compressed_objects.find(number);
    if (ref == compressed_objects.end()) return record;
    stream_number = ref->second.stream_object;
    const auto stream = object_streams.find(stream_number);
    if (stream != object_streams.end()) {
      read_packed_object(stream->second, number, ref->second.index, record);
      return record;
    }
  }
  std::lock_guard<std::recursive_mutex> stream_lock(object_stream_mutex);
  load_object_stream(stream_number);
  std::shared_lock index_lock(object_stream_index_mutex);
  // load_object_stream may have rewritten the entry.
  const auto ref = compressed_objects.find(number);
  if (ref == compressed_objects.end()) return record;
  const auto stream = object_streams.find(ref->second.stream_object);
  if (stream != object_streams.end()) {
    read_packed_object(stream->second, number, ref->second.index, record);
  }
  return record;
}

void PelPdfDocument::load_object_stream(int32_t stream_number) {
  std::lock_guard<std::recursive_mutex> lock(object_stream_mutex);
  if (object_streams.count(stream_number) != 0) return;
  const auto offset = xref_offsets.find(stream_number);
  if (offset == xref_offsets.end()) return;
  LoadScope scope(this, stream_number, true);
  if (!scope.entered()) return;
  int32_t found = 0;
  if (!object_header_at(bytes(), offset->second, &found) || found != stream_number) {
    offsets_mismatched = true;
  }
  const PelPdfObject object = parse_object_at(stream_number, offset->second);
  if (object.number != stream_number) return;
  if (!object.has_stream || object.dict_text.empty()) return;
  std::vector<uint8_t> decoded = decode_stream(object.stream, object.dict_text, this);
  if (decoded.empty()) decoded = object.stream;
  if (decoded.empty()) return;
  const auto whole_number = [&](std::string_view key) {
    const double value = number_of_key(*this, object.dict_text, key, -1);
    return value >= 0 && value <= INT32_MAX ? static_cast<int32_t>(value) : -1;
  };
  const int32_t count = whole_number("/N");
  const int32_t first = whole_number("/First");
  if (count <= 0 || first < 0 || static_cast<uint64_t>(first) > decoded.size()) return;

  std::string_view header(reinterpret_cast<const char*>(decoded.data()),
                          static_cast<size_t>(first));
  header = header.substr(0, header.find('\0'));
  PelObjectStream result;
  size_t p = 0;
  std::unique_lock index_lock(object_stream_index_mutex);
  for (int32_t k = 0; k < count; ++k) {
    int64_t object_number = 0;
    int64_t object_offset = 0;
    size_t used = 0;
    if (!parse_int64(header.substr(p), &object_number, &used)) break;
    p += used;
    if (!parse_int64(header.substr(p), &object_offset, &used)) break;
    p += used;
    if (object_number <= 0 || object_number > kMaxObjectNumber || object_offset < 0 ||
        object_offset > INT32_MAX) {
      continue;
    }
    const auto n = static_cast<int32_t>(object_number);
    // The stream speaks only for the numbers the cross-reference data places in it, or places
    // nowhere: an older stream's copy of an object that a newer revision replaced or freed
    // stays unreachable.
    const auto placed = compressed_objects.find(n);
    if (placed != compressed_objects.end()
            ? placed->second.stream_object == stream_number
            : xref_offsets.count(n) == 0 && free_objects.count(n) == 0) {
      compressed_objects[n] =
          PelCompressedRef{stream_number, static_cast<int32_t>(result.entries.size())};
    }
    result.by_number.emplace_back(n, static_cast<int32_t>(result.entries.size()));
    result.entries.emplace_back(n, static_cast<int32_t>(object_offset));
    result.sorted_offsets.push_back(object_offset);
  }
  if (result.entries.empty()) return;
  std::sort(result.sorted_offsets.begin(), result.sorted_offsets.end());
  std::sort(result.by_number.begin(), result.by_number.end());
  result.first = first;
  result.data = std::move(decoded);
  object_streams[stream_number] = std::move(result);
}

int32_t PelPdfDocument::max_object_number() {
  if (root_object < 1) discover_catalog();
  int32_t highest = std::max({0, root_object, highest_listed_object});
  if (!xref_offsets.empty()) highest = std::max(highest, xref_offsets.highest());
  {
    std::lock_guard<std::recursive_mutex> stream_lock(object_stream_mutex);
    if (!compressed_objects.empty()) {
      highest = std::max(highest, compressed_objects.rbegin()->first);
    }
  }
  for (const int32_t page : page_objects) highest = std::max(highest, page);
  return highest;
}

int32_t PelPdfDocument::new_object_numbers(int64_t count) {
  const int64_t first = int64_t{max_object_number()} + 1;
  if (count < 0 || first > kMaxNewObjectNumber || count > kMaxNewObjectNumber - first + 1) {
    return -1;
  }
  return static_cast<int32_t>(first);
}

}  // namespace PelExtract
