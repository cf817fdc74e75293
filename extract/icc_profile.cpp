/*
 * Parses the matrix-and-curves part of an RGB ICC profile. The header's colour space and tag table
 * are read first, then the six colorant and tone-curve tags are looked up by signature and decoded
 * by the XYZ or curve reader. Every read goes through the bounds check, with offsets widened to 64
 * bits. The colour space definition is written only after all six tags have decoded.
 */
#include "extract/icc_profile.h"

#include <array>
#include <map>
#include <string>

#include "extract/color_space.h"

namespace PelExtract {
namespace {

// The tag count sits in the four bytes at 128, and the 12-byte entries (signature, offset, size)
// follow it.
constexpr uint64_t kTagTableStart = 132;
constexpr uint64_t kTagEntrySize = 12;

// Tag offsets and sizes are 32-bit file numbers; every sum is taken in 64 bits.
bool within(std::string_view data, uint64_t offset, uint64_t length) {
  // Comparing length with the room left after offset, rather than offset + length with the size,
  // cannot wrap.
  return offset <= data.size() && length <= data.size() - offset;
}

// Big-endian, as ICC numbers are; callers check the four bytes with within first.
uint32_t read_u32(std::string_view data, uint64_t offset) {
  auto b = [&](uint64_t i) { return uint32_t(uint8_t(data[size_t(offset + i)])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

uint16_t read_u16(std::string_view data, uint64_t offset) {
  return uint16_t((uint8_t(data[size_t(offset)]) << 8) | uint8_t(data[size_t(offset + 1)]));
}

struct TagEntry {
  uint32_t offset = 0;
  uint32_t size = 0;
};

}  // namespace

bool read_s15fixed16(std::string_view profile, uint64_t offset, float& value) {
  if (!within(profile, offset, 4)) return false;
  // Signed 16.16 fixed point: 0x00010000 gives 1.0 and 0xFFFF0000 gives -1.0.
  value = float(double(int32_t(read_u32(profile, offset))) / 65536.0);
  return true;
}

bool parse_icc_xyz(std::string_view profile, uint32_t offset, uint32_t size, float& x, float& y,
                   float& z) {
  if (!within(profile, offset, size) || size < 20 || !within(profile, offset, 20)) return false;
  // After the type signature come four reserved bytes, then X, Y and Z at 8, 12 and 16.
  if (profile.substr(offset, 4) != "XYZ ") return false;
  return read_s15fixed16(profile, uint64_t(offset) + 8, x) &&
         read_s15fixed16(profile, uint64_t(offset) + 12, y) &&
         read_s15fixed16(profile, uint64_t(offset) + 16, z);
}

bool parse_icc_curve(std::string_view profile, uint32_t offset, uint32_t size, PelToneCurve& curve) {
  curve = PelToneCurve{};
  if (!within(profile, offset, size) || size < 12 || !within(profile, offset, 12)) return false;
  std::string_view type = profile.substr(offset, 4);
  if (type == "curv") {
    uint64_t n = read_u32(profile, uint64_t(offset) + 8);
    // A count of zero leaves the identity curve set above.
    if (n == 0) return true;
    if (n == 1) {
      if (!within(profile, offset, 14)) return false;
      // One entry is an 8.8 gamma: 0x0233 is 563/256, about 2.2; a zero gamma falls back to 1.0.
      float gamma = float(read_u16(profile, uint64_t(offset) + 12)) / 256.0f;
      curve.type = 1;
      curve.gamma = gamma > 0.0f ? gamma : 1.0f;
      return true;
    }
    uint64_t need = 12 + 2 * n;  // n < 2^32, so no overflow
    if (size < need || !within(profile, offset, need)) return false;
    curve.type = 2;
    // Samples are 16-bit and scaled to 0..1 by 65535.
    curve.table.resize(size_t(n));
    for (uint64_t i = 0; i < n; ++i)
      curve.table[size_t(i)] = float(read_u16(profile, uint64_t(offset) + 12 + 2 * i)) / 65535.0f;
    return true;
  }
  if (type == "para") {
    // Only parametric function type 0, a pure gamma, is taken; its exponent is the s15Fixed16 at
    // 12.
    if (!within(profile, offset, 10) || read_u16(profile, uint64_t(offset) + 8) != 0) return false;
    if (size < 16 || !within(profile, offset, 16)) return false;
    float gamma = 0.0f;
    read_s15fixed16(profile, uint64_t(offset) + 12, gamma);
    curve.type = 1;
    curve.gamma = gamma > 0.0f ? gamma : 1.0f;
    return true;
  }
  return false;
}

bool parse_icc_profile(std::string_view profile, PelColorSpaceDef& def) {
  if (profile.size() < kTagTableStart || profile.substr(16, 4) != "RGB ") return false;
  uint64_t count = read_u32(profile, 128);
  std::map<std::string, TagEntry, std::less<>> tags;
  for (uint64_t j = 0; j < count; ++j) {
    uint64_t entry = kTagTableStart + kTagEntrySize * j;
    if (!within(profile, entry, kTagEntrySize)) break;
    TagEntry tag{read_u32(profile, entry + 4), read_u32(profile, entry + 8)};
    // Entries whose data runs past the profile are dropped, so the lookups below fail for them; a
    // repeated signature keeps the last entry.
    if (tag.offset < profile.size() && within(profile, tag.offset, tag.size))
      tags[std::string(profile.substr(size_t(entry), 4))] = tag;
  }
  static constexpr std::array<std::string_view, 6> kNeeded = {"rXYZ", "gXYZ", "bXYZ",
                                                              "rTRC", "gTRC", "bTRC"};
  for (std::string_view name : kNeeded)
    if (tags.find(name) == tags.end()) return false;

  float xyz[3][3];  // per colorant: X, Y, Z
  for (int c = 0; c < 3; ++c) {
    const TagEntry& tag = tags.find(kNeeded[size_t(c)])->second;
    if (!parse_icc_xyz(profile, tag.offset, tag.size, xyz[c][0], xyz[c][1], xyz[c][2]))
      return false;
  }
  std::array<PelToneCurve, 3> curves;
  for (int c = 0; c < 3; ++c) {
    const TagEntry& tag = tags.find(kNeeded[size_t(3 + c)])->second;
    if (!parse_icc_curve(profile, tag.offset, tag.size, curves[size_t(c)])) return false;
  }
  def.kind = ColorSpaceKind::ICCBased;
  def.components = 3;
  def.icc_parsed = true;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) def.icc_matrix[size_t(row * 3 + column)] = xyz[column][row];
  def.trc = std::move(curves);
  return true;
}

}  // namespace PelExtract
