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
// Highest number a writer gives a new object: the trailer's /Size, one above it, must fit in 32
// bits as well.
inline constexpr int64_t kMaxNewObjectNumber = kMaxObjectNumber - 1;

// Cross-reference sections read per document (each /Prev or /XRefStm target counts once).
inline constexpr size_t kMaxXrefSections = 4096;

// Bytes after "trailer" within which a classic section's trailer dictionary must close; trailers
// hold a few keys, and the bound keeps a long chain of sections from each scanning the file.
inline constexpr size_t kMaxTrailerBytes = size_t{64} << 10;

// Bytes after an object's offset within which its "obj" keyword must start.
inline constexpr size_t kObjectHeaderWindow = 128;
// Lines a header found by the recovery scan may spread over before its "obj".
inline constexpr int kRecoveryHeaderLines = 2;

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

// ---- Colour spaces, PDF functions, forms and images ------------------------------------------

// Nesting of colour spaces through names, indirect objects and alternate spaces.
inline constexpr int kColorSpaceMaxDepth = 10;
// Nesting of a tint transform below the colour space that names it.
inline constexpr int kPdfFunctionMaxDepth = 10;
// Inputs and outputs of a PDF function; counts come from file numbers (an ICC /N, say) and size
// the function's vectors.
inline constexpr int kPdfFunctionMaxComponents = 256;
// Collector runs of one page's form or image collection; a web of forms that name each other
// many times over would otherwise cost time exponential in its depth.
inline constexpr int kXObjectCollectorMaxRuns = 1000;
// Form or image records one page's collection builds; with the run cap it keeps a web of forms
// from multiplying records.
inline constexpr int kXObjectCollectorMaxRecords = 20000;
// Forms entered inside one another during collection.
inline constexpr int kXObjectMaxNesting = 64;
// Bytes of an Indexed lookup table kept: 256 entries of up to 32 components; an image shown
// through it reads at most 256 RGB triples.
inline constexpr size_t kIndexedPaletteMaxBytes = 256 * 32;
// Side of an image that becomes a picture, in pixels.
inline constexpr int64_t kImageMaxSide = 131071;
// Pixels of an image that becomes a picture (256 MiB of RGBA at most).
inline constexpr int64_t kImageMaxPixels = int64_t{1} << 26;

// ---- Text page and bidirectional text ----

// Deepest explicit embedding level; an embedding that would go deeper is ignored.
inline constexpr int kBidiMaxExplicitLevel = 125;

// Cell coordinates of the character position index are clamped to +-this many cells, so that
// huge page coordinates cannot overflow the integer cell numbers.
inline constexpr std::int32_t kCharIndexMaxCell = std::int32_t{1} << 30;

// Grids (one per cell size) the character position index keeps at most; a query whose tolerance
// needs another cell size uses the next coarser grid.
inline constexpr std::size_t kCharIndexMaxGrids = 8;

// The first test for repeated glyphs answers yes, without looking further, where a tolerance box
// spans more than this many cells or a cell holds more than this many characters of its slot.
inline constexpr std::size_t kNearOriginsMaxCells = 16;
inline constexpr std::size_t kNearOriginsMaxChain = 32;

// ---- Fonts, encodings and CMaps ------------------------------------------------------------

// Dense per-code tables of a font's widths and Unicode map span at most this many codes (the
// entries' numbers fit two bytes), and at most this many codes per code the font lists beyond a
// free span: fonts that list a few codes far apart keep their maps.
inline constexpr std::int64_t kDenseCodesMaxSpan = 65535;
inline constexpr std::int64_t kDenseCodesMaxSpread = 64;
inline constexpr std::int64_t kDenseCodesFreeSpan = 4096;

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

// ---- pdfium rendering ----

// Largest bitmap side a render may ask for, in pixels; keeps the float-to-integer rounding of
// scaled page sizes well inside 32 bits.
inline constexpr double kMaxRenderSidePixels = 1 << 24;
// Largest number of pixels in one rendered bitmap (1 GiB of RGBA samples).
inline constexpr int64_t kMaxRenderPixels = int64_t{1} << 28;
// Time a render may take, and more per million pixels of the page at the render's scale; past it
// the render's worker is ended (the other pdfium calls get the first alone).
inline constexpr double kRenderMaxSeconds = 30.0;
inline constexpr double kRenderSecondsPerMegapixel = 1.0;
// Largest magnitude of a coordinate the editor writes: pdfium writes such numbers as integers,
// and past the 32-bit range readers take them for something else.
inline constexpr double kMaxEditorCoordinate = 2147483647.0;
// Paths a page's own content may paint for its drawings to be listed: each becomes a few
// kilobytes of Python objects, so the list stays within a few GiB.
inline constexpr int64_t kDrawingsMaxPathsPerPage = int64_t{1} << 20;
// Dash array elements the drawings of one page may read from pdfium, every stroke counted with
// the array in force for it (about half a second of copying and comparing), and distinct dash
// array elements they may hold: paths under equal arrays share one list, and each element kept
// becomes a Python float.
inline constexpr int64_t kDrawingsMaxDashElementsRead = int64_t{1} << 27;
inline constexpr int64_t kDrawingsMaxDashElementsKept = int64_t{1} << 22;

// ---- Font metrics: CID widths, FreeType measurement, substitute fonts -----------------------

// Highest CID (and composite-font code) that /W and /W2 ranges expand to; codes beyond the 16-bit
// CID space are dropped rather than expanded one by one.
inline constexpr int64_t kMaxCidCode = 65535;
// Glyph ink read at once when redaction first opens a font program: every code of a simple font,
// and of a composite font up to this many codes (the rest are read one by one as they are met).
inline constexpr size_t kInkCodesReadAtOnce = 4096;
// A Type3 glyph procedure read for the ink it paints: its bytes, operators and q nesting; past
// them its ink is not known.
inline constexpr size_t kType3InkMaxProcedureBytes = size_t{4} << 20;
inline constexpr int64_t kType3InkMaxOperators = int64_t{1} << 18;
inline constexpr size_t kType3InkMaxSaveDepth = 256;

// ---- File and object layer: incremental updates ---------------------------------------------

// Up-front output reservation of the page-content writer: this much per page, at most the cap.
inline constexpr size_t kUpdateReservePerPage = 500000;
inline constexpr size_t kUpdateReserveCap = size_t{64} << 20;

// Bytes read for one "N G R" while a rewrite looks for the objects a text refers to.
inline constexpr size_t kReferenceTextMaxBytes = 64;
// Longest run of unused object numbers a rewrite lists as free entries; a longer one starts a new
// cross-reference subsection.
inline constexpr int64_t kRewriteMaxListedGap = 4096;
// Bytes at the start of a file searched for its "%PDF-" header line.
inline constexpr size_t kHeaderSearchBytes = 1024;
// Offsets a classic cross-reference entry can hold: ten decimal digits.
inline constexpr uint64_t kMaxClassicXrefOffset = 9999999999ull;

// ---- Content interpretation and page extraction ----------------------------------------------
// Form XObjects run nested below a page; a deeper form is not run.
inline constexpr int32_t kContentMaxFormDepth = 32;
// Operators one page may execute, over its content and every form it enters; a web of forms that
// draw each other many times over would otherwise run for a time exponential in its depth.
inline constexpr int64_t kContentMaxOperatorsPerPage = int64_t{1} << 24;
// Form XObjects one page may enter in all.
inline constexpr int64_t kContentMaxFormsPerPage = int64_t{1} << 16;
// Content bytes one page may read, its own and those of every form it enters counted each time
// the form is drawn: a large form drawn many times is read again each time.
inline constexpr int64_t kContentMaxBytesPerPage = int64_t{1} << 28;
// Saved graphics states (q) one run keeps; deeper q and their matching Q are counted, not kept.
inline constexpr size_t kContentMaxGraphicsStateDepth = 1024;
// Open marked-content spans one run keeps; deeper spans are counted, not kept.
inline constexpr size_t kContentMaxMarkedContentDepth = 1024;
// Operands kept waiting for an operator; older ones are dropped (no operator reads that many).
inline constexpr size_t kContentMaxOperands = 1024;
// Arrays of content streams nested inside one another under a page's /Contents.
inline constexpr int32_t kContentsArrayMaxDepth = 64;
// Glyphs of one shown string held before they are emitted; a longer string is emitted (and
// matched against ActualText) in parts of this many glyphs.
inline constexpr size_t kContentMaxPendingGlyphs = size_t{1} << 16;
// Bytes of one page's joined content; streams that would pass it are left out.
inline constexpr size_t kContentMaxPageBytes = size_t{256} << 20;
// Decoded page content that threads read at once without waiting: past it, one page at a time.
inline constexpr size_t kContentSharedBytes = size_t{32} << 20;

// ---- Redaction --------------------------------------------------------------------------------
// Content bytes of the form copies one page's redaction may make: each filtered drawing of a form
// is a copy of its own, and a large form drawn many times over would otherwise fill memory. Past
// it the page cannot be redacted.
inline constexpr uint64_t kRedactMaxCopyBytesPerPage = uint64_t{1} << 30;
// Characters of a rewritten number: wide enough for the plain digits of the largest float.
inline constexpr size_t kRedactNumberTextBytes = 64;
// Structure-tree nodes (elements and the kids they list) redaction walks to find the elements
// naming marked content that lost glyphs; a larger tree cannot be redacted soundly.
inline constexpr int64_t kStructureMaxNodes = int64_t{1} << 22;
// Structure elements and kids arrays written inline inside one another.
inline constexpr int32_t kStructureMaxInlineDepth = 64;
// A property-list copy written with the lists it refers to that carry text inline: how deep they
// nest, and how many one copy holds; past either the page cannot be redacted.
inline constexpr int32_t kPropertyCopyMaxInlineDepth = 16;
inline constexpr int32_t kPropertyCopyMaxInlined = 1024;
// Objects walked from what the property-list copies of a page refer to, to make sure none leads
// back to an original; past it the page cannot be redacted.
inline constexpr size_t kPropertyCopyMaxWalk = 4096;
// ---- Text and rectangle insertion ------------------------------------------------------------

// Glyph widths per sub-array of an embedded font's /W array.
inline constexpr int64_t kEmbeddedWidthChunk = 1000;
// Entries per beginbfchar group of an inserted font's ToUnicode CMap, and the longest entry
// written: a glyph whose entry would be longer gets none (its text goes into the content).
inline constexpr size_t kToUnicodeGroupEntries = 100;
inline constexpr size_t kToUnicodeMaxEntryBytes = 511;
// Combining marks in a row that line layout shapes as one piece; a longer run starts a new piece
// there. The shaper's work on one cluster grows with the square of its length.
inline constexpr size_t kLayoutMaxMarksInRow = 256;
// Longest cluster (a base and its marks) that line layout tries in its canonical composition when
// a font cannot draw it as given; a longer one is drawn as given.
inline constexpr size_t kLayoutMaxComposedCluster = 32;
// Largest magnitude of an insertion rectangle's coordinates and of a text size: beyond them the
// positions written into the content would no longer be finite or exact enough to place a glyph.
inline constexpr double kInsertMaxCoordinate = 1e9;
inline constexpr double kInsertMaxFontSize = 1e6;
// Page workers started when the hardware reports no concurrency.
inline constexpr int32_t kInsertDefaultWorkers = 4;
// Redaction's workers (and the threads that compress its streams) in that case.
inline constexpr size_t kRedactDefaultWorkers = 4;
// Pages each thread of the check of a re-saved insertion compares at least (fewer take one thread).
inline constexpr size_t kResaveCheckPagesPerThread = 64;

}  // namespace PelExtract
