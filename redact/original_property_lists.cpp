#include "redact/original_property_lists.h"

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/document_rewrite.h"
#include "pdf/filters/filter_chain.h"
#include "pdf/limits.h"
#include "pdf/text_primitives.h"
#include "redact/redacted_operators.h"
#include "redact/shared_resources_redaction.h"

namespace PelExtract {
namespace {

using PelNamesOf = std::map<int32_t, std::set<std::string>>;

// The keys under which a value text refers to one of `originals`, at any depth: a reference
// standing in an array, or in a dictionary inside it, counts under the key that holds them.
void note_referring_keys(std::string_view text, const std::set<int32_t>& originals,
                         PelNamesOf& names_of, int depth) {
  if (depth > kMaxValueNestingDepth) return;
  for (const auto& [key, value] : parse_dict_entries(text)) {
    if (int32_t number = 0; parse_reference_text(value, &number)) {
      if (originals.count(number)) names_of[number].insert(key);
    } else if (value.starts_with("<<")) {
      note_referring_keys(value, originals, names_of, depth + 1);
    } else if (value.starts_with("[")) {
      std::vector<int32_t> numbers;
      collect_references(value, numbers);
      for (const int32_t number : numbers)
        if (originals.count(number)) names_of[number].insert(key);
    }
  }
}

// What the written document holds: the originals it reaches, the keys that refer to them, and
// its streams that are drawn as content (page contents, forms, patterns, annotation appearances,
// Type3 glyph procedures).
struct PelWrittenUse {
  PelNamesOf names_of;
  std::vector<int32_t> content_streams;
};

PelWrittenUse written_use(PelPdfDocument& document, const PelDocumentEdits& edits,
                          const std::set<int32_t>& originals) {
  PelWrittenUse use;
  std::unordered_set<int32_t> visited;
  std::deque<int32_t> queue;
  const auto reach = [&](int32_t number) {
    if (number > 0 && visited.insert(number).second) queue.push_back(number);
  };
  reach(document.root_object);
  std::set<int32_t> contents;  // named by a page's /Contents
  std::set<int32_t> drawn;     // what an annotation appearance or a Type3 font draws
  std::vector<int32_t> streams;
  std::vector<int32_t> references;
  while (!queue.empty()) {
    const int32_t number = queue.front();
    queue.pop_front();
    bool edited = false;
    const PelPdfObject object = written_object(document, edits, number, edited);
    const std::string& dict = object.dict_text;
    const bool value_in_dict = object.has_stream || object.body_text.empty();
    const std::string_view text = value_in_dict ? std::string_view(dict) : object.body_text;
    // An original reached through no key at all (an array object lists it) is named by none.
    if (originals.count(number)) use.names_of[number];
    note_referring_keys(text, originals, use.names_of, 0);
    if (name_value_of_key(dict, "/Type") == "Page") mark_references_of_key(dict, "/Contents", contents);
    if (name_value_of_key(dict, "/Subtype") == "Type3") mark_references_of_key(dict, "/CharProcs", drawn);
    mark_references_of_key(dict, "/AP", drawn);
    references.clear();
    collect_references(text, references);
    if (!object.has_stream && drawn.count(number)) drawn.insert(references.begin(), references.end());
    if (object.has_stream) streams.push_back(number);
    for (const int32_t reference : references) reach(reference);
  }
  for (const int32_t number : streams) {
    bool edited = false;
    const PelPdfObject object = written_object(document, edits, number, edited);
    if (contents.count(number) || drawn.count(number) ||
        name_value_of_key(object.dict_text, "/Subtype") == "Form" ||
        key_value_position(object.dict_text, "/PatternType") != std::string_view::npos)
      use.content_streams.push_back(number);
  }
  return use;
}

}  // namespace

void original_property_lists_without_text(PelPdfDocument& document,
                                          const std::set<int32_t>& originals,
                                          PelDocumentEdits& edits) {
  if (originals.empty() || document.root_object <= 0) return;
  const PelWrittenUse use = written_use(document, edits, originals);
  if (use.names_of.empty()) return;  // no original is written
  // Any name operand of any content stream may select the list, in whichever resources.
  std::set<std::string> drawn_names;
  for (const int32_t number : use.content_streams) {
    bool edited = false;
    const PelPdfObject object = written_object(document, edits, number, edited);
    std::vector<uint8_t> content = decode_stream(object.stream, object.dict_text, &document);
    collect_content_names(content.empty() ? object.stream : content, drawn_names);
  }
  for (const auto& [number, names] : use.names_of) {
    bool named = false;
    for (const std::string& name : names) named = named || drawn_names.count(name) > 0;
    if (named) continue;
    if (const auto edit = edits.values.find(number); edit != edits.values.end()) {
      edit->second = property_list_without_text(edit->second);
      continue;
    }
    const PelPdfObject object = document.load_object(number);
    if (object.has_stream || object.dict_text.empty()) continue;
    edits.values[number] = property_list_without_text(object.dict_text);
  }
}

}  // namespace PelExtract
