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
  std::vector<std::pair<std::string, std::string>> inline_edits = {};
  std::set<int32_t> visited = {};
  // Elements met as kids: each walked once, however often it is named.
  std::set<int32_t> queued = {};
  // Marked-content references and kids arrays by object and the page they inherit: whether they
  // name lost content.
  std::map<std::pair<int32_t, int32_t>, bool> references = {};
  struct Pending {
    int32_t element = 0;
    int32_t page = -1;    // the page it inherits
    int32_t parent = 0;   // the element that lists it; 0 for the root
  };
  std::vector<Pending> pending = {};
  std::map<int32_t, int32_t> parents = {};  // element object to the element that lists it
  std::set<int32_t> lost_text = {};  // elements that name lost marked content
  int32_t current = 0;  // the element being visited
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
// applied first. Whether it names lost marked content: its container then names it too.
bool inline_element(PelStructureWalk& walk, const std::string& element, std::string_view kids,
                    int32_t page, int32_t depth) {
  const size_t outer_edits = walk.inline_edits.size();
  const bool hit = kids_name_lost_content(walk, kids, page, depth + 1);
  if (!hit && walk.inline_edits.size() == outer_edits) return false;
  std::string edited = element;
  for (size_t i = outer_edits; i < walk.inline_edits.size(); ++i)
    replace_all(edited, walk.inline_edits[i].first, walk.inline_edits[i].second);
  walk.inline_edits.resize(outer_edits);
  walk.inline_edits.emplace_back(element,
                                 hit ? property_list_without_text(std::move(edited)) : edited);
  return hit;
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
        // A kids array of its own object, read once per page it inherits: every element naming
        // it shares its verdict. Marked unlost while read, so an array holding itself ends.
        walk.references[{number, page}] = false;
        const size_t open = object.body_text.find('[');
        std::string array;
        const bool lost = open != std::string::npos &&
                          balanced_array_at(object.body_text, open, array) &&
                          kids_name_lost_content(walk, array, page, depth + 1);
        walk.references[{number, page}] = lost;
        hit = hit || lost;
        continue;
      }
      const std::map<std::string, std::string> entries = parse_dict_entries(object.dict_text);
      if (entries.count("S")) {
        walk.queued.insert(number);
        walk.pending.push_back({number, page, walk.current});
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
      hit = inline_element(walk, dict, entry_of(entries, "K"), item_page, depth) || hit;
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
  walk.current = number;
  const bool hit = kids_name_lost_content(walk, entry_of(entries, "K"), page, 0);
  if (hit) walk.lost_text.insert(number);
  bool had_text = false;
  for (std::string_view key : kMarkedTextKeys)
    had_text = had_text || key_value_position(object.dict_text, key) != std::string::npos;
  if (!(hit && had_text) && walk.inline_edits.empty()) return;
  std::string dict = object.dict_text;
  for (const auto& [from, to] : walk.inline_edits) replace_all(dict, from, to);
  walk.values[number] = hit ? property_list_without_text(std::move(dict)) : std::move(dict);
}

// The value of `key` in the number tree whose root is `tree`; empty when it has none.
std::string number_tree_value(PelPdfDocument& document, std::string tree, int32_t key) {
  std::set<int32_t> visited;
  for (int32_t depth = 0; depth <= kStructureMaxInlineDepth; ++depth) {
    const std::map<std::string, std::string> entries = parse_dict_entries(tree);
    const std::vector<std::string> nums = split_array_elements(entry_of(entries, "Nums"));
    for (size_t i = 0; i + 1 < nums.size(); i += 2)
      if (integer_of(nums[i]) == key) return nums[i + 1];
    std::string next;
    for (const std::string& kid : split_array_elements(entry_of(entries, "Kids"))) {
      const int32_t number = reference_of(kid);
      if (number <= 0 || !visited.insert(number).second) continue;
      const std::string kid_dict = document.load_object(number).dict_text;
      const std::vector<int32_t> limits =
          parse_int_array(entry_of(parse_dict_entries(kid_dict), "Limits"));
      if (limits.size() == 2 && limits[0] <= key && key <= limits[1]) {
        next = kid_dict;
        break;
      }
    }
    if (next.empty()) return {};
    tree = std::move(next);
  }
  return {};
}

// Elements that own lost marked content by the tree's /ParentTree: the page's or form's
// /StructParents entry lists them by marked-content identifier. An element that names its page
// by no /Pg of its own or of an ancestor is found this way.
void parent_tree_owners(PelStructureWalk& walk, std::string_view root_dict) {
  const int32_t tree_number = reference_of_key(root_dict, "/ParentTree");
  std::string tree;
  if (tree_number > 0) {
    tree = walk.document.load_object(tree_number).dict_text;
  } else {
    dict_value_of_key(root_dict, "/ParentTree", tree);
  }
  if (tree.empty()) return;
  std::map<int32_t, std::vector<std::string>> owners;  // by page or form object
  for (const auto& [holder, mcid] : walk.lost) {
    auto [entry, added] = owners.try_emplace(holder);
    if (added) {
      const int32_t key = int_value_of_key(walk.document.load_object(holder).dict_text,
                                           "/StructParents", -1);
      if (key < 0) continue;
      std::string value = number_tree_value(walk.document, tree, key);
      if (const int32_t number = reference_of(value); number > 0) {
        const PelPdfObject object = walk.document.load_object(number);
        value.clear();
        const size_t open = object.body_text.find('[');
        if (object.dict_text.empty() && open != std::string::npos)
          balanced_array_at(object.body_text, open, value);
      }
      entry->second = split_array_elements(value);
    }
    if (static_cast<size_t>(mcid) < entry->second.size())
      if (const int32_t element = reference_of(entry->second[static_cast<size_t>(mcid)]);
          element > 0)
        walk.lost_text.insert(element);
  }
}

// Every element that names lost marked content, and every element above it (by its /P, else by
// the element that lists it), loses its text entries: an ancestor's /ActualText or /Alt stands
// for the text of all it holds.
void strip_lost_text(PelStructureWalk& walk, int32_t root) {
  std::set<int32_t> done;
  for (const int32_t element : walk.lost_text) {
    int32_t current = element;
    for (int64_t steps = 0; current > 0 && current != root && steps <= kStructureMaxNodes;
         ++steps) {
      if (!done.insert(current).second) break;
      const auto written = walk.values.find(current);
      const std::string dict = written != walk.values.end()
                                   ? written->second
                                   : walk.document.load_object(current).dict_text;
      if (dict.empty()) break;
      bool has_text = false;
      for (std::string_view key : kMarkedTextKeys)
        has_text = has_text || key_value_position(dict, key) != std::string::npos;
      if (has_text) walk.values[current] = property_list_without_text(dict);
      int32_t parent = reference_of_key(dict, "/P");
      if (parent <= 0) {
        const auto listed = walk.parents.find(current);
        parent = listed == walk.parents.end() ? 0 : listed->second;
      }
      current = parent;
    }
  }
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
  PelStructureWalk walk{document, lost, copies, values};
  walk.visited.insert(root);
  const PelPdfObject root_object = document.load_object(root);
  const std::map<std::string, std::string> entries = parse_dict_entries(root_object.dict_text);
  kids_name_lost_content(walk, entry_of(entries, "K"), -1, 0);
  while (!walk.pending.empty() && walk.nodes <= kStructureMaxNodes) {
    const PelStructureWalk::Pending next = walk.pending.back();
    walk.pending.pop_back();
    ++walk.nodes;
    walk.parents.try_emplace(next.element, next.parent);
    visit_element(walk, next.element, next.page);
  }
  if (walk.nodes > kStructureMaxNodes) return false;
  parent_tree_owners(walk, root_object.dict_text);
  strip_lost_text(walk, root);
  return true;
}

}  // namespace PelExtract
