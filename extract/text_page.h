#pragma once
// The records of an extracted text page: characters, lines, blocks and the page. Coordinates are
// in page space (user space after the CTM, y upwards); a box is x0, y0, x1, y1.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

using PelBox = std::array<float, 4>;
using PelPoint = std::array<float, 2>;
// Corners as x, y pairs: upper-left, upper-right, lower-left, lower-right.
using PelQuad = std::array<float, 8>;

// Values of PelCharRecord::bidi while a page is built; finishing stores resolved levels instead.
inline constexpr std::int32_t kCharLeftToRight = 0;
inline constexpr std::int32_t kCharRightToLeft = 1;
// A right-to-left character that the page placed in left-to-right order.
inline constexpr std::int32_t kCharRightToLeftPlacedLeftToRight = 3;

inline constexpr std::int32_t kTextBlock = 0;
inline constexpr std::int32_t kImageBlock = 1;

// A character's font name. A page holds thousands of characters and a handful of fonts: the
// characters of one font share one string.
struct PelFontName {
  std::shared_ptr<const std::string> text;

  PelFontName() = default;
  PelFontName(std::string_view name) : text(std::make_shared<const std::string>(name)) {}
  PelFontName(const char* name) : PelFontName(std::string_view(name)) {}
  PelFontName(const std::string& name) : PelFontName(std::string_view(name)) {}

  const std::string& str() const {
    static const std::string kEmpty;
    return text ? *text : kEmpty;
  }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }

  bool operator==(const PelFontName& other) const { return text == other.text || str() == other.str(); }
  bool operator==(std::string_view other) const { return str() == other; }
  bool operator==(const std::string& other) const { return str() == other; }
  bool operator==(const char* other) const { return str() == other; }
};

struct PelCharRecord {
  std::int32_t code_point = 0;
  std::int32_t bidi = kCharLeftToRight;
  PelPoint origin{};
  PelQuad quad{};
  float size = 0.0f;  // glyph height used for placement, not the font size
  std::int32_t color = 0;  // 0xRRGGBB
  bool bold = false;
  bool italic = false;
  bool serif = false;
  bool monospace = false;
  PelFontName font;
  float ascender = 0.8f;
  float descender = -0.2f;
  bool generated_space = false;
  bool wide_gap = false;
  // One of the further characters of a glyph that stands for several (a ligature's letters, a
  // ToUnicode value of several characters); it follows the glyph's first character and moves,
  // and is dropped, only with it.
  bool continues_glyph = false;
  // A combining mark drawn inside the glyph of the character placed before it: it belongs to
  // that character and moves with it when a right-to-left line is put in reading order.
  bool attached_mark = false;
  // The marked-content span with /ActualText whose text this is (0: none); spans with the same
  // text share a number. Characters of spans of different texts are never repeats of each other.
  std::uint32_t replacement_span = 0;
};

inline bool from_different_replacement_spans(std::uint32_t a, std::uint32_t b) {
  return a != 0 && b != 0 && a != b;
}

struct PelLineRecord {
  PelBox bbox{};
  PelPoint dir{};
  std::int32_t wmode = 0;  // 1 vertical writing
  bool hyphenated = false;  // ends with a hyphen that continues on the next line
  std::vector<PelCharRecord> chars;
};

// What an image block holds besides its box.
struct PelBlockPicture {
  std::string image;  // PNG data URI
  std::string ext;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string color_space;
  std::vector<float> decode_array;
};

struct PelBlockRecord {
  std::int32_t type = kTextBlock;
  PelBox bbox{};
  std::vector<PelLineRecord> lines;
  // Held apart from the block: a page may hold a block for every word and only a few pictures,
  // and every byte of a block is memory the page takes and moves as its list of blocks grows.
  std::unique_ptr<PelBlockPicture> picture_data;

  PelBlockRecord() = default;
  PelBlockRecord(const PelBlockRecord& other)
      : type(other.type), bbox(other.bbox), lines(other.lines),
        picture_data(other.picture_data ? std::make_unique<PelBlockPicture>(*other.picture_data)
                                        : nullptr) {}
  PelBlockRecord(PelBlockRecord&&) noexcept = default;
  PelBlockRecord& operator=(const PelBlockRecord& other) {
    if (this != &other) *this = PelBlockRecord(other);
    return *this;
  }
  PelBlockRecord& operator=(PelBlockRecord&&) noexcept = default;

  // An image block's picture; a block without one reads as an empty picture.
  const PelBlockPicture& picture() const {
    static const PelBlockPicture kNone;
    return picture_data ? *picture_data : kNone;
  }
  // The picture to fill in, made on first use.
  PelBlockPicture& picture() {
    if (!picture_data) picture_data = std::make_unique<PelBlockPicture>();
    return *picture_data;
  }
};

struct PelTextPage {
  float width = 0.0f;
  float height = 0.0f;
  std::vector<PelBlockRecord> blocks;
  PelBox media_box{0.0f, 0.0f, 595.0f, 842.0f};
  PelBox crop_box{0.0f, 0.0f, 595.0f, 842.0f};
  std::int32_t rotate = 0;
};

// U+002D, U+00AD, U+2010, U+2011: the hyphens. Dashes (U+2012..U+2015) and the minus signs end
// a line as text of their own, never as a word broken across lines.
inline bool is_hyphen_code_point(std::int32_t code_point) {
  return code_point == 0x2D || code_point == 0xAD || code_point == 0x2010 || code_point == 0x2011;
}

// The font size a character was placed at: its glyph height over the font's height in em.
inline float placed_font_size(const PelCharRecord& ch) {
  float em = ch.ascender - ch.descender;
  if (!(em > 0.001f)) em = 1.0f;
  return ch.size / em;
}

// Font sizes further apart than this ratio are two runs of text (a heading over a note).
inline constexpr float kSameFontSizeRatio = 1.15f;

inline bool same_font_size(float a, float b) {
  return a <= b * kSameFontSizeRatio && b <= a * kSameFontSizeRatio;
}

}  // namespace PelExtract
