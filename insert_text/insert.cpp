#include "insert_text/insert.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

#include <hb-ft.h>

#include "insert_text/line_layout.h"
#include "insert_text/page_content_links.h"
#include "insert_text/resave_check.h"
#include "insert_text/subset_tags.h"
#include "insert_text/text_normalization.h"
#include "insert_text/text_page_worker.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/document_rewrite.h"
#include "pdf/incremental_update.h"
#include "pdf/indirect_lookups.h"
#include "pdf/limits.h"
#include "pdf/parallel_jobs.h"
#include "pdf/text_primitives.h"

namespace PelExtract {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kBucketNames[2][2] = {{"F_PLRRN", "F_PLRRI"}, {"F_PLRBN", "F_PLRBI"}};
constexpr uint32_t kMissingGlyph = 0;
constexpr uint32_t kReplacementCharacter = 0xFFFD;

double seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Pages that the reads read; others cannot receive content.
TextInsertRequest pages_in_document(const PelPdfDocument& document,
                                    const TextInsertRequest& request) {
  TextInsertRequest kept;
  const auto count = static_cast<int64_t>(document.page_count());
  for (const auto& [page, items] : request) {
    if (page >= 0 && page < count) kept.emplace(page, items);
  }
  return kept;
}

// Subsets (when it can) and embeds one used slot as objects first..first+4.
void embed_slot(FontSlot& slot, size_t k, int bold, int italic, int32_t first,
                std::set<std::string>& taken_tags, std::map<int32_t, std::string>& new_objects,
                std::string& font_resources, ToUnicodeMaps& tounicode_maps) {
  EmbeddedProgram program = make_embedded_program(slot);
  slot.embedded_data = std::move(program.bytes);
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(insertion_freetype_library, slot.embedded_data.data(),
                         static_cast<FT_Long>(slot.embedded_data.size()), 0, &face) == 0) {
    slot.embedded_face = face;
    FT_Set_Pixel_Sizes(face, face->units_per_EM, face->units_per_EM);
    slot.embedded_hb_font = hb_ft_font_create_referenced(face);
  }
  FT_Face naming = slot.embedded_face ? slot.embedded_face : slot.face;
  const char* postscript = naming ? FT_Get_Postscript_Name(naming) : nullptr;
  std::string font_name = postscript ? postscript
                                     : std::string(kBucketNames[bold][italic]) + "_" +
                                           std::to_string(k);
  replace_unsafe_name_chars(font_name.data(), font_name.data() + font_name.size(), '-');
  // A subset tag in a font's name says the program is a subset: a whole font is named without
  // one. The resource name keeps the tag, which no other font of the document uses.
  const std::string tag = take_subset_tag(k, bold, italic, taken_tags);
  const bool subset = !program.glyph_map.empty();
  const std::string embedded_name = subset ? tag + "+" + font_name : font_name;

  // Shaping recorded glyph ids of the whole font; a subset numbers its glyphs anew.
  std::map<uint32_t, std::vector<uint32_t>> glyph_map;
  if (program.glyph_map.empty()) {
    glyph_map = slot.glyph_unicodes;
  } else {
    for (const auto& [gid, code_points] : slot.glyph_unicodes) {
      const auto it = program.glyph_map.find(gid);
      if (it != program.glyph_map.end()) glyph_map.emplace(it->second, code_points);
    }
  }
  // The missing glyph draws every character the fonts lack; giving it the first of them would
  // turn the others into that character when the text is extracted.
  if (auto missing = glyph_map.find(kMissingGlyph); missing != glyph_map.end()) {
    missing->second = {kReplacementCharacter};
  }
  // A text too long for one entry is left out of the map; the content carries it instead.
  std::erase_if(glyph_map, [](const auto& entry) {
    return tounicode_entry(entry.first, entry.second).empty();
  });
  EmbeddedFontObjects objects =
      write_embedded_font_objects(first, slot.embedded_data, naming, embedded_name, glyph_map);
  objects.resource_name = "/" + tag + "+" + font_name;
  slot.resource_name = objects.resource_name;
  slot.type0_object = first + 4;
  for (auto& [number, text] : objects.objects) new_objects[number] = std::move(text);
  tounicode_maps[&slot] = std::move(glyph_map);
  font_resources += objects.resource_name + " " + std::to_string(first + 4) + " 0 R ";
}

// Whether the root of the page tree counts the pages this module finds under it: readers that
// find a page by the counts of the tree (MuPDF) see no page, or other pages, where it does not.
bool page_tree_counts_its_pages(PelPdfDocument& document) {
  const int32_t root = reference_of_key(document.load_object(document.root_object).dict_text,
                                        "/Pages");
  if (root <= 0) return false;
  const double count = number_of_key(document, document.load_object(root).dict_text, "/Count", -1);
  return count == static_cast<double>(document.page_objects.size());
}

// A document that this module reads as its cross-reference data and page tree give it, whole:
// every reader reads it alike, so its objects can be written anew as read. A damaged one keeps the
// incremental update (and the re-save that checks every page), where each reader's own repair
// answers for the objects nobody wrote.
bool rewritable(PelPdfDocument& document, const PelFallbackPageTree& tree) {
  return !document.cross_reference_rebuilt() && !document.offsets_mismatched &&
         !document.page_tree_unresolved && !document.page_objects.empty() &&
         tree.pages_node <= 0 && last_startxref_offset(document.bytes()) >= 0 &&
         page_tree_counts_its_pages(document);
}

// The document written anew with the insertion's objects; empty when an object text does not
// read back, the rewrite refuses, a reference leads to no object (other readers may find one
// where this module finds none, a freed one say, and would read it in the update), or the file
// written does not read back with its pages as written (`drawn`: the streams each written page
// draws).
std::vector<uint8_t> rewritten_with_insertion(
    PelPdfDocument& document, const std::map<int32_t, std::string>& replaced_objects,
    const std::map<int32_t, std::string>& new_objects,
    const std::map<int32_t, std::vector<int32_t>>& drawn) {
  PelDocumentEdits edits;
  for (const auto* objects : {&replaced_objects, &new_objects}) {
    for (const auto& [number, text] : *objects) {
      if (!add_object_text(edits, text)) return {};
    }
  }
  bool reached_missing = false;
  std::vector<uint8_t> rewritten = rewrite_document(document, edits, &reached_missing);
  if (rewritten.empty() || reached_missing ||
      !rewrite_keeps_pages(document, rewritten, edits, drawn)) {
    return {};
  }
  return rewritten;
}

}  // namespace

void run_text_insertion(std::vector<uint8_t>& result, PelPdfDocument* document,
                        const TextInsertRequest& given_request, const std::string& fonts_dir,
                        InsertProgressCallback progress, int32_t threads, bool fit_spacing,
                        bool* written_whole) {
  result.clear();
  if (written_whole) *written_whole = false;
  if (!document || given_request.empty()) return;
  const TextInsertRequest request = pages_in_document(*document, given_request);
  if (request.empty()) return;

  const auto t0 = Clock::now();
  std::lock_guard<std::mutex> insert_lock(insert_mutex);
  if (!cached_fonts_dir || *cached_fonts_dir != fonts_dir) {
    if (!insertion_freetype_library && FT_Init_FreeType(&insertion_freetype_library) != 0) {
      insertion_freetype_library = nullptr;
      return;
    }
  }
  if (!load_font_set(fonts_dir, insertion_freetype_library)) return;
  // A failed pass must not leave its usage state for the next call.
  struct UsageReset {
    ~UsageReset() { reset_font_set_usage(); }
  } usage_reset;

  const FontSetView view{font_coverage_buckets, font_slot_buckets};
  std::map<int32_t, std::vector<FontSlot*>> primary_slots;
  std::set<FontSlot*> used_slots;
  for (const auto& [page, items] : request) {
    std::vector<FontSlot*>& page_slots = primary_slots[page];
    for (const TextInsertItem& item : items) {
      const std::vector<uint32_t> code_points = insertion_code_points(item.text);
      FontSlot* primary = resolve_font_slot(view, item, code_points);
      page_slots.push_back(primary);
      if (primary) used_slots.insert(primary);
      const std::string text = code_points_to_text(code_points);
      const float wrap = item.multiline ? item.rect[2] - item.rect[0] : kNoWrapWidth;
      std::lock_guard<std::mutex> shaping_lock(shaping_mutex);
      layout_text_lines(text, recording_slot_resolver(view, item, used_slots), item.size, wrap);
    }
  }

  const auto t1 = Clock::now();
  int64_t used_slot_count = 0;
  for (const auto& by_style : font_slot_buckets) {
    for (const auto& bucket : by_style) {
      used_slot_count += std::count_if(bucket.begin(), bucket.end(),
                                       [](const FontSlot& slot) { return slot.used; });
    }
  }
  // Five objects per embedded font, the save and restore streams, one content stream per page;
  // closing streams are counted once the pages are read.
  const int64_t numbers_taken = 5 * used_slot_count + 2 + static_cast<int64_t>(request.size());
  int32_t next_number = take_new_object_numbers(*document, numbers_taken);
  std::map<int32_t, std::string> new_objects;
  std::string font_resources;
  // A subset's tag differs from every tag of the document, wherever its fonts are used.
  std::set<std::string> taken_tags = subset_tags_in_use(*document);
  ToUnicodeMaps tounicode_maps;
  for (int b = 0; b < 2; ++b) {
    for (int i = 0; i < 2; ++i) {
      auto& bucket = font_slot_buckets[b][i];
      for (size_t k = 0; k < bucket.size(); ++k) {
        if (!bucket[k].used) continue;
        embed_slot(bucket[k], k, b, i, next_number, taken_tags, new_objects, font_resources,
                   tounicode_maps);
        next_number += 5;
      }
    }
  }

  const auto t2 = Clock::now();
  std::vector<std::pair<int32_t, std::vector<TextInsertItem>>> jobs(request.begin(), request.end());
  std::atomic<uint64_t> next_job{0};
  std::atomic<int32_t> pages_done{0};
  const auto total_pages = static_cast<int32_t>(request.size());
  std::mutex document_mutex;
  std::mutex results_mutex;
  std::map<int32_t, InsertedPageContent> page_contents;
  TextInsertWorkerContext context{next_job,        jobs,          document_mutex, *document,
                                  font_resources,  results_mutex,
                                  primary_slots,   view,          fit_spacing,    page_contents,
                                  pages_done,      progress,      total_pages,
                                  tounicode_maps};
  int64_t workers = threads;
  if (workers <= 0) {
    workers = static_cast<int64_t>(usable_cpus_or(static_cast<size_t>(kInsertDefaultWorkers)));
  }
  workers = std::min<int64_t>(workers, static_cast<int64_t>(jobs.size()));
  if (workers <= 1) {
    insert_text_page_worker(context);
  } else {
    // An error on a worker (memory exhaustion) is carried to the calling thread rather than
    // ending the process.
    std::exception_ptr worker_error;
    std::mutex error_mutex;
    auto run = [&] {
      try {
        insert_text_page_worker(context);
      } catch (...) {
        std::lock_guard<std::mutex> lock(error_mutex);
        if (!worker_error) worker_error = std::current_exception();
        next_job.store(jobs.size());
      }
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(workers));
    for (int64_t w = 0; w < workers; ++w) {
      try {
        pool.emplace_back(run);
      } catch (const std::system_error&) {
        break;  // the threads already started take every page
      }
    }
    if (pool.empty()) run();
    for (std::thread& thread : pool) thread.join();
    if (worker_error) std::rethrow_exception(worker_error);
  }

  const auto t3 = Clock::now();
  reset_font_set_usage();
  const int32_t save_number = next_number;
  // One save stream for every page, with as many saves as the page whose content restores most
  // beyond its own saves needs.
  int64_t saves = 1;
  for (const auto& [page, inserted] : page_contents) {
    saves = std::max(saves, saves_needed_before(inserted.balance));
  }
  new_objects[save_number] = save_stream_object(save_number, saves);
  new_objects[save_number + 1] = bracket_stream_object(save_number + 1, 'Q');
  // What a page's content leaves open is closed before the restore that follows it.
  std::map<int32_t, std::string> closings;
  for (const auto& [page, inserted] : page_contents) {
    if (inserted.old_streams.empty()) continue;
    std::string closing = close_left_open(inserted.balance, saves);
    if (!closing.empty()) closings[page] = std::move(closing);
  }
  // A document whose pages come from the fallback scan gets a page tree holding them.
  take_new_object_numbers(*document, numbers_taken + static_cast<int64_t>(closings.size()) +
                                         fallback_tree_object_count(*document));
  int32_t content = save_number + 2;
  int32_t close = save_number + 2 + static_cast<int32_t>(request.size());
  const PelFallbackPageTree tree =
      plan_fallback_page_tree(*document, close + static_cast<int32_t>(closings.size()));
  std::map<int32_t, std::string> replaced_objects;
  std::map<int32_t, std::vector<int32_t>> drawn;  // by page: the streams it draws once written
  for (const auto& [page, inserted] : page_contents) {
    const PelPdfObject page_object = writable_page_object(*document, tree, page);
    if (page_object.number <= 0 || page_object.dict_text.empty()) continue;
    ContentStreamNumbers numbers{save_number, save_number + 1, 0, content++};
    if (const auto closing = closings.find(page); closing != closings.end()) {
      numbers.close = close++;
      new_objects[numbers.close] = plain_stream_object(numbers.close, closing->second);
    }
    std::string resources = resources_kept_in_place(*document, page_object.dict_text,
                                                    font_resources, inserted.resources,
                                                    replaced_objects);
    replaced_objects[page_object.number] = object_text(
        page_object, written_page_dict(page_object.dict_text,
                                       linked_contents_value(inserted.old_streams, numbers),
                                       std::move(resources)));
    drawn[page] = linked_content_streams(inserted.old_streams, numbers);
    const DeflatedBytes deflated =
        deflate_bytes(std::vector<uint8_t>(inserted.text.begin(), inserted.text.end()));
    std::string stream = std::to_string(numbers.content) + " 0 obj\n<<";
    if (deflated.compressed) stream += " /Filter /FlateDecode";
    stream += " /Length " + std::to_string(deflated.bytes.size()) + " >>\nstream\n";
    stream.append(reinterpret_cast<const char*>(deflated.bytes.data()), deflated.bytes.size());
    stream += "\nendstream\nendobj\n";
    new_objects[numbers.content] = std::move(stream);
  }

  const auto t4 = Clock::now();
  if (rewritable(*document, tree)) {
    result = rewritten_with_insertion(*document, replaced_objects, new_objects, drawn);
    if (written_whole) *written_whole = !result.empty();
  }
  if (result.empty()) {
    std::map<int32_t, std::vector<int32_t>> old_streams;
    for (const auto& [page, inserted] : page_contents) old_streams[page] = inserted.old_streams;
    add_content_with_true_lengths(*document, old_streams, replaced_objects);
    if (add_fallback_pages(*document, tree, replaced_objects)) {
      result = document->save_objects_incremental_to_bytes(replaced_objects, new_objects);
    }
  }
  const auto t5 = Clock::now();
  std::cout << "C++ Profiling:\n"
            << "  Font Resolve: " << seconds(t0, t1) << "s\n"
            << "  Font Subset : " << seconds(t1, t2) << "s\n"
            << "  Pages Loop  : " << seconds(t2, t3) << "s\n"
            << "  Dict Update : " << seconds(t3, t4) << "s\n"
            << "  Save Increm : " << seconds(t4, t5) << "s\n";
}

std::vector<uint8_t> insert_text_to_pages(PelPdfDocument* document,
                                          const TextInsertRequest& request,
                                          const std::string& fonts_dir,
                                          InsertProgressCallback progress, int32_t threads,
                                          bool* written_whole) {
  std::vector<uint8_t> result;
  run_text_insertion(result, document, request, fonts_dir, std::move(progress), threads, false,
                     written_whole);
  return result;
}

std::vector<uint8_t> insert_text_to_pages_fit_spacing(PelPdfDocument* document,
                                                      const TextInsertRequest& request,
                                                      const std::string& fonts_dir,
                                                      InsertProgressCallback progress,
                                                      int32_t threads, bool* written_whole) {
  std::vector<uint8_t> result;
  run_text_insertion(result, document, request, fonts_dir, std::move(progress), threads, true,
                     written_whole);
  return result;
}

}  // namespace PelExtract
