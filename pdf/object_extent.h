// Where an indirect object's body ends, read by its tokens: strings (escapes and nested
// parentheses), hexadecimal strings, comments and names are stepped over whole, so the word
// "endobj" or a text such as "12 0 obj" inside one of them ends nothing.
#pragma once

#include <cstddef>
#include <string_view>

namespace PelExtract {

// What stopped the token scan of a body.
enum class PelBodyStop {
  endobj,       // the "endobj" keyword, at `position`
  stream,       // the "stream" keyword, at `position`: data follows that tokens cannot read
  next_header,  // the next object's "N G obj" header, at its first digit (the body lacks endobj)
  end_of_text,  // none of these before the end of the text
  open_string,  // a string that does not close within the object's reach
};

struct PelBodyScan {
  PelBodyStop stop = PelBodyStop::end_of_text;
  size_t position = 0;  // where the stopping token starts; the text's size at its end
};

// The token scan of the body that starts at `from`. A string that reaches past the first raw
// "endobj" or header after `from` must close before the first "endobj" that a header (or "xref",
// "trailer", "startxref") follows: there one object certainly ends and the next begins, so a
// string left open by a damaged object is not read into its neighbours (and each scan stays
// within the reach of its own object).
PelBodyScan scan_object_body(std::string_view image, size_t from);

// The body starting at `from` up to its "endobj", when it is one dictionary that holds names,
// numbers, arrays, dictionaries and keywords only (no string, no comment, no NUL and none of the
// words "obj", "endobj" and "stream") followed by white space alone. The body scan above and the
// dictionary count read such a body alike, whole, without a cut: the object store takes it as it
// stands. Empty for any other body, which is parsed the general way.
std::string_view plain_dictionary_body(std::string_view image, size_t from);
// The dictionary of such a body: the body less its white space at the end.
std::string_view plain_dictionary_of_body(std::string_view body);

// The first "endobj" or "N G obj" header at or after `from` found in the raw bytes, as files
// whose objects cannot be read by tokens are cut: the start of the "endobj" (when `at_endobj`)
// or of the header; the size when neither follows. Bodies that lack "endobj" thus stop at their
// neighbour instead of running to the end of the file. Also the bound of stream data whose length
// is unknown: data is no tokens.
size_t raw_object_end(std::string_view image, size_t from, bool at_endobj);

// Where the body starting at `from` ends, stream data aside: the token scan's "endobj" or next
// header, the size at the end of the text, and the raw cut for a string that stays open.
// `stream_limit` receives where a "stream" keyword after the body's dictionary may end: just
// after the keyword the scan stopped at, or the raw cut when a string stays open (such a
// dictionary is then read as the delimiters count it, as before tokens could); npos when the
// body holds no stream. The body's end is then the raw cut, for the caller to refine.
size_t object_body_end(std::string_view image, size_t from, size_t* stream_limit);

}  // namespace PelExtract
