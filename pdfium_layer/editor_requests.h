// The worker's editor documents, and its answers to the module's editor requests
// (EditorOperation, worker_protocol.h).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "pdfium_layer/editor_document.h"
#include "pdfium_layer/sealed_bytes.h"
#include "pdfium_layer/worker_protocol.h"

namespace PelPdfium {

using EditorDocuments = std::unordered_map<uint64_t, std::unique_ptr<PdfiumEditorDocument>>;

// Runs the operation `request` holds (its kind read) and returns the answer. `request` reads
// `body`, which a load keeps (moved from) for the document's bytes that lie in it; `passed` is
// the file descriptor sent with the request, which a load of a sealed file maps.
MessageWriter run_editor_request(EditorDocuments& editors, MessageReader& request,
                                 std::vector<uint8_t>& body, OwnedFd& passed);

}  // namespace PelPdfium
