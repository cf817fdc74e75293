// PDF names as the bytes they stand for: "#xx" escapes read, so that /F#6Dx and /Fmx are one name.
#pragma once

#include <string>
#include <string_view>

namespace PelExtract {

// The bytes of a name written without its slash. A "#" followed by two hexadecimal digits is
// the byte they give; any other "#" (and "#00", which no name may hold) stays as written.
std::string decode_pdf_name(std::string_view raw);
// The same into `name`, whose storage is reused.
void decode_pdf_name_into(std::string_view raw, std::string& name);

}  // namespace PelExtract
