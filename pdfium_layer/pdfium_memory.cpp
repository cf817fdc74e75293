#include "pdfium_layer/pdfium_memory.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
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
// The size of a block, as the allocator that made pdfium's blocks reads it (not necessarily the
// one this program is bound to: pdfium's own lookup may find another).
using UsableSizeFn = size_t (*)(void*);
UsableSizeFn usable_size = nullptr;

PdfiumDepthCounters depth_counters;
bool routing_on = false;

// pdfium runs on one thread at a time (every call holds lock_pdfium), whichever thread that is:
// the counts and the bound below are read and written by that thread alone, ordered by the lock,
// so plain loads and stores serve (atomics only so that a stray reader sees whole values).
std::atomic<uint64_t> held{0};
std::atomic<uint64_t> test_cap{0};

// The bound of the call in progress: the thread that made it, and the count of held bytes it
// may reach. Allocations pdfium makes on any other thread are not bounded.
struct CallBound {
  std::atomic<bool> active{false};
  std::atomic<bool> spent{false};  // an allocation was refused: the rest of the call unwinds
  std::atomic<const void*> thread{nullptr};
  std::atomic<uint64_t> ceiling{std::numeric_limits<uint64_t>::max()};
};
CallBound bound;

constexpr auto kRelaxed = std::memory_order_relaxed;

// The running thread, told apart without a call: every allocation pdfium makes asks.
const void* this_thread() { return __builtin_thread_pointer(); }

// Whether this allocation is made inside a bounded call, by its thread, before any refusal.
bool bounded_here() {
  return bound.active.load(kRelaxed) && !bound.spent.load(kRelaxed) &&
         bound.thread.load(kRelaxed) == this_thread();
}

[[noreturn]] void refuse() {
  bound.spent.store(true, kRelaxed);
  throw std::bad_alloc();
}

void count_in(void* block) {
  if (block) held.store(held.load(kRelaxed) + usable_size(block), kRelaxed);
}

void count_out(uint64_t size) {
  // A block the C library made for pdfium by itself (strdup), or one made before the routing,
  // was never counted in.
  const uint64_t now = held.load(kRelaxed);
  held.store(now - std::min(now, size), kRelaxed);
}

// Throws when `size` more bytes would pass the bound of the call in progress.
void admit(uint64_t size) {
  if (!bounded_here()) return;
  const uint64_t now = held.load(kRelaxed);
  const uint64_t ceiling = bound.ceiling.load(kRelaxed);
  if (size > ceiling - std::min(now, ceiling)) refuse();
}

// A block the system refused: inside a bounded call a failure the caller sees, elsewhere pdfium's
// own null.
void* granted(void* block) {
  if (!block && bounded_here()) refuse();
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
  const uint64_t before = usable_size(block);
  if (size > before) admit(size - before);
  void* moved = real.realloc(block, size);
  if (!moved && size != 0) return granted(nullptr);  // the old block stays as it was
  count_out(before);  // freed, or moved into `moved`
  count_in(moved);
  return moved;
}

void routed_free(void* block) {
  if (block) count_out(usable_size(block));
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

// malloc_usable_size of the object that defines `malloc`: the C library, or a sanitizer's runtime
// or another allocator loaded before it.
UsableSizeFn usable_size_beside(void* malloc_function) {
  Dl_info info{};
  if (dladdr(malloc_function, &info) == 0 || info.dli_fname == nullptr) return nullptr;
  void* owner = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (owner == nullptr) return nullptr;
  auto* found = reinterpret_cast<UsableSizeFn>(dlsym(owner, "malloc_usable_size"));
  dlclose(owner);  // only the reference RTLD_NOLOAD added
  Dl_info found_info{};
  // Its own, not one it merely reaches through its dependencies.
  if (found == nullptr || dladdr(reinterpret_cast<void*>(found), &found_info) == 0 ||
      found_info.dli_fbase != info.dli_fbase) {
    return nullptr;
  }
  return found;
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

bool route_pdfium_allocations(void* library_handle, const std::string& library_path) {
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
  // Nothing is routed unless the pairs that must match (malloc and free) are both known, the
  // block sizes can be read from their allocator, and a failed call can be set right.
  if (!real.malloc || !real.free) return false;
  usable_size = usable_size_beside(reinterpret_cast<void*>(real.malloc));
  if (usable_size == nullptr || !find_pdfium_depth_counters(library_path, base, depth_counters))
    return false;
  for (size_t i = 0; i < slot_count; ++i) {
    if (!write_slot(slots[i].slot, slots[i].symbol->routed, relro.second)) {
      while (i-- > 0) write_slot(slots[i].slot, *slots[i].symbol->original, relro.second);
      return false;
    }
  }
  routing_on = true;
  return true;
#else
  (void)library_handle;
  (void)library_path;
  return false;
#endif
}

bool pdfium_allocations_bounded() { return routing_on; }

uint64_t pdfium_bytes_held() { return held.load(std::memory_order_relaxed); }

uint64_t pdfium_call_allowance(uint64_t expected) {
  uint64_t allowance = expected > std::numeric_limits<uint64_t>::max() - PelExtract::kPdfiumCallGrowth
                           ? std::numeric_limits<uint64_t>::max()
                           : expected + PelExtract::kPdfiumCallGrowth;
  if (const uint64_t cap = test_cap.load(); cap != 0) allowance = std::min(allowance, cap);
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
  // What a failed call leaks stays allocated: the rest is kept for the calls after it, but never
  // more than half, so that a process with little room left still renders small pages.
  return std::min(allowance, left - std::min(PelExtract::kPdfiumReserve, left / 2));
}

void cap_pdfium_call_allowance_for_testing(uint64_t bytes) { test_cap.store(bytes); }

PdfiumAllowanceScope::PdfiumAllowanceScope(uint64_t allowance)
    : outer_active(bound.active.load(kRelaxed)),
      outer_spent(bound.spent.load(kRelaxed)),
      outer_ceiling(bound.ceiling.load(kRelaxed)),
      outer_thread(bound.thread.load(kRelaxed)),
      depths_at_start(read_depth_counters(depth_counters)) {
  const uint64_t now = held.load();
  uint64_t mine = allowance > std::numeric_limits<uint64_t>::max() - now
                      ? std::numeric_limits<uint64_t>::max()
                      : now + allowance;
  if (outer_active) mine = std::min(mine, outer_ceiling);
  bound.ceiling.store(mine, kRelaxed);
  bound.thread.store(this_thread(), kRelaxed);
  bound.spent.store(outer_active && outer_spent, kRelaxed);
  bound.active.store(routing_on, kRelaxed);
}

PdfiumAllowanceScope::~PdfiumAllowanceScope() {
  bound.active.store(outer_active, kRelaxed);
  bound.spent.store(outer_spent, kRelaxed);
  bound.ceiling.store(outer_ceiling, kRelaxed);
  bound.thread.store(outer_thread, kRelaxed);
}

void PdfiumAllowanceScope::recover_after_failure() {
  restore_depth_counters(depth_counters, depths_at_start);
}

}  // namespace PelPdfium
