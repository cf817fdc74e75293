#include "pdf/fallback_page_tree.h"

#include <cstdio>

#include "pdf/clean_dict.h"
#include "pdf/document.h"

namespace PelExtract {
namespace {

std::string ref(int32_t number) { return std::to_string(number) + " 0 R"; }

std::string object_text(int32_t number, int32_t generation, const std::string& value) {
  return std::to_string(number) + " " + std::to_string(generation) + " obj\n" + value +
         "\nendobj\n";
}

std::string number_text(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
  return buffer;
}

}  // namespace

int64_t fallback_tree_object_count(const PelPdfDocument& document) {
  if (!document.page_objects.empty() || document.fallback_pages.empty()) return 0;
  return 1 + static_cast<int64_t>(document.fallback_pages.size());
}

PelFallbackPageTree plan_fallback_page_tree(const PelPdfDocument& document, int32_t first) {
  PelFallbackPageTree tree;
  if (fallback_tree_object_count(document) == 0) return tree;
  tree.pages_node = first;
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

bool add_fallback_page_tree(PelPdfDocument& document, const PelFallbackPageTree& tree,
                            const std::vector<PelPdfObject>& page_objects,
                            std::map<int32_t, std::string>& replaced_objects) {
  if (tree.pages_node <= 0) return true;
  if (document.root_object < 1) document.discover_catalog();
  if (document.root_object < 1) return false;
  const PelPdfObject catalog = document.load_object(document.root_object);
  std::vector<PelDictEntry> entries = read_clean_entries(catalog.dict_text);
  set_dict_entry(entries, "/Type", "/Catalog");
  set_dict_entry(entries, "/Pages", ref(tree.pages_node));
  replaced_objects[document.root_object] =
      object_text(document.root_object, catalog.generation, write_dict_entries(entries));
  std::string kids;
  for (const int32_t page : tree.page_objects) kids += (kids.empty() ? "" : " ") + ref(page);
  replaced_objects[tree.pages_node] =
      object_text(tree.pages_node, 0, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                          std::to_string(tree.page_objects.size()) + " >>");
  for (const PelPdfObject& page : page_objects) {
    if (page.number > 0 && !replaced_objects.count(page.number)) {
      replaced_objects[page.number] = object_text(page.number, 0, page.dict_text);
    }
  }
  return true;
}

}  // namespace PelExtract
