#pragma once
// Page extraction: the one road from a page index of an opened document to a finished text page.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "extract/content_interpreter.h"
#include "extract/page_resource_maps.h"
#include "extract/text_page.h"
#include "pdf/object_store.h"

namespace PelExtract {

struct PelPdfDocument;

struct PelPageExtractionOptions {
  // Encode the PNG picture of every image block; only outputs that show pictures (page JSON and
  // image JSON) want it.
  bool make_pictures = false;
};

// What a run of a page's content reads: the page's resource maps and its forms, collected once.
// Extraction and redaction both run the page through these, so both read the same text.
struct PelPageContentMaps {
  PelResourceMaps resources;
  std::shared_ptr<const FormXObjectMap> forms;

  PelContentMaps maps() const;
};
PelPageContentMaps collect_page_content_maps(PelPdfDocument& document, int32_t page_index);

// Where a page's run starts: glyphs outside the (normalised) media box are not on the page.
PelContentStart page_content_start(const PelBox& media_box);

// The finished text page of `page_index`, repeated glyphs removed, with the page box stamped on.
// Throws std::runtime_error("page_index out of range") for an index outside the page list;
// nothing else is thrown.
PelTextPage extract_text_page(PelPdfDocument& document, int32_t page_index,
                              const PelPageExtractionOptions& options = {});

// Object numbers of the page's content streams in drawing order (/Contents arrays followed), or
// the one stream of a fallback page; empty for an index outside the page list.
std::vector<int32_t> page_content_stream_numbers(PelPdfDocument& document, int32_t page_index);
// The same for the page dictionary that object `page_object` holds.
std::vector<int32_t> page_object_content_stream_numbers(PelPdfDocument& document,
                                                        int32_t page_object);

// The page's decoded content streams joined (each followed by a line feed), or the one stream of
// a fallback page; empty for an index outside the page list or a page without content.
std::vector<uint8_t> collect_page_content(PelPdfDocument& document, int32_t page_index);
// The turn at large content: content past kContentSharedBytes is decoded by one thread of the
// process at a time (pages a pool of workers reads at once sharing a stream that inflates to
// hundreds of megabytes would each hold a copy), held until the page has been read.
struct PelLargeContentTurn {
  std::unique_lock<std::mutex> held;
};

// As above; `complete` is set false when a content stream of the page could not be decoded (its
// raw bytes stand in for it) or the content passed the page size cap and was cut there (what
// comes before the cap is kept, as other readers keep it). With `turn`, content past
// kContentSharedBytes waits for the turn, which it then holds.
std::vector<uint8_t> collect_page_content(PelPdfDocument& document, int32_t page_index,
                                          bool* complete, PelLargeContentTurn* turn = nullptr);

// The page's content as collect_page_content joins it with `turn`, for reading the page; content
// that is the page's one stream and passes kContentSharedBytes is then kept by the document (the
// latest such stream) and shared with the pages that draw the same stream, which neither decode
// it again nor wait for the turn.
std::shared_ptr<const std::vector<uint8_t>> page_content_for_reading(PelPdfDocument& document,
                                                                     int32_t page_index,
                                                                     PelLargeContentTurn& turn);

// Object numbers of the "N G R" references in the first bracketed array of `text`.
std::vector<int32_t> parse_contents_reference_array(std::string_view text);

}  // namespace PelExtract
