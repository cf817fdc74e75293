// What a damaged file still tells once its objects were found by their headers: the objects of
// the object streams among them, its newest trailer (catalog, encryption) and, where no trailer
// names one, its catalog. Opening (pdf/open_document.cpp) runs these after the recovery scan or
// the repair of the offsets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

struct PelPdfDocument;

// Lists the objects of every object stream the scanned offsets hold. A number stored both
// directly and in a stream (or in two streams) keeps the copy that stands later in the file, as
// the scan keeps the last of two headers.
void index_scanned_object_streams(PelPdfDocument& document);

// The dictionary of the file's newest trailer: the one after the last "trailer" keyword, or, with
// `with_streams`, the dictionary of the last cross-reference stream among the scanned objects when
// that stands later. Only a trailer that begins after `after` counts; empty when there is none.
std::string newest_trailer(PelPdfDocument& document, int64_t after, bool with_streams);

// Marks the document encrypted when that trailer names /Encrypt, and takes its /Root while the
// catalog is unknown.
void apply_newest_trailer(PelPdfDocument& document, int64_t after, bool with_streams);

// Every object whose /Type is `type` (stored directly or in an object stream), in the order they
// stand in the file.
std::vector<int32_t> objects_of_type(PelPdfDocument& document, std::string_view type);

// The object typed /Catalog that stands last in the file (directly or in an object stream), for
// a document whose trailers name no catalog that loads; -1 when there is none.
int32_t find_catalog_object(PelPdfDocument& document);

}  // namespace PelExtract
