#pragma once

// The picture of an image block: an image record's samples as a PNG data URI.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "extract/image_xobject.h"
#include "extract/text_page.h"

namespace PelExtract {

struct PelTextPageBuilder;

// The pictures made on one page, by the sample data they were made from. An image's records share
// its data, and its other fields come from the same image object, so the data identifies the image.
using PelPagePictures = std::unordered_map<const std::vector<uint8_t>*, std::string>;

// Appends the image block of a Do of `image` inside `box` and closes the current text block, so
// the next character opens a new one. An image without data adds nothing. The picture is encoded
// only when `make_picture` is set, for outputs that carry it; the "DEBUG" lines print either way.
// `pictures`, when given, keeps the pictures made on one page so that an image drawn again is
// encoded once.
void add_image(PelTextPageBuilder& builder, const PelBox& box, const PelImageXObject& image,
               bool make_picture, PelPagePictures* pictures = nullptr);

// The size an image block reports: the JPEG's own for DCT data whose header reads, else the
// record's.
void image_block_size(const PelImageXObject& image, int32_t& width, int32_t& height);

// The "DEBUG" lines that every image with data prints when it is drawn.
void print_image_debug_lines(const PelImageXObject& image);

// The picture as a PNG file: of JPEG data, or of 8-bit gray, RGB, CMYK or palette samples,
// whatever filters they came through; empty for other data (JPX, JBIG2, CCITT, samples of other
// depths, a chain that did not decode).
std::string make_image_png(const PelImageXObject& image);

// "data:image/png;base64,..." of the picture; empty when there is none.
std::string image_data_uri(const PelImageXObject& image);

}  // namespace PelExtract
