/*
 * Checks write_output_file, which writes a byte span to a path and returns written or cannot_open,
 * optionally with a reason. Each test works inside a folder named after the process id, which is
 * wiped and recreated on construction and removed on destruction. An existing regular file must be
 * overwritten in place, keeping its mode, its hard links and any symbolic link that leads to it.
 * Special files must keep their type. A failed open must create nothing and report the system's
 * error text.
 */
#include "pdf/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace PelExtract;

namespace {

namespace fs = std::filesystem;

struct TempFolder {
  fs::path path = fs::temp_directory_path() /
                  ("pellura_output_file_" + std::to_string(::getpid()));
  TempFolder() {
    // remove_all first clears anything left by an earlier process that had the same id.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempFolder() { fs::remove_all(path); }
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

PelOutputFileResult write(const fs::path& path, const std::string& bytes) {
  return write_output_file(path.string(),
                           {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

struct stat stat_of(const fs::path& path) {
  // The struct is zeroed, so if stat fails the checks compare against zeros and fail instead of
  // reading garbage.
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info;
}

}  // namespace

TEST(OutputFile, RegularFilesAreReplacedAndLinksKept) {
  TempFolder folder;
  const fs::path out = folder.path / "out.pdf";
  ASSERT_EQ(write(out, "new file"), PelOutputFileResult::written);
  EXPECT_EQ(read_file(out), "new file");
  ::chmod(out.c_str(), 0640);
  ASSERT_EQ(write(out, "second"), PelOutputFileResult::written);
  EXPECT_EQ(read_file(out), "second");
  EXPECT_EQ(stat_of(out).st_mode & 07777, 0640u);

  // A second name of the same file sees the new bytes: the file is written in place.
  const fs::path other = folder.path / "other.pdf";
  fs::create_hard_link(out, other);
  ASSERT_EQ(write(other, "in place"), PelOutputFileResult::written);
  EXPECT_EQ(read_file(out), "in place");
  // A link count of 2 shows the hard link survived, which writing to a new file and renaming it
  // over the old one would break.
  EXPECT_EQ(stat_of(out).st_nlink, 2u);

  const fs::path link = folder.path / "link.pdf";
  fs::create_symlink(other, link);
  ASSERT_EQ(write(link, "through"), PelOutputFileResult::written);
  // The symbolic link itself stays a link, and the write goes to the file it names.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(out), "through");

  // Nothing but the three names is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 3);
}

TEST(OutputFile, SpecialFilesStayWhatTheyAre) {
  TempFolder folder;
  ASSERT_EQ(write("/dev/null", "discarded"), PelOutputFileResult::written);
  // /dev/null accepts the write and is still a character device afterwards.
  EXPECT_TRUE(S_ISCHR(stat_of("/dev/null").st_mode));

  const fs::path fifo = folder.path / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Nobody reads from the FIFO, and the write fails instead of waiting for a reader.
  EXPECT_EQ(write(fifo, "nobody reads"), PelOutputFileResult::cannot_open);
  EXPECT_TRUE(S_ISFIFO(stat_of(fifo).st_mode));

  const std::string with_nul = (folder.path / "a.pdf").string() + std::string("\0b", 2);
  EXPECT_EQ(write_output_file(with_nul, {}), PelOutputFileResult::cannot_open);
  EXPECT_EQ(write(folder.path, "x"), PelOutputFileResult::cannot_open);
  EXPECT_EQ(write(folder.path / "missing" / "out.pdf", "x"), PelOutputFileResult::cannot_open);
  EXPECT_EQ(write("", "x"), PelOutputFileResult::cannot_open);
  // After all these refusals only the FIFO is left in the folder: no failed open created a file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);

  // Each refusal says why, as the system words it.
  const struct {
    std::string path;
    const char* reason;
  } refusals[] = {
      {fifo.string(), "No such device or address"},
      {with_nul, "Invalid argument"},
      {folder.path.string(), "Is a directory"},
      {(folder.path / "missing" / "out.pdf").string(), "No such file or directory"},
      {"", "No such file or directory"},
  };
  for (const auto& refusal : refusals) {
    std::string reason;
    EXPECT_EQ(write_output_file(refusal.path, {}, &reason), PelOutputFileResult::cannot_open);
    EXPECT_EQ(reason, refusal.reason) << refusal.path;
  }
}
