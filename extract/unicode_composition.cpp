#include "extract/unicode_composition.h"

#include <algorithm>
#include <array>

#include "extract/unicode_properties.h"

namespace PelExtract {
namespace {

// Hangul syllables compose and decompose by arithmetic (Unicode 3.12).
constexpr uint32_t kHangulSyllableFirst = 0xAC00;
constexpr uint32_t kLeadingJamoFirst = 0x1100;
constexpr uint32_t kVowelJamoFirst = 0x1161;
constexpr uint32_t kTrailingJamoBase = 0x11A7;  // one before the first trailing consonant
constexpr uint32_t kLeadingCount = 19;
constexpr uint32_t kVowelCount = 21;
constexpr uint32_t kTrailingCount = 28;
constexpr uint32_t kSyllablesPerLeading = kVowelCount * kTrailingCount;
constexpr uint32_t kSyllableCount = kLeadingCount * kSyllablesPerLeading;

constexpr int kCanonicalDecompositionType = 1;

bool is_hangul_syllable(uint32_t c) {
  return c >= kHangulSyllableFirst && c < kHangulSyllableFirst + kSyllableCount;
}

int combining_class(uint32_t c) {
  return unicode_property_record(static_cast<int32_t>(c)).combining_class;
}

// Appends the full canonical decomposition of `c`: mappings are applied until none is left.
void append_canonical_decomposition(uint32_t c, std::vector<uint32_t>& out) {
  if (is_hangul_syllable(c)) {
    const uint32_t index = c - kHangulSyllableFirst;
    out.push_back(kLeadingJamoFirst + index / kSyllablesPerLeading);
    out.push_back(kVowelJamoFirst + (index % kSyllablesPerLeading) / kTrailingCount);
    if (index % kTrailingCount != 0) out.push_back(kTrailingJamoBase + index % kTrailingCount);
    return;
  }
  const auto record = unicode_decomposition_record(static_cast<int32_t>(c));
  if ((record[0] & 0xFF) != kCanonicalDecompositionType) {
    out.push_back(c);
    return;
  }
  std::int32_t parts[kUnicodeDecompositionMaxLength];
  const int count = unicode_compat_decompose(static_cast<int32_t>(c), parts);
  // Canonical mappings are at most two long and reach their end within a few steps.
  for (int i = 0; i < count; ++i) {
    append_canonical_decomposition(static_cast<uint32_t>(parts[i]), out);
  }
}

// Stable sort of every run of marks by combining class.
void order_marks(std::vector<uint32_t>& text) {
  for (size_t i = 1; i < text.size(); ++i) {
    const uint32_t c = text[i];
    const int rank = combining_class(c);
    if (rank == 0) continue;
    size_t j = i;
    while (j > 0 && combining_class(text[j - 1]) > rank) {
      text[j] = text[j - 1];
      --j;
    }
    text[j] = c;
  }
}

}  // namespace

uint32_t unicode_compose_pair(uint32_t first, uint32_t second) {
  if (first >= kLeadingJamoFirst && first < kLeadingJamoFirst + kLeadingCount &&
      second >= kVowelJamoFirst && second < kVowelJamoFirst + kVowelCount) {
    return kHangulSyllableFirst +
           ((first - kLeadingJamoFirst) * kVowelCount + (second - kVowelJamoFirst)) *
               kTrailingCount;
  }
  if (is_hangul_syllable(first) && (first - kHangulSyllableFirst) % kTrailingCount == 0 &&
      second > kTrailingJamoBase && second < kTrailingJamoBase + kTrailingCount) {
    return first + (second - kTrailingJamoBase);
  }
  const auto* begin = std::begin(kUnicodeCompositions);
  const auto* end = std::end(kUnicodeCompositions);
  const auto* found = std::lower_bound(begin, end, std::array<uint32_t, 2>{first, second},
                                       [](const uint32_t (&entry)[3], const auto& key) {
                                         return entry[0] != key[0] ? entry[0] < key[0]
                                                                   : entry[1] < key[1];
                                       });
  if (found != end && (*found)[0] == first && (*found)[1] == second) return (*found)[2];
  return 0;
}

std::vector<uint32_t> unicode_nfc(std::span<const uint32_t> text) {
  std::vector<uint32_t> out;
  out.reserve(text.size() + 2);
  for (uint32_t c : text) append_canonical_decomposition(c, out);
  order_marks(out);
  if (out.empty()) return out;
  // A mark composes with the last starter unless a character between them is a starter or has
  // a combining class at least its own (it is blocked).
  size_t starter = 0;
  int last_class = combining_class(out[0]);
  if (last_class != 0) last_class = 256;  // no starter yet: nothing composes
  size_t kept = 1;
  for (size_t i = 1; i < out.size(); ++i) {
    const uint32_t c = out[i];
    const int rank = combining_class(c);
    const uint32_t composite =
        (last_class < rank || last_class == 0) ? unicode_compose_pair(out[starter], c) : 0;
    if (composite != 0) {
      out[starter] = composite;
      continue;
    }
    if (rank == 0) starter = kept;
    last_class = rank;
    out[kept++] = c;
  }
  out.resize(kept);
  return out;
}

}  // namespace PelExtract
