#include "redact/shared_resources_redaction.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <string_view>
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

// Every name operand of a content stream, as the interpreter reads it.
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

// The names that what still uses the resources object `shared` may draw from it: the content of
// the pages that read it and are not redacted (or kept it), and of every form and pattern it
// lists but the originals in question, whose content may name its entries too.
std::set<std::string> names_still_drawn(PelPdfDocument& document, int32_t shared,
                                        const std::set<int32_t>& leaving_pages,
                                        const std::set<PelResourceEntry>& originals) {
  std::set<std::string> names;
  for (size_t index = 0; index < document.page_objects.size(); ++index) {
    const auto page = static_cast<int32_t>(index);
    if (leaving_pages.count(page) || shared_resources_object(document, page) != shared) continue;
    collect_content_names(collect_page_content(document, page), names);
  }
  const std::string resources = document.load_object(shared).dict_text;
  for (const char* category : {"/XObject", "/Pattern"}) {
    std::string listed;
    if (const int32_t number = reference_of_key(resources, category); number > 0) {
      listed = document.load_object(number).dict_text;
    } else {
      dict_value_of_key(resources, category, listed);
    }
    for (const auto& [name, number] : parse_name_reference_map(listed)) {
      if (originals.count({category, name})) continue;
      const PelPdfObject object = document.load_object(number);
      if (object.stream.empty()) continue;
      std::vector<uint8_t> content = decode_stream(object.stream, object.dict_text, &document);
      collect_content_names(content.empty() ? object.stream : content, names);
    }
  }
  return names;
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
  for (const auto& [shared, entries] : replaced) {
    const std::set<std::string> drawn =
        names_still_drawn(document, shared, leaving_pages, entries);
    std::set<PelResourceEntry> gone;
    for (const PelResourceEntry& entry : entries)
      if (!drawn.count(entry.second)) gone.insert(entry);
    if (!gone.empty()) drop_entries(document, shared, gone, edits);
  }
}

}  // namespace PelExtract
