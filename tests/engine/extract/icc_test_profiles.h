/*
 * Helpers that build ICC profile bytes for the tests. Numbers are written big-endian, colorant
 * tags hold three 16.16 fixed-point values, and tone curves come as a single gamma, an evenly
 * spaced table or a parametric curve. `make_profile` lays out a 128-byte header, a tag directory,
 * and tag bodies each padded to 4 bytes. A tag can declare a size other than its body's length.
 */
#pragma once

// ICC profiles built by the tests: header, tag directory and tags laid out after it.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace PelExtract::Testing {

// Most significant byte first, as ICC data is stored.
inline void put_u32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += char((v >> shift) & 0xFF);
}
inline void put_u16(std::string& s, uint16_t v) {
  s += char(v >> 8);
  s += char(v & 0xFF);
}
// Rounds to 16.16 fixed point: 2.2 × 65536 = 144179.2, which gives 144179.
inline int32_t s15(double v) { return int32_t(std::lround(v * 65536.0)); }

inline std::string xyz_tag(double x, double y, double z) {
  std::string t = "XYZ ";
  put_u32(t, 0);
  put_u32(t, uint32_t(s15(x)));
  put_u32(t, uint32_t(s15(y)));
  put_u32(t, uint32_t(s15(z)));
  return t;
}
inline std::string curv_gamma(uint16_t u8f8) {
  std::string t = "curv";
  put_u32(t, 0);
  put_u32(t, 1);
  put_u16(t, u8f8);
  return t;
}
inline std::string curv_table(size_t n) {
  std::string t = "curv";
  put_u32(t, 0);
  put_u32(t, uint32_t(n));
  // n entries evenly spaced from 0 to 65535; for n = 2 they are 0 and 65535.
  for (size_t i = 0; i < n; ++i) put_u16(t, uint16_t(std::lround(65535.0 * i / (n - 1))));
  return t;
}
inline std::string para(uint16_t function_type, double gamma) {
  std::string t = "para";
  put_u32(t, 0);
  put_u16(t, function_type);
  put_u16(t, 0);
  put_u32(t, uint32_t(s15(gamma)));
  for (int i = 0; i < 6; ++i) put_u32(t, 0);
  return t;
}

struct Tag {
  std::string signature;
  std::string body;
  // Added to the declared size in the directory without changing the body written, so a tag can
  // claim more or fewer bytes than it has.
  int64_t size_adjust = 0;
};

// A profile of the given colour space with the tags laid out after the directory.
inline std::string make_profile(const std::vector<Tag>& tags, const char* space = "RGB ") {
  std::string header(128, '\0');
  // The colour-space signature goes at header offset 16.
  header.replace(16, 4, space);
  std::string directory;
  put_u32(directory, uint32_t(tags.size()));
  std::string data;
  // The first tag body starts after the header, the count and 12 directory bytes per tag: for six
  // tags, 128 + 4 + 72 = 204.
  uint32_t offset = uint32_t(128 + 4 + 12 * tags.size());
  for (const Tag& tag : tags) {
    directory += tag.signature;
    put_u32(directory, offset + uint32_t(data.size()));
    // The declared size is the body's length plus `size_adjust`.
    put_u32(directory, uint32_t(int64_t(tag.body.size()) + tag.size_adjust));
    data += tag.body;
    while (data.size() % 4) data += '\0';
  }
  return header + directory + data;
}

// Colorants of sRGB adapted to D50.
inline std::vector<Tag> srgb_tags(const std::string& curve) {
  // The curve is reused for all three TRC tags; the order puts rTRC fourth and bTRC last, which
  // the tests rely on.
  return {{"rXYZ", xyz_tag(0.4361, 0.2225, 0.0139)}, {"gXYZ", xyz_tag(0.3851, 0.7169, 0.0971)},
          {"bXYZ", xyz_tag(0.1431, 0.0606, 0.7141)}, {"rTRC", curve},
          {"gTRC", curve},                           {"bTRC", curve}};
}

}  // namespace PelExtract::Testing
