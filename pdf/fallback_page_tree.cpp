/*
 * Builds a replacement page tree when the document's own cannot be used: either a recovered page
 * list (pages_recovered) keeps its page objects under one new /Pages node, or, with no page list,
 * each number in fallback_pages becomes the /Contents of a new page object.
 * plan_fallback_page_tree reserves numbers from `first`: the node, then one per fallback page. The
 * catalog is rewritten to name that node, and each recovered page gets /Parent pointing at it,
 * with inheritable entries copied down from its old ancestors. add_fallback_page_tree stores full
 * object texts; add_recovered_page_tree stores bare dictionary values.
 */
#include "pdf/fallback_page_tree.h"

#include <cstdio>
#include <set>

#include "pdf/clean_dict.h"
#include "pdf/document.h"

namespace PelExtract {
namespace {

std::string ref(int32_t number) { return std::to_string(number) + " 0 R"; }

std::string object_text(int32_t number, int32_t generation, const std::string& value) {
  return std::to_string(number) + " " + std::to_string(generation) + " obj\n" + value +
         "\nendobj\n";
}

// %g drops trailing zeros, so 612.0f is written as 612 and 0.5f as 0.5.
std::string number_text(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
  return buffer;
}

}  // namespace

// Zero when neither case applies; otherwise, for example, three fallback pages need four numbers
// (the node and three pages), while recovered pages need only the node.
int64_t fallback_tree_object_count(const PelPdfDocument& document) {
  if (document.pages_recovered) return 1;
  if (!document.page_objects.empty() || document.fallback_pages.empty()) return 0;
  return 1 + static_cast<int64_t>(document.fallback_pages.size());
}

PelFallbackPageTree plan_fallback_page_tree(const PelPdfDocument& document, int32_t first) {
  PelFallbackPageTree tree;
  if (fallback_tree_object_count(document) == 0) return tree;
  tree.pages_node = first;
  if (document.pages_recovered) {
    tree.page_objects = document.page_objects;
    return tree;
  }
  // With first = 10 and two fallback pages, the node is 10 and the pages are 11 and 12.
  for (size_t i = 0; i < document.fallback_pages.size(); ++i) {
    tree.page_objects.push_back(first + 1 + static_cast<int32_t>(i));
  }
  return tree;
}

PelPdfObject fallback_page_object(const PelPdfDocument& document, const PelFallbackPageTree& tree,
                                  size_t index, const PelBox& media_box) {
  PelPdfObject page;
  if (index >= tree.page_objects.size() || index >= document.fallback_pages.size()) return page;
  page.number = tree.page_objects[index];
  page.dict_text = "<< /Type /Page /Parent " + ref(tree.pages_node) + " /MediaBox [" +
                   number_text(media_box[0]) + " " + number_text(media_box[1]) + " " +
                   number_text(media_box[2]) + " " + number_text(media_box[3]) +
                   "] /Resources << >> /Contents " + ref(document.fallback_pages[index]) + " >>";
  return page;
}

std::string recovered_page_dict(PelPdfDocument& document, int32_t page, std::string_view dict_text,
                                int32_t pages_node) {
  std::vector<PelDictEntry> entries = read_clean_entries(dict_text);
  // Seeding with the page itself ends the climb on any /Parent chain that loops back to it or
  // repeats a node.
  std::set<int32_t> climbed{page};
  // The climb reads the stored page's /Parent rather than dict_text, which may be an edited
  // dictionary.
  int32_t up = reference_of_key(document.load_object(page).dict_text, "/Parent");
  while (up > 0 && climbed.insert(up).second) {
    const PelPdfObject node = document.load_object(up);
    const std::vector<PelDictEntry> inherited = read_clean_entries(node.dict_text);
    // Only these four keys are copied. The page's own value always wins, and among ancestors the
    // nearest one wins, because a key is added only while the entries still lack it.
    for (const char* key : {"/Resources", "/MediaBox", "/CropBox", "/Rotate"}) {
      const PelDictEntry* value = find_dict_entry(inherited, key);
      if (value != nullptr && find_dict_entry(entries, key) == nullptr) {
        entries.push_back({key, value->value});
      }
    }
    up = reference_of_key(node.dict_text, "/Parent");
  }
  // The old /Parent is replaced, so the page hangs only from the new node.
  set_dict_entry(entries, "/Parent", ref(pages_node));
  return write_dict_entries(entries);
}

PelPdfObject recovered_page_object(PelPdfDocument& document, const PelFallbackPageTree& tree,
                                   size_t index) {
  if (index >= tree.page_objects.size()) return {};
  PelPdfObject page = document.load_object(tree.page_objects[index]);
  if (page.dict_text.empty()) return page;
  page.dict_text = recovered_page_dict(document, page.number, page.dict_text, tree.pages_node);
  return page;
}

namespace {

std::string pages_node_dict(const std::vector<int32_t>& pages) {
  std::string kids;
  for (const int32_t page : pages) kids += (kids.empty() ? "" : " ") + ref(page);
  return "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
}

// The catalog's dictionary naming `pages_node` as its page tree; empty without a catalog.
std::string catalog_naming(PelPdfDocument& document, int32_t pages_node, int32_t* generation) {
  if (document.root_object < 1) document.discover_catalog();
  if (document.root_object < 1) return {};
  const PelPdfObject catalog = document.load_object(document.root_object);
  *generation = catalog.generation;
  std::vector<PelDictEntry> entries = read_clean_entries(catalog.dict_text);
  set_dict_entry(entries, "/Type", "/Catalog");
  set_dict_entry(entries, "/Pages", ref(pages_node));
  return write_dict_entries(entries);
}

}  // namespace

bool add_fallback_page_tree(PelPdfDocument& document, const PelFallbackPageTree& tree,
                            const std::vector<PelPdfObject>& page_objects,
                            std::map<int32_t, std::string>& replaced_objects) {
  // A plan with no node means there is no tree to add, which counts as success.
  if (tree.pages_node <= 0) return true;
  int32_t generation = 0;
  const std::string catalog = catalog_naming(document, tree.pages_node, &generation);
  if (catalog.empty()) return false;
  // The catalog keeps its own generation; the new node is written with generation 0.
  replaced_objects[document.root_object] = object_text(document.root_object, generation, catalog);
  replaced_objects[tree.pages_node] =
      object_text(tree.pages_node, 0, pages_node_dict(tree.page_objects));
  for (const PelPdfObject& page : page_objects) {
    // A page already present in replaced_objects is left as it is, so an earlier entry is not
    // overwritten.
    if (page.number > 0 && !replaced_objects.count(page.number)) {
      replaced_objects[page.number] = object_text(page.number, page.generation, page.dict_text);
    }
  }
  return true;
}

bool add_recovered_page_tree(PelPdfDocument& document, int32_t pages_node,
                             std::map<int32_t, std::string>& values) {
  // Without a recovered page list there is nothing to add, which counts as success.
  if (!document.pages_recovered) return true;
  int32_t generation = 0;
  const std::string catalog = catalog_naming(document, pages_node, &generation);
  if (catalog.empty()) return false;
  values[document.root_object] = catalog;
  values[pages_node] = pages_node_dict(document.page_objects);
  for (const int32_t page : document.page_objects) {
    // An already edited page dictionary is used as the base, so those edits survive while the page
    // gains its new /Parent and inherited entries.
    const auto edited = values.find(page);
    const std::string dict =
        edited != values.end() ? edited->second : document.load_object(page).dict_text;
    if (!dict.empty()) values[page] = recovered_page_dict(document, page, dict, pages_node);
  }
  return true;
}

}  // namespace PelExtract
