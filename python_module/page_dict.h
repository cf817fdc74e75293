// The page dictionary of get_dict and get_rawdict: blocks, lines, spans and, for the raw form,
// characters, in display space.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

#include "extract/text_page.h"

namespace PelPython {

// Needs the interpreter lock.
pybind11::dict page_to_pydict(const PelExtract::PelTextPage& page, std::int32_t page_index,
                              bool include_chars, bool sort);

}  // namespace PelPython
