#include "insert_text/resave_check.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "extract/page_extraction.h"
#include "pdf/clean_dict.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/document_rewrite.h"
#include "pdf/filters/filter_chain.h"
#include "pdf/limits.h"
#include "pdf/parallel_jobs.h"

namespace PelExtract {
namespace {

// The other library copies a filtered stream's bytes as they are and compresses an unfiltered
// one: equal bytes settle it, other bytes are compared decoded.
bool same_stream_content(PelPdfDocument& before, const PelPdfObject& written,
                         PelPdfDocument& after, const PelPdfObject& resaved) {
  if (written.stream == resaved.stream) return true;
  if (written.stream.empty() || resaved.stream.empty()) return false;
  const std::vector<uint8_t> expected = decode_stream(written.stream, written.dict_text, &before);
  const std::vector<uint8_t> found = decode_stream(resaved.stream, resaved.dict_text, &after);
  return (expected.empty() ? written.stream : expected) == (found.empty() ? resaved.stream : found);
}

bool same_page_content(PelPdfDocument& before, PelPdfDocument& after, int32_t page) {
  const std::vector<int32_t> written = page_content_stream_numbers(before, page);
  const std::vector<int32_t> resaved = page_content_stream_numbers(after, page);
  if (written.size() != resaved.size()) return false;
  for (size_t i = 0; i < written.size(); ++i) {
    if (!same_stream_content(before, before.load_object(written[i]), after,
                             after.load_object(resaved[i]))) {
      return false;
    }
  }
  return true;
}

bool same_dict_read(PelPdfDocument& before, PelPdfDocument& after, int32_t number) {
  const std::string dict = before.load_object(number).dict_text;
  return !dict.empty() && after.load_object(number).dict_text == dict;
}

// The entries by which the page tree's walk tells a page from a node with kids.
bool same_tree_entries(std::string_view before, std::string_view after) {
  const std::vector<PelDictEntry> old_entries = read_clean_entries(before);
  const std::vector<PelDictEntry> new_entries = read_clean_entries(after);
  for (const std::string_view key : {"/Type", "/Kids", "/Parent"}) {
    auto value = [&](const std::vector<PelDictEntry>& entries) {
      const auto found = std::find_if(entries.begin(), entries.end(),
                                      [&](const PelDictEntry& entry) { return entry.key == key; });
      return found == entries.end() ? std::string() : found->value;
    };
    if (value(old_entries) != value(new_entries)) return false;
  }
  return true;
}

// The nodes from the page up its /Parent chain read the same in both files (each node once).
bool same_ancestors(PelPdfDocument& before, PelPdfDocument& after, int32_t page,
                    std::set<int32_t>& checked) {
  int32_t node = reference_of_key(before.load_object(page).dict_text, "/Parent");
  for (size_t depth = 0; node > 0 && depth < kMaxPageTreeNodes; ++depth) {
    if (!checked.insert(node).second) return true;
    if (!same_dict_read(before, after, node)) return false;
    node = reference_of_key(before.load_object(node).dict_text, "/Parent");
  }
  return true;
}

// Every page: the other library's repair of a damaged file, or its reading of an object the
// newest revision freed, can change a page nobody wrote to. Long documents are compared on
// several threads (the documents' caches take their own locks); an error on one reaches the
// caller.
bool keeps_every_page(PelPdfDocument& before, const std::vector<uint8_t>& resaved) {
  const auto after = PelPdfDocument::open_borrowed_bytes(resaved);
  const size_t pages = before.page_objects.size();
  if (after->page_objects.size() != pages) return false;
  std::atomic<bool> changed{false};
  const size_t threads = std::min(usable_cpus_or(kInsertDefaultWorkers),
                                  pages / kResaveCheckPagesPerThread);
  run_parallel_jobs(pages, threads, [&](size_t page) {
    if (!changed && !same_page_content(before, *after, static_cast<int32_t>(page))) changed = true;
  });
  return !changed;
}

// Runs `aside` on a thread of its own (on this one when none can be started) while this one runs
// `here`; an error of either reaches the caller once both have ended.
void run_beside(const std::function<void()>& aside, const std::function<void()>& here) {
  std::exception_ptr aside_error;
  auto guarded = [&] {
    try {
      aside();
    } catch (...) {
      aside_error = std::current_exception();
    }
  };
  std::thread thread;
  try {
    thread = std::thread(guarded);
  } catch (const std::system_error&) {
    guarded();
  }
  std::exception_ptr here_error;
  try {
    here();
  } catch (...) {
    here_error = std::current_exception();
  }
  if (thread.joinable()) thread.join();
  if (here_error) std::rethrow_exception(here_error);
  if (aside_error) std::rethrow_exception(aside_error);
}

}  // namespace

bool rewrite_keeps_pages(PelPdfDocument& document, std::span<const uint8_t> rewritten,
                         const PelDocumentEdits& edits,
                         const std::map<int32_t, std::vector<int32_t>>& drawn) {
  // Existing objects the rewrite changed must be written pages alone: every other node of the
  // page tree, and the catalog, are written as read, so the rewritten file holds the same pages.
  std::set<int32_t> written_pages;
  for (const auto& [page, streams] : drawn) {
    if (page < 0 || static_cast<size_t>(page) >= document.page_objects.size()) return false;
    written_pages.insert(document.page_objects[static_cast<size_t>(page)]);
  }
  const int32_t existing = document.max_object_number();
  // Besides the pages, only objects outside the tree may change: the resources or font
  // dictionaries a page names by reference, which take the new fonts where the page keeps them.
  const std::set<int32_t> pages(document.page_objects.begin(), document.page_objects.end());
  auto in_tree = [&](int32_t number) {
    if (number == document.root_object || pages.count(number)) return true;
    const std::string_view dict = document.load_object_view(number)->dict_text;
    const std::string type = name_value_of_key(dict, "/Type");
    return type == "Page" || type == "Pages" || type == "Catalog" ||
           key_value_position(dict, "/Kids") != std::string_view::npos;
  };
  auto changes_another = [&](const auto& objects) {
    return std::any_of(objects.begin(), objects.end(), [&](const auto& entry) {
      return entry.first <= existing && !written_pages.count(entry.first) && in_tree(entry.first);
    });
  };
  if (changes_another(edits.values) || changes_another(edits.streams)) return false;
  // The rewritten file is read by its cross-reference section alone, object by object: no
  // page list is built, so the check costs what the pages written cost.
  PelPdfDocument after;
  after.data = rewritten.data();
  after.data_size = rewritten.size();
  after.load_xref();
  after.discover_catalog();
  if (after.cross_reference_rebuilt() || after.root_object != document.root_object ||
      !same_dict_read(document, after, document.root_object)) {
    return false;
  }
  std::set<int32_t> checked_nodes;
  for (const auto& [page, streams] : drawn) {
    const int32_t number = document.page_objects[static_cast<size_t>(page)];
    if (!same_tree_entries(document.load_object(number).dict_text,
                           after.load_object(number).dict_text) ||
        !same_ancestors(document, after, number, checked_nodes) ||
        page_object_content_stream_numbers(after, number) != streams) {
      return false;
    }
    for (const int32_t stream : streams) {
      const std::vector<uint8_t> found = read_object(after, stream).stream;
      const auto edited = edits.streams.find(stream);
      if (edited != edits.streams.end() ? found != edited->second.data
                                        : found != read_object(document, stream).stream) {
        return false;
      }
    }
  }
  // An offset of the section that led to another object's header.
  return !after.offsets_mismatched;
}

void keep_sound_resave(std::vector<uint8_t>& updated, const CompleteResave& resave) {
  // The update is opened while it is re-saved, the re-save being the longer; both read it in
  // place. The re-save stays on the calling thread, where the other library keeps its state.
  std::shared_ptr<PelPdfDocument> before;
  std::vector<uint8_t> resaved;
  bool resaved_whole = false;
  run_beside([&] { before = PelPdfDocument::open_borrowed_bytes(updated); },
             [&] { resaved_whole = resave(updated, resaved); });
  if (resaved_whole && keeps_every_page(*before, resaved)) {
    before.reset();  // it reads the bytes replaced here
    updated = std::move(resaved);
  }
}

}  // namespace PelExtract
