/*
 * Builds the map of form XObjects that a page's resources name, each with its decoded content, its
 * inherited and own resource maps, its matrix and the forms it draws in turn.
 * collect_form_xobjects walks an /XObject dictionary and hands each form stream to
 * read_form_record, which recurses into the form's own resources one level deeper. A shared budget
 * counts runs and records, and a visited set holds the object numbers on the current chain of
 * drawing. Decoded contents and their decode flags are cached per object number under the
 * document's object mutex.
 */
#include "extract/form_xobject.h"

#include "extract/color_space_resources.h"
#include "extract/page_resource_maps.h"
#include "extract/page_resources.h"
#include "extract/xobject_caches.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/filters/filter_chain.h"
#include "pdf/indirect_lookups.h"
#include "pdf/limits.h"
#include "pdf/shared_record.h"
#include "pdf_fonts/form_font_maps.h"
#include "pdf_fonts/page_font_collection.h"

namespace PelExtract {
namespace {

std::shared_ptr<const std::vector<uint8_t>> form_content(PelPdfDocument& document,
                                                         PelXObjectCaches& caches,
                                                         const PelPdfObject& object,
                                                         std::string_view dict_text) {
  {
    // The cache is checked under the lock, but decoding below runs outside it, so two threads may
    // decode one object at once; the emplace at the end keeps whichever stored first and returns
    // that one.
    std::lock_guard lock(document.object_mutex);
    auto cached = caches.form_contents.find(object.number);
    if (cached != caches.form_contents.end()) return cached->second;
  }
  bool decodes = true;
  std::vector<uint8_t> decoded = decode_stream(object.stream, dict_text, &document, &decodes);
  // When decoding yields no bytes, the raw stream stands in for the content; the decodes flag
  // still holds what the filters reported.
  auto content = make_shared_record<const std::vector<uint8_t>>(
      decoded.empty() ? object.stream : std::move(decoded));
  std::lock_guard lock(document.object_mutex);
  // The flag is noted only when the dictionary read is the object's own; for one taken from the
  // body text nothing is noted, and form_content_decodes decodes again.
  if (dict_text == object.dict_text) caches.form_contents_decode.emplace(object.number, decodes);
  return caches.form_contents.emplace(object.number, std::move(content)).first->second;
}

}  // namespace

bool form_content_decodes(PelPdfDocument& document, int32_t number) {
  {
    PelXObjectCaches& caches = xobject_caches_of(document);
    std::lock_guard lock(document.object_mutex);
    const auto known = caches.form_contents_decode.find(number);
    if (known != caches.form_contents_decode.end()) return known->second;
  }
  // Not yet decoded for a map: the object is loaded and its filters are checked anew, and the
  // answer is not cached.
  const PelPdfObject object = document.load_object(number);
  return stream_filters_decode(object.stream, object.dict_text, &document);
}

const FormXObjectMap* nested_forms_of(const PelFormXObject& form, const FormXObjectMap* found_in) {
  // A form with its own resources has its own map; one sharing its parent's resources draws from
  // the map it was found in; one with none draws no forms.
  if (form.forms) return form.forms.get();
  return form.uses_parent_forms ? found_in : nullptr;
}

std::optional<PelFormXObject> read_form_record(PelPdfDocument& document, const PelPdfObject& object,
                                              std::string_view dict, std::string_view resources,
                                              const PelResourceMaps& parent,
                                              std::set<int32_t>& visited, PelXObjectBudget& budget,
                                              int32_t depth) {
  const int32_t number = object.number;
  PelXObjectCaches& caches = xobject_caches_of(document);
  std::shared_ptr<const std::vector<uint8_t>> content =
      form_content(document, caches, object, dict);
  // An empty content gives no record, so the caller leaves the name out of its map.
  if (content->empty()) return std::nullopt;

  PelFormXObject form;
  form.content = std::move(content);
  form.object_number = number;
  // Starts from a copy of the drawer's maps; the own fonts, colour spaces and ExtGState fonts are
  // laid over them, while property lists are replaced whole.
  form.resources = parent;

  const std::string own = get_resources_text(document, dict, resources);
  // Resources text equal to the parent's counts as not own: the form shares its drawer's maps and
  // forms, and nothing is collected again.
  const bool has_own = !own.empty() && own != resources;
  if (has_own) {
    PelResourceMaps& maps = form.resources;
    collect_resource_font_maps(document, own, maps.unicode_maps, maps.widths, maps.code_bytes,
                               maps.codespace_ranges, maps.font_matrices, maps.vertical_metrics,
                               &maps.w2);
    maps.dense_codes = collect_dense_codes(document, maps.widths, maps.unicode_maps);
    collect_color_spaces_from_resources(document, own, maps.color_spaces);
    for (auto& [name, font] : extgstate_fonts(document, own)) maps.extgstate_fonts[name] = std::move(font);
    // Property lists are not inherited: a form with resources names only its own.
    maps.properties = collect_property_lists(document, own);
  }
  std::string matrix_text;
  std::array<float, 6> matrix{};
  // The identity matrix stays when /Matrix is absent or does not parse as a matrix.
  if (number_array_value_of_key(document, dict, "/Matrix", matrix_text) &&
      parse_matrix_array(matrix_text, matrix))
    form.matrix = matrix;

  if (has_own) {
    // The number is in `visited` only while the nested forms are collected, so a form naming
    // itself or an ancestor is skipped, while one form drawn from two unrelated places is read in
    // each.
    visited.insert(number);
    form.forms = make_shared_record<const FormXObjectMap>(
        collect_form_xobjects(document, own, form.resources, visited, budget, depth + 1));
    visited.erase(number);
  } else {
    // Resources the same as the parent's mean the parent's map applies; no resources at all mean
    // the form names no forms.
    form.uses_parent_forms = !own.empty();
  }
  return form;
}

FormXObjectMap collect_form_xobjects(PelPdfDocument& document, std::string_view resources,
                                     const PelResourceMaps& parent, std::set<int32_t>& visited,
                                     PelXObjectBudget& budget, int32_t depth) {
  FormXObjectMap result;
  // Every call counts a run, even one that returns empty below; the refusal is decided now but
  // noted only when there is an /XObject dictionary it leaves out.
  const bool refused = ++budget.runs > kXObjectCollectorMaxRuns || depth > kXObjectMaxNesting;
  if (resources.empty()) return result;
  const std::string xobjects = dict_of_key(document, resources, "/XObject", false);
  if (xobjects.empty()) return result;
  if (refused) {
    budget.forms_left_out = true;
    return result;
  }
  for (const auto& [name, number] : parse_name_reference_map(xobjects)) {
    // Numbers below 1 and forms on the current chain are skipped, which keeps a form from being
    // read inside itself.
    if (number < 1 || visited.count(number)) continue;
    const std::shared_ptr<const PelPdfObject> held = document.load_object_view(number);
    const PelPdfObject& object = *held;
    std::string dict = object.dict_text;
    // When the stored dictionary lacks /Subtype or /Resources, the first dictionary of the
    // object's body is used instead, if there is one.
    if (dict.find("/Subtype") == std::string::npos || dict.find("/Resources") == std::string::npos) {
      std::string body_dict = first_dict_text(object.body_text);
      if (!body_dict.empty()) dict = std::move(body_dict);
    }
    if (!object.has_stream || object.stream.empty() || name_value_of_key(dict, "/Subtype") != "Form")
      continue;
    // Once the record budget is spent, this loop and each later one stop at their next form, and
    // the map is noted as incomplete.
    if (budget.records >= kXObjectCollectorMaxRecords) {
      budget.forms_left_out = true;
      break;
    }
    ++budget.records;

    // `resources` goes down as the parent's text, so that a form whose /Resources is the same text
    // is seen as sharing it.
    std::optional<PelFormXObject> form =
        read_form_record(document, object, dict, resources, parent, visited, budget, depth);
    if (!form) continue;
    result[name] = std::move(*form);
  }
  return result;
}

std::shared_ptr<const FormXObjectMap> collect_page_form_xobjects(PelPdfDocument& document,
                                                                 int32_t page_index,
                                                                 const PelResourceMaps* page_maps) {
  PelXObjectCaches& caches = xobject_caches_of(document);
  return cached_page_xobject_map(
      document, page_index, caches.page_form_maps, caches.resources_form_maps,
      [&](const std::string& resources) {
        PelResourceMaps collected;
        // Page maps are collected here only when the caller gave none.
        if (!page_maps) collected = collect_page_resource_maps(document, page_index);
        const PelResourceMaps& page = page_maps ? *page_maps : collected;
        std::set<int32_t> visited;
        // Each resources text gets a fresh budget and visited set, so limits met for one do not
        // carry over to another.
        PelXObjectBudget budget;
        FormXObjectMap forms = collect_form_xobjects(document, resources, page, visited, budget, 0);
        // Noted before the map is stored, so that whoever finds the map finds the note.
        if (budget.forms_left_out) {
          std::lock_guard lock(document.object_mutex);
          caches.resources_missing_forms.insert(resources);
        }
        return forms;
      });
}

bool page_forms_left_out(PelPdfDocument& document, int32_t page_index) {
  // Collecting first makes sure the note of left-out forms exists for this page's resources; the
  // map returned is not needed here.
  collect_page_form_xobjects(document, page_index);
  const std::string resources = page_resources_text(document, page_index);
  PelXObjectCaches& caches = xobject_caches_of(document);
  std::lock_guard lock(document.object_mutex);
  return caches.resources_missing_forms.count(resources) > 0;
}

}  // namespace PelExtract
