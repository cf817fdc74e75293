#include "pdf/page_content_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/incremental_update.h"
#include "pdf/limits.h"
#include "pdf/output_file.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

bool is_ws(char c) { return is_text_whitespace(static_cast<uint8_t>(c)); }

// A byte that ends a bare token before it: white-space or a delimiter.
bool ends_token(char c) { return is_ws(c) || is_pdf_delimiter(static_cast<uint8_t>(c)); }

// One past the "]" closing the array at `open`, or npos.
size_t array_end(std::string_view text, size_t open) {
  const size_t close = bracket_count_close(text, open);
  return close == std::string_view::npos ? close : close + 1;
}

// One past an "N G R" reference at `p` (its tokens may stand on separate lines), or npos.
size_t reference_end(std::string_view text, size_t p) {
  int32_t number = 0;
  int32_t generation = 0;
  if (!parse_reference_at(text, p, &number, &generation)) return std::string_view::npos;
  return p;
}

// "N G obj\n", the text, a line feed unless it ends in a line end.
void append_line_fixed(std::string& out, std::string_view text) {
  out += text;
  if (text.empty() || (text.back() != '\n' && text.back() != '\r')) out += '\n';
}

std::string stream_object_text(int32_t number, int32_t generation, std::string_view dict,
                               std::string_view data) {
  std::string out = std::to_string(number) + " " + std::to_string(generation) + " obj\n";
  append_line_fixed(out, dict);
  out += "stream\n";
  append_line_fixed(out, data);
  out += "endstream\nendobj\n";
  return out;
}

// Removes the occurrence of `key` that the lookups read (the last); false when there is none.
bool erase_read_entry(std::string& text, std::string_view key) {
  const size_t key_end = key_value_position(text, key);
  if (key_end == std::string::npos) return false;
  // The key as written may spell its name with escapes: it starts at its slash.
  const size_t key_start = text.rfind('/', key_end - 1);
  if (key_start == std::string::npos) return false;
  const std::string_view view(text);
  const size_t start = skip_space_and_comments(view, key_end, view.size());
  size_t end = std::string::npos;
  if (start < view.size() && view[start] == '[') {
    end = array_end(view, start);
    if (end == std::string::npos) end = view.size();
  } else if (start + 1 < view.size() && view[start] == '<' && view[start + 1] == '<') {
    // A dictionary value goes whole; left behind, it would become a stray value of the next key.
    end = start;
    if (!skip_value_at(view, end, view.size())) end = view.size();
  }
  if (end == std::string::npos) end = reference_end(view, start);
  if (end == std::string::npos) {
    // Any other value goes whole (a string cut at a blank would leave its rest as stray
    // values); what does not read as a value, up to the next blank or delimiter.
    end = start;
    if (!skip_value_at(view, end, view.size()) || end == start) {
      end = start;
      if (end < view.size() && view[end] == '/') ++end;
      while (end < view.size() && !is_ws(view[end]) && view[end] != '/' && view[end] != '>' &&
             view[end] != '<' && view[end] != '[') {
        ++end;
      }
    }
  }
  text.erase(key_start, end - key_start);
  return true;
}

}  // namespace

std::string insert_contents_entry(std::string_view dict_text, std::string_view value) {
  std::string out(dict_text);
  const size_t close = out.rfind(">>");
  if (close == std::string::npos) return out;
  out.insert(close, " /Contents " + std::string(value) + " ");
  return out;
}

std::string replace_contents_entry(std::string_view dict_text, std::string_view value) {
  // A page that names its contents twice draws the last; the other goes too, so that no reader
  // of the written file (nor a rewrite following references) keeps the old streams.
  std::string without(dict_text);
  if (erase_read_entry(without, "/Contents") &&
      key_value_position(without, "/Contents") != std::string::npos) {
    erase_dict_entry(without, "/Contents");
    return insert_contents_entry(without, value);
  }
  const size_t key_end = key_value_position(dict_text, "/Contents");
  if (key_end == std::string_view::npos) return insert_contents_entry(dict_text, value);
  const size_t start = skip_space_and_comments(dict_text, key_end, dict_text.size());
  size_t end = std::string_view::npos;
  if (start < dict_text.size() && dict_text[start] == '[') end = array_end(dict_text, start);
  if (end == std::string_view::npos) end = reference_end(dict_text, start);
  if (end == std::string_view::npos) {
    // Any other value (a broken name, say) is replaced too: a second /Contents would leave
    // readers to choose between the two.
    end = start;
    if (!skip_value_at(dict_text, end, dict_text.size())) end = start;
  }
  // Compact writers put the value right after the key ("/Contents[4 0 R]", "/Contents<<"); the
  // new value must not run into the key's name or into a following bare token.
  std::string out(dict_text.substr(0, start));
  if (end == start || start == key_end) out += ' ';
  out += value;
  if (end == start || (end < dict_text.size() && !ends_token(dict_text[end]))) out += ' ';
  out += dict_text.substr(end);
  return out;
}

void erase_dict_entry(std::string& text, std::string_view key) {
  // Every occurrence goes: an earlier one left behind would become the value readers take.
  while (erase_read_entry(text, key)) {
  }
}

std::vector<uint8_t> PelPdfDocument::save_multiple_pages_content_incremental_to_bytes(
    const std::map<int32_t, std::vector<uint8_t>>& page_contents,
    const std::map<int32_t, std::vector<uint8_t>>& object_contents) {
  if (page_contents.empty() || page_objects.empty() || data_size == 0) return {};
  // New objects of an encrypted document would be written in the clear and break the file.
  if (is_encrypted) return {};
  const std::string_view image = bytes();
  if (root_object < 1) discover_catalog();
  const int64_t previous = last_startxref_offset(image);
  // Its section points back at the file's own cross-reference data, which must be sound.
  if (previous < 0 || cross_reference_rebuilt() || root_object < 1) return {};
  const int32_t first_new = new_object_numbers(static_cast<int64_t>(page_contents.size()));
  if (first_new < 0) return {};
  int64_t next = first_new;

  PelUpdateBuilder update(image, std::min(kUpdateReserveCap,
                                          page_contents.size() * kUpdateReservePerPage));
  if (update_section_is_stream(*this, previous)) update.write_section_as_stream();
  for (const auto& [index, content] : page_contents) {
    if (index < 0 || static_cast<size_t>(index) >= page_objects.size()) continue;
    const PelPdfObject page = load_object(page_objects[static_cast<size_t>(index)]);
    if (page.number <= 0 || page.dict_text.empty()) continue;
    if (next >= kMaxObjectNumber) return {};
    const auto stream_number = static_cast<int32_t>(next++);
    std::string stream = std::to_string(stream_number) + " 0 obj\n<< /Length " +
                         std::to_string(content.size()) + " >>\nstream\n";
    append_line_fixed(stream, as_text(content));
    stream += "endstream\nendobj\n";
    update.append_object(stream_number, 0, stream);

    std::string rewritten = std::to_string(page.number) + " " + std::to_string(page.generation) +
                            " obj\n";
    append_line_fixed(rewritten,
                      replace_contents_entry(page.dict_text,
                                             std::to_string(stream_number) + " 0 R"));
    rewritten += "endobj\n";
    update.append_object(page.number, page.generation, rewritten);
  }
  for (const auto& [number, data] : object_contents) {
    const PelPdfObject object = load_object(number);
    if (object.number <= 0 || object.dict_text.empty()) continue;
    std::string dict = object.dict_text;
    erase_dict_entry(dict, "/Length");
    erase_dict_entry(dict, "/Filter");
    const size_t close = dict.rfind(">>");
    if (dict.size() >= 2 && close != std::string::npos) {
      dict.insert(close, " /Length " + std::to_string(data.size()) + " ");
    }
    update.append_object(object.number, object.generation,
                         stream_object_text(object.number, object.generation, dict, as_text(data)));
  }
  if (update.empty()) return {};
  const int32_t root_generation = load_object(root_object).generation;
  const std::string extra = carry_over_trailer_keys(image, previous);
  if (!update.finish(next, root_object, root_generation, previous, extra)) return {};
  return std::move(update.bytes());
}

bool PelPdfDocument::save_multiple_pages_content_incremental(
    const std::map<int32_t, std::vector<uint8_t>>& page_contents, const std::string& output_pdf,
    const std::map<int32_t, std::vector<uint8_t>>& object_contents) {
  if (output_pdf.empty()) return false;
  const std::vector<uint8_t> update =
      save_multiple_pages_content_incremental_to_bytes(page_contents, object_contents);
  if (update.empty()) return false;
  return write_output_file(output_pdf, update) == PelOutputFileResult::written;
}

}  // namespace PelExtract
