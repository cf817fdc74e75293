#include "pdf/document_rewrite.h"

#include <zlib.h>

#include <algorithm>
#include <mutex>
#include <deque>
#include <string_view>
#include <unordered_set>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/incremental_update.h"
#include "pdf/output_file.h"
#include "pdf/limits.h"
#include "pdf/page_content_update.h"
#include "pdf/text_primitives.h"

namespace PelExtract {
namespace {

constexpr std::string_view kDefaultHeader = "%PDF-1.7";
// A binary comment after the header line, so that transfer programs treat the file as binary.
constexpr std::string_view kBinaryMarker = "%\xE2\xE3\xCF\xD3\n";

struct PelWrittenEntry {
  int32_t number = 0;
  int32_t generation = 0;
  uint64_t offset = 0;
};

// What the trailer carries over from the document: the information dictionary and the file
// identifiers.
struct PelTrailerKeys {
  int32_t info = -1;
  std::string id_array;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool ends_token(char c) {
  const auto byte = static_cast<uint8_t>(c);
  return is_text_whitespace(byte) || is_pdf_delimiter(byte);
}

void append(std::vector<uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// The trailer dictionary of the cross-reference section at `offset` (classic or stream).
std::string section_trailer(std::string_view image, int64_t offset) {
  if (offset < 0 || static_cast<uint64_t>(offset) >= image.size()) return {};
  size_t from = skip_text_whitespace(image, static_cast<size_t>(offset));
  if (image.substr(from, 4) == "xref") {
    from = image.find("trailer", from);
    if (from == std::string_view::npos) return {};
  }
  const size_t open = image.find("<<", from);
  if (open == std::string_view::npos) return {};
  std::string dict;
  size_t end = 0;
  if (!dict_text_at(image, open, dict, end)) return {};
  return dict;
}

// /Info and /ID from the last section, or from earlier ones through /Prev where it lacks them.
PelTrailerKeys trailer_keys(std::string_view image) {
  PelTrailerKeys keys;
  int64_t offset = last_startxref_offset(image);
  std::unordered_set<int64_t> seen;
  for (size_t hops = 0; hops < kMaxXrefSections && offset >= 0 && seen.insert(offset).second;
       ++hops) {
    const std::string dict = section_trailer(image, offset);
    if (dict.empty()) break;
    if (keys.info < 0) keys.info = reference_of_key(dict, "/Info");
    if (keys.id_array.empty()) {
      const size_t at = key_value_position(dict, "/ID");
      std::string array;
      if (at != std::string::npos &&
          balanced_array_at(dict, skip_text_whitespace(dict, at), array)) {
        keys.id_array = array;
      }
    }
    if (keys.info > 0 && !keys.id_array.empty()) break;
    offset = int64_value_of_key(dict, "/Prev", -1);
  }
  return keys;
}

void append_stream_object(std::vector<uint8_t>& out, int32_t number, int32_t generation,
                          const std::string& dict, std::span<const uint8_t> data) {
  append(out, std::to_string(number) + " " + std::to_string(generation) + " obj\n");
  append(out, with_length(dict, data.size()));
  append(out, "\nstream\n");
  out.insert(out.end(), data.begin(), data.end());
  append(out, "\nendstream\nendobj\n");
}

void append_value_object(std::vector<uint8_t>& out, int32_t number, int32_t generation,
                         std::string_view value) {
  append(out, std::to_string(number) + " " + std::to_string(generation) + " obj\n");
  append(out, value);
  append(out, "\nendobj\n");
}

std::string header_line(std::string_view image) {
  const size_t at = image.substr(0, kHeaderSearchBytes).find("%PDF-");
  if (at == std::string_view::npos) return std::string(kDefaultHeader);
  size_t end = at + 5;
  while (end < image.size() && (is_digit(image[end]) || image[end] == '.')) ++end;
  return end > at + 5 ? std::string(image.substr(at, end - at)) : std::string(kDefaultHeader);
}

// "oooooooooo ggggg n" and its line end: the offset in ten digits, the generation in five (both
// within range), as long sections are written digit by digit.
void append_in_use_entry(std::string& body, uint64_t offset, int32_t generation) {
  char line[] = "0000000000 00000 n \n";
  for (int i = 9; i >= 0; --i, offset /= 10) line[i] = static_cast<char>('0' + offset % 10);
  for (int i = 15; i >= 11; --i, generation /= 10) line[i] = static_cast<char>('0' + generation % 10);
  body.append(line, sizeof line - 1);
}

// One classic section from object 0, the head of the free list. Numbers left unused between
// written objects are listed as free while the gap is short (readers such as qpdf count entries
// against /Size); a longer gap starts a new subsection instead, so a file with a few very high
// object numbers does not get a huge section.
bool append_xref_section(std::vector<uint8_t>& out, std::vector<PelWrittenEntry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const PelWrittenEntry& a, const PelWrittenEntry& b) { return a.number < b.number; });
  std::string section;
  std::string body = "0000000000 65535 f \n";
  int64_t first = 0;
  int64_t next = 1;  // the number after the last one listed
  auto close_subsection = [&] {
    section += std::to_string(first) + " " + std::to_string(next - first) + "\n" + body;
    body.clear();
  };
  for (const PelWrittenEntry& entry : entries) {
    if (entry.offset > kMaxClassicXrefOffset) return false;
    if (entry.number - next > kRewriteMaxListedGap) {
      close_subsection();
      first = next = entry.number;
    }
    for (; next < entry.number; ++next) body += "0000000000 65535 f \n";
    append_in_use_entry(body, entry.offset, std::clamp(entry.generation, 0, 65535));
    next = entry.number + 1;
  }
  close_subsection();
  append(out, "xref\n");
  append(out, section);
  return true;
}

std::vector<uint8_t> deflated(const std::vector<uint8_t>& data, bool* ok) {
  std::vector<uint8_t> out(compressBound(static_cast<uLong>(data.size())));
  uLongf size = static_cast<uLongf>(out.size());
  *ok = data.size() <= UINT32_MAX &&
        compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()),
                  Z_DEFAULT_COMPRESSION) == Z_OK;
  out.resize(*ok ? size : 0);
  return out;
}

}  // namespace

std::string with_length(std::string dict, size_t length) {
  erase_dict_entry(dict, "/Length");
  const size_t close = dict.rfind(">>");
  if (close == std::string::npos) return "<< /Length " + std::to_string(length) + " >>";
  dict.insert(close, " /Length " + std::to_string(length) + " ");
  return dict;
}


PelPackedData pack_stream_data(const std::vector<uint8_t>& data) {
  bool ok = false;
  std::vector<uint8_t> packed = deflated(data, &ok);
  if (!ok) return {data, false};
  return {std::move(packed), true};
}

PelRewrittenStream packed_stream(std::string dict, PelPackedData packed) {
  if (packed.compressed) {
    const size_t close = dict.rfind(">>");
    if (close != std::string::npos) dict.insert(close, " /Filter /FlateDecode ");
  }
  return {std::move(dict), std::move(packed.bytes)};
}

PelRewrittenStream compressed_stream(std::string dict, const std::vector<uint8_t>& data) {
  return packed_stream(std::move(dict), pack_stream_data(data));
}

bool add_object_text(PelDocumentEdits& edits, std::string_view text) {
  const size_t keyword = text.find("obj");
  int32_t number = 0;
  int32_t generation = 0;
  if (keyword == std::string_view::npos ||
      !parse_object_header(text.substr(0, keyword + 3), &number, &generation)) {
    return false;
  }
  const size_t value = skip_space_and_comments(text, keyword + 3, text.size());
  size_t value_end = value;
  if (!skip_value_at(text, value_end, text.size())) return false;
  const std::string_view value_text = text.substr(value, value_end - value);
  const size_t after = skip_text_whitespace(text, value_end);
  if (text.substr(after, 6) != "stream") {
    if (text.substr(after, 6) != "endobj") return false;
    edits.values[number] = std::string(value_text);
    return true;
  }
  size_t data = after + 6;
  if (data < text.size() && text[data] == '\r') ++data;
  if (data >= text.size() || text[data] != '\n') return false;
  ++data;
  const int64_t length = int64_value_of_key(value_text, "/Length", -1);
  if (length < 0 || static_cast<uint64_t>(length) > text.size() - data) return false;
  const size_t data_end = data + static_cast<size_t>(length);
  if (text.substr(skip_text_whitespace(text, data_end), 9) != "endstream") return false;
  const std::span<const uint8_t> bytes = as_bytes(text.substr(data, data_end - data));
  edits.streams[number] = {std::string(value_text), {bytes.begin(), bytes.end()}};
  return true;
}

namespace {

enum class PelPlainReference { found, none, undecided };

// What parse_reference_at makes of the digits at `p`, for a reference written plainly ("12 0 R",
// white space between, ending before `limit`): found (with its number and end) or none. Comments,
// signs and numbers long enough to overflow are left undecided, for the full parse.
PelPlainReference plain_reference_at(std::string_view text, size_t p, size_t limit,
                                     int32_t* number, size_t* end) {
  constexpr size_t kLongestPlainNumber = 10;
  int64_t values[2] = {0, 0};
  for (int64_t& value : values) {
    const size_t first = p;
    // Digits past the longest plain number leave the reference undecided below: they are not
    // added up, which would overflow.
    for (; p < text.size() && is_digit(text[p]); ++p) {
      if (p - first < kLongestPlainNumber) value = value * 10 + (text[p] - '0');
    }
    if (p == first) {
      const bool sign = p < text.size() && (text[p] == '+' || text[p] == '-');
      return sign ? PelPlainReference::undecided : PelPlainReference::none;
    }
    if (p - first > kLongestPlainNumber) return PelPlainReference::undecided;
    while (p < text.size() && is_text_whitespace(static_cast<uint8_t>(text[p]))) ++p;
    if (p < text.size() && text[p] == '%') return PelPlainReference::undecided;
  }
  if (p >= limit) return PelPlainReference::undecided;
  if (text[p] != 'R') return PelPlainReference::none;
  if (values[0] <= 0 || values[0] > kMaxObjectNumber || values[1] > INT32_MAX)
    return PelPlainReference::none;
  *number = static_cast<int32_t>(values[0]);
  *end = p + 1;
  return PelPlainReference::found;
}

}  // namespace

void collect_references(std::string_view text, std::vector<int32_t>& numbers) {
  const size_t n = text.size();
  size_t p = 0;
  while (p < n) {
    const char c = text[p];
    if (c == '<' && p + 1 < n && text[p + 1] == '<') {
      p += 2;  // a dictionary opens; its entries are read as they come
    } else if (c == '(' || c == '<') {
      // An unterminated string is read past byte by byte: a reference it hides then keeps an
      // object, which loses nothing.
      size_t q = p;
      p = skip_value_at(text, q, n) && q > p ? q : p + 1;
    } else if (c == '%') {
      while (p < n && text[p] != '\n' && text[p] != '\r') ++p;
    } else if (is_digit(c) && (p == 0 || ends_token(text[p - 1]))) {
      int32_t number = 0;
      int32_t generation = 0;
      const size_t limit = std::min(n, p + kReferenceTextMaxBytes);
      size_t end = p;
      PelPlainReference plain = plain_reference_at(text, p, limit, &number, &end);
      if (plain == PelPlainReference::undecided) {
        plain = parse_reference_at(text.substr(0, limit), end, &number, &generation)
                    ? PelPlainReference::found
                    : PelPlainReference::none;
      }
      if (plain == PelPlainReference::found) {
        numbers.push_back(number);
        p = end;
      } else {
        while (p < n && is_digit(text[p])) ++p;
      }
    } else {
      ++p;
    }
  }
}

PelPdfObject read_object(PelPdfDocument& document, int32_t number) {
  const auto at = document.xref_offsets.find(number);  // filled at opening, read-only after
  if (at != document.xref_offsets.end()) {
    // An object the document holds parsed already (a page a read went through, say) is taken
    // from its cache when its header stands at its offset (it was parsed there, as here) and it
    // holds no stream keyword (its parse read no other object, so it was parsed alike).
    int32_t found = 0;
    if (object_header_at(document.bytes(), at->second, &found) && found == number) {
      const auto cached = document.object_cache.find(number);
      if (cached && !cached->has_stream && cached->body_text.find("stream") == std::string::npos) {
        return *cached;
      }
    }
    PelPdfObject object = document.parse_object_at(number, at->second);
    if (object.has_content()) return object;
  }
  // An object of an object stream is cut from the decoded stream the document keeps.
  PelPdfObject packed = document.load_compressed_object(number);
  if (packed.has_content()) return packed;
  return document.load_object(number);
}

std::vector<uint8_t> rewrite_document(PelPdfDocument& document, const PelDocumentEdits& edits,
                                      bool* reached_missing) {
  if (reached_missing) *reached_missing = false;
  if (document.data_size == 0 || document.is_encrypted) return {};
  if (document.root_object < 1) document.discover_catalog();
  if (document.root_object < 1) return {};
  const std::string_view image = document.bytes();
  const PelTrailerKeys keys = trailer_keys(image);

  std::vector<uint8_t> out;
  out.reserve(document.data_size + document.data_size / 8);
  append(out, header_line(image));
  append(out, "\n");
  append(out, kBinaryMarker);

  std::vector<PelWrittenEntry> entries;
  std::unordered_set<int32_t> visited;
  std::deque<int32_t> queue;
  auto reach = [&](int32_t number) {
    if (number > 0 && visited.insert(number).second) queue.push_back(number);
  };
  reach(document.root_object);
  reach(keys.info);
  // Edited objects above this number are new ones, generation 0, not looked up.
  const int32_t existing_limit = document.max_object_number();
  int32_t root_generation = 0;
  int32_t info_generation = 0;
  bool info_written = false;
  int64_t highest = 0;
  std::vector<int32_t> references;
  while (!queue.empty()) {
    const int32_t number = queue.front();
    queue.pop_front();
    references.clear();
    const uint64_t offset = out.size();
    int32_t generation = 0;
    const auto value = edits.values.find(number);
    const auto stream = edits.streams.find(number);
    if (value != edits.values.end() || stream != edits.streams.end()) {
      if (number <= existing_limit) generation = document.load_object(number).generation;
      if (value != edits.values.end()) {
        append_value_object(out, number, generation, value->second);
        collect_references(value->second, references);
      } else {
        append_stream_object(out, number, generation, stream->second.dict_text,
                             stream->second.data);
        collect_references(stream->second.dict_text, references);
      }
    } else {
      const PelPdfObject object = read_object(document, number);
      if (!object.has_content()) {  // a dangling reference stays one
        if (reached_missing) *reached_missing = true;
        continue;
      }
      generation = object.generation;
      if (object.has_stream) {
        // The length may have been an indirect object; the written one is direct.
        const std::string dict = with_length(object.dict_text, object.stream.size());
        append_stream_object(out, number, generation, dict, object.stream);
        collect_references(dict, references);
      } else {
        const std::string body = trim_whitespace(object.body_text);
        const std::string_view text = body.empty() ? std::string_view(object.dict_text) : body;
        append_value_object(out, number, generation, text);
        collect_references(text, references);
      }
    }
    entries.push_back({number, generation, offset});
    highest = std::max<int64_t>(highest, number);
    if (number == document.root_object) root_generation = generation;
    if (number == keys.info) {
      info_generation = generation;
      info_written = true;
    }
    for (const int32_t reference : references) reach(reference);
  }
  if (!visited.count(document.root_object) || entries.empty()) return {};
  if (highest >= kMaxObjectNumber) return {};

  const uint64_t xref = out.size();
  if (!append_xref_section(out, entries)) return {};
  std::string trailer = "trailer\n<< /Size " + std::to_string(highest + 1) + " /Root " +
                        std::to_string(document.root_object) + " " +
                        std::to_string(root_generation) + " R";
  if (info_written) {
    trailer += " /Info " + std::to_string(keys.info) + " " + std::to_string(info_generation) + " R";
  }
  if (!keys.id_array.empty()) trailer += " /ID " + keys.id_array;
  trailer += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  append(out, trailer);
  return out;
}

std::vector<uint8_t> save_pages_content_rewritten(
    PelPdfDocument& document, const std::map<int32_t, std::vector<uint8_t>>& page_contents,
    const std::map<int32_t, std::vector<uint8_t>>& object_contents) {
  if (page_contents.empty() || document.page_objects.empty() || document.data_size == 0) return {};
  PelDocumentEdits edits;
  const int32_t first_new = document.new_object_numbers(static_cast<int64_t>(page_contents.size()));
  if (first_new < 0) return {};
  int64_t next = first_new;
  for (const auto& [index, content] : page_contents) {
    if (index < 0 || static_cast<size_t>(index) >= document.page_objects.size()) continue;
    const PelPdfObject page = document.load_object(document.page_objects[static_cast<size_t>(index)]);
    if (page.number <= 0 || page.dict_text.empty()) continue;
    if (next >= kMaxObjectNumber) return {};
    const auto stream_number = static_cast<int32_t>(next++);
    edits.streams[stream_number] = compressed_stream("<< >>", content);
    std::string dict =
        replace_contents_entry(page.dict_text, std::to_string(stream_number) + " 0 R");
    // A thumbnail is a picture of the page as it was, removed text included.
    erase_dict_entry(dict, "/Thumb");
    edits.values[page.number] = std::move(dict);
  }
  for (const auto& [number, data] : object_contents) {
    const PelPdfObject object = document.load_object(number);
    if (object.number <= 0 || object.dict_text.empty()) continue;
    // The old filters and their parameters describe the old data only.
    std::string dict = object.dict_text;
    for (const char* key : {"/Length", "/Filter", "/DecodeParms", "/DP"}) erase_dict_entry(dict, key);
    edits.streams[number] = compressed_stream(std::move(dict), data);
  }
  if (edits.values.empty() && edits.streams.empty()) return {};
  return rewrite_document(document, edits);
}

bool save_pages_content_rewritten_to_file(
    PelPdfDocument& document, const std::map<int32_t, std::vector<uint8_t>>& page_contents,
    const std::string& output_pdf, const std::map<int32_t, std::vector<uint8_t>>& object_contents) {
  if (output_pdf.empty()) return false;
  const std::vector<uint8_t> bytes =
      save_pages_content_rewritten(document, page_contents, object_contents);
  return !bytes.empty() && write_output_file(output_pdf, bytes) == PelOutputFileResult::written;
}

}  // namespace PelExtract
