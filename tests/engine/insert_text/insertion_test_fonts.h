// Font files the insertion tests use: the built-in insertion fonts copied at build time.
#pragma once

#include <string>

namespace PelTest {

inline std::string builtin_font_path(const std::string& name) {
  return std::string(PELLURA_SOURCE_DIR) + "/fonts/" + name + ".otf";
}

}  // namespace PelTest
