#include "redact/redaction_save.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "extract/page_extraction.h"
#include "extract/page_resources.h"
#include "pdf/clean_dict.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/document_rewrite.h"
#include "pdf/error_messages.h"
#include "pdf/fallback_page_tree.h"
#include "pdf/limits.h"
#include "pdf/output_file.h"
#include "pdf/page_content_update.h"
#include "pdf/parallel_jobs.h"
#include "pdf/name_decoding.h"
#include "redact/original_property_lists.h"
#include "redact/shared_resources_redaction.h"
#include "redact/structure_tree_redaction.h"
#include "pdf/text_primitives.h"

namespace PelExtract {
namespace {

void insert_before_close(std::string& dict, std::string_view text) {
  const size_t close = dict.rfind(">>");
  if (close == std::string::npos) {
    dict = "<< ";
    dict.append(text);
    dict.append(" >>");
    return;
  }
  dict.insert(close, text);
}

// The /XObject dictionary without the entries of `dropped`, names of the content as read (their
// escapes decoded), compared with the keys as the content's names are looked up.
void erase_xobject_names(std::string& xobjects, const std::vector<std::string>& dropped) {
  if (dropped.empty()) return;
  for (const auto& entry : parse_name_reference_map(xobjects)) {
    const std::string& key = entry.first;
    if (std::find(dropped.begin(), dropped.end(), decode_pdf_name(key)) != dropped.end())
      erase_dict_entry(xobjects, "/" + key);
  }
}

std::string reference_text(int32_t number) { return std::to_string(number) + " 0 R"; }

// The ExtGState `value` (an entry of a resources' /ExtGState), copied with a soft mask whose group
// is `group`.
std::string state_with_mask_group(PelPdfDocument& document, const std::string& value,
                                  int32_t group) {
  const std::string holder = "<< /V " + value + " >>";
  const std::string state = dict_of_key(document, holder, "/V", false);
  const std::string mask = dict_of_key(document, state, "/SMask", false);
  return with_dict_entry(state, "/SMask", with_dict_entry(mask, "/G", reference_text(group)));
}

// `dict` without the entries whose keys read as one of `names` once their escapes are decoded, in
// one pass however many there are; the key of the first entry of each name, as written.
std::map<std::string, std::string> erase_entries_named(std::string& dict,
                                                       const std::set<std::string>& names) {
  std::map<std::string, std::string> written;
  if (names.empty()) return written;
  const std::string_view view(dict);
  const size_t open = view.find("<<");
  size_t p = open == std::string_view::npos ? view.size() : open + 2;
  std::string kept;
  size_t copied = 0;
  while (p < view.size()) {
    p = skip_space_and_comments(view, p, view.size());
    const size_t entry_begin = p;
    std::string key;
    if (p >= view.size() || view.substr(p, 2) == ">>" || !read_name_at(view, p, view.size(), key))
      break;
    p = skip_space_and_comments(view, p, view.size());
    if (!skip_value_at(view, p, view.size())) break;
    const std::string name = decode_pdf_name(key);
    if (!names.count(name)) continue;
    written.try_emplace(name, key);
    kept.append(view.substr(copied, entry_begin - copied));
    kept.push_back(' ');
    copied = p;
  }
  if (written.empty()) return written;
  kept.append(view.substr(copied));
  dict = std::move(kept);
  return written;
}

// The resources with each replaced pattern or ExtGState naming its copy: each category read,
// emptied of the replaced names and given their copies once.
std::string with_replaced_resources(PelPdfDocument& document, std::string resources,
                                    const std::vector<PelReplacedResource>& replaced,
                                    const std::vector<int32_t>& copy_numbers) {
  for (const bool masks : {true, false}) {
    const std::string_view category = masks ? "/ExtGState" : "/Pattern";
    std::map<std::string, int32_t> copies;  // by name; the last replacement of a name wins
    for (const PelReplacedResource& entry : replaced)
      if (entry.mask == masks) copies[entry.name] = copy_numbers[entry.copy];
    if (copies.empty()) continue;
    std::string named = dict_of_key(document, resources, category, false);
    if (named.empty()) named = "<< >>";
    std::map<std::string, std::string> values;
    if (masks)
      for (const auto& [key, value] : parse_dict_entries(named))
        if (copies.count(key)) values.try_emplace(key, value);
    std::set<std::string> names;
    for (const auto& [name, copy] : copies) names.insert(name);
    const std::map<std::string, std::string> keys = erase_entries_named(named, names);
    std::string added;
    for (const auto& [name, copy] : copies) {
      const auto key = keys.find(name);
      added += " /" + (key == keys.end() ? name : key->second) + " ";
      added += masks ? state_with_mask_group(document, values[name], copy) : reference_text(copy);
    }
    added.push_back(' ');
    insert_before_close(named, added);
    resources = with_dict_entry(std::move(resources), category, named);
  }
  return resources;
}

// A resources dictionary whose /XObject also names the copies, and no longer the originals that
// nothing here draws; its patterns and ExtGStates whose cells or mask groups were filtered name
// their copies.
std::string resources_with_copies(PelPdfDocument& document, std::string resources,
                                  const std::vector<PelAddedXObject>& names,
                                  const std::vector<std::string>& dropped,
                                  const std::vector<PelReplacedResource>& replaced,
                                  const std::vector<int32_t>& copy_numbers) {
  if (resources.empty()) resources = "<< >>";
  resources = with_replaced_resources(document, std::move(resources), replaced, copy_numbers);
  if (names.empty() && dropped.empty()) return resources;
  std::string xobjects = dict_of_key(document, resources, "/XObject", false);
  if (xobjects.empty()) xobjects = "<< >>";
  erase_xobject_names(xobjects, dropped);
  std::string added;
  for (const auto& [name, copy] : names)
    added += " /" + name + " " + std::to_string(copy_numbers[copy]) + " 0 R";
  added.push_back(' ');
  insert_before_close(xobjects, added);
  return with_dict_entry(std::move(resources), "/XObject", xobjects);
}

// A resources dictionary whose /Properties also holds the property-list copies, and no longer the
// originals that no kept sequence names.
std::string resources_with_property_copies(PelPdfDocument& document, std::string resources,
                                           const std::vector<PelAddedPropertyList>& added,
                                           const std::vector<std::string>& dropped) {
  if (added.empty()) return resources;
  if (resources.empty()) resources = "<< >>";
  std::string properties = dict_of_key(document, resources, "/Properties", false);
  if (properties.empty()) properties = "<< >>";
  erase_entries_named(properties, std::set<std::string>(dropped.begin(), dropped.end()));
  std::string entries;
  for (const auto& [name, dict] : added) entries += " /" + name + " " + dict;
  entries.push_back(' ');
  insert_before_close(properties, entries);
  return with_dict_entry(std::move(resources), "/Properties", properties);
}

// Whether the resources of a redacted page or form copy must change to name copies, or to name
// originals no more.
template <typename Holder>
bool names_copies(const Holder& holder) {
  return !holder.xobjects.empty() || !holder.replaced.empty() || !holder.properties.empty() ||
         !holder.dropped_xobjects.empty();
}

// The resources of a redacted page or form copy, naming its form, pattern, mask group and
// property-list copies.
template <typename Holder>
std::string resources_naming_copies(PelPdfDocument& document, std::string resources,
                                    const Holder& holder,
                                    const std::vector<int32_t>& copy_numbers) {
  // Edited from a clean text: one entry per key, so the names edited are the ones read.
  if (!resources.empty()) resources = clean_dict_text(resources);
  if (!holder.xobjects.empty() || !holder.replaced.empty() || !holder.dropped_xobjects.empty())
    resources = resources_with_copies(document, std::move(resources), holder.xobjects,
                                      holder.dropped_xobjects, holder.replaced, copy_numbers);
  return resources_with_property_copies(document, std::move(resources), holder.properties,
                                        holder.dropped_properties);
}

// The marked content of every page that lost glyphs, by page or form object.
PelLostMarkedContent lost_marked_content(PelPdfDocument& document,
                                         const std::map<int32_t, PelRedactedPage>& pages) {
  PelLostMarkedContent lost;
  for (const auto& [index, page] : pages) {
    if (index < 0 || static_cast<size_t>(index) >= document.page_objects.size()) continue;
    const int32_t page_object = document.page_objects[static_cast<size_t>(index)];
    for (int32_t mcid : page.lost_mcids) lost.emplace(page_object, mcid);
    for (const auto& form_mcid : page.lost_form_mcids) lost.insert(form_mcid);
  }
  return lost;
}

// A stream the save writes compressed: its number, its dictionary and the data to compress, or
// the data compressed already.
struct PelStreamToCompress {
  int32_t number = 0;
  std::string dict;
  const std::vector<uint8_t>* data = nullptr;
  const std::optional<PelPackedData>* packed = nullptr;
};

// Each stream compressed into `edits`; those not compressed yet on the hardware's threads: the
// deflate of every page's content is most of the save of a long document.
void add_compressed_streams(std::vector<PelStreamToCompress>& pending, PelDocumentEdits& edits) {
  std::vector<PelRewrittenStream> compressed(pending.size());
  run_parallel_jobs(pending.size(), usable_cpus_or(kRedactDefaultWorkers), [&](size_t i) {
    PelStreamToCompress& stream = pending[i];
    compressed[i] = *stream.packed ? packed_stream(std::move(stream.dict), **stream.packed)
                                   : compressed_stream(std::move(stream.dict), *stream.data);
  });
  for (size_t i = 0; i < pending.size(); ++i)
    edits.streams[pending[i].number] = std::move(compressed[i]);
}

}  // namespace

std::string with_dict_entry(std::string dict, std::string_view key, std::string_view value) {
  erase_dict_entry(dict, key);
  std::string entry = " ";
  entry.append(key);
  entry.push_back(' ');
  entry.append(value);
  entry.push_back(' ');
  insert_before_close(dict, entry);
  return dict;
}

std::vector<uint8_t> save_redacted_pages(PelPdfDocument& document,
                                         const std::map<int32_t, PelRedactedPage>& pages) {
  if (pages.empty() || document.page_objects.empty() || document.data_size == 0) return {};
  PelDocumentEdits edits;
  // Each page takes a copy of every form it redacts and one content stream.
  int64_t new_objects = 0;
  for (const auto& [index, page] : pages)
    new_objects += static_cast<int64_t>(page.forms.size()) + 1;
  const int32_t first_new = document.new_object_numbers(new_objects);
  if (first_new < 0) return {};
  int64_t next = first_new;
  PelPageFormCopies form_copies;
  std::vector<PelStreamToCompress> streams;
  for (const auto& [index, page] : pages) {
    if (index < 0 || static_cast<size_t>(index) >= document.page_objects.size()) continue;
    const PelPdfObject page_object =
        document.load_object(document.page_objects[static_cast<size_t>(index)]);
    if (page_object.number <= 0 || page_object.dict_text.empty()) continue;
    std::vector<int32_t> copy_numbers;
    for (size_t i = 0; i < page.forms.size(); ++i) {
      copy_numbers.push_back(static_cast<int32_t>(next++));
      form_copies.try_emplace({page_object.number, page.forms[i].source_object},
                              copy_numbers.back());
    }
    const auto stream_number = static_cast<int32_t>(next++);
    streams.push_back({stream_number, "<< >>", &page.content, &page.packed});
    // Written clean, so that every reader finds the one new /Contents.
    std::vector<PelDictEntry> entries = read_clean_entries(page_object.dict_text);
    set_dict_entry(entries, "/Contents", std::to_string(stream_number) + " 0 R");
    // A thumbnail is a picture of the page as it was, removed text included.
    remove_dict_entry(entries, "/Thumb");
    if (names_copies(page)) {
      set_dict_entry(entries, "/Resources",
                     resources_naming_copies(document, page_resources_text(document, index), page,
                                             copy_numbers));
    }
    edits.values[page_object.number] = write_dict_entries(entries);
    for (size_t i = 0; i < page.forms.size(); ++i) {
      const PelFormCopy& copy = page.forms[i];
      const PelPdfObject source = document.load_object(copy.source_object);
      if (source.number <= 0 || source.dict_text.empty()) return {};
      // The old filters and their parameters describe the old data only.
      std::vector<PelDictEntry> form_entries = read_clean_entries(source.dict_text);
      for (const char* key : {"/Length", "/Filter", "/DecodeParms", "/DP"})
        remove_dict_entry(form_entries, key);
      if (names_copies(copy)) {
        std::string resources = get_resources_text(document, source.dict_text, "");
        set_dict_entry(form_entries, "/Resources",
                       resources_naming_copies(document, std::move(resources), copy,
                                               copy_numbers));
      }
      streams.push_back(
          {copy_numbers[i], write_dict_entries(form_entries), &copy.content, &copy.packed});
    }
  }
  if (edits.values.empty()) return {};
  add_compressed_streams(streams, edits);
  drop_unused_shared_originals(document, pages, edits);
  std::map<int32_t, std::string> elements;
  if (!structure_elements_without_text(document, lost_marked_content(document, pages), form_copies,
                                       elements))
    return {};
  for (auto& [number, value] : elements) edits.values.try_emplace(number, std::move(value));
  // Pages the catalog's tree does not reach are written into a tree of their own; the rewrite
  // would leave them behind otherwise.
  if (next >= kMaxObjectNumber ||
      !add_recovered_page_tree(document, static_cast<int32_t>(next), edits.values)) {
    return {};
  }
  std::set<int32_t> property_originals;
  for (const auto& [index, page] : pages)
    property_originals.insert(page.property_originals.begin(), page.property_originals.end());
  original_property_lists_without_text(document, property_originals, edits);
  return rewrite_document(document, edits);
}

bool save_redacted_pages_to_file(PelPdfDocument& document,
                                 const std::map<int32_t, PelRedactedPage>& pages,
                                 const std::string& output_pdf, std::string* reason) {
  // An empty path names no file: nothing is redacted for it.
  if (output_pdf.empty()) {
    if (reason) *reason = system_reason(ENOENT);
    return false;
  }
  const std::vector<uint8_t> bytes = save_redacted_pages(document, pages);
  return !bytes.empty() &&
         write_output_file(output_pdf, bytes, reason) == PelOutputFileResult::written;
}

}  // namespace PelExtract
