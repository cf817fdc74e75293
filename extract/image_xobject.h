#pragma once

// Image XObject records of a page and of the forms it uses.

#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace PelExtract {

// What an image record's data holds, which decides whether it becomes a picture: the samples
// themselves (every filter of the chain decoded, or there is none), the JPEG data that a chain
// ending in DCTDecode hands its codec, or bytes no picture is made of (those of another image
// codec, or of a chain that does not decode).
enum class PelImageData : uint8_t { samples, jpeg, other };

struct PelImageXObject {
  int32_t obj_id = -1;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits_per_component = 8;
  std::string color_space;
  std::string filter;
  std::vector<float> decode;
  // Decoded samples; for a chain ending in an image codec (DCT, JPX, JBIG2, CCITT), the bytes
  // the codec reads; else the stored bytes. Null in a record made without its samples
  // (stored_size tells whether the image has data).
  std::shared_ptr<const std::vector<uint8_t>> data;
  PelImageData data_kind = PelImageData::samples;
  std::shared_ptr<const std::vector<uint8_t>> smask;
  size_t stored_size = 0;  // bytes of the image's stream as stored
  std::vector<uint8_t> indexed_palette;
};

using ImageXObjectMap = std::unordered_map<std::string, PelImageXObject>;

struct PelPdfDocument;
struct PelPdfObject;
struct PelXObjectBudget;

// One page's image collection: its work so far and the records already built, by object number,
// so an image reached along many form paths is read once.
struct PelImageCollection {
  PelXObjectBudget& budget;
  // Record and the palette line its making printed.
  std::unordered_map<int32_t, std::pair<PelImageXObject, std::string>> built;
};

// The page's images and those of the forms it uses (keys "Fm0_Im1"); empty, never null. Without
// `with_samples` the records may lack their samples and soft masks (data and smask null): reads
// that show no pictures need neither, and decoding them would cost more than the rest of the page.
std::shared_ptr<const ImageXObjectMap> collect_page_image_xobjects(PelPdfDocument& document,
                                                                   int32_t page_index,
                                                                   bool with_samples = true);

// Whether the image has data: its samples, or for a record made without them, stored bytes.
inline bool image_has_data(const PelImageXObject& image) {
  return image.data ? !image.data->empty() : image.stored_size > 0;
}

// The images named by a resources dictionary; `path` holds the forms being entered.
ImageXObjectMap collect_image_xobjects(PelPdfDocument& document, std::string_view resources,
                                       std::set<int32_t>& path, PelImageCollection& collection,
                                       int32_t depth);

// The record of image object `number` with dictionary `dict_text`, without its samples and soft
// mask; a palette read from a stream leaves its "DEBUG" line, not yet printed, in `debug_line`.
PelImageXObject build_image_record(PelPdfDocument& document, int32_t number,
                                   const PelPdfObject& object, std::string dict_text,
                                   std::string& debug_line);
// Adds the samples and the soft mask to a record made without them.
void add_image_samples(PelPdfDocument& document, PelImageXObject& image);

// A /Width or /Height value (written inline or kept as a number object), its fraction dropped; 0
// when missing, negative or beyond 32 bits.
int32_t image_dimension_of_key(PelPdfDocument& document, std::string_view dict_text,
                               std::string_view key);

}  // namespace PelExtract
