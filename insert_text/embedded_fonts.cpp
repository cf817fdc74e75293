/*
 * Writes the PDF objects that embed one font for inserted text, together with their helpers.
 * make_embedded_program picks the program bytes, subsetting only CFF-flavoured OpenType by the
 * slot's used code points and returning the glyph renumbering. write_embedded_font_objects then
 * lays out five consecutive objects from first_number: program stream, descriptor, CID font with
 * widths, ToUnicode CMap and Type0 font, each later one referring to earlier numbers.
 * deflate_bytes compresses both streams, and tounicode_entry with utf16_hex forms the CMap lines.
 */
#include "insert_text/embedded_fonts.h"

#include <cmath>
#include <cstdio>

#include <hb-subset.h>
#include <zlib.h>

#include "pdf/limits.h"

namespace PelExtract {
namespace {

// The two-byte codespace <0000> <FFFF> matches the two-byte codes of the Identity-H encoding used
// by the Type0 font.
constexpr std::string_view kToUnicodeHeader =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n"
    "<< /Registry (Adobe)\n   /Ordering (UCS)\n   /Supplement 0\n>> def\n"
    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\n"
    "endcodespacerange\n";
constexpr std::string_view kToUnicodeTrailer =
    "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

// /Length is the size of the stored bytes, compressed or not. `extra` goes inside the dictionary
// as given, so it must begin with a space.
std::string stream_object(int32_t number, const DeflatedBytes& data, const std::string& extra) {
  std::string text = std::to_string(number) + " 0 obj\n<<";
  if (data.compressed) text += " /Filter /FlateDecode";
  text += " /Length " + std::to_string(data.bytes.size()) + extra + " >>\nstream\n";
  text.append(reinterpret_cast<const char*>(data.bytes.data()), data.bytes.size());
  text += "\nendstream\nendobj\n";
  return text;
}

// The /W array in chunks of kEmbeddedWidthChunk, each written as "first [ w1 w2 ... ]". Advances
// are unscaled font units times `scale`, rounded to the nearest integer. A glyph that fails to
// load gets width 0, and a line break follows every twentieth glyph id.
std::string width_array(FT_Face face, float scale) {
  const int64_t glyph_count = face ? face->num_glyphs : 0;
  if (glyph_count <= 0) return "[ ]";
  std::string text = "[ ";
  for (int64_t first = 0; first < glyph_count; first += kEmbeddedWidthChunk) {
    const int64_t last = std::min(glyph_count, first + kEmbeddedWidthChunk);
    text += std::to_string(first) + " [ ";
    for (int64_t gid = first; gid < last; ++gid) {
      long advance = 0;
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(gid), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) ==
          0) {
        advance = face->glyph->metrics.horiAdvance;
      }
      text += std::to_string(std::lround(static_cast<float>(advance) * scale)) + " ";
      if (gid % 20 == 19) text += "\n";
    }
    text += "] \n";
  }
  text += "]";
  return text;
}

// Entries come out in glyph-id order, since the map is sorted. Empty entries are dropped before
// grouping, so each block's leading count equals the lines it holds.
std::string to_unicode_cmap(const std::map<uint32_t, std::vector<uint32_t>>& glyph_unicodes) {
  std::vector<std::string> entries;
  for (const auto& [gid, code_points] : glyph_unicodes) {
    std::string entry = tounicode_entry(gid, code_points);
    if (!entry.empty()) entries.push_back(std::move(entry));
  }
  std::string text(kToUnicodeHeader);
  for (size_t first = 0; first < entries.size(); first += kToUnicodeGroupEntries) {
    const size_t last = std::min(entries.size(), first + kToUnicodeGroupEntries);
    text += std::to_string(last - first) + " beginbfchar\n";
    for (size_t i = first; i < last; ++i) text += entries[i] + "\n";
    text += "endbfchar\n";
  }
  text += kToUnicodeTrailer;
  return text;
}

}  // namespace

// The glyph id is printed as at least four hex digits, so glyph 3 standing for U+0066 U+0069 gives
// "<0003> <00660069>".
std::string tounicode_entry(uint32_t gid, const std::vector<uint32_t>& code_points) {
  if (code_points.empty()) return {};
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "<%04X> <", gid);
  std::string entry = buffer + utf16_hex(code_points) + ">";
  // A cut entry would lose its closing bracket and the text with it.
  if (entry.size() > kToUnicodeMaxEntryBytes) return {};
  return entry;
}

std::string utf16_hex(const std::vector<uint32_t>& code_points) {
  std::string text;
  char buffer[16];
  for (uint32_t c : code_points) {
    // Above U+FFFF a surrogate pair is written. For U+1F600, v = 0xF600 gives the high unit 0xD800
    // + 0x3D = D83D, and the low unit is 0xDC00 + 0x200 = DE00.
    if (c > 0xFFFF) {
      const uint32_t v = c - 0x10000;
      std::snprintf(buffer, sizeof buffer, "%04X%04X", 0xD800 + ((v >> 10) & 0x3FF),
                    0xDC00 + (c & 0x3FF));
    } else {
      std::snprintf(buffer, sizeof buffer, "%04X", c);
    }
    text += buffer;
  }
  return text;
}

// Empty input gives empty bytes still marked compressed, so its stream object carries /FlateDecode
// with /Length 0.
DeflatedBytes deflate_bytes(const std::vector<uint8_t>& input) {
  DeflatedBytes out;
  if (input.empty()) {
    out.compressed = true;
    return out;
  }
  z_stream stream{};
  // zlib counts in 32 bits; a larger input is stored as it is.
  if (input.size() > UINT32_MAX || deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
    out.bytes = input;
    return out;
  }
  // compressBound sizes the buffer for the worst case, so one deflate call with Z_FINISH can take
  // all the input. The trailing resize keeps only the bytes produced.
  out.bytes.resize(compressBound(static_cast<uLong>(input.size())));
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = out.bytes.data();
  stream.avail_out = static_cast<uInt>(out.bytes.size());
  deflate(&stream, Z_FINISH);
  out.bytes.resize(out.bytes.size() - stream.avail_out);
  deflateEnd(&stream);
  out.compressed = true;
  return out;
}

// Works in place over [first, last), for use on a font name that goes into a PDF name.
void replace_unsafe_name_chars(char* first, char* last, char fill) {
  for (char* p = first; p != last; ++p) {
    const auto byte = static_cast<uint8_t>(*p);
    if (byte < 0x21 || byte > 0x7E || *p == '(' || *p == ')' || *p == '/' || *p == '<' ||
        *p == '>' || *p == '[' || *p == ']') {
      *p = fill;
    }
  }
}

// "OTTO" is the OpenType signature for CFF outlines. Every other font file counts as a
// TrueType-style program, embedded as FontFile2 with CIDFontType2.
bool is_cff_program(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 4 && bytes[0] == 'O' && bytes[1] == 'T' && bytes[2] == 'T' &&
         bytes[3] == 'O';
}

// Other programs stay whole, so their glyph ids need no renumbering and the CID font can map CIDs
// to glyphs by /CIDToGIDMap /Identity.
EmbeddedProgram make_embedded_program(const FontSlot& slot) {
  EmbeddedProgram program;
  if (!is_cff_program(slot.font_data) || !slot.hb_font) {
    program.bytes = slot.font_data;
    return program;
  }
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) {
    program.bytes = slot.font_data;
    return program;
  }
  hb_set_t* unicodes = hb_subset_input_unicode_set(input);
  // The subset keeps the glyphs that HarfBuzz reaches from these code points. Glyphs the text used
  // that no code point leads to are not named here.
  for (uint32_t c : slot.used_code_points) hb_set_add(unicodes, c);
  hb_face_t* source = hb_font_get_face(slot.hb_font);
  // The plan gives the old-to-new glyph numbering that the ToUnicode map needs.
  hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(source, input);
  hb_face_t* subset = plan ? hb_subset_plan_execute_or_fail(plan) : nullptr;
  if (subset) {
    hb_blob_t* blob = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    if (data && length > 0) {
      program.bytes.assign(reinterpret_cast<const uint8_t*>(data),
                           reinterpret_cast<const uint8_t*>(data) + length);
      // hb_map_next starts from index -1 and walks every old-to-new pair, filling glyph_map so
      // that callers can renumber the glyphs they lay out.
      hb_map_t* mapping = hb_subset_plan_old_to_new_glyph_mapping(plan);
      int index = -1;
      hb_codepoint_t key = 0;
      hb_codepoint_t value = 0;
      while (hb_map_next(mapping, &index, &key, &value)) program.glyph_map[key] = value;
    }
    hb_blob_destroy(blob);
    hb_face_destroy(subset);
  }
  if (plan) hb_subset_plan_destroy(plan);
  hb_subset_input_destroy(input);
  // If subsetting failed at any step, falls back to the whole font and clears any partial mapping,
  // so that glyph ids and bytes always belong together.
  if (program.bytes.empty()) {
    program.bytes = slot.font_data;
    program.glyph_map.clear();
  }
  return program;
}

EmbeddedFontObjects write_embedded_font_objects(
    int32_t first_number, const std::vector<uint8_t>& embedded_bytes, FT_Face naming_face,
    const std::string& embedded_name,
    const std::map<uint32_t, std::vector<uint32_t>>& glyph_unicodes) {
  EmbeddedFontObjects out;
  out.resource_name = "/" + embedded_name;
  const bool cff = is_cff_program(embedded_bytes);
  const int32_t n = first_number;
  const std::string ref_program = std::to_string(n) + " 0 R";

  // Object n holds the program. TrueType gets /Length1, the byte count before compression, while
  // CFF OpenType gets /Subtype /OpenType and is referred to as FontFile3.
  const DeflatedBytes program = deflate_bytes(embedded_bytes);
  out.objects[n] = stream_object(
      n, program, cff ? " /Subtype /OpenType" : " /Length1 " + std::to_string(embedded_bytes.size()));

  // Metrics are scaled to the 1000-unit glyph space of PDF. A missing face or a zero units_per_EM
  // leaves scale at 1, so values pass through unchanged. Descriptor values are truncated toward
  // zero, while widths are rounded.
  const int upem_raw = naming_face ? naming_face->units_per_EM : 0;
  const float scale = 1000.0f / (upem_raw > 0 ? static_cast<float>(upem_raw) : 1000.0f);
  auto scaled = [scale](long value) {
    return std::to_string(static_cast<long>(static_cast<float>(value) * scale));
  };
  const FT_BBox box = naming_face ? naming_face->bbox : FT_BBox{0, 0, 0, 0};
  const long ascender = naming_face ? naming_face->ascender : 0;
  const long descender = naming_face ? naming_face->descender : 0;
  // The descriptor reuses the ascender as CapHeight. Flags 32 is the PDF Nonsymbolic flag.
  out.objects[n + 1] = std::to_string(n + 1) + " 0 obj\n<< /Type /FontDescriptor /FontName /" +
                       embedded_name + " /Flags 32 /FontBBox [" + scaled(box.xMin) + " " +
                       scaled(box.yMin) + " " + scaled(box.xMax) + " " + scaled(box.yMax) +
                       "] /ItalicAngle 0 /Ascent " + scaled(ascender) + " /Descent " +
                       scaled(descender) + " /CapHeight " + scaled(ascender) + " /StemV 80 " +
                       (cff ? "/FontFile3 " : "/FontFile2 ") + ref_program + " >>\nendobj\n";

  // The CID font takes all its widths from /W, and /DW 1000 only covers CIDs past the array. The
  // CIDToGIDMap entry is written for the TrueType flavour alone.
  out.objects[n + 2] = std::to_string(n + 2) + " 0 obj\n<< /Type /Font /Subtype " +
                       (cff ? "/CIDFontType0" : "/CIDFontType2") + " /BaseFont /" + embedded_name +
                       " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                       " /FontDescriptor " + std::to_string(n + 1) + " 0 R /DW 1000 /W " +
                       width_array(naming_face, scale) +
                       (cff ? "" : " /CIDToGIDMap /Identity") + " >>\nendobj\n";

  // The CMap stream at n + 3 maps each glyph code back to text, for glyphs with a non-empty entry.
  const std::string cmap = to_unicode_cmap(glyph_unicodes);
  const DeflatedBytes cmap_bytes =
      deflate_bytes(std::vector<uint8_t>(cmap.begin(), cmap.end()));
  out.objects[n + 3] = stream_object(n + 3, cmap_bytes, "");

  // The Type0 font at n + 4 is the one page resources name. With Identity-H each two-byte code in
  // the content is the CID itself.
  out.objects[n + 4] = std::to_string(n + 4) + " 0 obj\n<< /Type /Font /Subtype /Type0 /BaseFont /" +
                       embedded_name + "-Identity-H /Encoding /Identity-H /DescendantFonts [" +
                       std::to_string(n + 2) + " 0 R] /ToUnicode " + std::to_string(n + 3) +
                       " 0 R >>\nendobj\n";
  return out;
}

}  // namespace PelExtract
