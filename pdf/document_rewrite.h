// Writing a document anew: every object the trailer reaches, written once from its current
// revision, with one fresh cross-reference section. Earlier revisions, superseded objects and
// objects nothing refers to are left behind, which is what redaction needs: a removed glyph must
// not survive in an older revision or in a content stream the page no longer names.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

struct PelPdfDocument;
struct PelPdfObject;

// A stream object written with this dictionary (its /Length is set by the writer) and data.
struct PelRewrittenStream {
  std::string dict_text;
  std::vector<uint8_t> data;
};

// Objects that the rewrite writes in place of the document's own, or in addition to them (a new
// object is written when something written refers to it).
struct PelDocumentEdits {
  std::map<int32_t, std::string> values;  // non-stream objects: the value text
  std::map<int32_t, PelRewrittenStream> streams;
};

// Adds one complete object text as a writer makes it ("N G obj", a value or a stream dictionary
// whose direct /Length counts its data, "endobj") to `edits`. False, with nothing added, for a
// text that does not read so.
bool add_object_text(PelDocumentEdits& edits, std::string_view text);

// Appends the object number of every "N G R" in an object's text. Strings and comments are
// stepped over, so their text never keeps an object alive.
void collect_references(std::string_view text, std::vector<int32_t>& numbers);

// The object as the rewrite reads it: objects stored directly are parsed where they stand, and
// objects of object streams cut from their stream, past the object cache (a rewrite reads every
// object once, and caching them all would keep a second copy of a large file in memory).
PelPdfObject read_object(PelPdfDocument& document, int32_t number);

// The dictionary with its /Length set to `length`, any other /Length removed first.
std::string with_length(std::string dict, size_t length);

// A rewritten stream, Flate-compressed (its dictionary gains /Filter /FlateDecode); written plain
// when compression fails.
PelRewrittenStream compressed_stream(std::string dict, const std::vector<uint8_t>& data);

// The data compressed_stream writes, made ahead (on a worker thread, say): the Flate bytes, or
// the data itself when compression fails.
struct PelPackedData {
  std::vector<uint8_t> bytes;
  bool compressed = false;
};
PelPackedData pack_stream_data(const std::vector<uint8_t>& data);
// compressed_stream of the data `packed` was made from.
PelRewrittenStream packed_stream(std::string dict, PelPackedData packed);

// The whole file: header, every object reachable from the catalog and the document information
// dictionary (edits applied) under its own number and generation, objects of object streams
// written as plain objects, stream data as stored (filters kept), one classic cross-reference
// section and a trailer with /Size, /Root, /Info and /ID. Empty when the document has no bytes,
// no catalog, or is encrypted (its strings and streams would have to be re-encrypted).
// `reached_missing`, when given, is set when a reference written leads to no object (a number
// that is freed or listed nowhere), which other readers may still find in the file.
std::vector<uint8_t> rewrite_document(PelPdfDocument& document, const PelDocumentEdits& edits,
                                      bool* reached_missing = nullptr);

// Redaction's save: every listed page gets a new Flate content stream and a /Contents naming it
// (and loses its /Thumb, a picture of the old page), every listed form stream its new data,
// Flate-compressed, and the document is rewritten. Empty under the same conditions as the
// incremental page-contents writer (no page entry, no page list, every entry skipped) and those
// of rewrite_document.
std::vector<uint8_t> save_pages_content_rewritten(
    PelPdfDocument& document, const std::map<int32_t, std::vector<uint8_t>>& page_contents,
    const std::map<int32_t, std::vector<uint8_t>>& object_contents);
// The same file written to `output_pdf`, replacing it whole; false when nothing was written.
bool save_pages_content_rewritten_to_file(
    PelPdfDocument& document, const std::map<int32_t, std::vector<uint8_t>>& page_contents,
    const std::string& output_pdf, const std::map<int32_t, std::vector<uint8_t>>& object_contents);

}  // namespace PelExtract
