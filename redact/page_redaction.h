#pragma once
// The new content of one page with the glyphs under rectangles removed, and a copy of every form
// drawing that lost glyphs. The glyphs removed are those that text extraction reads whose ink
// meets a rectangle: the page runs through extraction's own content interpreter, which reports
// each glyph with the operator and string position it came from, and the font programs give the
// ink (a glyph whose ink is unknown is taken by its ascent-to-descent band).

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/document_rewrite.h"

namespace PelExtract {

struct PelPdfDocument;

using PelRedactRect = std::array<float, 4>;  // x0, y0, x1, y1

// A name added to a resources dictionary's /XObject: the form copy (an index into the page's
// `forms`) that it names.
using PelAddedXObject = std::pair<std::string, size_t>;

// A property list added to a resources dictionary's /Properties: its name and dictionary text, a
// copy of one the redacted content named, without the text of the glyphs removed.
using PelAddedPropertyList = std::pair<std::string, std::string>;
// A pattern or ExtGState of a resources dictionary whose name gives way to a copy (an index into
// the page's `forms`): the pattern's own copy, or for a soft mask a copy of the ExtGState whose
// /SMask names the copy of its group.
struct PelReplacedResource {
  bool mask = false;
  std::string name;
  size_t copy = 0;
};

// One drawing of a form, filtered: a new form object made from `source_object` with this content.
// Every other drawing of the form keeps the original. A pattern's cell or a soft mask's group
// filtered is copied the same way, once per resources dictionary and name.
struct PelFormCopy {
  int32_t source_object = -1;
  std::vector<uint8_t> content;
  std::optional<PelPackedData> packed;  // `content` compressed for the save, once a worker has
  std::vector<PelAddedXObject> xobjects;  // added to the copy's own resources
  std::vector<PelReplacedResource> replaced;  // in the copy's own resources
  // Names of its resources' forms that no drawing of the copy uses any more: every drawing was
  // filtered into a copy, so the original, text and all, must not stay reachable from here.
  std::vector<std::string> dropped_xobjects;
  std::vector<PelAddedPropertyList> properties;
  std::vector<std::string> dropped_properties;  // as for forms: names no kept sequence uses
};

enum class PelRedactStatus : uint8_t {
  done,
  undecodable,    // the content of the page or of a form it draws could not be decoded
  limit_reached,  // a budget or depth limit stopped the reading of the page
};

struct PelRedactedPage {
  PelRedactStatus status = PelRedactStatus::done;
  std::vector<uint8_t> content;
  std::optional<PelPackedData> packed;  // as for a form copy
  std::vector<PelFormCopy> forms;
  std::vector<PelAddedXObject> xobjects;  // added to the page's resources
  std::vector<PelReplacedResource> replaced;  // in the page's resources
  std::vector<std::string> dropped_xobjects;  // as for a form copy
  std::vector<PelAddedPropertyList> properties;
  std::vector<std::string> dropped_properties;
  // The property-list objects that copies stand in for: their text must not stay reachable.
  std::set<int32_t> property_originals;
  // Marked-content identifiers of sequences that lost glyphs: of the page's own content, and of
  // the forms it draws (form object number, identifier).
  std::vector<int32_t> lost_mcids;
  std::vector<std::pair<int32_t, int32_t>> lost_form_mcids;
  uint64_t removed_glyphs = 0;
};

// The smallest box holding the rectangle's four corners after the matrix.
PelRedactRect matrix_rect_bbox(const PelRedactRect& rect, const PelMatrix& matrix);

// `rects` are in display space; `display_matrix` maps the page's user space to display space.
// A page without content gives empty content.
PelRedactedPage redact_page_content(PelPdfDocument& document, int32_t page_index,
                                    const std::vector<PelRedactRect>& rects,
                                    const PelMatrix& display_matrix);

}  // namespace PelExtract
