#pragma once
// Subset tags of inserted fonts: the six capital letters before "+" in a font's name, which
// must differ from the tag of every other font of the document.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace PelExtract {

struct PelPdfDocument;

// Every tag ("/" followed by six capital letters and "+") written in `text`.
void collect_subset_tags(std::string_view text, std::set<std::string>& tags);

// The tags written anywhere in the document's objects, those inside object streams included:
// font names, descriptor names, resource names.
std::set<std::string> subset_tags_in_use(PelPdfDocument& document);

// The tag of slot `k` of bucket [bold][italic] when it is free, else the first free variant of it;
// the chosen tag is added to `taken`.
std::string take_subset_tag(size_t k, int bold, int italic, std::set<std::string>& taken);

}  // namespace PelExtract
