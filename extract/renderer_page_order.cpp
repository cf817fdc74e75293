#include "extract/renderer_page_order.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "extract/renderer_values.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/indirect_lookups.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

// pdfium's own bounds: the depth of the tree it walks, and the pages it counts.
constexpr size_t kRendererMaxPageLevel = 1024;
constexpr size_t kRendererMaxPages = 0xFFFFF;

struct PelPageTreeWalk {
  PelPdfDocument& document;
  PelRendererPages result;
  std::unordered_set<int32_t> on_path;  // nodes being walked, inside one another

  // The dictionary a kid's value names (a reference, or a dictionary written in place); false
  // when it is no dictionary. `number` is 0 for one written in place.
  bool kid_dictionary(std::string_view value, std::string& dict, int32_t& number) {
    number = 0;
    if (value.starts_with("<<")) {
      dict = std::string(value);
      return true;
    }
    if (!parse_reference_text(value, &number) || number <= 0) return false;
    // A stream stands for its dictionary.
    dict = document.load_object(number).dict_text;
    return !dict.empty();
  }

  bool full() const { return result.cut_short || result.objects.size() >= kRendererMaxPages; }

  void walk(const std::string& node, int32_t number, size_t level) {
    if (level >= kRendererMaxPageLevel || (number > 0 && !on_path.insert(number).second)) {
      result.cut_short = true;  // pdfium goes round a cycle until its depth bound
      return;
    }
    std::string kids;
    if (!array_value_of_key(document, node, "/Kids", kids) || !kids.starts_with("[")) {
      result.cut_short = true;
    } else {
      for (const std::string& value : split_array_elements(kids)) {
        if (full()) break;
        std::string dict;
        int32_t kid = 0;
        if (!kid_dictionary(value, dict, kid)) {
          if (!result.cut_short) result.objects.push_back(0);  // an index with no page
          continue;
        }
        if (kid > 0 && kid == number) continue;  // a node listing itself is skipped
        if (key_value_position(dict, "/Kids") != std::string_view::npos) {
          walk(dict, kid, level + 1);
          continue;
        }
        const std::string type = resolved_name(document, dict, "/Type");
        if (!type.empty() && type != "Page") result.foreign_leaf = true;
        result.objects.push_back(kid);
      }
    }
    if (number > 0) on_path.erase(number);
  }
};

}  // namespace

PelRendererPages renderer_page_order(PelPdfDocument& document) {
  PelPageTreeWalk walk{document, {}, {}};
  if (document.root_object <= 0) return {{}, false, false, true};
  // The catalog's /Pages, found as the page list finds it.
  const std::string catalog = document.load_object(document.root_object).dict_text;
  std::string root;
  int32_t number = reference_of_key(catalog, "/Pages");
  if (number > 0) {
    root = document.load_object(number).dict_text;
  } else {
    number = 0;
    dict_value_of_key(catalog, "/Pages", root);
  }
  if (root.empty()) {
    walk.result.unread = true;
    return walk.result;
  }
  // A root without /Kids is the one page.
  if (key_value_position(root, "/Kids") == std::string_view::npos) {
    walk.result.objects.push_back(number);
    return walk.result;
  }
  walk.walk(root, number, 0);
  return walk.result;
}

PelRendererMatch match_renderer_pages(PelPdfDocument& document) {
  const std::vector<int32_t>& pages = document.page_objects;
  PelRendererMatch match;
  std::vector<int32_t>& index = match.renderer_index;
  index.assign(pages.size(), -1);
  const PelRendererPages order = renderer_page_order(document);
  match.foreign_leaf = order.foreign_leaf;
  // A tree the reads cannot load is read by pdfium alone: its pages are taken in the order the
  // reads recovered them, as they always were.
  if (order.unread) {
    for (size_t i = 0; i < pages.size(); ++i) index[i] = static_cast<int32_t>(i);
    return match;
  }
  std::unordered_map<int32_t, std::vector<int32_t>> listings;  // by object, in index order
  for (size_t i = 0; i < order.objects.size(); ++i) {
    if (order.objects[i] > 0) listings[order.objects[i]].push_back(static_cast<int32_t>(i));
  }
  std::unordered_map<int32_t, size_t> seen;  // listings of each object met so far
  for (size_t i = 0; i < pages.size(); ++i) {
    const auto found = listings.find(pages[i]);
    const size_t nth = seen[pages[i]]++;
    if (found != listings.end() && nth < found->second.size()) index[i] = found->second[nth];
  }
  return match;
}

}  // namespace PelExtract
