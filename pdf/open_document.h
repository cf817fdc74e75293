// Opening a document from a path or from bytes: PelPdfDocument::open_from_file and
// PelPdfDocument::open_from_bytes (pdf/document.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/document.h"

namespace PelExtract {

// The whole regular file at `path` as it is now, read to its end. False, without waiting, for a
// path that cannot be opened or names no regular file (a FIFO, a device, a directory), and for a
// failed read; `reason`, when given, then receives why ("No such file or directory", "not a
// regular file (a FIFO)").
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out,
                     std::string* reason = nullptr);
bool read_whole_file(const std::string& path, PelFileBytes& out, std::string* reason = nullptr);

}  // namespace PelExtract
