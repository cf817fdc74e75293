#include "extract/painted_streams.h"

#include <cmath>
#include <map>
#include <set>

#include "extract/page_resources.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/shared_record.h"
#include "pdf/text_primitives.h"

namespace PelExtract {
namespace {

// The stream object that a value names: its reference, read.
int32_t referenced_object(std::string_view value) {
  int32_t number = -1;
  return parse_reference_text(value, &number) ? number : -1;
}

// The dictionary a value is or names.
std::string value_dict(PelPdfDocument& document, std::string_view value) {
  return dict_of_key(document, "<< /V " + std::string(value) + " >>", "/V", false);
}

}  // namespace

int32_t painted_stream_object(PelPdfDocument& document, PelProbeDrawingKind kind,
                              std::string_view entry) {
  if (kind == PelProbeDrawingKind::pattern) return referenced_object(entry);
  if (kind != PelProbeDrawingKind::mask) return -1;
  const std::string mask = dict_of_key(document, value_dict(document, entry), "/SMask", false);
  return reference_of_key(mask, "/G");
}

std::optional<PelPaintedStream> read_painted_stream(PelPdfDocument& document,
                                                    std::string_view resources,
                                                    PelProbeDrawingKind kind, int32_t number,
                                                    const PelResourceMaps& parent) {
  if (number <= 0) return std::nullopt;
  const PelPdfObject object = document.load_object(number);
  if (!object.has_stream || object.stream.empty()) return std::nullopt;
  const std::string& dict = object.dict_text;
  PelPaintedStream painted;
  if (kind == PelProbeDrawingKind::pattern) {
    if (int_value_of_key(dict, "/PatternType", 0) != 1) return std::nullopt;
    painted.x_step = static_cast<float>(number_value_of_key(dict, "/XStep", 0.0));
    painted.y_step = static_cast<float>(number_value_of_key(dict, "/YStep", 0.0));
    if (!std::isfinite(painted.x_step) || !std::isfinite(painted.y_step)) return std::nullopt;
  }
  // A pattern or a group names its own resources; one that does not is read with those of the
  // content that uses it, as a form would be.
  std::set<int32_t> visited;
  PelXObjectBudget budget;
  std::optional<PelFormXObject> form =
      read_form_record(document, object, dict, resources, parent, visited, budget, 0);
  if (!form) return std::nullopt;
  painted.form = make_shared_record<const PelFormXObject>(std::move(*form));
  return painted;
}

}  // namespace PelExtract
