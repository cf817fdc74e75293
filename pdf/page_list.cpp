#include "pdf/page_list.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/filters/filter_chain.h"
#include "pdf/indirect_lookups.h"
#include "pdf/limits.h"
#include "pdf/text_primitives.h"
#include "pdf/xref_recovery.h"

namespace PelExtract {

bool looks_like_text_content(std::span<const uint8_t> content) {
  if (content.empty()) return false;
  const std::string_view probe =
      as_text(content.first(std::min(content.size(), kTextContentProbeBytes)));
  const auto has = [&](std::string_view s) { return probe.find(s) != std::string_view::npos; };
  return has("BT") && has("ET") &&
         (has("Tj") || has("TJ") || has("Tf") || has("Td") || has("Tm"));
}

std::map<int32_t, int32_t> first_index_of_each_page(const PelPdfDocument& document,
                                                    const std::vector<int32_t>& indices) {
  std::map<int32_t, int32_t> first;
  std::unordered_map<int32_t, int32_t> by_object;
  for (const int32_t index : indices) {
    if (index < 0 || static_cast<size_t>(index) >= document.page_objects.size()) {
      first[index] = index;
      continue;
    }
    const int32_t object = document.page_objects[static_cast<size_t>(index)];
    first[index] = by_object.try_emplace(object, index).first->second;
  }
  return first;
}

namespace {

bool has_key(std::string_view dict_text, std::string_view key) {
  return key_value_position(dict_text, key) != std::string_view::npos;
}

// A kid of the tree that has no kids of its own and is not typed /Page is a page when it holds a
// page's entries, as every other reader takes it: untyped, or with a misspelled type ("/Pag").
// A font or a junk dictionary listed in /Kids is none, and a stream is content. A type that is
// not /Page asks for more than resources alone (a Type3 font has those).
bool is_unmarked_page(std::string_view dict, bool has_stream, int32_t parent) {
  if (has_stream || has_key(dict, "/Kids")) return false;
  const bool typed = has_key(dict, "/Type");
  if (typed && name_value_of_key(dict, "/Type") == "Pages") return false;
  return has_key(dict, "/Contents") || has_key(dict, "/MediaBox") ||
         (!typed && has_key(dict, "/Resources")) ||
         (parent > 0 && reference_of_key(dict, "/Parent") == parent);
}

// Object numbers the walk has met: a bit per number up to the highest the document holds (every
// node it can read is one of its objects), within the file's size in bits; a hash set beyond, for
// numbers no object has. A tree of 100,000 pages then costs its walk 25 KB, not megabytes of
// hash nodes. The bits grow with the numbers met, so a walk of one page costs little.
class PelNumberSet {
 public:
  explicit PelNumberSet(const PelPdfDocument& document) {
    int32_t highest = document.xref_offsets.highest();
    if (!document.compressed_objects.empty()) {
      highest = std::max(highest, document.compressed_objects.rbegin()->first);
    }
    bound_ = static_cast<size_t>(std::min<uint64_t>(
        static_cast<uint64_t>(std::max(highest, 0)) + 1, document.data_size + 1));
  }
  // Whether the number was not there yet.
  bool insert(int32_t number) {
    if (number >= 0 && static_cast<size_t>(number) < bound_) {
      if (static_cast<size_t>(number) >= bits_.size()) {
        const size_t wanted = std::max(2 * bits_.size(), static_cast<size_t>(number) + 1);
        bits_.resize(std::min(bound_, wanted));
      }
      if (bits_[static_cast<size_t>(number)]) return false;
      bits_[static_cast<size_t>(number)] = true;
      ++size_;
      return true;
    }
    const bool added = others_.insert(number).second;
    if (added) ++size_;
    return added;
  }
  bool contains(int32_t number) const {
    if (number >= 0 && static_cast<size_t>(number) < bits_.size()) {
      return bits_[static_cast<size_t>(number)];
    }
    return others_.contains(number);
  }
  size_t size() const { return size_; }

 private:
  size_t bound_ = 0;
  std::vector<bool> bits_;
  std::unordered_set<int32_t> others_;
  size_t size_ = 0;
};

}  // namespace

void PelPdfDocument::load_page_list() {
  page_objects.clear();
  if (root_object <= 0) return;
  const PelPdfObject catalog = load_object(root_object);
  if (catalog.dict_text.empty()) page_tree_unresolved = true;
  if (catalog.dict_text.size() < 6) return;
  const int32_t pages = reference_of_key(catalog.dict_text, "/Pages");
  if (pages <= 0) return;
  walk_page_tree(pages);
}

void PelPdfDocument::mark_page_objects() {
  const auto marked = [this](int32_t page) {
    return page >= 0 && static_cast<uint64_t>(page) < data_size;
  };
  int32_t highest = -1;
  for (const int32_t page : page_objects) {
    if (marked(page)) highest = std::max(highest, page);
  }
  std::vector<bool> marks(static_cast<size_t>(highest + 1));
  for (const int32_t page : page_objects) {
    if (marked(page)) marks[static_cast<size_t>(page)] = true;
  }
  page_object_marks = std::move(marks);
}

// How many kids ahead of the one read the walk asks for one from memory.
constexpr size_t kKidsAskedAhead = 8;

void PelPdfDocument::walk_page_tree(int32_t number) {
  // Depth first in /Kids order, with an explicit stack so that deep trees cannot exhaust the
  // call stack. Each node is entered once; a page listed twice is two pages, as other readers
  // (and the renderer) count them.
  struct Kid {
    int32_t number;
    int32_t parent;
  };
  PelNumberSet entered(*this);
  PelNumberSet pages(*this);
  std::vector<Kid> pending{{number, 0}};
  while (!pending.empty() && entered.size() < kMaxPageTreeNodes) {
    const auto [n, parent] = pending.back();
    pending.pop_back();
    // The kids of a large tree lie all over the file: one a few places on is asked for from
    // memory while this one is read.
    if (pending.size() >= kKidsAskedAhead) {
      const auto soon = xref_offsets.offset_of(pending[pending.size() - kKidsAskedAhead].number);
      if (soon) prefetch(*soon);
    }
    if (pages.contains(n)) {
      page_objects.push_back(n);
      continue;
    }
    if (n <= 0 || !entered.insert(n)) continue;
    // Pages are read again by whoever reads them: a plain page dictionary is only looked at where
    // it stands. The tree's inner nodes, which every page's inherited entries lead to, are kept.
    std::shared_ptr<const PelPdfObject> held;
    std::string_view dict = dictionary_in_place(n);
    bool has_stream = false;
    if (dict.empty()) {
      held = load_object_unkept(n);
      dict = held->dict_text;
      has_stream = held->has_stream;
    }
    if (dict.empty()) {
      page_tree_unresolved = true;
      continue;
    }
    if (name_value_of_key(dict, "/Type") == "Page" ||
        (n != number && is_unmarked_page(dict, has_stream, parent))) {
      pages.insert(n);
      page_objects.push_back(n);
      continue;
    }
    if (!held) held = load_object_unkept(n);
    keep_in_object_cache(n, held);
    const std::vector<int32_t> kids = references_of_key(*this, held->dict_text, "/Kids");
    for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid) pending.push_back({*kid, n});
  }
}

void PelPdfDocument::recover_page_objects() {
  page_objects.clear();
  const std::vector<int32_t> found = objects_of_type(*this, "Page");
  // Each page's tree is walked from the highest node its /Parent chain reaches, so that pages
  // come in the order their tree gives (and pages it holds without /Type with them); trees in
  // the order their first page stands in the file.
  std::vector<int32_t> roots;
  std::unordered_set<int32_t> root_set;
  for (const int32_t page : found) {
    int32_t top = page;
    std::unordered_set<int32_t> climbed{page};
    int32_t up = reference_of_key(load_object_unkept(page)->dict_text, "/Parent");
    while (up > 0 && climbed.insert(up).second) {
      const PelPdfObject node = load_object(up);
      if (!has_key(node.dict_text, "/Kids")) break;
      top = up;
      up = reference_of_key(node.dict_text, "/Parent");
    }
    if (root_set.insert(top).second) roots.push_back(top);
  }
  for (const int32_t root : roots) walk_page_tree(root);
  // Pages no tree lists, in file order.
  std::unordered_set<int32_t> listed(page_objects.begin(), page_objects.end());
  for (const int32_t page : found) {
    if (listed.insert(page).second) page_objects.push_back(page);
  }
  pages_recovered = !page_objects.empty();
}

void PelPdfDocument::discover_fallback_pages() {
  fallback_pages.clear();
  for (const auto& [number, offset] : xref_offsets) {
    const std::shared_ptr<const PelPdfObject> held = load_object_unkept(number);
    const PelPdfObject& object = *held;
    if (!object.has_stream || object.stream.empty()) continue;
    std::vector<uint8_t> decoded = decode_stream(object.stream, object.dict_text, this);
    const bool text_like = decoded.empty() ? looks_like_text_content(object.stream)
                                           : looks_like_text_content(decoded);
    if (text_like) fallback_pages.push_back(number);
  }
}

}  // namespace PelExtract
