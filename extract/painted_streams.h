#pragma once
// Tiling patterns and soft-mask groups named in a resources dictionary, read as forms so that the
// content interpreter can run a pattern's cell or a mask's group as it runs a form.

#include <optional>
#include <string>
#include <string_view>

#include "extract/form_xobject.h"
#include "extract/glyph_source_probe.h"

namespace PelExtract {

struct PelPdfDocument;

// The value of the entry `name` (as content names it, escapes decoded) of the `category`
// dictionary of `resources` (/Pattern, /ExtGState), as written; empty when there is none.
std::string resource_entry_value(PelPdfDocument& document, std::string_view resources,
                                 std::string_view category, const std::string& name);

// The tiling pattern (kind pattern) or the group of the soft mask that the ExtGState sets (kind
// mask) that `name` names in `resources`; nothing for a shading pattern, a mask of /None or a
// stream that cannot be read.
std::optional<PelPaintedStream> read_painted_stream(PelPdfDocument& document,
                                                    std::string_view resources,
                                                    PelProbeDrawingKind kind,
                                                    const std::string& name,
                                                    const PelResourceMaps& parent);

}  // namespace PelExtract
