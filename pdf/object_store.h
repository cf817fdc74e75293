// Records of the object store: one indirect object held as text, and the decoded object streams.
// The loading operations are members of PelPdfDocument (pdf/document.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace PelExtract {

// One indirect object as text. The empty record (no header, dictionary, body or stream) means
// "not found".
struct PelPdfObject {
  int32_t number = 0;      // from the header; the requested number when no header was read
  int32_t generation = 0;  // 0 when no header was read and inside object streams
  std::string dict_text;   // "<<" to the matching ">>", or empty
  std::string body_text;   // after the header up to "endobj" (stream bytes included)
  std::vector<uint8_t> stream;  // raw, undecoded stream data
  bool has_stream = false;

  bool has_content() const;
};

// The "N G obj" header found within the header window after `offset`: its numbers and where its
// keyword starts. False when no "obj" starts in the window; the numbers are then untouched, and
// they stay untouched (with true) when the text before the keyword is not a header.
bool find_object_header(std::string_view image, uint64_t offset, int32_t* number,
                        int32_t* generation, size_t* keyword);

// Whether an "N G obj" header begins at `offset` (white space and comments before it allowed),
// and its object number.
bool object_header_at(std::string_view image, uint64_t offset, int32_t* number);

struct PelObjectStream {
  int32_t first = 0;  // /First: where the first object begins in `data`
  std::vector<std::pair<int32_t, int32_t>> entries;  // (object number, offset from `first`)
  std::vector<uint8_t> data;                          // decoded stream bytes
  std::vector<int64_t> sorted_offsets;  // entry offsets ascending, to find where each one ends
  std::vector<std::pair<int32_t, int32_t>> by_number;  // (object number, entry index), ascending
};

// Where an object sits inside an object stream.
struct PelCompressedRef {
  int32_t stream_object = 0;
  int32_t index = -1;  // position in the stream's header
};

}  // namespace PelExtract
