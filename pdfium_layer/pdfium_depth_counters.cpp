/*
 * Finds pdfium's two recursion-depth integers inside the loaded library, and reads or writes them.
 * find_pdfium_depth_counters maps the library file and walks each SHT_SYMTAB section for 4-byte
 * data objects named as in kCounterSymbols. It adds the load base to each symbol's value and
 * accepts the address only when it lies inside one of the library's loaded writable segments,
 * which dl_iterate_phdr supplies. With null addresses, read_depth_counters gives 0 and
 * restore_depth_counters writes nothing.
 */
#include "pdfium_layer/pdfium_depth_counters.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <span>
#include <string_view>

namespace PelPdfium {

namespace {

// The renderer's depth (objects drawn inside forms, patterns and glyphs) and the object parser's
// (arrays and dictionaries inside one another), as pdfium's symbol table names them.
constexpr std::array<std::string_view, kPdfiumDepthCounters> kCounterSymbols = {
    "_ZN12_GLOBAL__N_123g_CurrentRecursionDepthE",
    "_ZN17CPDF_SyntaxParser23s_CurrentRecursionDepthE",
};

// The library file, mapped for reading while its symbols are searched.
struct MappedFile {
  // On any failure (open, fstat, a file that is not regular or is empty, mmap), bytes stays empty,
  // so every records call returns an empty span. The descriptor is closed once mapping is done,
  // and the mapping stays usable without it.
  explicit MappedFile(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return;
    struct stat status{};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
      void* mapped = ::mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE,
                            descriptor, 0);
      if (mapped != MAP_FAILED) bytes = {static_cast<const uint8_t*>(mapped),
                                         static_cast<size_t>(status.st_size)};
    }
    ::close(descriptor);
  }
  // Unmaps only what was mapped: an empty span means nothing was.
  ~MappedFile() {
    if (!bytes.empty()) ::munmap(const_cast<uint8_t*>(bytes.data()), bytes.size());
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // `count` records of T at `offset`, or an empty span when they pass the end of the file.
  template <typename T>
  std::span<const T> records(uint64_t offset, uint64_t count) const {
    // Dividing the remaining bytes avoids overflowing count * sizeof(T). For example, a 100-byte
    // file at offset 64 with a 24-byte T allows at most (100 - 64) / 24 = 1 record. A misaligned
    // offset is refused because the span is read through a T pointer.
    if (offset > bytes.size() || count > (bytes.size() - offset) / sizeof(T) ||
        offset % alignof(T) != 0) {
      return {};
    }
    return {reinterpret_cast<const T*>(bytes.data() + offset), static_cast<size_t>(count)};
  }

  std::span<const uint8_t> bytes;
};

// Filled by collect_writable_segments with at most eight writable PT_LOAD ranges of the object
// loaded at base; any segment past the eighth is not recorded.
struct WritableRange {
  uintptr_t base = 0;  // the object sought, by its load base
  bool found = false;
  std::array<std::pair<uintptr_t, uintptr_t>, 8> ranges{};
  size_t count = 0;
};

int collect_writable_segments(dl_phdr_info* info, size_t, void* data) {
  auto* range = static_cast<WritableRange*>(data);
  // Returning 0 moves dl_iterate_phdr on to the next object; returning 1 at the match stops it.
  if (info->dlpi_addr != range->base) return 0;
  range->found = true;
  for (int i = 0; i < info->dlpi_phnum && range->count < range->ranges.size(); ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || !(header.p_flags & PF_W)) continue;
    const uintptr_t begin = info->dlpi_addr + header.p_vaddr;
    range->ranges[range->count++] = {begin, begin + header.p_memsz};
  }
  return 1;
}

// Whether an int at `address` lies inside one of the loaded object's writable segments.
bool in_writable_segment(const WritableRange& range, uintptr_t address) {
  for (size_t i = 0; i < range.count; ++i) {
    // The whole int must fit, so an address two bytes before a range's end is refused.
    if (address >= range.ranges[i].first && address + sizeof(int) <= range.ranges[i].second)
      return true;
  }
  return false;
}

}  // namespace

bool find_pdfium_depth_counters(const std::string& library_path, uintptr_t load_base,
                                PdfiumDepthCounters& counters) {
  counters = {};
  const MappedFile file(library_path);
  const auto headers = file.records<ElfW(Ehdr)>(0, 1);
  if (headers.empty()) return false;
  const ElfW(Ehdr)& header = headers[0];
  // Only 64-bit ELF files whose section header size matches this build's are read, so the records
  // below match the ElfW layouts.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(ElfW(Shdr))) {
    return false;
  }
  const auto sections = file.records<ElfW(Shdr)>(header.e_shoff, header.e_shnum);
  WritableRange writable;
  writable.base = load_base;
  dl_iterate_phdr(collect_writable_segments, &writable);
  // The writable segments are needed to check every address found; an object the loader does not
  // list fails the search.
  if (sections.empty() || !writable.found) return false;
  for (const ElfW(Shdr)& section : sections) {
    // sh_link names the symbol table's string table; a link past the section list skips that
    // table.
    if (section.sh_type != SHT_SYMTAB || section.sh_link >= sections.size()) continue;
    const ElfW(Shdr)& names_section = sections[section.sh_link];
    const auto names = file.records<char>(names_section.sh_offset, names_section.sh_size);
    const auto symbols = file.records<ElfW(Sym)>(section.sh_offset,
                                                  section.sh_size / sizeof(ElfW(Sym)));
    for (const ElfW(Sym)& symbol : symbols) {
      if (ELF64_ST_TYPE(symbol.st_info) != STT_OBJECT || symbol.st_size != sizeof(int) ||
          symbol.st_name >= names.size()) {
        continue;
      }
      const char* name = names.data() + symbol.st_name;
      // strnlen keeps the name inside the string table even when it lacks a terminator.
      const std::string_view text(name, strnlen(name, names.size() - symbol.st_name));
      for (size_t i = 0; i < kCounterSymbols.size(); ++i) {
        const uintptr_t address = load_base + symbol.st_value;
        // One of each: two symbols of one name would leave it unknown which pdfium uses.
        if (text != kCounterSymbols[i]) continue;
        // A second match or an address outside the library's writable memory clears both counters
        // and fails, so no partly filled result is returned.
        if (counters.addresses[i] != nullptr || !in_writable_segment(writable, address)) {
          counters = {};
          return false;
        }
        counters.addresses[i] = reinterpret_cast<int*>(address);
      }
    }
  }
  // Both names must have been found across the symbol tables; otherwise the counters are cleared
  // and the search fails.
  for (int* address : counters.addresses) {
    if (address == nullptr) {
      counters = {};
      return false;
    }
  }
  return true;
}

PdfiumDepthValues read_depth_counters(const PdfiumDepthCounters& counters) {
  PdfiumDepthValues values{};
  for (size_t i = 0; i < kPdfiumDepthCounters; ++i)
    values[i] = counters.addresses[i] ? *counters.addresses[i] : 0;
  return values;
}

void restore_depth_counters(const PdfiumDepthCounters& counters, const PdfiumDepthValues& values) {
  for (size_t i = 0; i < kPdfiumDepthCounters; ++i)
    if (counters.addresses[i]) *counters.addresses[i] = values[i];
}

}  // namespace PelPdfium
