// A page tree for a document whose pages the catalog's tree does not reach: content streams that
// stand in for pages (the fallback scan), each given a dictionary of its own, or page objects
// recovered by their type, each written with what its old tree passed down to it. Writers add it,
// so that they write to every page the reads read, and the catalog names a tree holding them all.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/object_store.h"

namespace PelExtract {

struct PelPdfDocument;

struct PelFallbackPageTree {
  int32_t pages_node = 0;  // the new /Pages object
  // One new page object per fallback page, or the recovered page objects, in page order.
  std::vector<int32_t> page_objects;
};

// New objects the tree takes: the pages node and one per fallback page (the pages node alone for
// recovered page objects); 0 when the catalog's tree holds the pages (or there is no page).
int64_t fallback_tree_object_count(const PelPdfDocument& document);
// The tree numbered from `first`: the pages node, then the pages.
PelFallbackPageTree plan_fallback_page_tree(const PelPdfDocument& document, int32_t first);

// The page object of fallback page `index` before a writer's edits: a dictionary naming the pages
// node, the media box and the stream that stands in for the page.
PelPdfObject fallback_page_object(const PelPdfDocument& document, const PelFallbackPageTree& tree,
                                  size_t index, const PelBox& media_box);

// A recovered page's dictionary (`dict_text`, the page's own or a writer's edit of it) as the
// new tree holds it: its /Parent the pages node, and every attribute it inherited from its old
// /Parent chain (/Resources, /MediaBox, /CropBox, /Rotate) written into it.
std::string recovered_page_dict(PelPdfDocument& document, int32_t page, std::string_view dict_text,
                                int32_t pages_node);
// The page object of recovered page `index` before a writer's edits.
PelPdfObject recovered_page_object(PelPdfDocument& document, const PelFallbackPageTree& tree,
                                   size_t index);

// For writers that rewrite the document from its catalog (values are dictionary texts by object
// number): the pages node `pages_node`, the catalog naming it and every recovered page, edited
// or not, as recovered_page_dict writes it. True (nothing added) when the catalog's tree holds
// the pages; false when there is no catalog to name the tree.
bool add_recovered_page_tree(PelPdfDocument& document, int32_t pages_node,
                             std::map<int32_t, std::string>& values);

// Adds the tree to an update: the pages node, the catalog rewritten clean to name it, and every
// fallback page that `replaced_objects` does not hold yet (its dictionary from `page_object`).
// False when the document has no catalog to name the tree.
bool add_fallback_page_tree(PelPdfDocument& document, const PelFallbackPageTree& tree,
                            const std::vector<PelPdfObject>& page_objects,
                            std::map<int32_t, std::string>& replaced_objects);

}  // namespace PelExtract
