#include "redact/shared_resources_redaction.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "extract/page_extraction.h"
#include "pdf/clean_dict.h"
#include "pdf/content_operands.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/document_rewrite.h"
#include "pdf/filters/filter_chain.h"
#include "pdf/name_decoding.h"
#include "pdf/text_primitives.h"

namespace PelExtract {
namespace {

// An entry of a resources category ("/XObject", ...) by its name as the content reads it.
using PelResourceEntry = std::pair<std::string, std::string>;

// The resources object a page reads, its own or its nearest ancestor's; 0 when that dictionary is
// written inline (nothing else shares it) or there is none.
int32_t shared_resources_object(PelPdfDocument& document, int32_t page_index) {
  std::set<int32_t> visited;
  int32_t current = document.page_objects[static_cast<size_t>(page_index)];
  while (current > 0 && visited.insert(current).second) {
    const PelPdfObject object = document.load_object(current);
    if (key_value_position(object.dict_text, "/Resources") != std::string_view::npos)
      return std::max(reference_of_key(object.dict_text, "/Resources"), 0);
    current = reference_of_key(object.dict_text, "/Parent");
  }
  return 0;
}

// The names that the pages reading the resources object `shared` and not redacted (or keeping
// it) draw.
std::set<std::string> names_pages_draw(PelPdfDocument& document, int32_t shared,
                                       const std::set<int32_t>& leaving_pages) {
  std::set<std::string> names;
  for (size_t index = 0; index < document.page_objects.size(); ++index) {
    const auto page = static_cast<int32_t>(index);
    if (leaving_pages.count(page) || shared_resources_object(document, page) != shared) continue;
    collect_content_names(collect_page_content(document, page), names);
  }
  return names;
}

// What the rest of the document may draw from the shared resources objects that would lose
// entries.
struct PelDocumentUse {
  // Each shared object, and the object of each of its category dictionaries, to its shared object.
  std::map<int32_t, int32_t> targets;
  std::set<int32_t> page_objects;
  std::set<std::string> names;  // drawn by a form, pattern, appearance stream or Type3 glyph
  std::set<int32_t> unscanned;  // shared objects that something not scanned refers to
};

// Notes the shared objects that `references` (an object's) name other than as the /Resources of
// a page, a page tree node, a stream or a Type3 font: what draws through those is not scanned.
void note_unscanned_references(const PelPdfObject& object, const std::vector<int32_t>& references,
                               bool is_page, PelDocumentUse& use) {
  const int32_t resources = reference_of_key(object.dict_text, "/Resources");
  const bool scanned = object.has_stream || is_page ||
                       name_value_of_key(object.dict_text, "/Type") == "Pages" ||
                       name_value_of_key(object.dict_text, "/Subtype") == "Type3";
  bool held = false;
  for (const int32_t reference : references) {
    const auto target = use.targets.find(reference);
    if (target == use.targets.end()) continue;
    if (scanned && !held && reference == resources && target->second == reference) {
      held = true;
      continue;
    }
    use.unscanned.insert(target->second);
  }
}


// Every object the rewrite writes, visited once: the names its forms, patterns, annotation
// appearance streams (of any state), Type3 glyph procedures and streams reading a shared object
// draw go into `use.names`, wherever they stand, since a reader may look a name up in the page's
// resources when the stream's own lack it. The redacted pages' copies draw from a shared object
// only through their /Resources.
void scan_document_use(PelPdfDocument& document, const PelDocumentEdits& edits,
                       PelDocumentUse& use) {
  std::unordered_set<int32_t> visited;
  std::deque<int32_t> queue;
  auto reach = [&](int32_t number) {
    if (number > 0 && visited.insert(number).second) queue.push_back(number);
  };
  reach(document.root_object);
  std::set<int32_t> drawn;  // streams an annotation or a Type3 font draws, and their holders
  std::vector<int32_t> forms;  // form and pattern streams, then the streams in `drawn`
  std::vector<int32_t> streams;
  std::vector<int32_t> references;
  while (!queue.empty()) {
    const int32_t number = queue.front();
    queue.pop_front();
    bool edited = false;
    const PelPdfObject object = written_object(document, edits, number, edited);
    const std::string& dict = object.dict_text;
    references.clear();
    const bool value_in_dict = object.has_stream || object.body_text.empty();
    collect_references(value_in_dict ? dict : object.body_text, references);
    if (!use.targets.count(number))
      note_unscanned_references(object, references, use.page_objects.count(number) > 0, use);
    if (name_value_of_key(dict, "/Subtype") == "Type3")
      mark_references_of_key(dict, "/CharProcs", drawn);
    mark_references_of_key(dict, "/AP", drawn);
    if (!object.has_stream && drawn.count(number))
      drawn.insert(references.begin(), references.end());
    const bool reads_shared = use.targets.count(reference_of_key(dict, "/Resources")) > 0;
    if (object.has_stream && (!edited || reads_shared)) {
      const bool form = reads_shared || name_value_of_key(dict, "/Subtype") == "Form" ||
                        key_value_position(dict, "/PatternType") != std::string_view::npos;
      (form ? forms : streams).push_back(number);
    }
    for (const int32_t reference : references) reach(reference);
  }
  for (const int32_t number : streams)
    if (drawn.count(number)) forms.push_back(number);
  for (const int32_t number : forms) {
    bool edited = false;
    const PelPdfObject object = written_object(document, edits, number, edited);
    std::vector<uint8_t> content = decode_stream(object.stream, object.dict_text, &document);
    collect_content_names(content.empty() ? object.stream : content, use.names);
  }
}

// The shared objects (by their entries that no page draws) and the objects of their category
// dictionaries.
PelDocumentUse document_use(PelPdfDocument& document, const PelDocumentEdits& edits,
                            const std::map<int32_t, std::set<PelResourceEntry>>& losing) {
  PelDocumentUse use;
  for (const auto& [shared, entries] : losing) {
    use.targets[shared] = shared;
    const std::string resources = document.load_object(shared).dict_text;
    for (const char* category : {"/XObject", "/Properties", "/Pattern", "/ExtGState"})
      if (const int32_t number = reference_of_key(resources, category); number > 0)
        use.targets.emplace(number, shared);
  }
  use.page_objects.insert(document.page_objects.begin(), document.page_objects.end());
  scan_document_use(document, edits, use);
  return use;
}

// The resources object without the entries named: edited in `edits`, with the category
// dictionary's own object when the category names one.
void drop_entries(PelPdfDocument& document, int32_t shared, const std::set<PelResourceEntry>& gone,
                  PelDocumentEdits& edits) {
  std::vector<PelDictEntry> resources =
      read_clean_entries(document.load_object(shared).dict_text);
  bool changed = false;
  for (const char* category : {"/XObject", "/Properties", "/Pattern", "/ExtGState"}) {
    const PelDictEntry* entry = find_dict_entry(resources, category);
    if (entry == nullptr) continue;
    int32_t number = 0;
    const bool referenced = parse_reference_text(entry->value, &number) && number > 0;
    std::vector<PelDictEntry> named =
        read_clean_entries(referenced ? document.load_object(number).dict_text : entry->value);
    std::set<std::string, std::less<>> names;
    for (const auto& [gone_category, name] : gone)
      if (gone_category == category) names.insert(name);
    // One pass over the entries however many names go: a pass per name grows with their square.
    const size_t before = named.size();
    std::erase_if(named, [&](const PelDictEntry& entry) {
      std::string_view key(entry.key);
      if (key.starts_with('/')) key.remove_prefix(1);
      return names.count(key) > 0 ||
             (key.find('#') != std::string_view::npos && names.count(decode_pdf_name(key)) > 0);
    });
    if (named.size() == before) continue;
    if (referenced) {
      if (!edits.values.count(number)) edits.values[number] = write_dict_entries(named);
    } else {
      set_dict_entry(resources, category, write_dict_entries(named));
      changed = true;
    }
  }
  if (changed && !edits.values.count(shared)) edits.values[shared] = write_dict_entries(resources);
}

}  // namespace

void mark_references_of_key(std::string_view dict, std::string_view key,
                            std::set<int32_t>& marked) {
  if (const int32_t number = reference_of_key(dict, key); number > 0) {
    marked.insert(number);
    return;
  }
  std::string value;
  if (!dict_value_of_key(dict, key, value)) return;
  std::vector<int32_t> numbers;
  collect_references(value, numbers);
  marked.insert(numbers.begin(), numbers.end());
}

void collect_content_names(const std::vector<uint8_t>& content, std::set<std::string>& names) {
  size_t position = 0;
  while (position < content.size()) {
    skip_content_space_and_comments(content, position);
    if (position >= content.size()) break;
    PelContentValue value;
    const size_t start = position;
    if (read_content_value(content, position, value)) {
      if (value.type == kContentName) names.insert(value.name);
      continue;
    }
    while (position < content.size() && !is_pdf_whitespace(content[position]) &&
           !is_pdf_delimiter(content[position]))
      ++position;
    if (position == start) {
      ++position;
    } else if (position - start == 2 && content[start] == 'B' && content[start + 1] == 'I') {
      skip_inline_image_dict(content, position);
    }
  }
}

PelPdfObject written_object(PelPdfDocument& document, const PelDocumentEdits& edits,
                            int32_t number, bool& edited) {
  PelPdfObject object;
  edited = true;
  if (const auto value = edits.values.find(number); value != edits.values.end()) {
    object.body_text = value->second;
    object.dict_text = first_dict_text(value->second);
  } else if (const auto stream = edits.streams.find(number); stream != edits.streams.end()) {
    object.dict_text = stream->second.dict_text;
    object.stream = stream->second.data;
    object.has_stream = true;
  } else {
    edited = false;
    object = read_object(document, number);
  }
  return object;
}

void drop_unused_shared_originals(PelPdfDocument& document,
                                  const std::map<int32_t, PelRedactedPage>& pages,
                                  PelDocumentEdits& edits) {
  std::map<int32_t, std::set<PelResourceEntry>> replaced;  // by shared resources object
  std::set<int32_t> leaving_pages;  // redacted pages that take resources of their own
  for (const auto& [index, page] : pages) {
    if (index < 0 || static_cast<size_t>(index) >= document.page_objects.size()) continue;
    if (page.xobjects.empty() && page.replaced.empty() && page.properties.empty()) continue;
    leaving_pages.insert(index);
    const int32_t shared = shared_resources_object(document, index);
    if (shared <= 0) continue;
    std::set<PelResourceEntry>& entries = replaced[shared];
    for (const std::string& name : page.dropped_xobjects) entries.emplace("/XObject", name);
    for (const std::string& name : page.dropped_properties) entries.emplace("/Properties", name);
    for (const PelReplacedResource& entry : page.replaced)
      entries.emplace(entry.mask ? "/ExtGState" : "/Pattern", entry.name);
  }
  std::map<int32_t, std::set<PelResourceEntry>> losing;  // the entries no page draws
  for (const auto& [shared, entries] : replaced) {
    const std::set<std::string> drawn = names_pages_draw(document, shared, leaving_pages);
    for (const PelResourceEntry& entry : entries)
      if (!drawn.count(entry.second)) losing[shared].insert(entry);
  }
  if (losing.empty()) return;
  const PelDocumentUse use = document_use(document, edits, losing);
  for (auto& [shared, gone] : losing) {
    // Something that is not scanned reads the object (an interactive form's /DR, an array, a
    // dictionary inline): it may draw any entry, so the originals stay, removed text and all.
    if (use.unscanned.count(shared)) continue;
    std::erase_if(gone,
                  [&](const PelResourceEntry& entry) { return use.names.count(entry.second); });
    if (!gone.empty()) drop_entries(document, shared, gone, edits);
  }
}

}  // namespace PelExtract
