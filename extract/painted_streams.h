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

// The stream object of the tiling pattern (kind pattern), or of the group of the soft mask that
// the ExtGState sets (kind mask), whose /Pattern or /ExtGState entry is `entry` as written; -1
// for anything else.
int32_t painted_stream_object(PelPdfDocument& document, PelProbeDrawingKind kind,
                              std::string_view entry);

// That object read as the pattern's cell or the mask's group, with `resources` (those of the
// content that uses it) for one that names none; nothing for a shading pattern or a stream that
// cannot be read.
std::optional<PelPaintedStream> read_painted_stream(PelPdfDocument& document,
                                                    std::string_view resources,
                                                    PelProbeDrawingKind kind, int32_t number,
                                                    const PelResourceMaps& parent);

}  // namespace PelExtract
