/*
 * Measures substitute font programs with FreeType and keeps each file's figures in a process-wide
 * cache keyed by path. substitute_program_metrics walks the candidate paths in order and returns
 * cached figures on a hit. Otherwise it opens the file with the thread's FreeType library and
 * records ascent, descent, per-glyph advances and a name-to-glyph map, then publishes the result
 * under the mutex. A counter records each fresh measurement. A file that fails to open is tried
 * again on every later call.
 */
#include "pdf_fonts/substitute_program_metrics.h"

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

#include "pdf/shared_record.h"
#include "pdf_fonts/freetype_library.h"
#include "pdf_fonts/freetype_measure.h"

namespace PelExtract {
namespace {

// Room for a glyph name; the programs' names are far shorter.
constexpr size_t kGlyphNameBytes = 512;

// Bumped once per successful measurement, so two threads racing on the same file both count even
// though only one result is kept.
std::atomic<std::uint64_t> measurements{0};

std::mutex cache_mutex;
// Path -> its figures. Files that do not open are not kept: opening them again fails fast.
std::map<std::string, std::shared_ptr<const PelSubstituteProgramMetrics>, std::less<>> cache;

std::shared_ptr<const PelSubstituteProgramMetrics> cached_metrics(const std::string& path) {
  std::lock_guard lock(cache_mutex);
  const auto hit = cache.find(path);
  return hit != cache.end() ? hit->second : nullptr;
}

std::shared_ptr<const PelSubstituteProgramMetrics> measure_program_file(FT_Library library,
                                                                        const std::string& path) {
  FT_Face opened = nullptr;
  // A file FreeType cannot open yields null so the caller moves on to the next candidate path.
  if (FT_New_Face(library, path.c_str(), 0, &opened) != 0) return nullptr;
  const PelFtFace face(opened);
  auto metrics = make_shared_record<PelSubstituteProgramMetrics>();
  metrics->path = path;
  measure_face_ascent_descent(face.get(), &metrics->ascent, &metrics->descent, &metrics->advances);
  if (FT_HAS_GLYPH_NAMES(face.get())) {
    char name[kGlyphNameBytes];
    for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
      if (FT_Get_Glyph_Name(face.get(), static_cast<FT_UInt>(glyph), name, sizeof name) != 0 ||
          name[0] == '\0') {
        continue;
      }
      // try_emplace keeps the lowest glyph index when a program gives two glyphs the same name.
      metrics->glyphs_by_name.try_emplace(name, static_cast<std::uint32_t>(glyph));
    }
  }
  measurements.fetch_add(1, std::memory_order_relaxed);
  return metrics;
}

}  // namespace

// A missing name gives 0, the same value as glyph index 0, so callers cannot tell the two apart.
std::uint32_t PelSubstituteProgramMetrics::glyph_named(const std::string& name) const {
  const auto hit = glyphs_by_name.find(name);
  return hit != glyphs_by_name.end() ? hit->second : 0;
}

bool PelSubstituteProgramMetrics::advance_of(std::uint32_t glyph, float* advance) const {
  // NaN in advances marks a glyph that did not load; both it and an index past the table report
  // false and leave *advance untouched.
  if (glyph >= advances.size() || std::isnan(advances[glyph])) return false;
  *advance = advances[glyph];
  return true;
}

std::shared_ptr<const PelSubstituteProgramMetrics> substitute_program_metrics(
    const std::vector<std::string>& paths) {
  FT_Library library = thread_freetype_library();
  if (library == nullptr) return nullptr;
  for (const std::string& path : paths) {
    if (auto known = cached_metrics(path)) return known;
    // Measured outside the lock: threads wanting other files do not wait, and two threads that
    // measure the same file at once find the same figures.
    std::shared_ptr<const PelSubstituteProgramMetrics> measured = measure_program_file(library, path);
    if (measured == nullptr) continue;
    std::lock_guard lock(cache_mutex);
    // If another thread stored this path first, try_emplace keeps that entry and returns it, so
    // every caller shares one object.
    return cache.try_emplace(path, std::move(measured)).first->second;
  }
  return nullptr;
}

std::uint64_t substitute_program_measurement_count() {
  return measurements.load(std::memory_order_relaxed);
}

}  // namespace PelExtract
