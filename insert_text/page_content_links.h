#pragma once
// What text and rectangle insertion share per page: the display matrix of the page box and the
// rewrite of a page's /Contents that brackets the old content and appends the new stream.

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "extract/page_box.h"
#include "pdf/dict_text.h"
#include "pdf/object_store.h"

namespace PelExtract {

struct PelPdfDocument;

// User space to display space from the crop box as written and /Rotate snapped to 90 degrees.
PelMatrix box_display_matrix(const PelPageBox& box);
// Identity for a singular matrix.
PelMatrix invert_matrix(const PelMatrix& m);

struct ContentStreamNumbers {
  int32_t save = 0;     // q
  int32_t restore = 0;  // Q
  int32_t content = 0;  // the new stream
};

// Loads an object for the rewrite (the caller decides which lock to hold).
using ObjectLoader = std::function<PelPdfObject(int32_t number)>;

// Rewrites the /Contents entry of `page_dict`: an array gets save, old streams, restore, new; a
// reference to a stream becomes such an array; a reference to an array object leaves the page
// alone and sets `array_object_text` to that object rewritten (else it stays empty); a page
// without /Contents, or whose value is neither, gets the new stream alone. An array object
// already rewritten for another page of the same update (`rewritten_arrays`) is not rewritten
// again, which would drop that page's stream: this page gets an array of its own instead.
void link_page_content(std::string& page_dict, const ContentStreamNumbers& numbers,
                       const ObjectLoader& load, const std::set<int32_t>& rewritten_arrays,
                       std::string& array_object_text, int32_t& array_object_number);

// The first of `count` consecutive numbers for an insertion's new objects. Throws
// std::overflow_error (kNoObjectNumbersLeft) when the file already uses the numbers up to the
// highest one: the update could not be written, and the caller must not take it for done.
int32_t take_new_object_numbers(PelPdfDocument& document, int64_t count);
inline constexpr const char* kNoObjectNumbersLeft =
    "No object numbers left for new objects: the file uses the highest object number";

// The text of a save or restore stream object whose data is LF, `op`, LF.
std::string bracket_stream_object(int32_t number, char op);

}  // namespace PelExtract
