/*
 * Builds the image XObject records of a page and of the forms it uses, and on request adds their
 * decoded samples and soft-mask alpha. collect_image_xobjects walks a resources dictionary's
 * /XObject entries and recurses into forms. It builds each image's record (size, colour space,
 * /Decode, palette, filter) once per object number within one collection.
 * collect_page_image_xobjects caches one record map per page without samples. On request it builds
 * a second map that copies the records and fills in their data, decoding each object number once.
 * Decoded data is kept document-wide by object number in a cache guarded by the document's object
 * mutex.
 */
#include "extract/image_xobject.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "extract/indexed_palette.h"
#include "extract/page_resources.h"
#include "extract/xobject_caches.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/filters/filter_chain.h"
#include "pdf/indirect_lookups.h"
#include "pdf/limits.h"
#include "pdf/text_primitives.h"

namespace PelExtract {
namespace {

// The text from the "[" that follows `key` up to the first "]".
std::string bracket_text_of_key(std::string_view dict, std::string_view key) {
  size_t position = key_value_position(dict, key);
  if (position == std::string_view::npos) return {};
  position = skip_space_and_comments(dict, position, dict.size());
  if (position >= dict.size() || dict[position] != '[') return {};
  // Stops at the first ']' after the '[', not at a matching one; it only reads /Filter, where an
  // array is a flat list of names.
  size_t close = dict.find(']', position);
  if (close == std::string_view::npos) return {};
  return std::string(dict.substr(position, close - position + 1));
}

// The balanced array that follows `key`.
std::string array_text_of_key(std::string_view dict, std::string_view key) {
  size_t position = key_value_position(dict, key);
  if (position == std::string_view::npos) return {};
  position = skip_space_and_comments(dict, position, dict.size());
  std::string array;
  // Unlike bracket_text_of_key, nested arrays are kept whole, which a colour-space array such as
  // [/Indexed [/ICCBased 5 0 R] 255 <...>] needs for its later elements.
  if (position < dict.size() && dict[position] == '[' && balanced_array_at(dict, position, array))
    return array;
  return {};
}

// The numbers of the /Decode array, read left to right; reading stops at the first entry
// parse_real consumes nothing of, so entries after an unreadable one are dropped, and a missing
// array gives an empty vector.
std::vector<float> decode_numbers(std::string_view dict) {
  std::vector<float> numbers;
  std::string contents;
  if (!array_contents_of_key(dict, "/Decode", contents)) return numbers;
  std::string_view rest = contents;
  while (true) {
    size_t start = 0;
    while (start < rest.size() && is_text_whitespace(uint8_t(rest[start]))) ++start;
    rest.remove_prefix(start);
    size_t used = 0;
    double value = parse_real(rest, &used);
    // The only way out of the loop; reaching the end of the contents also consumes nothing.
    if (used == 0) break;
    numbers.push_back(float(value));
    rest.remove_prefix(used);
  }
  return numbers;
}

// The lookup table of an Indexed array; a table read from a stream sets `debug_line` to the line
// that reports its size.
std::vector<uint8_t> palette_of(PelPdfDocument& document, std::string_view color_space_array,
                                std::string& debug_line) {
  PelPaletteLookup lookup = indexed_palette_lookup(color_space_array);
  if (!lookup.found) return {};
  std::vector<uint8_t> palette;
  // An inline hexadecimal or literal lookup string is already decoded and sets no debug line;
  // stream_object keeps its -1 default unless the element was a reference.
  if (lookup.stream_object < 1) {
    palette = std::move(lookup.bytes);
  } else {
    PelPdfObject stream = document.load_object(lookup.stream_object);
    // A referenced object with an empty stream gives no palette and no debug line.
    if (stream.stream.empty()) return {};
    palette = decode_stream(stream.stream, stream.dict_text, &document);
    char line[80];
    if (!palette.empty()) {
      std::snprintf(line, sizeof line, "DEBUG: Decoded palette stream size: %zu\n", palette.size());
    } else {
      std::snprintf(line, sizeof line, "DEBUG: Using raw palette stream size: %zu\n",
                    stream.stream.size());
      // When the filters give nothing, the stored bytes serve as the table, and the line reports
      // their size instead.
      palette = std::move(stream.stream);
    }
    debug_line = line;
  }
  // The cap holds for every source, inline or stream, so no palette is longer than
  // kIndexedPaletteMaxBytes.
  if (palette.size() > kIndexedPaletteMaxBytes) palette.resize(kIndexedPaletteMaxBytes);
  return palette;
}

// A soft mask's /Decode maps its samples to alpha: [1 0], the common case, inverts them.
void apply_soft_mask_decode(std::string_view dict, std::vector<uint8_t>& samples) {
  const std::vector<float> decode = decode_numbers(dict);
  // Fewer than two numbers, or the identity [0 1], leave the samples as they are.
  if (decode.size() < 2 || (decode[0] == 0.0f && decode[1] == 1.0f)) return;
  uint8_t table[256];
  for (int s = 0; s < 256; ++s) {
    // Linear map from sample to alpha. With [1 0], s = 0 gives 255, s = 255 gives 0 and s = 128
    // gives 1 - 128/255 ≈ 0.498, so 127. With [0 2], alpha passes 1 from s = 128 on and is clamped
    // to 255.
    const float alpha = decode[0] + (decode[1] - decode[0]) * float(s) / 255.0f;
    table[s] = uint8_t(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
  }
  for (uint8_t& sample : samples) sample = table[sample];
}

std::shared_ptr<const std::vector<uint8_t>> soft_mask_alpha(PelPdfDocument& document,
                                                            const PelPdfObject& smask) {
  std::vector<uint8_t> samples = decoded_or_stored(document, smask, smask.dict_text);
  // Stored bytes of a filter the object layer does not decode are no samples to map.
  if (int_value_of_key(smask.dict_text, "/BitsPerComponent", 8) == 8 &&
      stream_filters_decode(smask.stream, smask.dict_text, &document)) {
    apply_soft_mask_decode(smask.dict_text, samples);
  }
  // Shared, so every copy of the record made for the page's map points at one mask.
  return std::make_shared<const std::vector<uint8_t>>(std::move(samples));
}

// The image's data, decoded as far as the object layer decodes it, whatever the spelling of its
// filters: samples when every filter decodes, the codec's input when an image codec ends the
// chain, else the stored bytes.
PelImageSamples image_samples_of(PelPdfDocument& document, const PelPdfObject& object,
                                 std::string_view dict) {
  bool every_step_decoded = false;
  std::vector<uint8_t> samples = decode_stream(object.stream, dict, &document, &every_step_decoded);
  // A fully decoded chain that yields no bytes falls through to the other cases, so an empty
  // vector is never labelled as samples.
  if (every_step_decoded && !samples.empty()) {
    return {std::make_shared<const std::vector<uint8_t>>(std::move(samples)), PelImageData::samples};
  }
  std::string codec;
  std::vector<uint8_t> coded = decode_stream_for_image_codec(object.stream, dict, &document, codec);
  if (!coded.empty()) {
    // Only a codec reported as DCTDecode gives JPEG data; JPX, JBIG2 and CCITT input is kept as
    // other, of which no picture is made.
    return {std::make_shared<const std::vector<uint8_t>>(std::move(coded)),
            codec == "DCTDecode" ? PelImageData::jpeg : PelImageData::other};
  }
  // A chain that does not decode: its stored bytes, or what it made of them before it failed.
  return {std::make_shared<const std::vector<uint8_t>>(samples.empty() ? object.stream : std::move(samples)),
          PelImageData::other};
}

// The dictionary an XObject is read by: its stream dictionary, or the first dictionary of its body
// when that one names no /Subtype or /Resources.
std::string image_dict_of(const PelPdfObject& object) {
  std::string dict = object.dict_text;
  // An image dictionary seldom names /Resources, so images usually take this branch too; when the
  // body has no dictionary, the stream dictionary stays.
  if (dict.find("/Subtype") == std::string::npos || dict.find("/Resources") == std::string::npos) {
    std::string body_dict = first_dict_text(object.body_text);
    if (!body_dict.empty()) dict = std::move(body_dict);
  }
  return dict;
}

}  // namespace

int32_t image_dimension_of_key(PelPdfDocument& document, std::string_view dict_text,
                               std::string_view key) {
  const double value = number_of_key(document, dict_text, key, 0.0);
  // The negated range test also rejects NaN; the cast drops the fraction, so 12.7 gives 12.
  if (!(value >= 0 && value <= INT32_MAX)) return 0;
  return static_cast<int32_t>(value);
}

PelImageXObject build_image_record(PelPdfDocument& document, int32_t number,
                                   const PelPdfObject& object, std::string dict,
                                   std::string& debug_line) {
  PelImageXObject image;
  image.obj_id = number;
  image.width = image_dimension_of_key(document, dict, "/Width");
  image.height = image_dimension_of_key(document, dict, "/Height");
  image.bits_per_component =
      static_cast<int32_t>(std::clamp(number_of_key(document, dict, "/BitsPerComponent", 8), 0.0, 64.0));

  std::string color_space_array;
  image.color_space = name_value_of_key(dict, "/ColorSpace");
  if (image.color_space.empty()) {
    // A plain name such as /DeviceRGB leaves color_space_array empty, so no palette is looked for.
    color_space_array = array_text_of_key(dict, "/ColorSpace");
    image.color_space = color_space_array;
  }
  // A /ColorSpace given by reference overrides the name or array read above. The referenced
  // object's body, or else its dictionary, becomes the colour space, and its trimmed text is what
  // the palette is read from.
  if (int32_t space = reference_of_key(dict, "/ColorSpace"); space >= 1) {
    const std::shared_ptr<const PelPdfObject> resolved = document.load_object_view(space);
    std::string text = resolved->body_text.empty() ? resolved->dict_text : resolved->body_text;
    if (!text.empty()) {
      image.color_space = text;
      color_space_array = trim_whitespace(text);
    }
  }
  image.decode = decode_numbers(dict);
  if (!color_space_array.empty())
    image.indexed_palette = palette_of(document, color_space_array, debug_line);
  image.filter = name_value_of_key(dict, "/Filter");
  if (image.filter.empty()) image.filter = bracket_text_of_key(dict, "/Filter");
  // Recorded here so image_has_data can answer for a record that never gets its samples.
  image.stored_size = object.stream.size();
  return image;
}

void add_image_samples(PelPdfDocument& document, PelImageXObject& image) {
  const int32_t number = image.obj_id;
  // The object and its soft mask are loaded again from obj_id on each call; only the image's own
  // data is cached.
  const std::shared_ptr<const PelPdfObject> held = document.load_object_view(number);
  const PelPdfObject& object = *held;
  const std::string dict = image_dict_of(object);
  if (int32_t mask = reference_of_key(dict, "/SMask"); mask > 0) {
    const std::shared_ptr<const PelPdfObject> smask = document.load_object_view(mask);
    if (!smask->stream.empty()) image.smask = soft_mask_alpha(document, *smask);
  }
  PelXObjectCaches& caches = xobject_caches_of(document);
  {
    std::lock_guard lock(document.object_mutex);
    if (auto cached = caches.image_data_cache.find(number); cached != caches.image_data_cache.end()) {
      image.data = cached->second.data;
      image.data_kind = cached->second.kind;
    }
  }
  // Decoding runs outside the lock so other threads are not held up. If another thread stored this
  // number in the meantime, emplace keeps that entry, and both threads take the kept one.
  if (!image.data) {
    PelImageSamples decoded = image_samples_of(document, object, dict);
    std::lock_guard lock(document.object_mutex);
    const PelImageSamples& kept = caches.image_data_cache.emplace(number, std::move(decoded)).first->second;
    image.data = kept.data;
    image.data_kind = kept.kind;
  }
}

ImageXObjectMap collect_image_xobjects(PelPdfDocument& document, std::string_view resources,
                                       std::set<int32_t>& path, PelImageCollection& collection,
                                       int32_t depth) {
  PelXObjectBudget& budget = collection.budget;
  ImageXObjectMap result;
  // Every call counts against the run budget, even one that returns at once, and nesting deeper
  // than kXObjectMaxNesting stops the walk.
  if (++budget.runs > kXObjectCollectorMaxRuns || resources.empty() || depth > kXObjectMaxNesting)
    return result;
  const std::string xobjects = dict_of_key(document, resources, "/XObject", false);
  if (xobjects.empty()) return result;
  for (const auto& [name, number] : parse_name_reference_map(xobjects)) {
    // path holds the forms being entered, so a form that draws one of its ancestors is not entered
    // again.
    if (number <= 0 || path.count(number)) continue;
    const std::shared_ptr<const PelPdfObject> held = document.load_object_view(number);
    const PelPdfObject& object = *held;
    std::string dict = image_dict_of(object);
    if (object.stream.empty()) continue;
    const std::string subtype = name_value_of_key(dict, "/Subtype");
    if (subtype == "Image") {
      // The record cap spans the whole collection. Once reached, this loop and every later call's
      // loop stop at their first image.
      if (budget.records >= kXObjectCollectorMaxRecords) break;
      ++budget.records;
      // An image reached again along another form path reuses the record built the first time.
      auto built = collection.built.find(number);
      if (built == collection.built.end()) {
        std::string debug_line;
        PelImageXObject record =
            build_image_record(document, number, object, std::move(dict), debug_line);
        built = collection.built.emplace(number, std::make_pair(std::move(record), debug_line)).first;
      }
      // The palette line is printed every time an image record is made, as before the reuse.
      if (!built->second.second.empty()) std::fputs(built->second.second.c_str(), stdout);
      result[name] = built->second.first;
    } else if (subtype == "Form") {
      const std::string own = get_resources_text(document, dict, resources);
      // A form with no resources of its own, or with its parent's, is skipped, since its names
      // would repeat those already read.
      if (own.empty() || own == resources) continue;
      path.insert(number);
      ImageXObjectMap inner = collect_image_xobjects(document, own, path, collection, depth + 1);
      // Erased on the way out, so only ancestors are excluded and a form used in two sibling
      // branches is entered in both.
      path.erase(number);
      // Inner names get the form's name as prefix: Im1 inside Fm0 becomes "Fm0_Im1", and inside
      // Fm1 within Fm0 becomes "Fm0_Fm1_Im1".
      for (auto& [key, record] : inner) result[name + "_" + key] = std::move(record);
    }
  }
  return result;
}

std::shared_ptr<const ImageXObjectMap> collect_page_image_xobjects(PelPdfDocument& document,
                                                                   int32_t page_index,
                                                                   bool with_samples) {
  PelXObjectCaches& caches = xobject_caches_of(document);
  // A map already made with samples also serves a read without them, since it holds the same
  // records.
  if (!with_samples) {
    std::lock_guard lock(document.object_mutex);
    if (auto it = caches.page_image_maps.find(page_index); it != caches.page_image_maps.end()) {
      return it->second;
    }
  }
  // Records are made (and their palette lines printed) once per page; the samples are added to a
  // copy of them, once.
  const std::shared_ptr<const ImageXObjectMap> records = cached_page_xobject_map(
      document, page_index, caches.page_image_records, caches.resources_image_records,
      [&](const std::string& resources) {
        // Each call of this builder gets its own path, budget and collection, so limits and record
        // reuse apply to one resources text at a time.
        std::set<int32_t> path;
        PelXObjectBudget budget;
        PelImageCollection collection{budget, {}};
        return collect_image_xobjects(document, resources, path, collection, 0);
      });
  if (!with_samples) return records;
  return cached_page_xobject_map(
      document, page_index, caches.page_image_maps, caches.resources_image_maps,
      [&](const std::string&) {
        // A copy, so the cached record map keeps its records without samples.
        ImageXObjectMap images = *records;
        // An image named along several form paths is one object: its samples are shared.
        std::unordered_map<int32_t, PelImageXObject> added;
        for (auto& [name, image] : images) {
          // The first name of an object number decodes its samples and keeps the finished record;
          // every later name copies its data, kind and mask pointers.
          auto [done, fresh] = added.try_emplace(image.obj_id);
          if (fresh) {
            add_image_samples(document, image);
            done->second = image;
          } else {
            image.data = done->second.data;
            image.data_kind = done->second.data_kind;
            image.smask = done->second.smask;
          }
        }
        return images;
      });
}

}  // namespace PelExtract
