#include "redact/structure_tree_redaction.h"

#include <charconv>
#include <string_view>
#include <system_error>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/text_primitives.h"
#include "redact/redacted_operators.h"
#include "redact/redaction_save.h"

namespace PelExtract {
namespace {

struct PelStructureWalk {
  PelPdfDocument& document;
  const PelLostMarkedContent& lost;
  const PelPageFormCopies& copies;
  std::map<int32_t, std::string>& values;
  // Kids written inline in the element being visited that name a copy instead: old and new text.
  std::vector<std::pair<std::string, std::string>> inline_edits;
  std::set<int32_t> visited;
  std::set<int32_t> queued;  // elements met as kids, each walked once however often it is named
  // Marked-content references by object and the page they inherit: whether they name lost content.
  std::map<std::pair<int32_t, int32_t>, bool> references;
  std::vector<std::pair<int32_t, int32_t>> pending;  // element object, page it inherits
  int64_t nodes = 0;
};

int32_t reference_of(std::string_view text) {
  int32_t number = 0;
  return parse_reference_text(text, &number) ? number : -1;
}

// A marked-content identifier: a non-negative integer that fits; -1 for anything else.
int32_t integer_of(std::string_view text) {
  int32_t value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0 ? value : -1;
}

std::string entry_of(const std::map<std::string, std::string>& entries, const char* key) {
  const auto it = entries.find(key);
  return it == entries.end() ? std::string() : it->second;
}

bool kids_name_lost_content(PelStructureWalk& walk, std::string_view kids, int32_t page,
                            int32_t depth);

// `text` with every occurrence of `from` replaced.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// An element written inline in another: edited in its container's text, its own kids' edits
// applied first.
void inline_element(PelStructureWalk& walk, const std::string& element, std::string_view kids,
                    int32_t page, int32_t depth) {
  const size_t outer_edits = walk.inline_edits.size();
  const bool hit = kids_name_lost_content(walk, kids, page, depth + 1);
  if (!hit && walk.inline_edits.size() == outer_edits) return;
  std::string edited = element;
  for (size_t i = outer_edits; i < walk.inline_edits.size(); ++i)
    replace_all(edited, walk.inline_edits[i].first, walk.inline_edits[i].second);
  walk.inline_edits.resize(outer_edits);
  walk.inline_edits.emplace_back(element,
                                 hit ? property_list_without_text(std::move(edited)) : edited);
}

// Whether the kids text `kids` (one kid or an array of them) names lost marked content; element
// kids of their own are queued. Kids written inline in the element are read in place.
bool kids_name_lost_content(PelStructureWalk& walk, std::string_view kids, int32_t page,
                            int32_t depth) {
  if (depth > kStructureMaxInlineDepth) return false;
  std::vector<std::string> items;
  if (kids.starts_with("[")) {
    items = split_array_elements(kids);
  } else {
    items.emplace_back(kids);
  }
  bool hit = false;
  for (const std::string& item : items) {
    if (++walk.nodes > kStructureMaxNodes) return hit;
    if (const int32_t mcid = integer_of(item); mcid >= 0) {
      hit = hit || walk.lost.count({page, mcid}) > 0;
      continue;
    }
    std::string dict;
    const int32_t number = reference_of(item);
    if (number > 0) {
      // Kids arrays and elements are read once, however often a tree names them.
      if (walk.visited.count(number) || walk.queued.count(number)) continue;
      if (const auto known = walk.references.find({number, page}); known != walk.references.end()) {
        hit = hit || known->second;
        continue;
      }
      const PelPdfObject object = walk.document.load_object(number);
      if (object.dict_text.empty()) {
        // A kids array of its own object.
        walk.visited.insert(number);
        const size_t open = object.body_text.find('[');
        std::string array;
        if (open != std::string::npos && balanced_array_at(object.body_text, open, array))
          hit = kids_name_lost_content(walk, array, page, depth + 1) || hit;
        continue;
      }
      const std::map<std::string, std::string> entries = parse_dict_entries(object.dict_text);
      if (entries.count("S")) {
        walk.queued.insert(number);
        walk.pending.emplace_back(number, page);
        continue;
      }
      dict = object.dict_text;
    } else if (item.starts_with("<<")) {
      dict = item;
    } else {
      continue;
    }
    const std::map<std::string, std::string> entries = parse_dict_entries(dict);
    const int32_t own_page = reference_of(entry_of(entries, "Pg"));
    const int32_t item_page = own_page > 0 ? own_page : page;
    if (entries.count("S")) {
      inline_element(walk, dict, entry_of(entries, "K"), item_page, depth);
      continue;
    }
    const int32_t mcid = integer_of(entry_of(entries, "MCID"));
    if (number > 0) walk.references[{number, page}] = false;
    if (mcid < 0) continue;  // an object reference
    const int32_t stream = reference_of(entry_of(entries, "Stm"));
    const bool lost = walk.lost.count({stream > 0 ? stream : item_page, mcid}) > 0;
    if (number > 0) walk.references[{number, page}] = lost;
    hit = hit || lost;
    const auto copy = walk.copies.find({item_page, stream});
    if (stream <= 0 || copy == walk.copies.end()) continue;
    std::string renamed =
        with_dict_entry(dict, "/Stm", std::to_string(copy->second) + " 0 R");
    if (number > 0) {
      walk.values[number] = std::move(renamed);
    } else {
      walk.inline_edits.emplace_back(item, std::move(renamed));
    }
  }
  return hit;
}


void visit_element(PelStructureWalk& walk, int32_t number, int32_t inherited_page) {
  if (!walk.visited.insert(number).second) return;
  const PelPdfObject object = walk.document.load_object(number);
  if (object.dict_text.empty()) return;
  const std::map<std::string, std::string> entries = parse_dict_entries(object.dict_text);
  const int32_t own_page = reference_of(entry_of(entries, "Pg"));
  const int32_t page = own_page > 0 ? own_page : inherited_page;
  walk.inline_edits.clear();
  const bool hit = kids_name_lost_content(walk, entry_of(entries, "K"), page, 0);
  bool had_text = false;
  for (std::string_view key : kMarkedTextKeys)
    had_text = had_text || key_value_position(object.dict_text, key) != std::string::npos;
  if (!(hit && had_text) && walk.inline_edits.empty()) return;
  std::string dict = object.dict_text;
  for (const auto& [from, to] : walk.inline_edits) replace_all(dict, from, to);
  walk.values[number] = hit ? property_list_without_text(std::move(dict)) : std::move(dict);
}

}  // namespace

bool structure_elements_without_text(PelPdfDocument& document, const PelLostMarkedContent& lost,
                                     const PelPageFormCopies& copies,
                                     std::map<int32_t, std::string>& values) {
  if (lost.empty() && copies.empty()) return true;
  document.discover_catalog();
  if (document.root_object < 1) return true;
  const PelPdfObject catalog = document.load_object(document.root_object);
  const int32_t root = reference_of_key(catalog.dict_text, "/StructTreeRoot");
  if (root < 1) return true;
  PelStructureWalk walk{document, lost, copies, values, {}, {}, {}, {}, {}, 0};
  walk.visited.insert(root);
  const PelPdfObject root_object = document.load_object(root);
  const std::map<std::string, std::string> entries = parse_dict_entries(root_object.dict_text);
  kids_name_lost_content(walk, entry_of(entries, "K"), -1, 0);
  while (!walk.pending.empty() && walk.nodes <= kStructureMaxNodes) {
    const auto [number, page] = walk.pending.back();
    walk.pending.pop_back();
    ++walk.nodes;
    visit_element(walk, number, page);
  }
  return walk.nodes <= kStructureMaxNodes;
}

}  // namespace PelExtract
