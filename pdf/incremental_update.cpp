#include "pdf/incremental_update.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/text_primitives.h"
#include "pdf/xref_recovery.h"

namespace PelExtract {

namespace {

void append_text(std::vector<uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// End (one past the closing ">>") of the dictionary at `open`: strings and nested values are
// stepped over as values, so a binary /ID holding ">>" does not end it; the plain delimiter
// count is the fallback for dictionaries that do not parse.
size_t dictionary_end(std::string_view text, size_t open) {
  size_t end = open;
  if (skip_value_at(text, end, text.size())) return end;
  return delimiter_count_end(text, open);
}

// The object number and generation of an object text's own header, generation 0 without one.
int32_t header_generation(std::string_view text) {
  int32_t number = 0;
  int32_t generation = 0;
  return parse_object_header(text.substr(0, std::min<size_t>(text.size(), 64)), &number,
                             &generation)
             ? generation
             : 0;
}

// Where the old cross-reference data cannot be found (a file cut before its last "startxref"),
// the update lists every other object this module reads, so that its section stands on its own:
// objects stored directly where they stand, objects of object streams written out as plain
// objects (a classic section cannot point into an object stream).
void list_every_other_object(PelPdfDocument& document, PelUpdateBuilder& update,
                             const std::map<int32_t, std::string>& replaced_objects,
                             const std::map<int32_t, std::string>& new_objects) {
  const std::string_view image = document.bytes();
  auto written = [&](int32_t number) {
    return replaced_objects.count(number) > 0 || new_objects.count(number) > 0;
  };
  for (const auto& [number, offset] : document.xref_offsets) {
    if (written(number) || offset >= image.size()) continue;
    int32_t found = 0;
    int32_t generation = 0;
    const std::string_view header = image.substr(static_cast<size_t>(offset), kObjectHeaderWindow);
    if (!parse_object_header(header, &found, &generation) || found != number) continue;
    update.list_existing(number, generation, offset);
  }
  std::vector<int32_t> packed;
  {
    std::lock_guard<std::recursive_mutex> lock(document.object_stream_mutex);
    for (const auto& [number, place] : document.compressed_objects) packed.push_back(number);
  }
  for (const int32_t number : packed) {
    if (written(number) || document.xref_offsets.count(number) > 0) continue;
    const PelPdfObject object = document.load_object(number);
    const std::string body = trim_whitespace(object.body_text);
    if (body.empty()) continue;
    update.append_object(number, 0, std::to_string(number) + " 0 obj\n" + body + "\nendobj\n");
  }
}

// One past the last entry of the run of consecutive object numbers that starts at `start`.
size_t run_end(const std::vector<PelXrefEntry>& entries, size_t start) {
  size_t end = start + 1;
  while (end < entries.size() && static_cast<int64_t>(entries[end].object_number) ==
                                     static_cast<int64_t>(entries[end - 1].object_number) + 1) {
    ++end;
  }
  return end;
}

}  // namespace

uint64_t header_offset(std::string_view text) {
  const size_t at = text.substr(0, kHeaderSearchBytes).find("%PDF-");
  return at == std::string_view::npos ? 0 : at;
}

int64_t last_startxref_offset(std::string_view text) {
  if (text.size() <= 8) return -1;
  size_t at = text.rfind("startxref");
  while (at != std::string_view::npos) {
    const size_t p = skip_space_and_comments(text, at + 9, text.size());
    int64_t value = 0;
    size_t used = 0;
    if (parse_int64(text.substr(p), &value, &used) && value >= 0) return value;
    if (at == 0) return -1;
    at = text.rfind("startxref", at - 1);
  }
  return -1;
}

std::string identity_trailer_keys(std::string_view dict) {
  std::string keys;
  size_t id = key_value_position(dict, "/ID");
  if (id != std::string_view::npos) {
    id = skip_space_and_comments(dict, id, dict.size());
    size_t id_end = id;
    if (id < dict.size() && dict[id] == '[' && skip_value_at(dict, id_end, dict.size())) {
      keys += " /ID ";
      keys += dict.substr(id, id_end - id);
    }
  }
  size_t info = key_value_position(dict, "/Info");
  if (info != std::string_view::npos) {
    info = skip_space_and_comments(dict, info, dict.size());
    int32_t number = 0;
    int32_t generation = 0;
    if (parse_reference(dict.substr(info), &number, &generation)) {
      keys += " /Info " + std::to_string(number) + " " + std::to_string(generation) + " R";
    }
  }
  return keys;
}

std::string carry_over_trailer_keys(std::string_view text, int64_t offset) {
  std::string keys;
  if (offset < 0 || static_cast<uint64_t>(offset) >= text.size()) return keys;
  const size_t i = skip_text_whitespace(text, static_cast<size_t>(offset));
  const bool classic = text.substr(i, 4) == "xref";
  size_t open = std::string_view::npos;
  if (classic) {
    const size_t trailer = text.find("trailer", i);
    if (trailer == std::string_view::npos) return keys;
    open = text.find("<<", trailer);
  } else {
    open = text.find("<<", i);
  }
  if (open != std::string_view::npos) {
    const size_t end = dictionary_end(text, open);
    if (end != std::string_view::npos) keys = identity_trailer_keys(text.substr(open, end - open));
  }
  return keys;
}

bool is_stream_section(std::string_view text, int64_t offset) {
  if (offset < 0 || static_cast<uint64_t>(offset) >= text.size()) return false;
  const size_t i = skip_text_whitespace(text, static_cast<size_t>(offset));
  return text.substr(i, 4) != "xref";
}

bool update_section_is_stream(PelPdfDocument& document, int64_t previous) {
  if (previous < 0) return false;
  if (is_stream_section(document.bytes(), previous)) return true;
  std::lock_guard<std::recursive_mutex> lock(document.object_stream_mutex);
  return !document.compressed_objects.empty();
}

PelUpdateBuilder::PelUpdateBuilder(std::string_view image, size_t reserve) {
  out_.reserve(image.size() + 1 + reserve);
  append_text(out_, image);
  if (!image.empty() && image.back() != '\n' && image.back() != '\r') out_.push_back('\n');
}

void PelUpdateBuilder::append_object(int32_t number, int32_t generation, std::string_view text) {
  entries_.push_back(PelXrefEntry{number, out_.size(), generation});
  append_text(out_, text);
  if (!text.empty() && text.back() != '\n') out_.push_back('\n');
}

void PelUpdateBuilder::list_existing(int32_t number, int32_t generation, uint64_t offset) {
  entries_.push_back(PelXrefEntry{number, offset, generation});
}

uint64_t PelUpdateBuilder::offset_from_base(const PelXrefEntry& entry) const {
  return entry.offset - std::min(entry.offset, base_);
}

bool PelUpdateBuilder::finish(int64_t size, int32_t root_number, int32_t root_generation,
                              int64_t previous, std::string_view extra_keys) {
  std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    return a.object_number < b.object_number;
  });
  std::string trailer = " /Size " + std::to_string(stream_section_ ? size + 1 : size) +
                        " /Root " + std::to_string(root_number) + " " +
                        std::to_string(root_generation) + " R";
  if (previous >= 0) trailer += " /Prev " + std::to_string(previous);
  trailer += extra_keys;
  if (stream_section_) return finish_stream(size, trailer);

  const uint64_t xref = out_.size();
  append_text(out_, "xref\n");
  if (previous < 0) append_text(out_, "0 1\n0000000000 65535 f \n");
  char line[64];
  for (size_t start = 0; start < entries_.size();) {
    const size_t end = run_end(entries_, start);
    std::snprintf(line, sizeof line, "%d %zu\n", entries_[start].object_number, end - start);
    append_text(out_, line);
    for (size_t k = start; k < end; ++k) {
      // Ten digits is all a classic entry holds; a longer offset would break the section.
      const uint64_t offset = offset_from_base(entries_[k]);
      if (offset > kMaxClassicXrefOffset) return false;
      std::snprintf(line, sizeof line, "%010llu %05d n \n", static_cast<unsigned long long>(offset),
                    std::clamp(entries_[k].generation, 0, 65535));
      append_text(out_, line);
    }
    start = end;
  }
  append_text(out_, "trailer\n<<" + trailer + " >>\nstartxref\n" +
                        std::to_string(xref - std::min(xref, base_)) + "\n%%EOF\n");
  return true;
}

bool PelUpdateBuilder::finish_stream(int64_t number, std::string_view trailer_keys) {
  if (number >= kMaxObjectNumber) return false;
  const uint64_t xref = out_.size();
  entries_.push_back(PelXrefEntry{static_cast<int32_t>(number), xref, 0});
  uint64_t largest = 0;
  for (const PelXrefEntry& entry : entries_) largest = std::max(largest, offset_from_base(entry));
  int width = 1;
  while (width < 8 && (largest >> (8 * width)) != 0) ++width;
  // Type 1 entries: the type, the offset in `width` bytes and the generation in two, high first.
  std::string data;
  data.reserve(entries_.size() * static_cast<size_t>(3 + width));
  std::string index;
  for (size_t start = 0; start < entries_.size();) {
    const size_t end = run_end(entries_, start);
    index += (index.empty() ? "" : " ") + std::to_string(entries_[start].object_number) + " " +
             std::to_string(end - start);
    for (size_t k = start; k < end; ++k) {
      const uint64_t offset = offset_from_base(entries_[k]);
      const int generation = std::clamp(entries_[k].generation, 0, 65535);
      data.push_back(1);
      for (int byte = width - 1; byte >= 0; --byte) {
        data.push_back(static_cast<char>((offset >> (8 * byte)) & 0xff));
      }
      data.push_back(static_cast<char>(generation >> 8));
      data.push_back(static_cast<char>(generation & 0xff));
    }
    start = end;
  }
  append_text(out_, std::to_string(number) + " 0 obj\n<< /Type /XRef" + std::string(trailer_keys) +
                        " /Index [" + index + "] /W [1 " + std::to_string(width) +
                        " 2] /Length " + std::to_string(data.size()) + " >>\nstream\n");
  append_text(out_, data);
  append_text(out_, "\nendstream\nendobj\nstartxref\n" +
                        std::to_string(xref - std::min(xref, base_)) + "\n%%EOF\n");
  return true;
}

std::vector<uint8_t> PelPdfDocument::save_objects_incremental_to_bytes(
    const std::map<int32_t, std::string>& replaced_objects,
    const std::map<int32_t, std::string>& new_objects) {
  // New objects of an encrypted document would be written in the clear and break the file.
  if (data_size == 0 || is_encrypted) return {};
  const std::string_view image = bytes();
  if (root_object < 1) discover_catalog();
  // Cross-reference data that had to be scanned or repaired cannot be pointed back at: other
  // readers would take its broken offsets (or none) for the objects the update does not list.
  // The update's section then stands on its own, as for a file without "startxref".
  const bool rebuilt = cross_reference_rebuilt();
  const int64_t previous = rebuilt ? -1 : last_startxref_offset(image);
  if (root_object < 1) return {};
  const int32_t root_generation = load_object(root_object).generation;

  PelUpdateBuilder update(image, 0);
  // Readers that find junk before the header (qpdf, pdfium) count a rebuilt file's offsets from
  // the header, as its own table evidently was.
  if (rebuilt) update.count_offsets_from(header_offset(image));
  if (update_section_is_stream(*this, previous)) update.write_section_as_stream();
  if (previous < 0 && (!replaced_objects.empty() || !new_objects.empty())) {
    list_every_other_object(*this, update, replaced_objects, new_objects);
  }
  int64_t highest = max_object_number();
  for (const auto& [number, text] : replaced_objects) {
    update.append_object(number, header_generation(text), text);
    highest = std::max<int64_t>(highest, number);
  }
  for (const auto& [number, text] : new_objects) {
    update.append_object(number, header_generation(text), text);
    highest = std::max<int64_t>(highest, number);
  }
  if (update.empty() || highest >= kMaxObjectNumber) return {};
  const std::string extra = rebuilt
                                ? identity_trailer_keys(newest_trailer(*this, -1, true))
                                : carry_over_trailer_keys(image, previous);
  if (!update.finish(highest + 1, root_object, root_generation, previous, extra)) return {};
  return std::move(update.bytes());
}

}  // namespace PelExtract
