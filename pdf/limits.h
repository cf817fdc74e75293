// Every depth, count and byte cap of the engine, in one place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PelExtract {

// ---- Fonts, encodings and CMaps ----

// Entries a ToUnicode character or range section reads when its count is missing or unusable.
inline constexpr std::int32_t kCMapDefaultSectionEntries = 65536;
// Largest count in front of a ToUnicode section that is taken as given (it allows four times as many).
inline constexpr std::int32_t kCMapMaxDeclaredSectionEntries = 65535;
// Longest string token a CMap decodes, in characters.
inline constexpr std::size_t kCMapMaxStringToken = 4096;
// Work budget of one ToUnicode CMap: map entries written (a bfrange writes one per code) and code
// points written. Parsing stops when either runs out, so a hostile CMap costs bounded time and memory.
inline constexpr std::size_t kCMapMaxEntryWrites = 1u << 20;
inline constexpr std::size_t kCMapMaxValuesWritten = 1u << 22;
// Bytes at the start of a ToUnicode stream that the binary guard inspects, and how many of them may be
// binary before the stream is refused.
inline constexpr std::size_t kCMapBinaryProbeBytes = 64;
inline constexpr std::size_t kCMapMaxBinaryProbeHits = 16;

}  // namespace PelExtract
