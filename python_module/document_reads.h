// The read-side method bodies of Document: page rectangle, page texts, dictionaries, blocks,
// images, JSON, font base names and the page cache.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <string>

#include "python_module/document_bindings.h"

namespace PelPython {

// Held: the interpreter lock is kept for the whole call.
std::array<float, 4> document_page_rect(PyPelDocument& self, std::int32_t page_index);
std::string document_extract_text(PyPelDocument& self, std::int32_t page_index);
pybind11::dict document_get_page_font_basenames(PyPelDocument& self, std::int32_t page_index);

// These release the interpreter lock while the engine works and take it back to build the result.
std::string document_get_text_plain(PyPelDocument& self, std::int32_t page_index, bool sort);
pybind11::dict document_get_dict(PyPelDocument& self, std::int32_t page_index, bool sort);
pybind11::dict document_get_rawdict(PyPelDocument& self, std::int32_t page_index, bool sort);
pybind11::list document_get_blocks(PyPelDocument& self, std::int32_t page_index, bool sort);
pybind11::list document_get_images(PyPelDocument& self, std::int32_t page_index);
std::string document_get_json(PyPelDocument& self, std::int32_t page_index, bool include_chars,
                              bool sort);
std::string document_get_images_json(PyPelDocument& self, std::int32_t page_index);

}  // namespace PelPython
