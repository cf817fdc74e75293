// The pages of a document as pdfium numbers them. pdfium walks /Kids depth first: every kid that
// has /Kids is a node, every other dictionary a page (typed or not, written in the array or not),
// and a kid that is no dictionary still takes an index, at which no page loads. Where this
// differs from the page list the reads use, page N of the reads is not pdfium's page N.
#pragma once

#include <cstdint>
#include <vector>

namespace PelExtract {

struct PelPdfDocument;

struct PelRendererPages {
  // Object number of each index's page; 0 for a dictionary written in /Kids, or a kid that is no
  // dictionary (pdfium loads no page there).
  std::vector<int32_t> objects;
  // A leaf dictionary typed as something other than a page (/Pages without /Kids, /Foo): pdfium
  // stops the process when it writes any page's content of such a document.
  bool foreign_leaf = false;
  // The walk met what it does not follow as pdfium does (a cycle, /Kids that is no array, depths
  // pdfium stops at): `objects` ends there.
  bool cut_short = false;
  // The catalog or its /Pages is nothing the reads can load (pdfium may read what they cannot).
  bool unread = false;
};

PelRendererPages renderer_page_order(PelPdfDocument& document);

struct PelRendererMatch {
  // For each page of the reads, the index pdfium holds the same page object at (the n-th listing
  // of an object matched with its n-th listing), or -1 when pdfium holds it nowhere.
  std::vector<int32_t> renderer_index;
  bool foreign_leaf = false;  // as PelRendererPages
};

PelRendererMatch match_renderer_pages(PelPdfDocument& document);

}  // namespace PelExtract
