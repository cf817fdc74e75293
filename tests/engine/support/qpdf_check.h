// Runs the independent checker "qpdf --check" on PDF bytes.
#pragma once

#include <string>
#include <string_view>

namespace PelTest {

bool qpdf_available();
// True when qpdf reports neither errors nor warnings; `report` receives its output.
bool qpdf_check(std::string_view pdf, std::string* report = nullptr);

}  // namespace PelTest
