/*
 * Builds PDF files in memory for tests. PdfWriter keeps object bodies in a map ordered by number,
 * and build lays them out in that order, packs non-stream objects into object streams when asked,
 * and then writes classic, stream or hybrid cross-reference data whose offsets are measured from
 * the output string as it grows. build refreshes offsets and xref_offset on every call. The append
 * functions extend an existing file and link the new section to the old one through the number
 * after its last "startxref".
 */
#include "tests/engine/support/pdf_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace PelTest {

namespace {

// A classic cross-reference entry of exactly 20 bytes; offset 15, generation 0, type 'n' gives
// "0000000015 00000 n \n".
std::string offset_line(size_t offset, int generation, char type) {
  char line[32];
  std::snprintf(line, sizeof line, "%010zu %05d %c \n", offset, generation, type);
  return line;
}

// Writes the low `width` bytes of `value` most significant first; value 65535 at width 2 gives FF
// FF, any higher bits are dropped and width 0 writes nothing.
void put_be(std::string& out, uint64_t value, int width) {
  for (int k = width - 1; k >= 0; --k) out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
}

}  // namespace

std::string zlib_compress(std::string_view data, int level) {
  // compressBound is zlib's worst-case output size, so the buffer always fits; compress2 then
  // lowers `length` to the real size, which the resize keeps.
  uLongf length = compressBound(static_cast<uLong>(data.size()));
  std::string out(length, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                level) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(length);
  return out;
}

// /Length counts the stored bytes, after compression when `flate`; the newline before "endstream"
// is not counted.
std::string stream_object(std::string_view dict_entries, std::string_view data, bool flate) {
  const std::string stored = flate ? zlib_compress(data) : std::string(data);
  std::string out = "<< ";
  out += dict_entries;
  if (flate) out += " /Filter /FlateDecode";
  out += " /Length " + std::to_string(stored.size()) + " >>\nstream\n";
  out += stored;
  out += "\nendstream";
  return out;
}

// One above the highest number in use, so gaps left by set are never filled; an empty writer
// starts at 1.
int PdfWriter::next_number() const { return objects.empty() ? 1 : objects.rbegin()->first + 1; }

int PdfWriter::add(std::string body) {
  const int number = next_number();
  set(number, std::move(body));
  return number;
}

// Replaces any object already under this number and marks it as not a stream.
void PdfWriter::set(int number, std::string body) { objects[number] = Object{std::move(body), false}; }

int PdfWriter::add_stream(std::string_view dict_entries, std::string_view data, bool flate) {
  const int number = next_number();
  set_stream(number, dict_entries, data, flate);
  return number;
}

void PdfWriter::set_stream(int number, std::string_view dict_entries, std::string_view data,
                           bool flate) {
  objects[number] = Object{stream_object(dict_entries, data, flate), true};
}

// In Place, type 1 means `a` is a file offset and `b` a generation, type 2 means `a` is the object
// stream's number and `b` the index inside it, and type 0 is a free entry.
std::string PdfWriter::build(const PdfWriteOptions& options) {
  offsets.clear();
  std::string out = options.header;
  // Where each object lives: type 1 (offset) or type 2 (object stream, index).
  struct Place {
    int type = 0;
    uint64_t a = 0;
    uint64_t b = 0;
  };
  std::map<int, Place> places;
  // Object streams and the cross-reference stream take numbers above every stored object.
  int next = next_number();

  const auto generation_of = [&](int number) {
    const auto it = generations.find(number);
    return it == generations.end() ? 0 : it->second;
  };
  const auto root_reference = [&] {
    return std::to_string(root) + " " + std::to_string(generation_of(root)) + " R";
  };
  const auto write_object = [&](int number, const std::string& body) {
    offsets[number] = out.size();
    places[number] = Place{1, out.size(), static_cast<uint64_t>(generation_of(number))};
    out += std::to_string(number) + " " + std::to_string(generation_of(number)) + " obj\n" + body +
           "\nendobj\n";
  };

  std::vector<int> packed;
  for (const auto& [number, object] : objects) {
    // Stream objects are always written directly; only other objects are packed, and only when
    // object_streams is set.
    if (options.object_streams && !object.is_stream) {
      packed.push_back(number);
    } else {
      write_object(number, object.body);
    }
  }
  // Packs in chunks of objects_per_stream; 250 packed objects at 100 per stream give three streams
  // holding 100, 100 and 50.
  for (size_t start = 0; start < packed.size();
       start += static_cast<size_t>(options.objects_per_stream)) {
    const size_t end = std::min(packed.size(), start + options.objects_per_stream);
    const int stream_number = next++;
    std::string header;
    std::string bodies;
    for (size_t k = start; k < end; ++k) {
      // Each header pair gives the object number and its offset counted from the first body, and
      // /First is the header length, so a reader finds body k at /First plus that offset.
      header += std::to_string(packed[k]) + " " + std::to_string(bodies.size()) + " ";
      bodies += objects[packed[k]].body + "\n";
      places[packed[k]] = Place{2, static_cast<uint64_t>(stream_number), k - start};
    }
    const std::string entries = "/Type /ObjStm /N " + std::to_string(end - start) +
                                " /First " + std::to_string(header.size());
    write_object(stream_number, stream_object(entries, header + bodies,
                                              options.compress_object_streams));
  }

  // Writes entries for numbers 0 through `self`, the cross-reference stream itself. With
  // `compressed_only` (the hybrid case) directly stored objects other than itself become free
  // entries, leaving them to the classic table, while packed objects keep their type 2 rows.
  const auto xref_stream = [&](int self, bool compressed_only, const std::string& extra) {
    const int size = self + 1;
    std::string rows;
    for (int n = 0; n < size; ++n) {
      const auto it = places.find(n);
      Place place;
      // The stream's own row gets the current end of the output, which is where its header is
      // appended below, since nothing is written in between.
      if (n == self) place = Place{1, out.size(), 0};
      else if (it != places.end()) place = it->second;
      if (compressed_only && place.type == 1 && n != self) place = Place{};
      put_be(rows, place.type, options.w0);
      put_be(rows, place.a, options.w1);
      // Entry 0 is free with generation 65535; other free entries get 0 in the third field.
      put_be(rows, place.type == 0 && n == 0 ? 65535 : place.b, options.w2);
    }
    std::string entries = "/Type /XRef /Size " + std::to_string(size) + " /W [" +
                          std::to_string(options.w0) + " " + std::to_string(options.w1) + " " +
                          std::to_string(options.w2) + "]";
    if (root > 0) entries += " /Root " + root_reference();
    entries += extra;
    const size_t at = out.size();
    offsets[self] = at;
    out += std::to_string(self) + " 0 obj\n" +
           stream_object(entries, rows, options.compress_xref_stream) + "\nendobj\n";
    return at;
  };

  switch (options.xref) {
    case XrefKind::None:
      // No cross-reference data and no startxref; xref_offset keeps its value from any earlier
      // build.
      return out;
    case XrefKind::Stream: {
      xref_offset = xref_stream(next, false, trailer_extra.empty() ? "" : " " + trailer_extra);
      break;
    }
    case XrefKind::Classic:
    case XrefKind::Hybrid: {
      size_t stream_at = 0;
      int size = next;
      // The hybrid stream is written first under number `next`, so the classic table grows by one
      // entry; that entry is listed as free and the stream is reached only through /XRefStm.
      if (options.xref == XrefKind::Hybrid) {
        stream_at = xref_stream(next, true, "");
        size = next + 1;
      }
      xref_offset = out.size();
      out += "xref\n0 " + std::to_string(size) + "\n" + offset_line(0, 65535, 'f');
      for (int n = 1; n < size; ++n) {
        const auto it = places.find(n);
        // Packed objects and unused numbers appear as free entries in the classic table.
        if (it != places.end() && it->second.type == 1 && n != next) {
          out += offset_line(it->second.a, static_cast<int>(it->second.b), 'n');
        } else {
          out += offset_line(0, 0, 'f');
        }
      }
      out += "trailer\n<< /Size " + std::to_string(size);
      if (root > 0) out += " /Root " + root_reference();
      if (options.xref == XrefKind::Hybrid) out += " /XRefStm " + std::to_string(stream_at);
      if (!trailer_extra.empty()) out += " " + trailer_extra;
      out += " >>\n";
      break;
    }
  }
  out += "startxref\n" + std::to_string(xref_offset) + "\n%%EOF\n";
  return out;
}

// Objects get numbers 1, 2, 3, ... in the order given, with 1 as /Root.
std::string write_pdf(const std::vector<std::string>& objects) {
  PdfWriter writer;
  for (const std::string& body : objects) writer.add(body);
  writer.root = 1;
  return writer.build();
}

PdfWriter make_text_document(int page_count) {
  PdfWriter writer;
  // Setting object 3 before the loop makes the first page 4 with content 5, the next page 6 with
  // content 7, and so on; object 2 is filled in afterwards once the kids are known.
  writer.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids;
  for (int k = 0; k < page_count; ++k) {
    const int page = writer.next_number();
    const int content = page + 1;
    writer.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
                     "<< /F1 3 0 R >> >> /Contents " + std::to_string(content) + " 0 R >>");
    writer.set_stream(content, "", "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(k + 1) +
                                       ") Tj ET");
    kids += std::to_string(page) + " 0 R ";
  }
  writer.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_count) +
                    " >>");
  writer.root = 1;
  // Returned unbuilt so a test can still change objects or options before build.
  return writer;
}

std::string append_incremental_update(const std::string& base,
                                      const std::map<int, std::string>& objects, int root,
                                      int size) {
  // The number after the last "startxref" (9 characters) is the previous section's offset and
  // becomes /Prev.
  const size_t last = base.rfind("startxref");
  const long long previous = std::stoll(base.substr(last + 9));
  std::string out = base;
  if (!out.empty() && out.back() != '\n') out += "\n";
  std::map<int, size_t> at;
  for (const auto& [number, body] : objects) {
    at[number] = out.size();
    out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n";
  // Each object gets its own one-entry subsection, always with generation 0.
  for (const auto& [number, offset] : at) {
    out += std::to_string(number) + " 1\n" + offset_line(offset, 0, 'n');
  }
  out += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(root) +
         " 0 R /Prev " + std::to_string(previous) + " >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return out;
}

std::string append_revision(const std::string& previous, const Revision& revision) {
  std::string out = previous;
  if (!out.empty() && out.back() != '\n') out += "\n";
  struct Place {
    int type;
    uint64_t a;
    uint64_t b;
  };
  std::map<int, Place> places;
  for (const auto& [number, body] : revision.direct) {
    places[number] = Place{1, out.size(), 0};
    out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  }
  // The new object stream and the cross-reference stream are numbered above every number this
  // revision names and above numbers_above; with direct 5 and packed 9 the object stream is 10 and
  // the cross-reference stream 11.
  int top = revision.numbers_above;
  for (const auto& [number, body] : revision.direct) top = std::max(top, number);
  for (const auto& [number, body] : revision.packed) top = std::max(top, number);
  for (const int number : revision.free) top = std::max(top, number);
  if (!revision.packed.empty()) {
    const int stream = ++top;
    std::string header;
    std::string bodies;
    uint64_t index = 0;
    for (const auto& [number, body] : revision.packed) {
      header += std::to_string(number) + " " + std::to_string(bodies.size()) + " ";
      bodies += body + "\n";
      places[number] = Place{2, static_cast<uint64_t>(stream), index++};
    }
    places[stream] = Place{1, out.size(), 0};
    out += std::to_string(stream) + " 0 obj\n" +
           stream_object("/Type /ObjStm /N " + std::to_string(revision.packed.size()) +
                             " /First " + std::to_string(header.size()),
                         header + bodies, true) +
           "\nendobj\n";
  }
  // Free numbers become type 0 entries with 1 in the generation field.
  for (const int number : revision.free) places[number] = Place{0, 0, 1};
  const int self = top + 1;
  places[self] = Place{1, out.size(), 0};
  std::string rows;
  std::string index;
  // The map is ordered, so the /Index pairs ("n 1" each) list the rows in the same ascending order
  // as they are written.
  for (const auto& [number, place] : places) {
    put_be(rows, static_cast<uint64_t>(place.type), 1);
    put_be(rows, place.a, 4);
    put_be(rows, place.b, 2);
    index += std::to_string(number) + " 1 ";
  }
  std::string packed_rows;
  // A single deflate call with Z_SYNC_FLUSH and no Z_FINISH leaves the data without a final block
  // or checksum; the 16 extra bytes give room for the flush marker.
  if (revision.sync_flush) {
    packed_rows.resize(compressBound(static_cast<uLong>(rows.size())) + 16);
    z_stream stream{};
    deflateInit(&stream, Z_DEFAULT_COMPRESSION);
    stream.next_in = reinterpret_cast<Bytef*>(rows.data());
    stream.avail_in = static_cast<uInt>(rows.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed_rows.data());
    stream.avail_out = static_cast<uInt>(packed_rows.size());
    if (deflate(&stream, Z_SYNC_FLUSH) != Z_OK) throw std::runtime_error("deflate failed");
    packed_rows.resize(stream.total_out);
    deflateEnd(&stream);
  } else {
    packed_rows = zlib_compress(rows);
  }
  // /Size is the larger of one past the stream's own number and the requested size; /Root is
  // always object 1.
  std::string dict = "<< /Type /XRef /Size " + std::to_string(std::max(self + 1, revision.size)) +
                     " /Index [" + index + "] /W [1 4 2] /Root 1 0 R";
  const size_t last = previous.rfind("startxref");
  // Without a startxref in `previous`, for example a bare header line, no /Prev is written and the
  // revision starts a new file.
  if (last != std::string::npos) dict += " /Prev " + std::to_string(std::stoll(previous.substr(last + 9)));
  dict += " /Filter /FlateDecode /Length " + std::to_string(packed_rows.size()) + " >>";
  const size_t at = out.size();
  out += std::to_string(self) + " 0 obj\n" + dict + "\nstream\n" + packed_rows +
         "\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  return out;
}

std::vector<uint8_t> to_bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace PelTest
