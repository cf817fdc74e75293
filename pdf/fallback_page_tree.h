// A page tree for a document whose pages come from the fallback scan alone (content streams that
// stand in for pages, no usable page tree): writers give each such page a dictionary of its own,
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
  int32_t pages_node = 0;            // the new /Pages object
  std::vector<int32_t> page_objects;  // one new page object per fallback page, in page order
};

// Objects the tree takes: the pages node and one per fallback page; 0 when the document has a
// page tree (or no page at all).
int64_t fallback_tree_object_count(const PelPdfDocument& document);
// The tree numbered from `first`: the pages node, then the pages.
PelFallbackPageTree plan_fallback_page_tree(const PelPdfDocument& document, int32_t first);

// The page object of fallback page `index` before a writer's edits: a dictionary naming the pages
// node, the media box and the stream that stands in for the page.
PelPdfObject fallback_page_object(const PelPdfDocument& document, const PelFallbackPageTree& tree,
                                  size_t index, const PelBox& media_box);

// Adds the tree to an update: the pages node, the catalog rewritten clean to name it, and every
// fallback page that `replaced_objects` does not hold yet (its dictionary from `page_object`).
// False when the document has no catalog to name the tree.
bool add_fallback_page_tree(PelPdfDocument& document, const PelFallbackPageTree& tree,
                            const std::vector<PelPdfObject>& page_objects,
                            std::map<int32_t, std::string>& replaced_objects);

}  // namespace PelExtract
