// A small PDF writer for tests: numbered objects and streams, classic, stream or hybrid
// cross-reference data with computed offsets, object streams, optional Flate (through zlib), and
// a few helpers for damaged variants.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace PelTest {

// zlib-wrapped DEFLATE of `data` at the given level.
std::string zlib_compress(std::string_view data, int level = 6);

enum class XrefKind {
  Classic,  // "xref" table and "trailer"
  Stream,   // a cross-reference stream
  Hybrid,   // classic table whose trailer names a cross-reference stream by /XRefStm
  None,     // no cross-reference data and no "startxref"
};

struct PdfWriteOptions {
  XrefKind xref = XrefKind::Classic;
  // Objects that are not streams go into object streams (needs Stream or Hybrid).
  bool object_streams = false;
  int objects_per_stream = 100;
  bool compress_object_streams = true;
  bool compress_xref_stream = true;
  // Byte widths of cross-reference stream fields.
  int w0 = 1, w1 = 4, w2 = 2;
  std::string header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
};

struct PdfWriter {
  struct Object {
    std::string body;
    bool is_stream = false;
  };
  std::map<int, Object> objects;
  int root = 0;                // catalog number written as /Root
  std::map<int, int> generations;  // generation of an object's header and entry (default 0)
  std::string trailer_extra;   // further trailer entries, e.g. "/Encrypt 9 0 R"

  // Adds an object with the next free number and returns it.
  int add(std::string body);
  void set(int number, std::string body);
  // A stream object: `dict_entries` without delimiters; /Length (and /Filter when `flate`) are
  // added.
  int add_stream(std::string_view dict_entries, std::string_view data, bool flate = false);
  void set_stream(int number, std::string_view dict_entries, std::string_view data,
                  bool flate = false);
  int next_number() const;

  // The file, with the offsets of directly stored objects and the cross-reference section.
  std::string build(const PdfWriteOptions& options = {});
  std::map<int, size_t> offsets;
  size_t xref_offset = 0;
};

// Stream object text ("<< ... /Length N >>\nstream\n...\nendstream").
std::string stream_object(std::string_view dict_entries, std::string_view data,
                          bool flate = false);

// A classic file of `objects` numbered from 1 in the order given; object 1 is the catalog.
std::string write_pdf(const std::vector<std::string>& objects);

// Catalog (object 1), one /Pages node (object 2) and `page_count` pages with a small text content
// stream each.
PdfWriter make_text_document(int page_count);

// An incremental update: `objects` appended after `base` with a classic section whose trailer
// carries /Prev (the base's last startxref) and /Root.
std::string append_incremental_update(const std::string& base,
                                      const std::map<int, std::string>& objects, int root,
                                      int size);

// A revision as form fillers and office suites append one: `direct` objects at file offsets,
// `packed` ones in one new object stream, `free` numbers marked free (type 0), then a
// cross-reference stream (widths 1 4 2) with /Prev naming the previous section when `previous`
// has one. `previous` may be a bare header line, which starts a new file.
struct Revision {
  std::map<int, std::string> direct;
  std::map<int, std::string> packed;
  std::vector<int> free;
  bool sync_flush = false;  // end the compressed rows with a sync flush, without a final block
  int size = 0;             // a /Size larger than the stream's own numbers need
  int numbers_above = 0;    // the object and cross-reference streams are numbered above this
};
std::string append_revision(const std::string& previous, const Revision& revision);

std::vector<uint8_t> to_bytes(std::string_view text);

}  // namespace PelTest
