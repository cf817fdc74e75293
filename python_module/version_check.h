// The interpreter check made before the module is created: the module is built for one CPython
// minor version and refuses any other (3.14 accepts "3.14.0 ..." but not "3.13.7" or "3.140").
#pragma once

#include <cstring>
#include <string_view>

namespace PelPython {

inline bool python_version_compatible(std::string_view compiled, std::string_view runtime) {
  if (runtime.substr(0, compiled.size()) != compiled) return false;
  if (runtime.size() == compiled.size()) return true;
  const char next = runtime[compiled.size()];
  return next < '0' || next > '9';
}

}  // namespace PelPython
