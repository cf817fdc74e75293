#pragma once

// Form XObjects of a page: decoded content, the fonts and colour spaces that apply inside each
// form, its matrix and its own nested forms.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "extract/page_resource_maps.h"
#include "extract/page_resources.h"

namespace PelExtract {

struct PelPdfDocument;
struct PelPdfObject;
struct PelFormXObject;

using FormXObjectMap = std::unordered_map<std::string, PelFormXObject>;

struct PelFormXObject {
  std::shared_ptr<const std::vector<uint8_t>> content;
  // The maps of the page or form that draws it, with the form's own resources over them.
  PelResourceMaps resources;
  std::array<float, 6> matrix = {1, 0, 0, 1, 0, 0};
  int32_t object_number = -1;
  std::shared_ptr<const FormXObjectMap> forms;
  // The form's /Resources are its parent's own, so the forms it draws are its siblings.
  bool uses_parent_forms = false;
};

// Whether every filter decodes the content of form object `number` (stream_filters_decode), as
// known from its decoding for a form map, else decoded again.
bool form_content_decodes(PelPdfDocument& document, int32_t number);

// The page's forms, kept per page and per resources text for the document's life. `page_maps`, when
// the caller has collected them already, are the page's maps the forms inherit; otherwise they are
// collected here.
std::shared_ptr<const FormXObjectMap> collect_page_form_xobjects(
    PelPdfDocument& document, int32_t page_index, const PelResourceMaps* page_maps = nullptr);

// Whether a run, record or nesting limit left forms of the page's resources out of its map: text
// they show is not read, so the page cannot be redacted whole.
bool page_forms_left_out(PelPdfDocument& document, int32_t page_index);

// The record of the stream `object` (a form, or a pattern cell or mask group read as one) with
// dictionary `dict`, whose content uses `resources` when it has none of its own; nothing for an
// empty content.
std::optional<PelFormXObject> read_form_record(PelPdfDocument& document, const PelPdfObject& object,
                                              std::string_view dict, std::string_view resources,
                                              const PelResourceMaps& parent,
                                              std::set<int32_t>& visited, PelXObjectBudget& budget,
                                              int32_t depth);

FormXObjectMap collect_form_xobjects(PelPdfDocument& document, std::string_view resources,
                                     const PelResourceMaps& parent, std::set<int32_t>& visited,
                                     PelXObjectBudget& budget, int32_t depth);

// The forms that a form's own Do operators name: its nested map, or, for a form that shares its
// parent's resources, the map it was found in. Null when it names none.
const FormXObjectMap* nested_forms_of(const PelFormXObject& form, const FormXObjectMap* found_in);

}  // namespace PelExtract
