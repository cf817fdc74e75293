/*
 * Rejects a bytearray "path" that holds PDF data instead of a file name.
 */
#include "python_module/path_argument.h"

namespace PelPython {

void refuse_data_given_as_path(const PelPathArgument& argument, std::string_view class_name) {
  if (!argument.from_bytearray) return;
  // The explicit length 3 keeps the NUL in the set; built from the C string alone, the view would
  // stop at that NUL and come out empty.
  if (argument.path.find_first_of(std::string_view("\0\n\r", 3)) == std::string::npos) return;
  throw pybind11::type_error(
      std::string(class_name) +
      "() takes a PDF's data as bytes or a file's path as str; this bytearray holds no path (it "
      "has a NUL byte or a line break): pass bytes(data) to open it as PDF data");
}

}  // namespace PelPython
