/*
 * Encodes and decodes the worker messages and moves them over a stream socket. MessageWriter
 * appends values as raw bytes; MessageReader reads them back in the same order, turning `ok` false
 * at the first read past the end and then yielding zeros and empty views, so a caller can read
 * every field and check `ok` once. send_frame and receive_frame move one frame, a 32-bit length
 * and then the body, carrying at most one descriptor. put_page_drawings and get_page_drawings turn
 * PageDrawings into a body and back, sending each shared dash array once.
 */
#include "pdfium_layer/worker_protocol.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "pdfium_layer/page_drawings.h"

namespace PelPdfium {

// Values go in the host's own byte order and float layout, so only a reader on the same machine
// reads them back.
void MessageWriter::put_raw(const void* data, size_t size) {
  const auto* begin = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), begin, begin + size);
}

void MessageWriter::put_bytes(std::span<const uint8_t> data) {
  // A 32-bit length, then the bytes; get_bytes reads them back as a view into the body.
  put_u32(static_cast<uint32_t>(data.size()));
  put_raw(data.data(), data.size());
}

void MessageWriter::put_string(std::string_view text) {
  put_bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

bool MessageReader::get_raw(void* data, size_t size) {
  // Comparing `size` with what is left, not `at + size` with the total, cannot overflow, since
  // `at` never passes the body's size.
  if (!ok || size > bytes.size() - at) {
    ok = false;
    std::memset(data, 0, size);
    return false;
  }
  std::memcpy(data, bytes.data() + at, size);
  at += size;
  return true;
}

uint8_t MessageReader::get_u8() {
  uint8_t value = 0;
  get_raw(&value, 1);
  return value;
}

uint32_t MessageReader::get_u32() {
  uint32_t value = 0;
  get_raw(&value, 4);
  return value;
}

int32_t MessageReader::get_i32() {
  int32_t value = 0;
  get_raw(&value, 4);
  return value;
}

uint64_t MessageReader::get_u64() {
  uint64_t value = 0;
  get_raw(&value, 8);
  return value;
}

float MessageReader::get_f32() {
  float value = 0;
  get_raw(&value, 4);
  return value;
}

std::span<const uint8_t> MessageReader::get_bytes() {
  const uint32_t size = get_u32();
  if (!ok || size > bytes.size() - at) {
    ok = false;
    return {};
  }
  // The view points into the reader's body and stays valid only while that body lives:
  // hold_document keeps the vector for this reason.
  const std::span<const uint8_t> view = bytes.subspan(at, size);
  at += size;
  return view;
}

std::string MessageReader::get_string() {
  const std::span<const uint8_t> view = get_bytes();
  return std::string(reinterpret_cast<const char*>(view.data()), view.size());
}

namespace {

// Keeps the first descriptor a message carried in `passed` and closes any other.
void take_passed(msghdr& header, int& passed) {
  for (cmsghdr* control = CMSG_FIRSTHDR(&header); control;
       control = CMSG_NXTHDR(&header, control)) {
    // Only descriptors passed with SCM_RIGHTS count; any other control message is skipped.
    if (control->cmsg_level != SOL_SOCKET || control->cmsg_type != SCM_RIGHTS) continue;
    // The number of descriptors in this message, taken from its length.
    const size_t count = (control->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int received = -1;
      std::memcpy(&received, CMSG_DATA(control) + i * sizeof(int), sizeof received);
      // Only the first descriptor is kept; any extra one is closed, so a peer that sends several
      // leaves nothing open here.
      if (passed < 0)
        passed = received;
      else
        ::close(received);
    }
  }
}

// Reads `size` bytes, keeping a descriptor sent with them (take_passed).
bool read_all(int fd, uint8_t* data, size_t size, int& passed) {
  while (size > 0) {
    iovec part{data, size};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    // MSG_CMSG_CLOEXEC marks received descriptors close-on-exec, so none of them passes into a
    // process this one spawns.
    const ssize_t got = ::recvmsg(fd, &header, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0 && header.msg_controllen > 0) take_passed(header, passed);
    // A return of 0 means the peer closed; a descriptor already received stays in `passed` for
    // receive_frame to close.
    if (got <= 0) return false;
    data += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

// The length and the body go in one call where the socket takes them whole: the reader, woken by
// the length, finds the body there rather than waiting again.
bool send_frame(int fd, const MessageWriter& message, std::span<const uint8_t> tail,
                int passed) {
  const size_t body = message.bytes.size() + tail.size();
  // The separate check on the tail also stops the sum from wrapping round to a small value.
  if (body > kMaxFrameBytes || tail.size() > kMaxFrameBytes) return false;
  uint32_t length = static_cast<uint32_t>(body);
  iovec parts[3] = {{&length, sizeof length},
                    {const_cast<uint8_t*>(message.bytes.data()), message.bytes.size()},
                    {const_cast<uint8_t*>(tail.data()), tail.size()}};
  msghdr header{};
  header.msg_iov = parts;
  // An empty tail is left out of the gather list.
  header.msg_iovlen = tail.empty() ? 2 : 3;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (passed >= 0) {
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* carried = CMSG_FIRSTHDR(&header);
    carried->cmsg_level = SOL_SOCKET;
    carried->cmsg_type = SCM_RIGHTS;
    carried->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(carried), &passed, sizeof passed);
  }
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error rather than a SIGPIPE that would
    // end the process.
    const ssize_t sent = ::sendmsg(fd, &header, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    // The descriptor went with the first bytes.
    header.msg_control = nullptr;
    header.msg_controllen = 0;
    // What is left of the parts after a short write.
    size_t done = static_cast<size_t>(sent);
    // Parts of 4, 10 and 100 bytes with 20 sent: the first two (14) are dropped, and the third
    // goes on from 6 bytes in with 94 left.
    while (header.msg_iovlen > 0 && done >= header.msg_iov->iov_len) {
      done -= header.msg_iov->iov_len;
      ++header.msg_iov;
      --header.msg_iovlen;
    }
    if (header.msg_iovlen == 0) return true;
    header.msg_iov->iov_base = static_cast<uint8_t*>(header.msg_iov->iov_base) + done;
    header.msg_iov->iov_len -= done;
  }
}

bool receive_frame(int fd, std::vector<uint8_t>& body, int& passed) {
  // Reset first, so a caller that gets false never holds a descriptor.
  passed = -1;
  uint32_t length = 0;
  bool whole = read_all(fd, reinterpret_cast<uint8_t*>(&length), sizeof length, passed) &&
               length <= kMaxFrameBytes;
  if (whole) {
    body.resize(length);
    whole = read_all(fd, body.data(), length, passed);
  }
  // On a failure any descriptor already received is closed here, leaving the caller owning
  // nothing.
  if (!whole && passed >= 0) {
    ::close(passed);
    passed = -1;
  }
  return whole;
}

MessageWriter failure_message(WorkerFailure failure, std::string_view text) {
  // A failure answer: the kFailed kind, the failure code, then the text.
  MessageWriter message(WorkerMessage::kFailed);
  message.put_u32(static_cast<uint32_t>(failure));
  message.put_string(text);
  return message;
}

namespace {

void put_color(MessageWriter& message, const DrawingColor& color) {
  message.put_u8(color.pattern ? 1 : 0);
  message.put_u32(static_cast<uint32_t>(color.components.size()));
  for (float component : color.components) message.put_f32(component);
  message.put_f32(color.alpha);
}

DrawingColor get_color(MessageReader& message) {
  DrawingColor color;
  color.pattern = message.get_u8() != 0;
  const uint32_t count = message.get_u32();
  // A count above four marks the message bad rather than reading that many floats.
  if (count > 4) {
    message.ok = false;
    return color;
  }
  for (uint32_t i = 0; i < count; ++i) color.components.push_back(message.get_f32());
  color.alpha = message.get_f32();
  return color;
}

// Marks a record with no dash array; real numbers are indices into the table sent before the
// records.
constexpr uint32_t kNoDashes = 0xFFFFFFFF;

}  // namespace

void put_page_drawings(MessageWriter& message, const PageDrawings& drawings) {
  message.put_u8(drawings.within_budget ? 1 : 0);
  message.put_i32(drawings.path_count);
  message.put_string(drawings.failure);
  // Arrays are matched by address, not by content: records sharing one array send it once, while
  // equal arrays held apart are sent twice. With A and B on array p and C on q, the table is [p,
  // q], and A and B send 0 while C sends 1.
  std::unordered_map<const std::vector<float>*, uint32_t> dash_numbers;
  std::vector<const std::vector<float>*> dash_arrays;
  for (const DrawingRecord& record : drawings.records) {
    const std::vector<float>* dashes = record.style.dashes.get();
    if (dashes && dash_numbers.emplace(dashes, dash_arrays.size()).second)
      dash_arrays.push_back(dashes);
  }
  message.put_u32(static_cast<uint32_t>(dash_arrays.size()));
  for (const std::vector<float>* dashes : dash_arrays) {
    message.put_u32(static_cast<uint32_t>(dashes->size()));
    message.put_raw(dashes->data(), dashes->size() * sizeof(float));
  }
  message.put_u32(static_cast<uint32_t>(drawings.records.size()));
  for (const DrawingRecord& record : drawings.records) {
    // Any type other than "stroke" goes as fill.
    message.put_u8(record.type == "stroke" ? 1 : 0);
    message.put_u32(static_cast<uint32_t>(record.items.size()));
    for (const PathItem& item : record.items) {
      message.put_i32(item.cmd);
      message.put_raw(item.pts.data(), sizeof item.pts);
    }
    message.put_raw(record.ctm.data(), sizeof record.ctm);
    put_color(message, record.fill);
    put_color(message, record.stroke);
    const StrokeStyle& style = record.style;
    message.put_f32(style.line_width);
    message.put_i32(style.start_cap);
    message.put_i32(style.dash_cap);
    message.put_i32(style.end_cap);
    message.put_i32(style.line_join);
    message.put_f32(style.miter_limit);
    message.put_f32(style.dash_phase);
    // at() finds every non-null array, since the first pass numbered each of them.
    message.put_u32(style.dashes ? dash_numbers.at(style.dashes.get()) : kNoDashes);
    message.put_raw(record.clip.data(), sizeof record.clip);
    message.put_i32(record.path_index);
  }
}

bool get_page_drawings(MessageReader& message, PageDrawings& drawings) {
  // Reset first, so nothing of an earlier page is left; on a false return `drawings` still holds
  // what was read before the failure.
  drawings = PageDrawings{};
  drawings.within_budget = message.get_u8() != 0;
  drawings.path_count = message.get_i32();
  drawings.failure = message.get_string();
  const uint32_t dash_count = message.get_u32();
  std::vector<DashArray> dash_arrays;
  for (uint32_t i = 0; i < dash_count && message.ok; ++i) {
    const uint32_t size = message.get_u32();
    // A size the rest of the body cannot hold as floats is refused before the vector is allocated;
    // the return yields false.
    if (size > (message.bytes.size() - message.at) / sizeof(float)) return message.ok = false;
    auto dashes = std::make_shared<std::vector<float>>(size);
    message.get_raw(dashes->data(), size * sizeof(float));
    // The arrays are shared, so records that name one number share one vector, as they did on the
    // sending side.
    dash_arrays.push_back(std::move(dashes));
  }
  const uint32_t record_count = message.get_u32();
  // Each record takes more than 64 bytes: a count past what the body holds is refused.
  if (record_count > message.bytes.size() / 64) return message.ok = false;
  drawings.records.reserve(record_count);
  for (uint32_t i = 0; i < record_count && message.ok; ++i) {
    DrawingRecord record;
    record.type = message.get_u8() ? "stroke" : "fill";
    const uint32_t item_count = message.get_u32();
    // Each item takes a 4-byte command plus its points; a count the rest of the body cannot hold
    // is refused before the resize.
    if (item_count > (message.bytes.size() - message.at) / (4 + sizeof(PathItem::pts)))
      return message.ok = false;
    record.items.resize(item_count);
    for (PathItem& item : record.items) {
      item.cmd = message.get_i32();
      message.get_raw(item.pts.data(), sizeof item.pts);
    }
    message.get_raw(record.ctm.data(), sizeof record.ctm);
    record.fill = get_color(message);
    record.stroke = get_color(message);
    StrokeStyle& style = record.style;
    style.line_width = message.get_f32();
    style.start_cap = message.get_i32();
    style.dash_cap = message.get_i32();
    style.end_cap = message.get_i32();
    style.line_join = message.get_i32();
    style.miter_limit = message.get_f32();
    style.dash_phase = message.get_f32();
    const uint32_t dash_number = message.get_u32();
    if (dash_number != kNoDashes) {
      // A number past the table is refused rather than read out of bounds.
      if (dash_number >= dash_arrays.size()) return message.ok = false;
      style.dashes = dash_arrays[dash_number];
    }
    message.get_raw(record.clip.data(), sizeof record.clip);
    record.path_index = message.get_i32();
    drawings.records.push_back(std::move(record));
  }
  return message.ok;
}

}  // namespace PelPdfium
