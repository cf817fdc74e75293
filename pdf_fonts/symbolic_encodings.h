// Code-to-Unicode tables of four symbolic font families: TeX math italic (cmmi), TeX math symbols
// (cmsy), Symbol and ZapfDingbats.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace PelExtract {

using SymbolicEncodingMap = std::unordered_map<std::int32_t, std::int32_t>;

const SymbolicEncodingMap& tex_math_italic_map();
const SymbolicEncodingMap& tex_math_symbol_map();
const SymbolicEncodingMap& symbol_font_map();
const SymbolicEncodingMap& dingbats_font_map();

}  // namespace PelExtract
