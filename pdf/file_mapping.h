// Read-only memory mapping of a whole file.
#pragma once

#include <cstdint>
#include <string>

namespace PelExtract {

struct PelMappedFile {
  const uint8_t* view = nullptr;  // null when not mapped
  uint64_t size = 0;              // 0 when not mapped
  std::string path;               // the UTF-8 path that was opened
  std::string last_error;         // failing operation, ": " and the system's text; diagnostic only
  int file_handle = -1;

  PelMappedFile() = default;
  PelMappedFile(const PelMappedFile&) = delete;
  PelMappedFile& operator=(const PelMappedFile&) = delete;
  PelMappedFile(PelMappedFile&& other) noexcept;
  PelMappedFile& operator=(PelMappedFile&& other) noexcept;
  ~PelMappedFile();

  // Maps the file read-only; success only when `view` is not null afterwards. An empty file is
  // not mapped (and records no error).
  bool open(const std::string& utf8_path);
  // Unmaps the view and closes the file; `path` and `last_error` stay.
  void close();
};

// The operation's name, ": " and the system's message for the calling thread's last error.
std::string format_system_error(const char* operation);

}  // namespace PelExtract
