// The page JSON of get_json, get_images_json and get_all_dicts_json: the page dictionary's
// structure with the pictures of image blocks, keys in byte order.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "extract/text_page.h"

namespace PelPython {

// Makes no Python object: runs without the interpreter lock and on worker threads.
nlohmann::json page_to_json(const PelExtract::PelTextPage& page, std::int32_t page_index,
                            bool include_chars, bool sort);

// The compact text of page_to_json (as dump_compact_json writes it), written directly.
std::string page_json_text(const PelExtract::PelTextPage& page, std::int32_t page_index,
                           bool include_chars, bool sort);
// The same text appended to `out`.
void append_page_json_text(std::string& out, const PelExtract::PelTextPage& page, std::int32_t page_index,
                           bool include_chars, bool sort);

// Compact text: no indentation, no spaces, non-ASCII as UTF-8. Bytes that are not UTF-8 are
// written as U+FFFD rather than failing the page.
std::string dump_compact_json(const nlohmann::json& value);

// The image blocks of the page JSON, as a JSON array.
nlohmann::json image_blocks_json(const nlohmann::json& page);

}  // namespace PelPython
