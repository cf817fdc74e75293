/*
 * Tests PelMappedFile: open maps a file and exposes view and size, a move hands the mapping over
 * and leaves the source's view null, close clears view but keeps path, and a failed open records
 * last_error.
 */
#include "pdf/file_mapping.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace PelExtract;

TEST(FileMapping, MapsAndReportsFailures) {
  const auto path = std::filesystem::temp_directory_path() / "pellura_mapping_test.bin";
  {
    std::ofstream out(path, std::ios::binary);
    out << "%PDF-1.7 mapped";
  }
  PelMappedFile file;
  ASSERT_TRUE(file.open(path.string()));
  // 15 is the byte length of the text written above.
  EXPECT_EQ(file.size, 15u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.view), 4), "%PDF");
  PelMappedFile moved = std::move(file);
  EXPECT_EQ(file.view, nullptr);
  EXPECT_NE(moved.view, nullptr);
  moved.close();
  EXPECT_EQ(moved.view, nullptr);
  EXPECT_EQ(moved.path, path.string());
  std::filesystem::remove(path);

  PelMappedFile missing;
  // last_error starts with the name of the call that failed, "open: ".
  EXPECT_FALSE(missing.open("/nonexistent/pellura.pdf"));
  EXPECT_EQ(missing.last_error.rfind("open: ", 0), 0u);
}
