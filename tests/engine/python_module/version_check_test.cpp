/*
 * Tests that python_version_compatible accepts a runtime version only when it starts with the
 * compiled major and minor version and the next character, if any, is not a digit: 3.14rc1 passes,
 * 3.140.0 fails.
 */
#include "python_module/version_check.h"

#include <gtest/gtest.h>

TEST(PythonVersionCheck, AcceptsOnlyTheCompiledMinorVersion) {
  struct Case {
    const char* runtime;
    bool accepted;
  };
  const Case cases[] = {
      {"3.14.0 (main, Oct  7 2025) [GCC 15.2.0]", true},
      {"3.14.10", true},
      {"3.14", true},
      {"3.14rc1", true},
      {"3.13.7 (main) [GCC]", false},
      {"3.140.0", false},
      {"3.1", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PelPython::python_version_compatible("3.14", c.runtime), c.accepted) << c.runtime;
  }
}
