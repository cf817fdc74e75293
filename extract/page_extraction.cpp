#include "extract/page_extraction.h"

#include <algorithm>
#include <mutex>
#include <memory>
#include <stdexcept>
#include <utility>

#include "extract/content_interpreter.h"
#include "extract/form_xobject.h"
#include "extract/image_xobject.h"
#include "extract/page_box.h"
#include "extract/page_resource_maps.h"
#include "extract/text_page_builder.h"
#include "extract/text_page_duplicates.h"
#include "extract/xobject_caches.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/filters/filter_chain.h"
#include "pdf/indirect_lookups.h"
#include "pdf/limits.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

// One collect_page_content call: the objects visited and the content streams found, in order.
struct PelContentCollection {
  PelPdfDocument& document;
  std::set<int32_t> visited;
  std::vector<int32_t> streams;
  std::vector<std::shared_ptr<const PelPdfObject>> objects;  // the streams' records
};

void collect_content_stream_objects(PelContentCollection& collection, int32_t number,
                                    int32_t depth) {
  if (number <= 0 || depth > kContentsArrayMaxDepth || !collection.visited.insert(number).second) {
    return;
  }
  // Content is read once per call: it is not kept in the document's cache.
  std::shared_ptr<const PelPdfObject> held = collection.document.load_object_unkept(number);
  const PelPdfObject& object = *held;
  if (object.has_stream) {
    collection.streams.push_back(number);
    collection.objects.push_back(std::move(held));
    return;
  }
  const std::vector<int32_t> numbers = parse_contents_reference_array(array_object_text(object));
  for (int32_t child : numbers) collect_content_stream_objects(collection, child, depth + 1);
}

// At most `max_bytes` of the stream's decoded bytes (its raw bytes when they decode to nothing);
// `complete`, when given, turns false when a filter does not decode them, `cut` (when given) tells
// whether there was more.
std::vector<uint8_t> decoded_content(PelPdfDocument& document, const PelPdfObject& object,
                                     bool* complete, size_t max_bytes = kContentMaxPageBytes,
                                     bool* cut = nullptr) {
  bool decodes = true;
  bool inflated_past = false;
  std::vector<uint8_t> decoded =
      decode_stream(object.stream, object.dict_text, &document,
                    complete != nullptr ? &decodes : nullptr, {max_bytes, true, &inflated_past});
  if (!decodes) *complete = false;
  if (decoded.empty()) decoded = object.stream;
  if (decoded.size() > max_bytes) {
    decoded.resize(max_bytes);
    inflated_past = true;
  }
  if (cut != nullptr) *cut = inflated_past;
  return decoded;
}

std::mutex large_content_mutex;

// The document's kept content of stream `number`, or null.
std::shared_ptr<const std::vector<uint8_t>> kept_page_content(PelPdfDocument& document, int32_t number) {
  PelXObjectCaches& caches = xobject_caches_of(document);
  std::lock_guard lock(document.object_mutex);
  const PelKeptPageContent& kept = caches.large_page_content;
  return kept.number == number ? kept.bytes : nullptr;
}

// Whether the turn's holder is decoding stream `number` for the document to keep.
bool kept_page_content_coming(PelPdfDocument& document, int32_t number) {
  PelXObjectCaches& caches = xobject_caches_of(document);
  std::lock_guard lock(document.object_mutex);
  return caches.large_page_content.decoding == number;
}

void set_kept_page_content_decoding(PelPdfDocument& document, int32_t number) {
  PelXObjectCaches& caches = xobject_caches_of(document);
  std::lock_guard lock(document.object_mutex);
  caches.large_page_content.decoding = number;
}

void keep_page_content(PelPdfDocument& document, int32_t number,
                       std::shared_ptr<const std::vector<uint8_t>> bytes) {
  PelXObjectCaches& caches = xobject_caches_of(document);
  std::lock_guard lock(document.object_mutex);
  caches.large_page_content = {number, std::move(bytes), 0};
}

// Decoded bytes followed by the line feed that ends each stream of a page's content, in a buffer
// of their exact size (a page's content is held while the page is read).
std::shared_ptr<const std::vector<uint8_t>> with_line_feed(std::vector<uint8_t> decoded) {
  std::vector<uint8_t> joined;
  joined.reserve(decoded.size() + 1);
  joined.insert(joined.end(), decoded.begin(), decoded.end());
  decoded = {};
  joined.push_back('\n');
  return std::make_shared<const std::vector<uint8_t>>(std::move(joined));
}

// The content of a page whose one stream is `number`, as collect_page_content joins it: the
// stream decoded up to the page cap, then a line feed; nothing for a stream without bytes.
std::shared_ptr<const std::vector<uint8_t>> one_stream_content(PelPdfDocument& document, int32_t number,
                                                               const PelPdfObject& object,
                                                               PelLargeContentTurn& turn) {
  if (auto kept = kept_page_content(document, number)) return kept;
  if (object.stream.empty()) return std::make_shared<const std::vector<uint8_t>>();
  const size_t room = kContentMaxPageBytes - 1;
  // Without the turn the stream is read only as far as the shared bytes go, and not at all when
  // the holder is decoding it to keep.
  if (!turn.held.owns_lock() && !kept_page_content_coming(document, number)) {
    bool cut = false;
    std::vector<uint8_t> bytes = decoded_content(document, object, nullptr, kContentSharedBytes, &cut);
    if (!cut) return with_line_feed(std::move(bytes));
  }
  if (!turn.held.owns_lock()) turn.held = std::unique_lock(large_content_mutex);
  if (auto kept = kept_page_content(document, number)) return kept;
  set_kept_page_content_decoding(document, number);
  std::shared_ptr<const std::vector<uint8_t>> content =
      with_line_feed(decoded_content(document, object, nullptr, room));
  if (content->size() > kContentSharedBytes) {
    keep_page_content(document, number, content);
  } else {
    set_kept_page_content_decoding(document, 0);
  }
  return content;
}


// Smaller coordinates first, so a box written with its corners reversed still encloses the page.
PelBox normalized_box(const PelBox& box) {
  return {std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]),
          std::max(box[1], box[3])};
}

// The builder's duplicate index holds the characters in stored order unless finishing reordered
// a line; the duplicate pass then reuses it instead of indexing every character again. A page on
// which no two characters came close holds no repeats.
PelTextPage finished_page(PelTextPageBuilder& builder) {
  PelTextPage page = std::move(builder).finish();
  if (!builder.origins_came_close) return page;
  if (builder.duplicate_index_built && builder.duplicate_index_in_stored_order) {
    remove_repeated_glyphs(page, builder.duplicate_index);
  } else {
    remove_repeated_glyphs(page);
  }
  return page;
}

}  // namespace

std::vector<int32_t> parse_contents_reference_array(std::string_view text) {
  std::vector<int32_t> numbers;
  parse_reference_array(text, numbers);
  return numbers;
}

std::vector<uint8_t> collect_page_content(PelPdfDocument& document, int32_t page_index) {
  return collect_page_content(document, page_index, nullptr);
}

std::vector<int32_t> page_content_stream_numbers(PelPdfDocument& document, int32_t page_index) {
  if (page_index < 0) return {};
  const size_t index = static_cast<size_t>(page_index);
  if (document.page_objects.empty()) {
    if (index >= document.fallback_pages.size()) return {};
    return {document.fallback_pages[index]};
  }
  if (index >= document.page_objects.size()) return {};
  return page_object_content_stream_numbers(document, document.page_objects[index]);
}

namespace {

PelContentCollection page_object_content_streams(PelPdfDocument& document, int32_t page_object) {
  const std::shared_ptr<const PelPdfObject> held = document.load_object_view(page_object);
  const PelPdfObject& page = *held;
  std::vector<int32_t> numbers = references_of_key(document, page.dict_text, "/Contents", false);
  if (numbers.empty()) {
    const size_t key = page.dict_text.find("/Contents");
    if (key != std::string::npos) {
      const std::string_view dict = page.dict_text;
      const size_t p = skip_text_whitespace(dict, key + 9);
      int32_t number = 0;
      int32_t generation = 0;
      if (parse_reference(dict.substr(p), &number, &generation) && number >= 1) {
        numbers.push_back(number);
      }
    }
  }
  PelContentCollection collection{document, {}, {}, {}};
  for (int32_t number : numbers) collect_content_stream_objects(collection, number, 0);
  return collection;
}

// The records of the page's content streams, in order.
std::vector<std::shared_ptr<const PelPdfObject>> page_content_stream_objects(
    PelPdfDocument& document, int32_t page_index) {
  if (page_index < 0) return {};
  const size_t index = static_cast<size_t>(page_index);
  if (document.page_objects.empty()) {
    if (index >= document.fallback_pages.size()) return {};
    return {document.load_object_unkept(document.fallback_pages[index])};
  }
  if (index >= document.page_objects.size()) return {};
  return page_object_content_streams(document, document.page_objects[index]).objects;
}

}  // namespace

std::vector<int32_t> page_object_content_stream_numbers(PelPdfDocument& document,
                                                        int32_t page_object) {
  return page_object_content_streams(document, page_object).streams;
}

std::vector<uint8_t> collect_page_content(PelPdfDocument& document, int32_t page_index,
                                          bool* complete, PelLargeContentTurn* turn) {
  if (complete != nullptr) *complete = true;
  std::vector<uint8_t> content;
  if (document.page_objects.empty()) {
    for (const std::shared_ptr<const PelPdfObject>& held :
         page_content_stream_objects(document, page_index)) {
      const PelPdfObject& object = *held;
      // A stream without bytes decodes.
      if (!object.stream.empty()) content = decoded_content(document, object, complete);
    }
    return content;
  }
  for (const std::shared_ptr<const PelPdfObject>& held :
       page_content_stream_objects(document, page_index)) {
    const PelPdfObject& object = *held;
    if (object.stream.empty()) continue;
    if (content.size() + 1 >= kContentMaxPageBytes) {
      if (complete != nullptr) *complete = false;
      break;
    }
    const size_t room = kContentMaxPageBytes - content.size() - 1;
    // Without the turn a stream is read only as far as the shared bytes go; one that goes
    // further waits for the turn and is read again.
    const bool waiting = turn != nullptr && !turn->held.owns_lock();
    const size_t limit = waiting ? std::min(room, kContentSharedBytes -
                                                      std::min(content.size(), kContentSharedBytes))
                                 : room;
    bool cut = false;
    std::vector<uint8_t> bytes;
    if (limit > 0) bytes = decoded_content(document, object, complete, limit, &cut);
    if (waiting && limit < room && (cut || limit == 0)) {
      bytes.clear();
      turn->held = std::unique_lock(large_content_mutex);
      bytes = decoded_content(document, object, complete, room, &cut);
    }
    if (cut && complete != nullptr) *complete = false;
    if (content.empty()) {
      content = std::move(bytes);  // most pages have one stream: no copy of it
    } else {
      content.insert(content.end(), bytes.begin(), bytes.end());
    }
    content.push_back('\n');
    if (cut) break;
  }
  return content;
}

std::shared_ptr<const std::vector<uint8_t>> page_content_for_reading(PelPdfDocument& document,
                                                                     int32_t page_index,
                                                                     PelLargeContentTurn& turn) {
  if (!document.page_objects.empty() && page_index >= 0 &&
      static_cast<size_t>(page_index) < document.page_objects.size()) {
    const PelContentCollection streams = page_object_content_streams(
        document, document.page_objects[static_cast<size_t>(page_index)]);
    if (streams.streams.size() == 1) {
      return one_stream_content(document, streams.streams.front(), *streams.objects.front(), turn);
    }
  }
  return std::make_shared<const std::vector<uint8_t>>(collect_page_content(document, page_index, nullptr, &turn));
}

PelContentMaps PelPageContentMaps::maps() const { return {resources, forms.get()}; }

PelPageContentMaps collect_page_content_maps(PelPdfDocument& document, int32_t page_index) {
  PelPageContentMaps maps;
  maps.resources = collect_page_resource_maps(document, page_index);
  maps.forms = collect_page_form_xobjects(document, page_index, &maps.resources);
  return maps;
}

PelContentStart page_content_start(const PelBox& media_box) {
  PelContentStart start;
  start.page_rect = normalized_box(media_box);
  return start;
}

PelTextPage extract_text_page(PelPdfDocument& document, int32_t page_index,
                              const PelPageExtractionOptions& options) {
  if (page_index < 0 || static_cast<uint64_t>(page_index) >= document.page_count()) {
    throw std::runtime_error("page_index out of range");
  }
  PelLargeContentTurn turn;
  const std::shared_ptr<const std::vector<uint8_t>> content = page_content_for_reading(document, page_index, turn);
  const PelPageContentMaps content_maps = collect_page_content_maps(document, page_index);
  const std::shared_ptr<const ImageXObjectMap> images =
      collect_page_image_xobjects(document, page_index, options.make_pictures);
  const PelPageBox page_box = collect_page_box(document, page_index);

  const PelBox media = normalized_box(page_box.media_box);
  PelTextPageBuilder builder;
  // The thread's duplicate index of its last page lends its memory to this one.
  thread_local PelCharPositionIndex spare_index;
  thread_local PelNearOrigins spare_origins;
  builder.duplicate_index = std::move(spare_index);
  builder.near_origins = std::move(spare_origins);
  builder.merge_duplicates = true;
  builder.reset(media[2] - media[0], media[3] - media[1]);

  PelContentPage page{builder, images.get(), options.make_pictures};
  const PelContentMaps maps = content_maps.maps();
  interpret_content_stream(*content, page, maps, page_content_start(page_box.media_box));

  PelTextPage result = finished_page(builder);
  spare_index = std::move(builder.duplicate_index);
  spare_origins = std::move(builder.near_origins);
  result.media_box = page_box.media_box;
  result.crop_box = page_box.crop_box;
  result.rotate = page_box.rotate;
  return result;
}

}  // namespace PelExtract
