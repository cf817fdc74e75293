// The stream filter chain: /Filter and /DecodeParms (or /DP) of a stream dictionary turned into
// steps and run in order. Known filters: FlateDecode, ASCIIHexDecode, ASCII85Decode,
// RunLengthDecode and LZWDecode (with TIFF and PNG predictors after Flate and LZW); any other
// filter gives no data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/filters/flate.h"
#include "pdf/filters/predictors.h"

namespace PelExtract {

struct PelPdfDocument;

struct PelFilterStep {
  std::string name;  // full filter name, abbreviations expanded
  PelDecodeParms parms;
};

// The decoded bytes; empty when a filter is unknown, a step fails, the chain is longer than
// kMaxFilterChainLength or a step empties the data. `document` (nullable) resolves referenced
// /DecodeParms dictionaries. Without filters the raw bytes come back.
std::vector<uint8_t> decode_stream(std::span<const uint8_t> raw, std::string_view dict_text,
                                   PelPdfDocument* document);

// decode_stream that also tells, in `every_step_decoded`, what stream_filters_decode would: the
// stream decoded and its soundness judged in one run of the chain. `limit` bounds what a Flate
// step makes (content is read up to it, as other readers read it).
std::vector<uint8_t> decode_stream(std::span<const uint8_t> raw, std::string_view dict_text,
                                   PelPdfDocument* document, bool* every_step_decoded,
                                   const PelInflateLimit& limit = {});

// True when every filter decodes the stream (no filters or no bytes included): the chain is run
// step by step because a Flate step that cannot inflate hands its input on unchanged, which the
// joined result cannot tell from data. A Flate stream that validly holds nothing decodes.
bool stream_filters_decode(std::span<const uint8_t> raw, std::string_view dict_text,
                           PelPdfDocument* document);

// The bytes that the chain's last filter reads when that filter is an image codec the object
// layer leaves to its readers (DCTDecode, JPXDecode, JBIG2Decode, CCITTFaxDecode), its name in
// `codec`: the stored bytes for a chain of the codec alone, else what every step before it
// decodes. Empty, with `codec` empty, when the chain ends otherwise or a step before the codec
// does not decode.
std::vector<uint8_t> decode_stream_for_image_codec(std::span<const uint8_t> raw,
                                                   std::string_view dict_text,
                                                   PelPdfDocument* document, std::string& codec);

std::vector<PelFilterStep> build_filter_chain(std::string_view dict_text,
                                              PelPdfDocument* document);
std::vector<std::string> parse_filter_names(std::string_view dict_text);
std::string read_filter_name_at(std::string_view text, size_t& position);
std::string expand_filter_abbreviation(std::string_view name);
// One parameter dictionary text per /DecodeParms position; "" where there is none.
std::vector<std::string> collect_decode_parms(std::string_view dict_text,
                                              PelPdfDocument* document);
void append_referenced_dict_text(PelPdfDocument* document, int32_t number,
                                 std::vector<std::string>& parms_list);
PelDecodeParms parse_decode_parms(std::string_view parms_text);
// An optional sign and at least one digit at `position`, no whitespace skipped.
bool read_signed_int_at(std::string_view text, size_t& position, int32_t* value);

}  // namespace PelExtract
