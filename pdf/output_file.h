// Writing a whole output file so that a failure leaves any existing file as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace PelExtract {

enum class PelOutputFileResult { written, cannot_open, write_failed };

// Writes `bytes` to `path`. A regular file with one link (or a new file) is replaced through a
// temporary file beside it, renamed into place once fully written; a symbolic link is followed
// to its target. Anything else that can be written (a device, a FIFO with a reader, a file with
// further hard links) is written in place, so that it stays what it is. Directories, sockets,
// FIFOs without a reader and paths holding a NUL cannot be opened. On failure `reason`, when
// given, receives the system's text for what went wrong ("Permission denied", "Is a directory").
PelOutputFileResult write_output_file(const std::string& path, std::span<const uint8_t> bytes,
                                      std::string* reason = nullptr);

}  // namespace PelExtract
