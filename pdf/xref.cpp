#include "pdf/xref.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/filters/filter_chain.h"
#include "pdf/incremental_update.h"
#include "pdf/limits.h"
#include "pdf/object_extent.h"
#include "pdf/text_primitives.h"
#include "pdf/xref_recovery.h"

namespace PelExtract {

namespace {

bool is_ws(char c) { return is_text_whitespace(static_cast<uint8_t>(c)); }

// `count` digits at `p`, as a number; false when another byte stands among them.
bool fixed_digits(std::string_view text, size_t p, size_t count, uint64_t* value) {
  uint64_t v = 0;
  for (size_t k = p; k < p + count; ++k) {
    const auto digit = static_cast<uint8_t>(text[k] - '0');
    if (digit > 9) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

// The entry as the standard writes it, "nnnnnnnnnn ggggg n", at the start of `text`: what
// parse_xref_entry reads there, read at once (a table of 200,000 objects is read while the
// document opens). Ten and five digits fit their types.
bool read_fixed_xref_entry(std::string_view text, uint64_t* offset, int32_t* generation,
                           char* type) {
  uint64_t o = 0;
  uint64_t g = 0;
  if (text.size() < 18 || text[10] != ' ' || text[16] != ' ' ||
      (text[17] != 'n' && text[17] != 'f') || !fixed_digits(text, 0, 10, &o) ||
      !fixed_digits(text, 11, 5, &g)) {
    return false;
  }
  *offset = o;
  *generation = static_cast<int32_t>(g);
  *type = text[17];
  return true;
}

// Reads the cross-reference sections of one document, newest first.
class XrefReader {
 public:
  explicit XrefReader(PelPdfDocument& document) : doc_(document), image_(document.bytes()) {}

  // Reads the section at `offset`, then its /XRefStm chain, then its /Prev chain, each section
  // at most once. Pending offsets are kept on an explicit stack so that long chains cannot
  // exhaust the call stack.
  void read_chain(uint64_t offset) {
    pending_.push_back(offset);
    while (!pending_.empty()) {
      const uint64_t next = pending_.back();
      pending_.pop_back();
      read_xref_section(next, false);
    }
  }

 private:
  // Each section is read once, however many offsets lead to it (blanks before "xref", bytes
  // before an object header). `nested` marks a section read directly from a classic section's
  // /XRefStm.
  void read_xref_section(uint64_t offset, bool nested) {
    if (offset >= image_.size() || read_offsets_.size() >= kMaxXrefSections) return;
    const size_t p = skip_text_whitespace(image_, static_cast<size_t>(offset));
    if (image_.substr(p, 4) == "xref" && (p + 4 >= image_.size() || is_ws(image_[p + 4]))) {
      if (read_offsets_.insert(p).second) read_classic_section(p + 4, nested);
      return;
    }
    int32_t number = 0;
    int32_t generation = 0;
    size_t keyword = 0;
    if (!find_object_header(image_, offset, &number, &generation, &keyword)) return;
    if (read_offsets_.insert(keyword).second) read_stream_section(offset);
  }

  // Blanks and comment lines, which count as no entry.
  size_t skip_blanks_and_comments(size_t p) const {
    return skip_space_and_comments(image_, p, image_.size());
  }

  // Follows /XRefStm before /Prev: the stack pops the last pushed first.
  void follow(int64_t xref_stream, int64_t previous) {
    if (previous >= 0) pending_.push_back(static_cast<uint64_t>(previous));
    if (xref_stream >= 0) pending_.push_back(static_cast<uint64_t>(xref_stream));
  }

  // Sections are read newest first, so the first entry met for a number decides, whatever its
  // kind: a newer free entry or object-stream entry hides an older offset, and the reverse.
  // Object 0 heads the free list and is never an object.
  bool first_entry_for(int64_t number, bool in_use) {
    if (number <= 0 || number > kMaxObjectNumber) return false;
    const auto n = static_cast<int32_t>(number);
    if (in_use) {
      note_listed(number);
    } else {
      note_unused(number);
    }
    return doc_.xref_offsets.count(n) == 0 && doc_.compressed_objects.count(n) == 0 &&
           doc_.free_objects.count(n) == 0;
  }

  void note_listed(int64_t number) {
    doc_.highest_listed_object =
        std::max(doc_.highest_listed_object, static_cast<int32_t>(number));
  }

  // A number that is free, or only covered by a /Size, counts while it could have held an object
  // of this file: every object ever stored takes at least a byte. Numbers past that are damage
  // (a /Size of 2^31), and new objects numbered above them would be out of most readers' reach.
  void note_unused(int64_t number) {
    if (number <= kMaxObjectNumber && static_cast<uint64_t>(number) <= image_.size()) {
      note_listed(number);
    }
  }

  void record_offset(int64_t number, uint64_t offset) {
    if (first_entry_for(number, true)) {
      doc_.xref_offsets.emplace(static_cast<int32_t>(number), offset);
    }
  }

  void record_compressed(int64_t number, int32_t stream, int32_t index) {
    if (first_entry_for(number, true)) {
      doc_.compressed_objects.emplace(static_cast<int32_t>(number), PelCompressedRef{stream, index});
    }
  }

  void record_free(int64_t number) {
    if (first_entry_for(number, false)) doc_.free_objects.insert(static_cast<int32_t>(number));
  }

  // /Size counts the numbers a section covers: the highest is /Size - 1.
  void note_size(int64_t size) {
    if (size > 1) note_unused(size - 1);
  }

  void read_classic_section(size_t p, bool nested) {
    // In a hybrid file the table marks the objects of the /XRefStm stream free for older
    // readers; its free entries therefore count only after that stream's entries.
    std::vector<int64_t> free_entries;
    const size_t size = image_.size();
    while (true) {
      p = skip_blanks_and_comments(p);
      if (p >= size) break;
      if (image_.substr(p, 7) == "trailer") {
        p += 7;
        break;
      }
      int64_t first = 0;
      int64_t count = 0;
      size_t used = 0;
      if (!parse_int64(image_.substr(p), &first, &used)) break;
      size_t q = skip_text_whitespace(image_, p + used);
      if (!parse_int64(image_.substr(q), &count, &used) || count < 0) break;
      p = q + used;
      for (int64_t k = 0; k < count && p < size; ++k) {
        p = skip_blanks_and_comments(p);
        uint64_t offset = 0;
        int32_t generation = 0;
        char type = 0;
        // A fixed entry holds no line end in its first 18 bytes.
        bool read = read_fixed_xref_entry(image_.substr(p, 18), &offset, &generation, &type);
        size_t line_end = read ? p + 18 : p;
        while (line_end < size && image_[line_end] != '\r' && image_[line_end] != '\n') ++line_end;
        if (!read) {
          read = parse_xref_entry(image_.substr(p, line_end - p), &offset, &generation, &type);
        }
        if (read) {
          if (type == 'n') {
            record_offset(first + k, offset);
          } else {
            free_entries.push_back(first + k);
          }
        }
        p = line_end;
        while (p < size && (image_[p] == '\r' || image_[p] == '\n')) ++p;
      }
      if (p >= size) break;
    }
    const std::string trailer = first_dict_text(trailer_window(std::min(p, size)));
    if (!trailer.empty()) {
      if (key_value_position(trailer, "/Encrypt") != std::string::npos) doc_.is_encrypted = true;
      if (doc_.root_object < 1) {
        const int32_t root = reference_of_key(trailer, "/Root");
        if (root > 0) doc_.root_object = root;
      }
      note_size(int64_value_of_key(trailer, "/Size", -1));
      const int64_t xref_stream = int64_value_of_key(trailer, "/XRefStm", -1);
      const int64_t previous = int64_value_of_key(trailer, "/Prev", -1);
      if (nested) {
        follow(xref_stream, previous);
      } else {
        // The stream is read now, before the free entries; its own /Prev goes on the stack
        // above this section's, so the reading order stays the same.
        follow(-1, previous);
        if (xref_stream >= 0) read_xref_section(static_cast<uint64_t>(xref_stream), true);
      }
    }
    for (const int64_t number : free_entries) record_free(number);
  }

  // The text from `p` to the next "startxref", at most kMaxTrailerBytes, so that the work of one
  // section stays within the section.
  std::string_view trailer_window(size_t p) const {
    const std::string_view window = image_.substr(p, kMaxTrailerBytes);
    return window.substr(0, window.find("startxref"));
  }

  void read_stream_section(uint64_t offset) {
    const PelPdfObject object = doc_.parse_object_at(0, offset);
    if (!object.has_stream || object.dict_text.empty()) return;
    const std::string& dict = object.dict_text;
    if (key_value_position(dict, "/Encrypt") != std::string::npos) doc_.is_encrypted = true;
    const bool is_xref = name_value_of_key(dict, "/Type") == "XRef" ||
                         (dict.size() >= 10 && (dict.find("/Type/XRef") != std::string::npos ||
                                                dict.find("/Type /XRef") != std::string::npos));
    if (!is_xref) return;
    std::vector<uint8_t> decoded = decode_stream(object.stream, dict, nullptr);
    if (decoded.empty()) decoded = object.stream;

    const std::vector<int32_t> widths = int_array_of_key(dict, "/W");
    if (widths.size() >= 3 && !decoded.empty()) {
      std::vector<int32_t> index = int_array_of_key(dict, "/Index");
      if (index.empty()) {
        const int32_t size = int_value_of_key(dict, "/Size", -1);
        if (size > 0) index = {0, size};
      }
      read_stream_entries(decoded, widths, index);
    }
    if (doc_.root_object < 1) {
      const int32_t root = reference_of_key(dict, "/Root");
      if (root > 0) doc_.root_object = root;
    }
    note_size(int64_value_of_key(dict, "/Size", -1));
    follow(int64_value_of_key(dict, "/XRefStm", -1), int64_value_of_key(dict, "/Prev", -1));
  }

  void read_stream_entries(const std::vector<uint8_t>& data, const std::vector<int32_t>& widths,
                           const std::vector<int32_t>& index) {
    const uint64_t w0 = static_cast<uint64_t>(std::max(0, widths[0]));
    const uint64_t w1 = static_cast<uint64_t>(std::max(0, widths[1]));
    const uint64_t w2 = static_cast<uint64_t>(std::max(0, widths[2]));
    // Entries of zero bytes would let a hostile /Index claim billions of them.
    if (w0 + w1 + w2 == 0) return;
    size_t j = 0;
    const auto read_field = [&](uint64_t width) {
      uint64_t value = 0;
      for (uint64_t b = 0; b < width && j < data.size(); ++b) value = (value << 8) | data[j++];
      return value;
    };
    for (size_t pair = 0; pair + 1 < index.size(); pair += 2) {
      const int64_t first = index[pair];
      const int64_t count = index[pair + 1];
      for (int64_t k = 0; k < count; ++k) {
        if (j >= data.size()) return;
        uint64_t type = read_field(w0);
        const uint64_t field2 = read_field(w1);
        const uint64_t field3 = read_field(w2);
        if (w0 == 0) type = 1;
        const int64_t number = first + k;
        if (type == 1) {
          record_offset(number, field2);
        } else if (type == 2) {
          if (field2 <= INT32_MAX && field3 <= INT32_MAX) {
            record_compressed(number, static_cast<int32_t>(field2), static_cast<int32_t>(field3));
          }
        } else {
          // Free, or a type this reader does not know, which stands for the null object.
          record_free(number);
        }
      }
    }
  }

  PelPdfDocument& doc_;
  std::string_view image_;
  std::set<uint64_t> read_offsets_;
  std::vector<uint64_t> pending_;
};

// The start of the line before the one starting at `line_start` (0 on the first line).
size_t previous_line_start(std::string_view image, size_t line_start) {
  if (line_start < 2) return 0;
  const size_t brk = image.find_last_of("\r\n", line_start - 2);
  return brk == std::string_view::npos ? 0 : brk + 1;
}

// A header whose tokens stand on several lines ("4 % contents\n0 obj"), read from the start of
// an earlier line that holds no other "obj". Readers that repair files find such objects; one
// this scan missed would be drawn by them and never seen here.
bool header_from_earlier_lines(std::string_view image, size_t line_start, size_t keyword,
                               int32_t* number, int32_t* generation, size_t* header_start) {
  size_t start = line_start;
  for (int lines = 0; lines < kRecoveryHeaderLines && start > 0; ++lines) {
    start = previous_line_start(image, start);
    const std::string_view text = image.substr(start, keyword + 3 - start);
    if (text.find("obj") != keyword - start) return false;
    if (parse_object_header(text, number, generation)) {
      *header_start = start;
      return true;
    }
  }
  return false;
}

// Where the scan for headers goes on after the object whose body starts at `body`: past its
// "endobj", or at the header that cuts it short, so that text inside its strings, comments and
// stream data ("(see 12 0 obj here)") is taken for no header. Stream data is stepped over when its
// direct /Length ends at "endstream". `body` itself when the object cannot be read by tokens.
size_t after_scanned_object(std::string_view image, size_t body) {
  PelBodyScan scan = scan_object_body(image, body);
  if (scan.stop == PelBodyStop::stream) {
    const std::string dict = first_dict_text(image.substr(body, scan.position - body));
    const int64_t length = reference_of_key(dict, "/Length") > 0
                               ? -1
                               : int64_value_of_key(dict, "/Length", -1);
    size_t data = scan.position + 6;
    if (data < image.size() && image[data] == '\r') ++data;
    if (data < image.size() && image[data] == '\n') ++data;
    if (length < 0 || static_cast<uint64_t>(length) > image.size() - data) return body;
    const size_t data_end = data + static_cast<size_t>(length);
    if (image.substr(skip_text_whitespace(image, data_end), 9) != "endstream") return body;
    scan = scan_object_body(image, data_end);
  }
  if (scan.stop == PelBodyStop::endobj) return scan.position + 6;
  if (scan.stop == PelBodyStop::next_header) return scan.position;
  return body;
}

// Object headers at the start of their line, or right after the end of the object before them
// on the same line ("1 0 obj<<...>>endobj 2 0 obj", as files written on one line hold them); the
// last header of a number wins.
template <typename Offsets>
void recovery_scan(std::string_view image, Offsets& offsets) {
  size_t line_start = 0;
  size_t cursor = 0;  // line breaks before this position have been seen
  size_t last_object_end = 0;
  size_t last_parsed_start = std::string_view::npos;
  for (size_t i = image.find("obj", 1); i != std::string_view::npos; i = image.find("obj", i + 1)) {
    if (!is_pdf_whitespace(static_cast<uint8_t>(image[i - 1]))) continue;
    const std::string_view before = image.substr(0, i);
    for (size_t brk = before.find_first_of("\r\n", cursor); brk != std::string_view::npos;
         brk = before.find_first_of("\r\n", brk + 1)) {
      line_start = brk + 1;
    }
    cursor = i;
    const size_t start = std::max(line_start, last_object_end);
    // The header parse reads only from that start, so one start gives one result.
    if (start == last_parsed_start) continue;
    last_parsed_start = start;
    int32_t number = 0;
    int32_t generation = 0;
    size_t header_start = start;
    if (parse_object_header(image.substr(start, i + 3 - start), &number, &generation) ||
        (start == line_start &&
         header_from_earlier_lines(image, line_start, i, &number, &generation, &header_start))) {
      offsets.insert_or_assign(number, header_start);
      const size_t resume = after_scanned_object(image, i + 3);
      if (resume > i + 3) {
        i = resume - 1;  // the next search starts at `resume`
        last_object_end = resume;
      }
    }
  }
}

}  // namespace

bool parse_xref_entry(std::string_view line, uint64_t* offset, int32_t* generation, char* type) {
  int64_t o = 0;
  int64_t g = 0;
  size_t used = 0;
  if (!parse_int64(line, &o, &used) || o < 0) return false;
  size_t p = used;
  if (!parse_int64(line.substr(p), &g, &used) || g < 0 || g > INT32_MAX) return false;
  p = skip_text_whitespace(line, p + used);
  if (p >= line.size() || (line[p] != 'n' && line[p] != 'f')) return false;
  *offset = static_cast<uint64_t>(o);
  *generation = static_cast<int32_t>(g);
  *type = line[p];
  return true;
}

void PelPdfDocument::load_xref() {
  xref_offsets.clear();
  xref_offsets.limit_dense_numbers(data_size);
  object_cache.clear();
  object_streams.clear();
  compressed_objects.clear();
  free_objects.clear();
  highest_listed_object = 0;
  root_object = 0;
  if (data_size == 0) return;
  const std::string_view image = bytes();
  const int64_t offset = last_startxref_offset(image);
  if (offset >= 0) XrefReader(*this).read_chain(static_cast<uint64_t>(offset));
  offsets_from_scan = xref_offsets.empty();
  if (offsets_from_scan) {
    recovery_scan(image, xref_offsets);
    if (!xref_offsets.empty()) {
      highest_listed_object = std::max(highest_listed_object, xref_offsets.highest());
    }
    // The objects of object streams (pages, the catalog, the page tree of a cut download) and
    // what the newest trailer the scan finds says of the catalog and encryption.
    index_scanned_object_streams(*this);
    apply_newest_trailer(*this, -1, true);
  } else {
    // A trailer appended after the section "startxref" names is the newest word on encryption.
    apply_newest_trailer(*this, offset, false);
  }
  xref_offsets.shrink_to_fit();
}

void PelPdfDocument::repair_xref() {
  const std::string_view image = bytes();
  std::map<int32_t, uint64_t> scanned;
  recovery_scan(image, scanned);
  // -1 when no header begins at the offset, 0 when it names `number`, 1 when another object.
  const auto header_check = [&](int32_t number, uint64_t offset) {
    int32_t found = 0;
    if (!object_header_at(image, offset, &found)) return -1;
    return found == number ? 0 : 1;
  };
  for (const auto& [number, offset] : scanned) {
    highest_listed_object = std::max(highest_listed_object, number);
    const auto entry = xref_offsets.find(number);
    if (entry != xref_offsets.end()) {
      if (header_check(number, entry->second) != 0) xref_offsets.insert_or_assign(number, offset);
    } else if (compressed_objects.count(number) == 0 ||
               !load_compressed_object(number).has_content()) {
      // An object stream that holds the object stays its source; a stale copy from an older
      // revision must not replace it. A free entry of damaged data does not hide the object
      // (a subsection numbered one off frees the catalog).
      xref_offsets.emplace(number, offset);
      free_objects.erase(number);
    }
  }
  // Entries that lead to another object's header and that the scan could not correct.
  xref_offsets.erase_if([&](const auto& entry) {
    return header_check(entry.first, entry.second) == 1;
  });
  object_cache.clear();
  object_streams.clear();
  offsets_mismatched = false;
  page_tree_unresolved = false;
  offsets_repaired = true;
  apply_newest_trailer(*this, -1, true);
}

}  // namespace PelExtract
