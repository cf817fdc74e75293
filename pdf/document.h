// One opened PDF: the byte image, the maps that locate its objects, the object caches, the page
// list and the locks that guard the caches. Always held by shared pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/brief_mutex.h"
#include "pdf/file_mapping.h"
#include "pdf/object_cache.h"
#include "pdf/object_offsets.h"
#include "pdf/object_store.h"

namespace PelExtract {

struct PelFontCaches;  // defined with the font collectors
struct PelXObjectCaches;  // defined with the form and image collectors

// A file's bytes as read from it, in memory never zeroed before the read.
struct PelFileBytes {
  std::unique_ptr<uint8_t[]> bytes;
  size_t count = 0;

  uint8_t* data() { return bytes.get(); }
  const uint8_t* data() const { return bytes.get(); }
  size_t size() const { return count; }
};

struct PelPdfDocument {
  PelMappedFile file;             // no view: files are read whole, so that a file truncated
                                  // while open cannot fault a read
  const uint8_t* data = nullptr;  // first byte of the byte image (`file_bytes` or `buffer`)
  uint64_t data_size = 0;
  PelFileBytes file_bytes;        // the file's bytes, when opened from a path
  std::vector<uint8_t> buffer;    // owned copy of the bytes handed over

  PelObjectOffsets xref_offsets;  // object number -> offset of its "N G obj" header
  int32_t root_object = 0;                   // catalog; below 1 means unknown
  std::vector<int32_t> page_objects;         // page dictionaries in page-tree order
  // page_objects by object number (those below the file's size), marked once the document is
  // open and read-only after: the object cache keeps no page dictionary. Each read of a page
  // parses its small dictionary again, where keeping them would hold a copy of every page's for
  // the document's life and make the first read of every page an insert into the shared cache.
  std::vector<bool> page_object_marks;
  std::vector<int32_t> fallback_pages;       // content streams standing in for pages
  // The pages are page objects the catalog's tree does not reach (recover_page_objects): writers
  // give them a tree of their own.
  bool pages_recovered = false;
  std::map<int32_t, PelObjectStream> object_streams;
  std::map<int32_t, PelCompressedRef> compressed_objects;
  PelObjectCache object_cache;
  // Numbers whose newest cross-reference entry is free: older entries for them are superseded.
  std::set<int32_t> free_objects;
  // Highest number any cross-reference section lists (free entries included) or covers by its
  // /Size; new objects are numbered above it.
  int32_t highest_listed_object = 0;
  bool is_encrypted = false;
  // Signs of damaged cross-reference data, which opening answers with a repair of the offsets:
  // an offset that led to another object's header (set by any loading thread), and a catalog or
  // page-tree node that could not be loaded.
  std::atomic<bool> offsets_mismatched{false};
  bool page_tree_unresolved = false;
  bool offsets_from_scan = false;  // the recovery scan, not cross-reference data, gave the offsets
  bool offsets_repaired = false;   // repair_xref corrected the cross-reference data's offsets

  // Caches of the font and page collectors follow here, each added with its subsystem.
  std::shared_ptr<PelFontCaches> font_caches;        // made once, on first use
  std::shared_ptr<PelXObjectCaches> xobject_caches;  // made once, on first use
  std::once_flag font_caches_made;
  std::once_flag xobject_caches_made;

  // Every worker thread of a whole-document read looks fonts and forms up in these caches all
  // the time, nearly always finding them: each lookup or insert holds a brief mutex for a hash
  // probe. A reader-writer lock made a document's first read slower (about twice on asymptote.pdf
  // with writers preferred): while the workers fill the caches, lookups queued behind each insert.
  // Lock order: object_stream_mutex before object_stream_index_mutex, object_mutex and the object
  // cache's shard mutexes. The last two are held only for lookups and inserts of the maps they
  // guard, never while an object is parsed or a map is built, and never twice by one thread (they
  // are not recursive): a thread holding one takes no other lock.
  PelBriefMutex object_mutex;                // guards the collectors' caches
  // object_streams and compressed_objects change only while a thread holds object_stream_mutex
  // (recursive: decoding an object stream may load its /Length or parameters from another) and,
  // for the change itself, object_stream_index_mutex exclusively. Either lock suffices to read
  // them: a worker finding its object in a stream already decoded takes the index lock shared,
  // so the workers of a whole-document read (a page dictionary in an object stream on every
  // page) never queue for each other. A thread holding the index lock takes no other lock.
  std::recursive_mutex object_stream_mutex;
  std::shared_mutex object_stream_index_mutex;

  // Asks for the byte at `offset` to be brought from memory, for a read that soon follows; only
  // a hint, for loops over objects that lie far apart.
  void prefetch(uint64_t offset) const {
    if (offset < data_size) __builtin_prefetch(data + offset);
  }

  // The byte image as text.
  std::string_view bytes() const {
    return {reinterpret_cast<const char*>(data), static_cast<size_t>(data_size)};
  }

  // Whether the offsets in use are not the file's own cross-reference data (scanned or repaired):
  // an update must then not point back at that data.
  bool cross_reference_rebuilt() const { return offsets_from_scan || offsets_repaired; }
  // Pages in `page_objects`, or in `fallback_pages` while `page_objects` is empty.
  uint64_t page_count() const;
  // Sets `root_object` from the last trailer's /Root, else the first "/Root" of the file; -1 when
  // neither names a catalog. Runs only while `root_object` is below 1.
  void discover_catalog();

  // Opening (pdf/open_document.cpp). open_from_file returns null when the file cannot be read
  // (or the path holds a NUL), with why in `reason` when given; open_from_bytes never does.
  static std::shared_ptr<PelPdfDocument> open_from_file(const std::string& utf8_path,
                                                        std::string* reason = nullptr);
  static std::shared_ptr<PelPdfDocument> open_from_bytes(std::vector<uint8_t> bytes);
  // Reads bytes that the caller keeps, unchanged, for the document's whole life (no copy).
  static std::shared_ptr<PelPdfDocument> open_borrowed_bytes(std::span<const uint8_t> bytes);

  // Cross-reference data and the recovery scan (pdf/xref.cpp). repair_xref replaces the offsets
  // that do not lead to their object's header with the scan's and adds the ones missing, drops
  // those still leading to another object's header, and empties the object caches.
  void load_xref();
  void repair_xref();

  // Object store (pdf/object_store.cpp). Safe to call from several threads at once.
  // load_object_view hands out the cached record itself, never null (the empty record when the
  // object is not found); load_object a copy of it.
  PelPdfObject load_object(int32_t number);
  std::shared_ptr<const PelPdfObject> load_object_view(int32_t number);
  // The same record, from the cache when it is there, else read without being kept: for objects
  // a call reads once (page dictionaries while the page list is built, content streams), so that
  // a document of many pages does not hold a copy of each for its whole life.
  std::shared_ptr<const PelPdfObject> load_object_unkept(int32_t number);
  std::shared_ptr<const PelPdfObject> load_object_view(int32_t number, bool keep);
  PelPdfObject parse_object_at(int32_t expected_number, uint64_t offset);
  // The dictionary text load_object gives for the number, viewed in the byte image without
  // parsing the object whole, when the object is stored directly as a plain dictionary
  // (plain_dictionary_body); empty otherwise. For walks that only look at many dictionaries.
  std::string_view dictionary_in_place(int32_t number) const;
  PelPdfObject load_compressed_object(int32_t number);
  std::shared_ptr<const PelPdfObject> store_in_object_cache(int32_t number, PelPdfObject object);
  // Keeps a record read with load_object_unkept after all (one with content, as load_object
  // would have kept it).
  void keep_in_object_cache(int32_t number, std::shared_ptr<const PelPdfObject> object);
  void load_object_stream(int32_t stream_number);
  // Highest object number in use: every number the cross-reference sections list or cover by
  // their /Size, the objects found in object streams, the catalog and the pages.
  int32_t max_object_number();
  // The first of `count` consecutive numbers for new objects, all above max_object_number; -1
  // when they would pass kMaxNewObjectNumber. Every writer numbers its new objects from here.
  int32_t new_object_numbers(int64_t count);

  // Page list (pdf/page_list.cpp).
  void load_page_list();
  // Fills page_object_marks from page_objects.
  void mark_page_objects();
  bool is_page_object(int32_t number) const {
    return number >= 0 && static_cast<size_t>(number) < page_object_marks.size() &&
           page_object_marks[static_cast<size_t>(number)];
  }
  void walk_page_tree(int32_t number);
  // When the catalog's tree gives no page: every object typed /Page, in the order of the trees
  // their /Parent chains lead to.
  void recover_page_objects();
  void discover_fallback_pages();

  // Incremental updates (pdf/incremental_update.cpp, pdf/page_content_update.cpp): the document's
  // bytes followed by one appended section; empty (or false) when nothing could be saved. The
  // document itself is not changed.
  std::vector<uint8_t> save_objects_incremental_to_bytes(
      const std::map<int32_t, std::string>& replaced_objects,
      const std::map<int32_t, std::string>& new_objects);
  std::vector<uint8_t> save_multiple_pages_content_incremental_to_bytes(
      const std::map<int32_t, std::vector<uint8_t>>& page_contents,
      const std::map<int32_t, std::vector<uint8_t>>& object_contents);
  bool save_multiple_pages_content_incremental(
      const std::map<int32_t, std::vector<uint8_t>>& page_contents, const std::string& output_pdf,
      const std::map<int32_t, std::vector<uint8_t>>& object_contents);
};

}  // namespace PelExtract
