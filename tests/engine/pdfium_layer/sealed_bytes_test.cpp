/*
 * Covers how document bytes are handed over as sealed memory. sealed_copy_of_file snapshots a
 * regular file into a descriptor that no holder can write or resize. map_sealed_bytes maps a
 * descriptor only when it is fully sealed and its size matches the declared size. send_frame and
 * receive_frame carry such a descriptor alongside one message frame over a Unix socket.
 * memory_file builds descriptors with chosen seals, so each refusal rule can be tested on its own.
 */
#include "pdfium_layer/sealed_bytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdfium_layer/worker_protocol.h"

namespace {

using PelPdfium::MappedBytes;
using PelPdfium::OwnedFd;

// Creates a unique folder under /tmp and removes it, with everything inside, on destruction.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    char pattern[] = "/tmp/sealed-bytes-XXXXXX";
    // mkdtemp replaces the XXXXXX in the pattern in place and returns it.
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Copies the mapped bytes into a string so they can be compared with expected text.
std::string text_of(const MappedBytes& mapped) {
  return std::string(reinterpret_cast<const char*>(mapped.data), mapped.size);
}

// A shared memory file holding `text`, with `seals` added.
OwnedFd memory_file(const std::string& text, int seals) {
  // MFD_ALLOW_SEALING is required; without it, adding seals later with F_ADD_SEALS fails.
  OwnedFd file(::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  EXPECT_EQ(::write(file.fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // A seals value of 0 leaves the file unsealed.
  if (seals != 0) {
    EXPECT_EQ(::fcntl(file.fd, F_ADD_SEALS, seals), 0);
  }
  return file;
}

// Forbids shrinking, growing and writing: the three seals map_sealed_bytes expects.
constexpr int kAllSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

TEST(SealedBytes, TheCopyKeepsTheFileAsItWasAndCannotBeChanged) {
  TempFolder folder;
  const auto path = folder.path / "doc.pdf";
  write_file(path, "%PDF-1.7 the first text");
  uint64_t size = 0;
  const OwnedFd sealed = PelPdfium::sealed_copy_of_file(path.string(), size);
  ASSERT_TRUE(sealed);
  // 23 is the byte length of "%PDF-1.7 the first text".
  EXPECT_EQ(size, 23u);
  // The file at the path changes, shrinks or goes: the copy does not.
  write_file(path, "short");
  std::filesystem::remove(path);
  MappedBytes mapped;
  ASSERT_TRUE(PelPdfium::map_sealed_bytes(sealed.fd, size, mapped));
  EXPECT_EQ(text_of(mapped), "%PDF-1.7 the first text");
  // Whoever holds the descriptor (a worker among them) can neither write nor resize it.
  EXPECT_LT(::write(sealed.fd, "x", 1), 0);
  EXPECT_NE(::ftruncate(sealed.fd, 1), 0);
  EXPECT_NE(::ftruncate(sealed.fd, 1 << 20), 0);
  EXPECT_EQ(text_of(mapped), "%PDF-1.7 the first text");
}

TEST(SealedBytes, WhatNamesNoRegularFileIsNotCopiedAndNothingWaits) {
  TempFolder folder;
  const auto fifo = folder.path / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A fifo, a folder, a missing file, a device, an empty path and a path with an embedded NUL are
  // each refused. A fifo opened for reading would block until a writer appeared, so the test would
  // hang if the call opened it.
  for (const std::string& path :
       {fifo.string(), folder.path.string(), (folder.path / "missing.pdf").string(),
        std::string("/dev/zero"), std::string(), std::string("a\0b", 3)}) {
    // Starts at 7 so the test can show that refusal resets the size to 0.
    uint64_t size = 7;
    EXPECT_FALSE(PelPdfium::sealed_copy_of_file(path, size)) << path;
    EXPECT_EQ(size, 0u) << path;
  }
}

// The worker maps only what it can read whole and what cannot change under it: anything else is
// refused, whatever the request claims.
TEST(SealedBytes, TheWorkerRefusesEveryOtherHandoff) {
  const std::string text = "%PDF-1.7 twenty bytes";
  MappedBytes mapped;
  ASSERT_TRUE(PelPdfium::map_sealed_bytes(memory_file(text, kAllSeals).fd, text.size(), mapped));
  EXPECT_EQ(text_of(mapped), text);

  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const OwnedFd reader(pipe_ends[0]);
  const OwnedFd writer(pipe_ends[1]);
  const OwnedFd folder(::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct Case {
    const char* what;
    int fd;
    uint64_t declared;
  };
  const OwnedFd unsealed = memory_file(text, 0);
  const OwnedFd writable = memory_file(text, F_SEAL_SHRINK | F_SEAL_GROW);
  const OwnedFd shrinkable = memory_file(text, F_SEAL_WRITE | F_SEAL_GROW);
  const OwnedFd sealed = memory_file(text, kAllSeals);
  const OwnedFd empty = memory_file("", kAllSeals);
  // Each case breaks exactly one rule: a missing descriptor, a pipe, a folder, no seals, a missing
  // write seal, a missing shrink seal, a size one byte off in either direction, a declared size
  // past kMaxSealedBytes, or an empty file.
  const Case cases[] = {
      {"no descriptor", -1, text.size()},
      {"a pipe", reader.fd, text.size()},
      {"a folder", folder.fd, 0},
      {"not sealed", unsealed.fd, text.size()},
      {"writable", writable.fd, text.size()},
      {"can shrink", shrinkable.fd, text.size()},
      {"shorter than declared", sealed.fd, text.size() + 1},
      {"longer than declared", sealed.fd, text.size() - 1},
      {"past the largest", sealed.fd, PelPdfium::kMaxSealedBytes + 1},
      {"empty", empty.fd, 0},
  };
  for (const Case& handoff : cases) {
    MappedBytes refused;
    EXPECT_FALSE(PelPdfium::map_sealed_bytes(handoff.fd, handoff.declared, refused))
        << handoff.what;
    // A refused mapping leaves data null.
    EXPECT_EQ(refused.data, nullptr) << handoff.what;
  }
}

// A descriptor sent with a frame arrives with it, and only with it.
TEST(SealedBytes, ADescriptorTravelsWithItsFrame) {
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  const OwnedFd module_end(sockets[0]);
  const OwnedFd worker_end(sockets[1]);
  const std::string text = "%PDF-1.7 sent";
  const OwnedFd sealed = memory_file(text, kAllSeals);
  PelPdfium::MessageWriter with(PelPdfium::WorkerMessage::kEditor);
  with.put_u64(1);
  PelPdfium::MessageWriter without(PelPdfium::WorkerMessage::kEditor);
  without.put_u64(2);
  // Only the first frame carries the sealed descriptor.
  ASSERT_TRUE(PelPdfium::send_frame(module_end.fd, with, {}, sealed.fd));
  ASSERT_TRUE(PelPdfium::send_frame(module_end.fd, without));

  std::vector<uint8_t> body;
  int passed = -1;
  ASSERT_TRUE(PelPdfium::receive_frame(worker_end.fd, body, passed));
  // Takes ownership of the received descriptor so it is closed when the test ends.
  const OwnedFd received(passed);
  ASSERT_TRUE(received);
  MappedBytes mapped;
  ASSERT_TRUE(PelPdfium::map_sealed_bytes(received.fd, text.size(), mapped));
  EXPECT_EQ(text_of(mapped), text);
  PelPdfium::MessageReader first(body);
  // Reads the message kind first to move past it to the payload.
  first.kind();
  EXPECT_EQ(first.get_u64(), 1u);

  ASSERT_TRUE(PelPdfium::receive_frame(worker_end.fd, body, passed));
  // The second frame arrives with -1, so a descriptor does not carry over to the next frame.
  EXPECT_EQ(passed, -1);
  PelPdfium::MessageReader second(body);
  second.kind();
  EXPECT_EQ(second.get_u64(), 2u);
}

}  // namespace
