/*
 * Holds the help texts as constant C strings in one namespace, covering the module, its two
 * document classes and their methods; nothing here runs. Each text is a raw string literal, so
 * quotes, backslashes and line breaks stay as written. Each text promises behaviour that the
 * binding and engine code must keep: argument kinds, results on empty or out-of-range input, and
 * exact error messages. Because those messages are quoted word for word, changing an error string
 * in the code means changing the matching text here too.
 */
#pragma once

// The texts help() shows for the module's classes, functions and methods. pellura_core.pyi
// carries the same signatures for editors and type checkers.

namespace PelPython::docs {

// The one-line module docstring is a plain literal, unlike the rest, because it holds no quotes or
// line breaks.
inline constexpr const char* kModule = "Pellura Python bridge (Pybind11)";

// Worked defaults: on a machine with 16 GiB the address space is min(4 GiB, 8 GiB) = 4 GiB, and on
// one with 6 GiB it is 3 GiB. A render whose page at its scale covers 2,000,000 pixels gets 30 + 2
// = 32 s, while a get_drawings call stays at 30 s. MemoryError, TimeoutError and RuntimeError map
// to the address space, time and signal deaths, in that order.
inline constexpr const char* kPdfiumLimits =
    R"(The limits pdfium's worker processes run under, as a dict.

Every pdfium call (render_page, get_drawings, every PdfiumEditorDoc call, and the re-save of a
damaged file after text insertion) runs in a worker process. "address_space" is the bytes each
worker may map (by default the smaller of 4 GiB and half the machine's memory); "seconds" the time
each call may take, or None for the default: a render gets 30 s and 1 s more per million pixels of
the page at its scale, any other call 30 s. A call past the address space raises MemoryError, past
its time TimeoutError, and one whose worker dies of a signal RuntimeError; each names the page and
the limit. The worker is then ended, and the next call starts another.)";

// Both arguments take None to go back to the defaults that kPdfiumLimits describes. Running
// workers are replaced only when the address space changes, not when the time does.
inline constexpr const char* kSetPdfiumLimits =
    R"(Sets the limits pdfium's worker processes run under, and returns them (see pdfium_limits).

Args:
    address_space: bytes each worker may map; None for the default.
    seconds: seconds each call may take; None for the default.

Calls made afterwards run under the new limits; workers started under another address space are
replaced.)";

// Worked unit rule: at font_size 12, a glyph advance of 500 units in a font of 1000 units per em
// adds 500 / 1000 * 12 = 6 to the width, so a size in points yields points. Zero, negative, NaN
// and infinite sizes all fall under the one ValueError message quoted at the end.
inline constexpr const char* kMeasureTextWidth =
    R"(Measure the horizontal pixel width of a text string using HarfBuzz and FreeType.

Shapes `text` with the font program in the file `font_path` at `font_size` and sums the glyph
advances. The width is in the units of `font_size`, not in pixels of an image: the size is taken
as pixels per em at 72 dpi, so a size in points gives a width in points. Nothing is written.

Args:
    text: the text to measure (UTF-8 when given as bytes).
    font_path: path of a TrueType, OpenType or CFF font file. The module's own Nimbus Sans
        fonts lie in pellura_core.libs/fonts/ beside the module file.
    font_size: the font size, in the units the width is wanted in (points for PDF); a
        positive finite number.
    is_bold, is_italic: accepted and ignored; the font file decides the style.

Returns:
    The width as a float, in the units of font_size; 0.0 when the text is empty or the font
    cannot be opened. A tab is measured as a space, as insertion draws it.

Raises:
    ValueError: "font_size must be a finite number greater than 0".)";

// The display-space convention stated here (points, top-left origin, y downwards) is the one that
// the page-read, redaction and insertion texts below refer to.
inline constexpr const char* kDocumentClass =
    R"(A PDF document opened with the module's own engine.

Document(data) opens PDF bytes (a copy is kept); Document(path) reads the file at a str path
once, whole. Encrypted documents open but are not decrypted (see is_encrypted()).
Rectangles and coordinates of the page reads, redaction and insertion are in display space:
points, origin at the top left of the displayed page, y downwards.)";

// No input bytes raise except when memory runs out. Empty or non-PDF data opens with 0 pages, and
// the failure is deferred to each page read's "page_index out of range". A bytearray goes down the
// path route, so the NUL or line-break check is what tells a file name apart from PDF data given
// in the wrong type.
inline constexpr const char* kDocumentFromBytes =
    R"(Open a document from PDF bytes.

Any bytes open: a damaged file is read as far as it can be, and bytes that hold no PDF (an
empty bytes object included) give a document of 0 pages, whose page reads raise
"page_index out of range". Nothing is raised for the content of the bytes.

Args:
    data: the whole PDF file as bytes (a bytearray is taken as a path, and one that holds a
        NUL byte or a line break, as PDF data does, raises TypeError; memoryview is refused).

Raises:
    MemoryError: memory ran out while the bytes were copied or read.)";

// Only str and bytearray are taken as paths. The RuntimeError keeps a fixed prefix and appends the
// quoted path and the system's reason, so callers matching on the prefix keep working when the
// reason varies.
inline constexpr const char* kDocumentFromPath =
    R"(Open the PDF file at a path.

Args:
    path: the path of a regular file, as a str (a bytearray is taken as the path's bytes;
        os.PathLike objects are refused: pass str(path)).

Raises:
    TypeError: a bytearray that holds a NUL byte or a line break: PDF data, given as bytes.
    RuntimeError: "Cannot open PDF file or xref not found: '<path>': <reason>", the reason
        being the system's ("No such file or directory", "Permission denied") or what the path
        names instead of a regular file.)";

// Zero is a valid answer, not an error: the from-bytes text promises 0 pages for data that holds
// no PDF.
inline constexpr const char* kPageCount =
    R"(Number of pages of the document.

Returns:
    int, 0 for a document without pages.)";

// True only records the /Encrypt entry. The redaction and insertion methods below check it first
// and refuse before any other check.
inline constexpr const char* kIsEncrypted =
    R"(Whether the document is encrypted (its trailer names an /Encrypt dictionary).

The engine does not decrypt: the text of an encrypted document reads as its stored bytes, and
the writers refuse to save it.

Returns:
    bool.)";

// Results after clearing equal those before, and only the cost changes: the caches and the pdfium
// copy are rebuilt by the next read, render or get_drawings call.
inline constexpr const char* kClearPageCache =
    R"(Clear document cache to release memory after processing a page.

Drops the objects, decoded forms and images the page reads keep for later pages, and closes
the document pdfium keeps for render_page and get_drawings; later reads give the same results,
loading them again.

Returns:
    None.)";

// Worked example: a page with a 612 by 792 crop box and /Rotate 90 returns [0.0, 0.0, 792.0,
// 612.0]; with rotation 0 or 180 it returns [0.0, 0.0, 612.0, 792.0]. The first two values are
// always zero.
inline constexpr const char* kPageRect =
    R"(The displayed size of a page.

Reads the page's crop box (its media box when it has none) and its rotation.

Args:
    page_index: page number, from 0.

Returns:
    [0.0, 0.0, width, height]: a list of four floats, width and height in points as displayed
    (swapped for pages rotated by 90 or 270 degrees).

Raises:
    RuntimeError: "page_index out of range".)";

// Worked sort: bottoms of 101.2 and 102.9 both round to 102, the nearest even number, so their
// left edges decide their order. A bottom of 103.1 rounds to 104 and is placed apart from them. A
// page whose last block is an image still ends in "\n", because the image counts as a block.
inline constexpr const char* kGetTextPlain =
    R"(Plain text of a page.

Extracts the page's text and writes its text blocks as UTF-8: the lines of a block joined by
newlines (a line ending in a hyphen is joined to the next one without it), blocks separated
by a newline. An image block writes no text of its own but counts as a block: a text block
followed by one still ends in its newline, so a page whose last block is an image ends in "\n".
The interpreter lock is released while the page is read.

Args:
    page_index: page number, from 0.
    sort: True lists the blocks in reading order: by their bottom edge in display space,
        rounded to the nearest even number of points, and blocks whose rounded bottoms are equal
        by their left edge (ties keep the content's order); False keeps the order in which the
        content draws them.

Returns:
    str; "" for a page without text.

Raises:
    RuntimeError: "page_index out of range".)";

// Worked flags: a bold italic span has flags 2 + 16 = 18, and pure red is color 0xFF0000, which is
// 16711680. "size" comes from the drawn glyph height, so a 12-point font stretched by the text
// matrix reports the stretched height.
inline constexpr const char* kGetDict =
    R"(The text of a page as nested dicts.

Args:
    page_index: page number, from 0.
    sort: True lists the blocks in reading order (as get_text_plain sorts them); False keeps
        the content's order.

Returns:
    {"page_num": int, "width": float, "height": float, "blocks": [block, ...]}. A block is
    {"type": 0 (text) or 1 (image), "bbox": (x0, y0, x1, y1), "lines": [line, ...]} (no
    lines and no picture for an image block: see get_json); a line is {"bbox": tuple,
    "wmode": int, "dir": (dx, dy), "spans": [span, ...]}; a span, a run of characters of one
    style, is {"text": str, "bbox": tuple, "origin": (x, y), "font": str, "size": float,
    "ascender": float, "descender": float, "color": int 0xRRGGBB, "flags": int}. "size" is
    the glyph height on the page, not the font size the content asked for; "flags" adds 2
    italic, 4 serif, 8 monospace, 16 bold. Boxes and points are tuples of floats in display
    space.

Raises:
    RuntimeError: "page_index out of range".)";

// Each character entry repeats its own wmode and flags, so a consumer can read characters without
// walking up to the span or line.
inline constexpr const char* kGetRawdict =
    R"(The text of a page as nested dicts, with every character.

As get_dict, each span also carrying "chars": a list of {"c": str, "u": int code point,
"origin": (x, y), "bbox": (x0, y0, x1, y1), "bidi": int, "wmode": int, "flags": int}.

Args:
    page_index: page number, from 0.
    sort: True lists the blocks in reading order (as get_text_plain sorts them); False keeps
        the content's order.

Returns:
    dict, as get_dict with "chars" in the spans.

Raises:
    RuntimeError: "page_index out of range".)";

// block_no keeps the content-order position even when sort is True, so sorting the result by
// block_no gives back the unsorted order. Image blocks keep their number and have empty text.
inline constexpr const char* kGetBlocks =
    R"(The blocks of a page with their text.

Args:
    page_index: page number, from 0.
    sort: True lists the blocks in reading order (as get_text_plain sorts them); False keeps
        the content's order.

Returns:
    A list of {"bbox": (x0, y0, x1, y1), "text": str, "block_no": int, "type": int}: "text"
    is each line of the block followed by a newline ("" for an image block), "block_no" the
    block's position in the content's order (also when sorted), "type" 0 for text and 1 for
    an image.

Raises:
    RuntimeError: "page_index out of range".)";

// There is no sort argument, so the order is always the content's; callers that want reading order
// use get_text_plain.
inline constexpr const char* kExtractText =
    R"(Text of a page in the order the content draws it.

Lines and blocks separated by newlines (an image block adds one more), end-of-line hyphens
removed; never sorted. See get_text_plain for the text with an optional reading order.

Args:
    page_index: page number, from 0.

Returns:
    str.

Raises:
    RuntimeError: "page_index out of range".)";

// Unlike the other page reads, an out-of-range index returns an empty list instead of raising. The
// stream is the stored, still-filtered bytes, so the caller decodes "filter" itself. No order is
// promised, so callers key on "id".
inline constexpr const char* kGetImages =
    R"(The image XObjects in a page's resources (those its forms use included).

Args:
    page_index: page number, from 0.

Returns:
    A list of {"id": str, "width": int, "height": int, "bpc": int, "colorspace": str,
    "filter": str, "stream": bytes}, "stream" being the image's stream as stored (still
    encoded by "filter"). An empty list for a page index outside the document. No order is
    promised.)";

// Worked join: three pages give text1 + "\f" + text2 + "\f" + text3, which has two form feeds; a
// document of 0 pages gives "".
inline constexpr const char* kGetAllText =
    R"(Plain text of every page, read on worker threads.

Each page as get_text_plain(i) gives it, never sorted, pages joined by form feeds ("\f").
The interpreter lock is released while the pages are read.

Returns:
    str.)";

// Sorted keys and no spaces make the text byte-stable for equal pages. Pictures: 8-bit samples
// through any filter, and DCT data, are encoded as PNG; other depths and JPX, JBIG2 or CCITT data
// leave "image" empty.
inline constexpr const char* kGetJson =
    R"(The page dict as compact JSON text.

The structure of get_dict, keys sorted and no spaces. Image blocks carry their picture instead
of lines: "width", "height", "ext" ("png"), "image" ("data:image/png;base64,...") and, when
the image has them, "color_space" and "decode_array". A picture is made of 8-bit gray, RGB,
CMYK or palette samples, whatever filters they were stored through, and of JPEG (DCT) data; an
image of another depth, or of JPX, JBIG2 or CCITT data, has an empty "image". With
include_chars, each span also lists its characters under "chars", as get_rawdict does.

Args:
    page_index: page number, from 0.
    include_chars: True adds the characters of every span.
    sort: True lists the blocks in reading order (as get_text_plain sorts them); False keeps
        the content's order.

Returns:
    str holding one JSON object.

Raises:
    RuntimeError: "page_index out of range".)";

// The array holds get_json's blocks of type 1, so its entries carry the same picture fields and
// the same empty-"image" cases.
inline constexpr const char* kGetImagesJson =
    R"(The image blocks of a page as compact JSON text.

Args:
    page_index: page number, from 0.

Returns:
    str holding a JSON array of the image blocks of get_json(page_index) ("[]" when the page
    draws no image).

Raises:
    RuntimeError: "page_index out of range".)";

// Worked shape: pages A and B give "[" + A + "," + B + "]", and a document of 0 pages gives "[]".
inline constexpr const char* kGetAllDictsJson =
    R"(get_json of every page, read on worker threads, as one JSON array.

Args:
    include_chars: True adds the characters of every span.
    sort: True lists each page's blocks in reading order (as get_text_plain sorts them).

Returns:
    str: "[" + the pages' JSON objects joined by "," + "]".)";

// Only the page's own content is walked, so paths inside form XObjects never appear. Points and
// scissor_clip are in display space, but ctm and line_width stay in pdfium's path space. A budget
// overrun and a load failure each surface as their own RuntimeError text rather than as a partial
// list.
inline constexpr const char* kGetDrawings =
    R"(The vector paths a page draws, read through pdfium.

Args:
    page_index: page number, from 0.

Returns:
    A list with one dict per fill or stroke of a path object of the page's own content (paths
    inside form XObjects are not listed): {"type": "fill" or "stroke", "scissor_clip": (x0,
    y0, x1, y1), "fill_color" (fills) or "stroke_color" (strokes): {"components": [float,
    ...], "alpha": float}, or None for a paint with a pattern, "ctm": (a, b, c, d, e, f), "path": [{"cmd": int (0 move, 1 line, 3
    curve, 4 close), "pts": [(x, y), ...]}, ...]} and, for a stroke only, "stroke":
    {"line_width", "start_cap", "dash_cap", "end_cap", "line_join", "miter_limit",
    "dash_phase", "dashes"}. Points and "scissor_clip" (the path's bounds, not its clipping
    path) are in display space, as the page reads and render_page place the page: rotation,
    media box origin and crop box applied. "ctm" is pdfium's matrix of the path object and
    "line_width" is in the path's own space. Strokes under equal dash arrays share one
    "dashes" list. An empty list for a page index outside the document.

Raises:
    RuntimeError: "get_drawings failed: page exceeds the drawing budget" for a page that paints
        more than the module is willing to hand back (its paths or its dash arrays);
        "get_drawings failed: FPDF_LoadDocument failed, error=N" for a file pdfium cannot load
        (damaged, password-protected).)";

// The doc delimiter is needed because the text contains a closing parenthesis followed by a quote,
// which would end a plain raw string. The listed validation errors are raised before any page is
// touched, with the encryption check first. Worked adjustment: a run of three removed glyphs
// leaves one adjustment equal to their summed advance, so the glyphs after it keep their places.
inline constexpr const char* kRedactPagesBytes =
    R"doc(Remove the text under rectangles on many pages; the new document as bytes.

The glyphs removed are those that this module's text extraction reads whose ink, as renderers
draw it, meets a rectangle (the bounds of the glyph's outline in the font program, a TrueType
glyph as the program's cmap picks it, or what a Type3 glyph's procedure paints joined with its d1
box; where neither is known, and for a glyph that draws nothing, the font's ascent-to-descent
band shrunk by a tenth on every side); a glyph whose ink lies wholly outside every rectangle
stays. The other glyphs keep their
places, and each run of removed glyphs leaves one position adjustment, its whole advance.
Replacement text (/ActualText) of marked content that lost glyphs goes too. A form drawn on a redacted page is not changed in
place: each drawing that lost glyphs gets a copy of its own, so other pages and other drawings
keep the form's text. Pages are worked on by worker threads with the interpreter lock released.
The result is the whole document written anew, so no earlier revision keeps the removed text.
Images, drawings and annotations under the rectangles stay. The document itself is not changed.

Args:
    page_rects_map: {page_index: [[x0, y0, x1, y1], ...]}, rectangles in display space. Two
        pages that one page object listed twice in the page tree draws are redacted as one,
        with the rectangles of both.
    min_overlap_ratio: accepted and ignored.

Returns:
    bytes of the redacted PDF.

Raises:
    RuntimeError, before any work and with nothing written: "the document is encrypted:
        redaction cannot rewrite it" (before any other check); "rect values must be finite
        numbers: page N, rectangle I"; "page_index out of range: page N does not exist (the
        document has M pages)"; "save_multiple_pages_content_incremental_to_bytes failed: no
        page to redact was given" (an empty mapping). With nothing written either:
        "Cannot decode content of page N"; "Cannot redact page N: its content goes beyond the
        limits of the content reader" (part of it could not be read, or its dictionary or
        resources nest too deep to be written back whole, so it cannot be redacted whole);
        "save_multiple_pages_content_incremental_to_bytes failed" when the save fails.
    MemoryError: memory ran out, with nothing written.)doc";

// Returns an empty dict on success. When the file cannot be written, the path and the system's
// reason are appended to the save message rather than replacing it.
inline constexpr const char* kRedactPages =
    R"(Remove the text under rectangles on many pages; the new document written to a file.

As redact_pages_bytes, the result written to output_pdf.

Args:
    output_pdf: path of the file to write (replaced when it exists).
    page_rects_map: {page_index: [[x0, y0, x1, y1], ...]}, rectangles in display space.
    min_overlap_ratio: accepted and ignored.

Returns:
    An empty dict.

Raises:
    RuntimeError: as redact_pages_bytes, with "save_multiple_pages_content_incremental failed"
        in place of its save message; when the file cannot be written, that message followed by
        ": cannot write '<output_pdf>': <reason>" (the system's reason, such as "No such file or
        directory" or "Permission denied").
    MemoryError: memory ran out, with nothing written.)";

// The returned counts are fixed: three rectangles give 3, 3 and 0 whatever the page held, so they
// do not measure what was removed.
inline constexpr const char* kRedactRects =
    R"(Remove the text under rectangles on one page; the new document written to a file.

As redact_pages with {page_index: rects}.

Args:
    output_pdf: path of the file to write (replaced when it exists).
    page_index: page number, from 0 (no default).
    rects: [[x0, y0, x1, y1], ...] in display space.
    min_overlap_ratio: accepted and ignored.

Returns:
    {"scanned_objects": len(rects), "removed_text_objects": len(rects),
    "removed_annotations": 0}: fixed counts, not what was removed.

Raises:
    RuntimeError: "the document is encrypted: redaction cannot rewrite it" (before any other
        check), "page_index out of range", "rect values must be finite numbers: page N,
        rectangle I", "Cannot decode content of page N", "Cannot redact page N: its content goes
        beyond the limits of the content reader" or "save_multiple_pages_content_incremental
        failed" (followed by ": cannot write '<output_pdf>': <reason>" when the file cannot be
        written).
    MemoryError: memory ran out, with nothing written.)";

// The doc delimiter is needed for the same reason as in redaction. Every error but the last is
// raised before any work. Worked outcomes: an empty request {} returns the input bytes unchanged,
// and a damaged file takes the pdfium re-save route instead of a full rewrite.
inline constexpr const char* kInsertTextToPagesJson =
    R"doc(Draw text boxes on pages; the new document as bytes.

Each item's text is laid out in its rectangle: with "multiline", broken into lines at the box's
width; without, broken only where the text breaks itself, its font size reduced when it is
wider than the box. A line feed, carriage return, U+0085, U+2028 or U+2029 breaks the
line; other control characters draw nothing and are not part of the text. The
lines' ink is centred vertically in the box as one block (a single line too); a block taller
than the box starts at the box's top and overflows below it. A tab is drawn as a space. Each
character is shaped with the first font that has it (the family asked, then fonts_dir, then the
built-in fonts), and the fonts used are embedded: a font with CFF outlines (the built-in Nimbus
Sans, most .otf files) as a subset of the glyphs used, named with a subset tag ("ABCDEF+Name");
a TrueType font (.ttf, and .otf files with TrueType outlines) whole, named without a tag. The
built-in fonts cover Latin (with Latin-1 and Latin Extended-A), Greek and Cyrillic; other
scripts need a fonts_dir with fonts that have them. Typographic quotes and
dashes are written as their ASCII forms. The interpreter lock is released during the work; the
document itself is not changed.

Args:
    json_str: {"<page index>": [item, ...], ...} as JSON text. An item is {"text": str,
        "rect": [x0, y0, x1, y1] (required, display space), "color": [r, g, b] (required,
        integers 0 to 255), "size": float = 12, "bold": bool = false, "italic": bool = false,
        "multiline": bool = false, "font_family": str = ""}; "bold" and "italic" choose the
        font style, "font_family" a font whose name matches it before the others.
    fonts_dir: a folder whose .ttf and .otf files are tried before the built-in Nimbus Sans
        fonts, in the order of their names, plain faces before variants; "" for the built-in
        fonts only.

Returns:
    bytes: the document with the text added, written anew as a complete file; a damaged file
    (repaired cross-reference data, pages found without a page tree, a cut file) re-saved by
    pdfium instead (with an incremental update when pdfium cannot re-save it or its re-save
    changed a page). An empty request ({}) gives the document's own bytes unchanged.

Raises:
    RuntimeError, before any work: "the document is encrypted: insertion cannot write it"
        (before any other check); "fonts_dir is not a folder: '<fonts_dir>': <reason>" for a
        fonts_dir that does not exist or is not a folder; "JSON parse error: ..." for a request that is not valid
        JSON (the parser's message with its line and column) or that holds a wrong value, the
        text naming where and what it must be, e.g. 'JSON parse error: page 0, item 1,
        "size": must be a number, not a string ("12")' or 'JSON parse error: page key "x":
        must be a page index, a decimal integer such as "0"'; "page_index out of range: page
        N does not exist (the document has M pages)"; "rect values must be finite numbers
        between -1e9 and 1e9: page N, item I"; "size must be a finite number between -1e6 and
        1e6: page N, item I"; "pages A and B are the same page object (N 0 R): insertion
        cannot write them apart" for items on two pages that one page object listed twice in
        the page tree draws; then "insert_text_to_pages_json failed: the update could not be
        written" (for the fit-spacing method, its own name).)doc";

// Shares every rule and error of insert_text_to_pages_json. The only difference is a too-wide
// line: here it keeps its size and is squeezed horizontally, where the other method shrinks the
// font size.
inline constexpr const char* kInsertTextToPagesFitSpacingJson =
    R"(Draw text boxes on pages, squeezing wide lines; the new document as bytes.

As insert_text_to_pages_json, except that a line wider than its box keeps its font size and is
squeezed horizontally to the box's width.

Args:
    json_str: the insertion request, as for insert_text_to_pages_json.
    fonts_dir: a folder of .ttf and .otf files tried first; "" for the built-in fonts only.

Returns:
    bytes of the new document.

Raises:
    RuntimeError: the errors of insert_text_to_pages_json.)";

// Worked pad: rect [10, 10, 20, 20] with the default pad 2 fills [8, 8, 22, 22]. The range check
// applies to the grown rectangle, so a large pad can push an otherwise valid rect out of range.
inline constexpr const char* kInsertRectsToPagesJson =
    R"doc(Draw filled rectangles on pages; the new document as bytes.

The rectangles are added in an incremental update appended to the document's bytes; the
document itself is not changed.

Args:
    json_str: {"<page index>": [item, ...], ...} as JSON text. An item is {"rect": [x0, y0,
        x1, y1] (required, display space), "color": [r, g, b] (required, integers 0 to 255),
        "pad": float = 2}; the filled rectangle is "rect" grown by "pad" on every side.

Returns:
    bytes of the new document.

Raises:
    RuntimeError, before any work: "the document is encrypted: insertion cannot write it"
        (before any other check), "JSON parse error: ..." (naming the page, item and member at
        fault, as for insert_text_to_pages_json), "page_index out of range: page N does not
        exist (the document has M pages)", "rect values must be finite numbers between -1e9
        and 1e9: page N, item I (grown by its pad)", "pages A and B are the same page object (N
        0 R): insertion cannot write them apart"; then "insert_rects_to_pages_json failed: the
        update could not be written".)doc";

// Subset tags are removed, so "ABCDEF+Helvetica" is reported as "Helvetica". Fonts without a base
// name are left out of the dict rather than mapped to an empty string.
inline constexpr const char* kGetPageFontBasenames =
    R"(The fonts of a page's resources with their base font names.

Args:
    page_index: page number, from 0.

Returns:
    {resource name: base font name}, e.g. {"F1": "Helvetica"}; subset tags are removed and
    fonts without a base name left out. No order is promised.

Raises:
    RuntimeError: "page_index out of range".)";

// Each row is stride bytes, so samples holds height * stride bytes, and any stride beyond width *
// 4 is padding at the end of each row. Worked size: scale 2.0 on a 100 by 50 point clip gives
// about 200 by 100 pixels.
inline constexpr const char* kRenderPage =
    R"(Render a page to RGBA pixels through pdfium.

The page is painted on opaque white, with the annotations that carry an appearance stream;
form fields are not drawn. The document is loaded into pdfium once, at the first render or
get_drawings call, and kept until the Document goes (or clear_page_cache).

Args:
    page_index: page number, from 0.
    scale: pixels per point (1.0 gives one pixel per point).
    clip: None for the whole page, or (x0, y0, x1, y1) in display-space points: the part of
        the page to render.

Returns:
    {"width": int, "height": int, "channels": 4, "stride": int, "samples": bytes}: height
    rows of stride bytes, each pixel R, G, B, A.

Raises:
    RuntimeError: "scale must be > 0", "render_page_to_bytes failed: ..." (a bad page index,
        a file pdfium cannot load, a bitmap too large).
    TypeError: for a clip that is neither None nor four numbers.)";

// The editor's error texts quote pdfium's own function names. After close(), every method fails
// the same way, with "Invalid document".
inline constexpr const char* kEditorClass =
    R"(A PDF document opened, edited and saved by pdfium.

PdfiumEditorDoc() is a new empty document, PdfiumEditorDoc(data) loads PDF bytes,
PdfiumEditorDoc(path) a file. Every argument of its methods is positional only. After close()
the methods raise "Invalid document".)";

// The no-argument constructor's text; the document it makes starts empty.
inline constexpr const char* kEditorNew = R"(Create a new, empty document.)";

// The doc delimiter is needed because "error=N (...)" ends in a parenthesis followed by a quote.
// Worked codes: error 3 reads as not in PDF format or corrupted, and error 4 as password required.
// Empty data gets its own suffix instead of a code.
inline constexpr const char* kEditorFromBytes =
    R"doc(Load a document from PDF bytes (copied).

Args:
    data: the whole PDF file as bytes.

Raises:
    RuntimeError: "FPDF_LoadMemDocument64 failed: error=N (...)" with pdfium's error code and
        its meaning (3: not in PDF format or corrupted; 4: password required), or "...: the
        data is empty".)doc";

// The file is read whole, as Document reads it, so only regular files load. A FIFO or a folder
// fails at once rather than blocking, and an empty file reports "the file is empty" instead of a
// pdfium code.
inline constexpr const char* kEditorFromPath =
    R"doc(Load the PDF file at a path.

The file is read whole at once, as Document reads it: regular files only, so a FIFO, a device
or a folder fails at once.

Args:
    path: the file's path as a str (a bytearray is taken as the path's bytes).

Raises:
    TypeError: a bytearray that holds a NUL byte or a line break: PDF data, given as bytes.
    RuntimeError: "FPDF_LoadDocument failed: '<path>': <reason>", the reason being the
        system's ("No such file or directory"), what the path names instead of a regular file,
        "the file is empty", or pdfium's error code and its meaning ("error=3 (file not in PDF
        format or corrupted)").)doc";

// Closing twice is allowed: the second close() returns None without raising, while every other
// method raises "Invalid document" afterwards.
inline constexpr const char* kEditorClose =
    R"(Close the document and free it; closing twice does nothing.

Returns:
    None.)";

// Worked range: "1,3,5-7" selects pages 1, 3, 5, 6 and 7, five pages in all, numbered from 1
// unlike the page_index arguments elsewhere. src may be this same document. A bad range names the
// offending page and the source's page count.
inline constexpr const char* kEditorImportPages =
    R"(Copy pages of another document in front of this document's pages.

Args:
    src: the document to copy pages from (may be this one).
    page_range: pages as "1,3,5-7" (numbered from 1); "" for every page.

Raises:
    RuntimeError: "Invalid document" (either document closed) or "FPDF_ImportPages failed",
        followed for a bad range by what is wrong with it, e.g. 'FPDF_ImportPages failed:
        page_range "1-9": page 9 does not exist (the source document has 2 pages, numbered
        from 1)'.)";

// Returns the whole file, not an incremental update, so the bytes stand on their own.
inline constexpr const char* kEditorSave =
    R"(The document as a complete PDF file.

Returns:
    bytes.

Raises:
    RuntimeError: "Invalid document" or "FPDF_SaveAsCopy failed".)";

// The two file errors keep their fixed text and append the quoted path and the system's reason, as
// the redaction writers do.
inline constexpr const char* kEditorSaveToFile =
    R"(Write the document as a complete PDF file.

Args:
    path: the file to write (replaced when it exists).

Raises:
    RuntimeError: "Invalid document", "FPDF_SaveAsCopy failed", or "Cannot open file for
        writing" or "Failed to write file" followed by ": '<path>': <reason>" (the system's
        reason, such as "No such file or directory").)";

// Page numbers here start at 0. An out-of-range index and a page pdfium cannot read share the
// "Failed to load page" prefix and differ only in their suffix.
inline constexpr const char* kEditorCleanContents =
    R"doc(Remove every object (text, paths, images) of a page, leaving it blank.

Args:
    page_index: page number, from 0.

Raises:
    RuntimeError: "Invalid document", "Failed to load page: page_index out of range: page N
        does not exist (the document has M pages)" (or ": pdfium could not read page N").)doc";

// Worked size: width 2 and height 3 need exactly 2 * 3 * 4 = 24 bytes; 23 bytes report too small
// and 25 too large, each with the given and needed sizes. rect is in PDF user space with a
// bottom-left origin, unlike the Document methods' display space, and each value must lie within
// the stated 32-bit range.
inline constexpr const char* kEditorInsertImageRgba =
    R"doc(Place an RGBA image on a page.

Args:
    page_index: page number, from 0.
    width, height: the image's size in pixels.
    rgba: exactly width * height * 4 bytes, rows from the top, each pixel R, G, B, A.
    rect: (x0, y0, x1, y1), where the image goes, in PDF user space (origin bottom left).

Raises:
    RuntimeError: "Invalid document", "rect values must be finite numbers", "rect values must
        lie within -2147483647 to 2147483647", "Failed to load page: page_index out of range:
        page N does not exist (the document has M pages)", "Failed to create bitmap: width must be at least 1, not 0" (likewise height), "RGBA
        buffer too small" or "RGBA buffer too large" followed by the sizes given and needed, or
        another message naming the pdfium step that failed.)doc";

// A call that passes every check returns without changing either document. Its error texts match
// those of the other methods, so a caller's checks behave alike.
inline constexpr const char* kEditorShowPdfPage =
    R"doc(Accepted for callers that expect it; checks its arguments and does nothing.

Args:
    page_index: page number in this document, from 0.
    src: another document (or this one).
    src_page: page number in src, from 0.
    rect: (x0, y0, x1, y1), finite numbers.
    flag: bool.

Raises:
    RuntimeError: "Invalid document" (either document closed), "page_index out of range: page
        N does not exist (the document has M pages)", "src_page out of range: page N does not
        exist (src has M pages)", "rect values must be finite numbers" or "rect values must lie
        within -2147483647 to 2147483647".)doc";

}  // namespace PelPython::docs
