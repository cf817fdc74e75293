// Incremental updates: new and rewritten objects appended after the document's unchanged bytes,
// with one classic cross-reference section and a trailer that points back at the previous one.
// The writers are members of PelPdfDocument (pdf/document.h); these are the pieces they share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

struct PelPdfDocument;

// One line of the new cross-reference section.
struct PelXrefEntry {
  int32_t object_number = 0;
  uint64_t offset = 0;  // of the object's "N G obj" header in the new byte image
  int32_t generation = 0;
};

// Where the "%PDF-" header begins within the first kHeaderSearchBytes; 0 when it is not found.
uint64_t header_offset(std::string_view text);

// Offset named by the last "startxref" followed by a readable number of 0 or more; -1 when none.
int64_t last_startxref_offset(std::string_view text);

// The /ID and /Info of a trailer dictionary, each key beginning with a space.
std::string identity_trailer_keys(std::string_view dict);
// Trailer keys repeated in an update after the section at `offset`: its /ID and /Info, each key
// beginning with a space.
std::string carry_over_trailer_keys(std::string_view text, int64_t offset);
// Whether the section at `offset` is a cross-reference stream rather than a classic table.
bool is_stream_section(std::string_view text, int64_t offset);
// Whether an update after the section at `previous` ends in a cross-reference stream: after a
// stream, and after the table of a file that keeps objects in object streams (a hybrid file).
bool update_section_is_stream(PelPdfDocument& document, int64_t previous);

// Builds a whole update: starts `out` with the image (and a line feed when it ends in neither
// line end), then lets the caller append objects through `append_object`, then writes the
// section and trailer. Shared by the writers.
class PelUpdateBuilder {
 public:
  PelUpdateBuilder(std::string_view image, size_t reserve);
  // Appends one object text and records its entry; a line feed follows unless the text ends in
  // one.
  void append_object(int32_t number, int32_t generation, std::string_view text);
  // Lists an object of the image where it stands.
  void list_existing(int32_t number, int32_t generation, uint64_t offset);
  bool empty() const { return entries_.empty(); }
  // The cross-reference section and trailer; false (nothing usable) when an offset does not fit
  // the ten digits of an entry. Without a previous section (`previous` below 0) the section
  // starts with the head of the free list and the trailer has no /Prev.
  bool finish(int64_t size, int32_t root_number, int32_t root_generation, int64_t previous,
              std::string_view extra_keys);
  // Offsets in the section and after "startxref" are counted from this byte (the "%PDF-" header
  // of a file that has junk before it) rather than from the start of the file.
  void count_offsets_from(uint64_t base) { base_ = base; }
  // The section becomes a cross-reference stream, the object after every other (so /Size grows
  // by one), its dictionary the trailer. An update to a file of object streams takes that form:
  // a reader whose newest section is a classic table repairs a damaged file by scanning it, and
  // its scan ranks the copies in object streams above the objects the update rewrote.
  void write_section_as_stream() { stream_section_ = true; }
  std::vector<uint8_t>& bytes() { return out_; }

 private:
  // The section as a stream object numbered `number`, whose dictionary holds `trailer_keys`.
  bool finish_stream(int64_t number, std::string_view trailer_keys);
  uint64_t offset_from_base(const PelXrefEntry& entry) const;

  std::vector<uint8_t> out_;
  std::vector<PelXrefEntry> entries_;
  uint64_t base_ = 0;
  bool stream_section_ = false;
};

}  // namespace PelExtract
