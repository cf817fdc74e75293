// Every depth, count and byte cap of the engine. Each subsystem keeps its own headed section;
// add new sections at the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PelExtract {

// ---- File and object layer -------------------------------------------------------------------

// Nesting of arrays and dictionaries that the value skipper and the content operand reader
// follow; deeper values are treated as malformed.
inline constexpr int kMaxValueNestingDepth = 64;

// Highest object number accepted from a file (headers, cross-reference entries, references).
inline constexpr int64_t kMaxObjectNumber = 0x7fffffff;

// Cross-reference sections read per document (each /Prev or /XRefStm target counts once).
inline constexpr size_t kMaxXrefSections = 4096;

// Bytes after an object's offset within which its "obj" keyword must start.
inline constexpr size_t kObjectHeaderWindow = 128;

// Objects (or object streams) whose loading may be nested on one thread, e.g. through indirect
// /Length values or referenced /DecodeParms.
inline constexpr int kMaxNestedObjectLoads = 16;

// Nodes entered while walking one page tree.
inline constexpr size_t kMaxPageTreeNodes = 1u << 22;

// Filters in one stream's /Filter chain.
inline constexpr size_t kMaxFilterChainLength = 16;

// Decoded size of one stream (Flate, LZW, RunLength); beyond it the decoder gives up.
inline constexpr size_t kMaxDecodedStreamBytes = size_t{256} << 20;

// Bytes of a stream's beginning inspected when looking for page-like content.
inline constexpr size_t kTextContentProbeBytes = 4096;

// ---- Font metrics: CID widths, FreeType measurement, substitute fonts -----------------------

// Highest CID (and composite-font code) that /W and /W2 ranges expand to; codes beyond the 16-bit
// CID space are dropped rather than expanded one by one.
inline constexpr int64_t kMaxCidCode = 65535;

// Parent directories, above the working directory, searched for the substitute font folder.
inline constexpr int kSubstituteFontParentLevels = 5;

}  // namespace PelExtract
