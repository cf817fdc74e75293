#include "pdfium_layer/pdfium_memory.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "pdf/limits.h"

namespace PelPdfium {

namespace {

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using FreeFn = void (*)(void*);
using AlignedAllocFn = void* (*)(size_t, size_t);
using PosixMemalignFn = int (*)(void**, size_t, size_t);

// The allocator pdfium was bound to (the C library's, or a sanitizer's).
struct RealAllocator {
  MallocFn malloc = nullptr;
  CallocFn calloc = nullptr;
  ReallocFn realloc = nullptr;
  FreeFn free = nullptr;
  AlignedAllocFn aligned_alloc = nullptr;
  AlignedAllocFn memalign = nullptr;
  PosixMemalignFn posix_memalign = nullptr;
};
RealAllocator real;

std::atomic<uint64_t> held{0};
// Set by the scope of a bounded call; pdfium is entered by one thread at a time (lock_pdfium).
std::atomic<bool> bounded{false};
std::atomic<uint64_t> ceiling{std::numeric_limits<uint64_t>::max()};

void count_in(void* block) {
  if (block) held.fetch_add(malloc_usable_size(block), std::memory_order_relaxed);
}

void count_out(void* block) {
  if (!block) return;
  // A block the C library made for pdfium by itself (strdup) was never counted in.
  const uint64_t size = malloc_usable_size(block);
  held.fetch_sub(std::min<uint64_t>(size, held.load()), std::memory_order_relaxed);
}

// Throws when `size` more bytes would pass the call's allowance.
void admit(uint64_t size) {
  if (!bounded.load(std::memory_order_relaxed)) return;
  const uint64_t now = held.load(std::memory_order_relaxed);
  if (size > ceiling.load(std::memory_order_relaxed) - std::min(now, ceiling.load())) {
    throw std::bad_alloc();
  }
}

// A block the system refused: inside a bounded call a failure the caller sees, elsewhere pdfium's
// own null.
void* granted(void* block) {
  if (!block && bounded.load(std::memory_order_relaxed)) throw std::bad_alloc();
  count_in(block);
  return block;
}

void* routed_malloc(size_t size) {
  admit(size);
  return granted(real.malloc(size));
}

void* routed_calloc(size_t count, size_t size) {
  if (size != 0 && count > std::numeric_limits<size_t>::max() / size) return granted(nullptr);
  admit(count * size);
  return granted(real.calloc(count, size));
}

void* routed_realloc(void* block, size_t size) {
  if (!block) return routed_malloc(size);
  const uint64_t before = malloc_usable_size(block);
  if (size > before) admit(size - before);
  void* moved = real.realloc(block, size);
  if (!moved) {
    if (size == 0) {  // freed
      held.fetch_sub(std::min<uint64_t>(before, held.load()), std::memory_order_relaxed);
      return nullptr;
    }
    return granted(nullptr);  // the old block stays as it was
  }
  held.fetch_sub(std::min<uint64_t>(before, held.load()), std::memory_order_relaxed);
  count_in(moved);
  return moved;
}

void routed_free(void* block) {
  count_out(block);
  real.free(block);
}

void* routed_aligned_alloc(size_t alignment, size_t size) {
  admit(size);
  return granted(real.aligned_alloc(alignment, size));
}

void* routed_memalign(size_t alignment, size_t size) {
  admit(size);
  return granted(real.memalign(alignment, size));
}

int routed_posix_memalign(void** block, size_t alignment, size_t size) {
  admit(size);
  const int error = real.posix_memalign(block, alignment, size);
  if (error != 0) {
    granted(nullptr);
    return error;
  }
  count_in(*block);
  return 0;
}

struct RoutedSymbol {
  std::string_view name;
  void* routed;
  void** original;
};

#if defined(__x86_64__)
constexpr uint32_t kJumpSlot = R_X86_64_JUMP_SLOT;
constexpr uint32_t kGlobalData = R_X86_64_GLOB_DAT;
#elif defined(__aarch64__)
constexpr uint32_t kJumpSlot = R_AARCH64_JUMP_SLOT;
constexpr uint32_t kGlobalData = R_AARCH64_GLOB_DAT;
#endif

struct Relro {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};

int find_relro(dl_phdr_info* info, size_t, void* data) {
  auto* relro = static_cast<std::pair<ElfW(Addr), Relro>*>(data);
  if (info->dlpi_addr != relro->first) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_GNU_RELRO) continue;
    relro->second.begin = info->dlpi_addr + header.p_vaddr;
    relro->second.end = relro->second.begin + header.p_memsz;
  }
  return 1;
}

// Writes `value` into the relocated slot, opening a read-only page for the moment.
bool write_slot(void** slot, void* value, const Relro& relro) {
  const auto page_size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto address = reinterpret_cast<uintptr_t>(slot);
  void* page = reinterpret_cast<void*>(address & ~(page_size - 1));
  if (mprotect(page, page_size, PROT_READ | PROT_WRITE) != 0) return false;
  *slot = value;
  const bool read_only = address >= relro.begin && address < relro.end;
  if (read_only) mprotect(page, page_size, PROT_READ);
  return true;
}

}  // namespace

bool route_pdfium_allocations(void* library_handle) {
#if defined(__x86_64__) || defined(__aarch64__)
  link_map* map = nullptr;
  if (dlinfo(library_handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return false;
  const ElfW(Addr) base = map->l_addr;
  // The loader has made most of these absolute; an entry it left relative lies below the base.
  const auto at = [base](ElfW(Addr) value) { return value < base ? value + base : value; };
  const ElfW(Sym)* symbols = nullptr;
  const char* names = nullptr;
  const ElfW(Rela)* tables[2] = {nullptr, nullptr};
  size_t sizes[2] = {0, 0};
  for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
    switch (entry->d_tag) {
      case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(at(entry->d_un.d_ptr)); break;
      case DT_STRTAB: names = reinterpret_cast<const char*>(at(entry->d_un.d_ptr)); break;
      case DT_JMPREL: tables[0] = reinterpret_cast<const ElfW(Rela)*>(at(entry->d_un.d_ptr)); break;
      case DT_PLTRELSZ: sizes[0] = entry->d_un.d_val; break;
      case DT_RELA: tables[1] = reinterpret_cast<const ElfW(Rela)*>(at(entry->d_un.d_ptr)); break;
      case DT_RELASZ: sizes[1] = entry->d_un.d_val; break;
      default: break;
    }
  }
  if (!symbols || !names) return false;
  std::pair<ElfW(Addr), Relro> relro{base, {}};
  dl_iterate_phdr(find_relro, &relro);
  const RoutedSymbol routed[] = {
      {"malloc", reinterpret_cast<void*>(&routed_malloc), reinterpret_cast<void**>(&real.malloc)},
      {"calloc", reinterpret_cast<void*>(&routed_calloc), reinterpret_cast<void**>(&real.calloc)},
      {"realloc", reinterpret_cast<void*>(&routed_realloc),
       reinterpret_cast<void**>(&real.realloc)},
      {"free", reinterpret_cast<void*>(&routed_free), reinterpret_cast<void**>(&real.free)},
      {"aligned_alloc", reinterpret_cast<void*>(&routed_aligned_alloc),
       reinterpret_cast<void**>(&real.aligned_alloc)},
      {"memalign", reinterpret_cast<void*>(&routed_memalign),
       reinterpret_cast<void**>(&real.memalign)},
      {"posix_memalign", reinterpret_cast<void*>(&routed_posix_memalign),
       reinterpret_cast<void**>(&real.posix_memalign)},
  };
  // Every slot is read before any is written: a block pdfium frees must go back to the allocator
  // that made it, which is the one every routed function calls.
  struct Slot {
    void** slot;
    const RoutedSymbol* symbol;
  };
  Slot slots[64];
  size_t slot_count = 0;
  for (int t = 0; t < 2; ++t) {
    if (!tables[t]) continue;
    for (size_t i = 0; i < sizes[t] / sizeof(ElfW(Rela)); ++i) {
      const ElfW(Rela)& relocation = tables[t][i];
      const uint32_t type = ELF64_R_TYPE(relocation.r_info);
      if (type != kJumpSlot && type != kGlobalData) continue;
      const std::string_view name = names + symbols[ELF64_R_SYM(relocation.r_info)].st_name;
      for (const RoutedSymbol& symbol : routed) {
        if (symbol.name != name || slot_count == std::size(slots)) continue;
        void** slot = reinterpret_cast<void**>(base + relocation.r_offset);
        if (*symbol.original == nullptr) *symbol.original = *slot;
        slots[slot_count++] = {slot, &symbol};
      }
    }
  }
  // Nothing is routed unless the pairs that must match (malloc and free) are both known.
  if (!real.malloc || !real.free) return false;
  if (!real.calloc) real.calloc = &std::calloc;
  if (!real.realloc) real.realloc = &std::realloc;
  for (size_t i = 0; i < slot_count; ++i) {
    if (!write_slot(slots[i].slot, slots[i].symbol->routed, relro.second)) return false;
  }
  return true;
#else
  (void)library_handle;
  return false;
#endif
}

uint64_t pdfium_bytes_held() { return held.load(std::memory_order_relaxed); }

uint64_t pdfium_call_allowance(uint64_t expected) {
  uint64_t allowance = expected > std::numeric_limits<uint64_t>::max() - PelExtract::kPdfiumCallGrowth
                           ? std::numeric_limits<uint64_t>::max()
                           : expected + PelExtract::kPdfiumCallGrowth;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return allowance;
  // The process's size now, in pages, from the first field of /proc/self/statm.
  uint64_t pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    unsigned long long read = 0;
    if (std::fscanf(statm, "%llu", &read) == 1) pages = read;
    std::fclose(statm);
  }
  const uint64_t used = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t left = limit.rlim_cur > used ? limit.rlim_cur - used : 0;
  const uint64_t usable = left > PelExtract::kPdfiumReserve ? left - PelExtract::kPdfiumReserve : 0;
  return std::min(allowance, usable);
}

PdfiumAllowanceScope::PdfiumAllowanceScope(uint64_t allowance)
    : previous_ceiling(ceiling.load()), previous_active(bounded.load()) {
  const uint64_t now = held.load();
  uint64_t mine = allowance > std::numeric_limits<uint64_t>::max() - now
                      ? std::numeric_limits<uint64_t>::max()
                      : now + allowance;
  if (previous_active) mine = std::min(mine, previous_ceiling);
  ceiling.store(mine);
  bounded.store(true);
}

PdfiumAllowanceScope::~PdfiumAllowanceScope() {
  ceiling.store(previous_ceiling);
  bounded.store(previous_active);
}

}  // namespace PelPdfium
