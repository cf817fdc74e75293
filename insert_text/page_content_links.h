#pragma once
// What text and rectangle insertion share per page: the display matrix of the page box and the
// rewrite of a page's /Contents that brackets the old content and appends the new stream.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "extract/page_box.h"
#include "pdf/dict_text.h"
#include "pdf/fallback_page_tree.h"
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
  int32_t close = 0;    // closes what the old content left open, before the restore; 0 for none
  int32_t content = 0;  // the new stream
};

// The /Contents value of a page given new content: the streams the page draws, as the page reads
// find them, between the save stream and the restore stream (the closing stream, when there is
// one, just before the restore), then the new stream; the new stream alone for a page that draws
// nothing. Always a value of the page's own: an array object that other pages may share is
// neither named nor rewritten, and entries that are no streams are not carried over.
std::string linked_contents_value(const std::vector<int32_t>& old_streams,
                                  const ContentStreamNumbers& numbers);
// The streams that value names, in its order.
std::vector<int32_t> linked_content_streams(const std::vector<int32_t>& old_streams,
                                            const ContentStreamNumbers& numbers);

// The page's dictionary as an insertion writes it: its entries cleaned (pdf/clean_dict.h),
// /Contents set to `contents`, and /Resources to `resources` unless that is empty.
std::string written_page_dict(std::string_view page_dict, std::string contents,
                              std::string resources);

// The resources the page reads (its own or inherited, inline or by reference), written as a
// dictionary of its own whose /Font also holds `font_entries` (resource names and references).
// Resources that cannot be read as a dictionary give one holding the fonts alone.
std::string resources_with_fonts(PelPdfDocument& document, int32_t page_index,
                                 std::string_view font_entries);

// Where the page's new fonts are written, so that every value keeps the form the input gave it:
// into the font dictionary object that the page's own resources name by reference, else into the
// resources object that the page names by reference (`resources`, from resources_with_fonts),
// each written anew in `replaced_objects` while the page's dictionary keeps its /Resources; the
// result is then empty. Otherwise (resources inline or inherited, or an object another page of
// the call already had written differently) the result is `resources`, for the page's own
// dictionary.
std::string resources_kept_in_place(PelPdfDocument& document, std::string_view page_dict,
                                    std::string_view font_entries, std::string resources,
                                    std::map<int32_t, std::string>& replaced_objects);

// The page object an insertion rewrites for page `index`: the page tree's, or for a page of the
// fallback scan the dictionary `tree` gives it.
PelPdfObject writable_page_object(PelPdfDocument& document, const PelFallbackPageTree& tree,
                                  int32_t index);
// Adds the fallback tree (when there is one) to the update, every fallback page included; false
// when it cannot be named from a catalog.
bool add_fallback_pages(PelPdfDocument& document, const PelFallbackPageTree& tree,
                        std::map<int32_t, std::string>& replaced_objects);

// Copies, in `replaced_objects`, of the old content streams in `streams_by_page` whose stated
// /Length does not end at their "endstream" (this module reads up to the keyword): each under
// its own number, its /Length that of its data. Readers that take the stated length would read
// on past the keyword, into the content an update appends after it.
void add_content_with_true_lengths(PelPdfDocument& document,
                                   const std::map<int32_t, std::vector<int32_t>>& streams_by_page,
                                   std::map<int32_t, std::string>& replaced_objects);

// The first of `count` consecutive numbers for an insertion's new objects. Throws
// std::overflow_error (kNoObjectNumbersLeft) when the file already uses the numbers up to the
// highest one: the update could not be written, and the caller must not take it for done.
int32_t take_new_object_numbers(PelPdfDocument& document, int64_t count);
inline constexpr const char* kNoObjectNumbersLeft =
    "No object numbers left for new objects: the file uses the highest object number";

// The text of a save or restore stream object whose data is LF, `op`, LF.
std::string bracket_stream_object(int32_t number, char op);
// The text of an unfiltered stream object holding `data`.
std::string plain_stream_object(int32_t number, std::string_view data);
// "N G obj", the dictionary, "endobj": a rewritten object that keeps its number and generation.
std::string object_text(const PelPdfObject& object, std::string_view dict_text);

}  // namespace PelExtract
