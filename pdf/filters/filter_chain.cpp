/*
 * Turns a stream dictionary's /Filter and /DecodeParms (or /DP) text into an ordered list of steps
 * and runs raw stream bytes through them. build_filter_chain reads the filter names, reading
 * referenced values through the document when one is given. It pairs each name by position with a
 * parameter dictionary from collect_decode_parms, which parse_decode_parms turns into numbers.
 * decode_stream, stream_filters_decode and decode_stream_for_image_codec each build that chain and
 * feed each step's output to the next through run_filter_step, which applies a predictor after
 * Flate and LZW. They return, in turn, the decoded bytes, a verdict on whether every step decoded,
 * or the bytes an image codec at the chain's end would read.
 */
#include "pdf/filters/filter_chain.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/filters/ascii85.h"
#include "pdf/filters/asciihex.h"
#include "pdf/filters/flate.h"
#include "pdf/filters/lzw.h"
#include "pdf/filters/run_length.h"
#include "pdf/limits.h"
#include "pdf/name_decoding.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

bool is_ws(char c) { return is_text_whitespace(static_cast<uint8_t>(c)); }

// PDF delimiters and white space end a name, so "/Fl/AHx" reads as two names.
bool ends_filter_name(char c) {
  return is_ws(c) || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' ||
         c == ']';
}

// Where the value of the dictionary's own `key` starts (its last one where it is written twice,
// as every reader takes it), comments and white space skipped; npos when there is none.
size_t key_value_start(std::string_view text, std::string_view key) {
  const size_t at = key_value_position(text, key);
  if (at == std::string_view::npos) return at;
  return skip_space_and_comments(text, at, text.size());
}

// "N G R" at `p` (comments and line breaks between the tokens allowed); leaves `p` after the
// "R".
bool read_reference_at(std::string_view text, size_t& p, int32_t* number) {
  // The generation is read only to confirm the form; `number` gets the object number, and on
  // failure `p` is left untouched. For example, "12 0 R" gives 12 with `p` just after the R.
  size_t q = p;
  int32_t n = 0;
  int32_t g = 0;
  if (!read_signed_int_at(text, q, &n)) return false;
  q = skip_space_and_comments(text, q, text.size());
  if (!read_signed_int_at(text, q, &g)) return false;
  q = skip_space_and_comments(text, q, text.size());
  if (q >= text.size() || text[q] != 'R') return false;
  p = q + 1;
  *number = n;
  return true;
}

void append_single_value(std::string_view text, size_t p, PelPdfDocument* document,
                         std::vector<std::string>& list) {
  // A value that is neither a reference nor a dictionary still adds one empty entry, so the first
  // filter keeps the default parameters.
  int32_t number = 0;
  if (read_reference_at(text, p, &number)) {
    append_referenced_dict_text(document, number, list);
  } else {
    list.emplace_back();
  }
}

}  // namespace

// The short names used by inline images map to their full names; any other name, unknown ones
// included, comes back as given.
std::string expand_filter_abbreviation(std::string_view name) {
  if (name == "Fl") return "FlateDecode";
  if (name == "AHx") return "ASCIIHexDecode";
  if (name == "A85") return "ASCII85Decode";
  if (name == "LZW") return "LZWDecode";
  if (name == "RL") return "RunLengthDecode";
  if (name == "CCF") return "CCITTFaxDecode";
  if (name == "DCT") return "DCTDecode";
  return std::string(name);
}

std::string read_filter_name_at(std::string_view text, size_t& position) {
  // `position` ends on the delimiter after the name; a bare "/" gives an empty name with
  // `position` just past it.
  if (position >= text.size() || text[position] != '/') return {};
  const size_t start = ++position;
  while (position < text.size() && !ends_filter_name(text[position])) ++position;
  if (position == start) return {};
  return expand_filter_abbreviation(decode_pdf_name(text.substr(start, position - start)));
}

std::vector<std::string> parse_filter_names(std::string_view dict_text) {
  std::vector<std::string> names;
  // Only a name or an array is read here. A reference gives no names; build_filter_chain replaces
  // references beforehand when it has a document.
  size_t p = key_value_start(dict_text, "/Filter");
  if (p >= dict_text.size()) return names;
  if (dict_text[p] == '/') {
    std::string name = read_filter_name_at(dict_text, p);
    if (!name.empty()) names.push_back(std::move(name));
    return names;
  }
  if (dict_text[p] != '[') return names;
  ++p;
  while (p < dict_text.size() && dict_text[p] != ']') {
    p = skip_space_and_comments(dict_text, p, dict_text.size());
    if (p >= dict_text.size() || dict_text[p] == ']') break;
    if (dict_text[p] == '/') {
      // A "/" followed straight by a delimiter is an empty name, skipped together with the byte
      // after it.
      const bool has_name = p + 1 < dict_text.size() && !ends_filter_name(dict_text[p + 1]);
      if (has_name) {
        names.push_back(read_filter_name_at(dict_text, p));
      } else {
        p += 2;
      }
    } else {
      // Anything else in the array, such as a reference left unread, is passed over byte by byte.
      ++p;
    }
  }
  return names;
}

bool read_signed_int_at(std::string_view text, size_t& position, int32_t* value) {
  size_t p = position;
  // The digit check keeps text without a number away from parse_integer. parse_integer reads from
  // the original position, sign included, and `used` counts the characters it took.
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
  if (p >= text.size() || text[p] < '0' || text[p] > '9') return false;
  size_t used = 0;
  const int32_t v = parse_integer(text.substr(position), &used);
  if (used == 0) return false;
  position += used;
  *value = v;
  return true;
}

void append_referenced_dict_text(PelPdfDocument* document, int32_t number,
                                 std::vector<std::string>& parms_list) {
  // With no document or a non-positive object number, an empty entry is still added, keeping
  // entries aligned with filters.
  if (document == nullptr || number <= 0) {
    parms_list.emplace_back();
    return;
  }
  const std::shared_ptr<const PelPdfObject> object = document->load_object_view(number);
  // The object's dictionary text is used when it has one; otherwise the first dictionary in its
  // body text is used.
  parms_list.push_back(!object->dict_text.empty() ? object->dict_text
                                                  : first_dict_text(object->body_text));
}

std::vector<std::string> collect_decode_parms(std::string_view dict_text,
                                              PelPdfDocument* document) {
  std::vector<std::string> list;
  // /DP is looked up only when /DecodeParms is absent.
  size_t p = key_value_start(dict_text, "/DecodeParms");
  if (p == std::string_view::npos) p = key_value_start(dict_text, "/DP");
  if (p >= dict_text.size()) return list;
  std::string parms;
  size_t end = 0;
  // A lone dictionary gives one entry, or none when it cannot be read as a whole.
  if (dict_text.substr(p, 2) == "<<") {
    if (dict_text_at(dict_text, p, parms, end)) list.push_back(parms);
    return list;
  }
  if (dict_text[p] != '[') {
    // A single non-dictionary value gives one entry: empty for null, the referenced dictionary for
    // a reference, and empty otherwise.
    if (dict_text.substr(p, 4) == "null") {
      list.emplace_back();
    } else {
      append_single_value(dict_text, p, document, list);
    }
    return list;
  }
  ++p;
  // Each array element makes exactly one entry, so entry k belongs to filter k. For example,
  // "[null << /Predictor 12 >>]" gives "" and then the dictionary text. A dictionary that cannot
  // be read ends the list there.
  while (p < dict_text.size() && dict_text[p] != ']') {
    p = skip_space_and_comments(dict_text, p, dict_text.size());
    if (p >= dict_text.size() || dict_text[p] == ']') break;
    if (dict_text.substr(p, 2) == "<<") {
      if (!dict_text_at(dict_text, p, parms, end)) break;
      list.push_back(parms);
      p = end;
      continue;
    }
    if (dict_text.substr(p, 4) == "null") {
      list.emplace_back();
      p += 4;
      continue;
    }
    int32_t number = 0;
    size_t q = p;
    if (read_reference_at(dict_text, q, &number)) {
      append_referenced_dict_text(document, number, list);
      p = q;
      continue;
    }
    // Any other token gets an empty entry and is skipped up to white space or "]".
    list.emplace_back();
    ++p;
    while (p < dict_text.size() && !is_ws(dict_text[p]) && dict_text[p] != ']') ++p;
  }
  return list;
}

PelDecodeParms parse_decode_parms(std::string_view parms_text) {
  PelDecodeParms parms;
  if (parms_text.empty()) return parms;
  // The defaults are predictor 1, one colour, 8 bits, one column and early change 1. /BPC, when
  // written, overrides /BitsPerComponent.
  parms.predictor = int_value_of_key(parms_text, "/Predictor", 1);
  parms.colors = int_value_of_key(parms_text, "/Colors", 1);
  parms.bits_per_component = int_value_of_key(parms_text, "/BitsPerComponent", 8);
  parms.bits_per_component = int_value_of_key(parms_text, "/BPC", parms.bits_per_component);
  parms.columns = int_value_of_key(parms_text, "/Columns", 1);
  parms.early_change = int_value_of_key(parms_text, "/EarlyChange", 1);
  // Out-of-range values fall back: /Columns 0 becomes 1, /BitsPerComponent 0 becomes 8 and
  // /EarlyChange 2 becomes 1.
  if (parms.colors < 1) parms.colors = 1;
  if (parms.bits_per_component < 1) parms.bits_per_component = 8;
  if (parms.columns < 1) parms.columns = 1;
  if (parms.early_change != 0 && parms.early_change != 1) parms.early_change = 1;
  if (parms.predictor < 1) parms.predictor = 1;
  return parms;
}

namespace {

// The value an object holds, as text: its body up to "endobj", trimmed.
std::string object_value_text(PelPdfDocument& document, int32_t number) {
  const std::string body = document.load_object(number).body_text;
  const size_t first = body.find_first_not_of(" \t\r\n\f");
  const size_t last = body.find_last_not_of(" \t\r\n\f");
  return first == std::string::npos ? std::string() : body.substr(first, last - first + 1);
}

// "/Filter" with its value given by reference, or as an array whose names are given by reference,
// written out directly; empty when the value needs no such reading.
std::string filter_entry_read_through(std::string_view dict_text, PelPdfDocument& document) {
  const size_t start = key_value_start(dict_text, "/Filter");
  if (start >= dict_text.size()) return {};
  const std::string_view rest = dict_text.substr(start);
  int32_t number = -1;
  std::string value;
  // A reference gives the referenced object's value. An inline array is copied whole so its
  // elements can be checked for references. Anything else, such as a plain name, needs no
  // read-through.
  if (parse_reference_text(rest, &number) && number > 0) {
    value = object_value_text(document, number);
  } else if (rest[0] != '[' || !balanced_array_at(rest, 0, value)) {
    return {};
  }
  // For example, "/Filter 7 0 R" with object 7 holding "/FlateDecode" gives "<< /Filter
  // /FlateDecode >>", which parse_filter_names reads like any dictionary.
  if (value.empty() || value[0] != '[') return "<< /Filter " + value + " >>";
  std::string elements;
  // Each element that refers to a positive object number is replaced by that object's value, so
  // "[5 0 R /AHx]" becomes the value of object 5 followed by "/AHx".
  for (const std::string& element : split_array_elements(value)) {
    int32_t element_number = -1;
    elements += parse_reference_text(element, &element_number) && element_number > 0
                    ? object_value_text(document, element_number)
                    : element;
    elements += ' ';
  }
  return "<< /Filter [" + elements + "] >>";
}

}  // namespace

std::vector<PelFilterStep> build_filter_chain(std::string_view dict_text,
                                              PelPdfDocument* document) {
  std::vector<PelFilterStep> steps;
  // Without a document no reference can be resolved, so the dictionary's own /Filter is read as
  // written.
  const std::string read_through =
      document != nullptr ? filter_entry_read_through(dict_text, *document) : std::string();
  for (std::string& name :
       parse_filter_names(read_through.empty() ? dict_text : std::string_view(read_through))) {
    steps.push_back(PelFilterStep{std::move(name), PelDecodeParms{}});
  }
  // Without filters the parameters are not read at all.
  if (steps.empty()) return steps;
  // Parameters always come from the original dictionary text. Pairing stops at the shorter list:
  // filters without an entry keep PelDecodeParms defaults, and extra entries are ignored.
  const std::vector<std::string> parms = collect_decode_parms(dict_text, document);
  for (size_t k = 0; k < steps.size() && k < parms.size(); ++k) {
    steps[k].parms = parse_decode_parms(parms[k]);
  }
  return steps;
}

namespace {

// passed_on marks a Flate step whose output equals its input; unknown_filter stops the chain.
enum class StepResult { decoded, passed_on, unknown_filter };

// One step of the chain. The inflater hands input it cannot inflate on unchanged (`passed_on`).
StepResult run_filter_step(const PelFilterStep& step, const std::vector<uint8_t>& input,
                           std::vector<uint8_t>& output, const PelInflateLimit& limit = {}) {
  bool passed_on = false;
  if (step.name == "FlateDecode") {
    output = flate_decode(input, limit);
    // flate_decode hands back its input unchanged when it cannot inflate it, so equal bytes are
    // taken as passed on.
    passed_on = output == input;
  } else if (step.name == "ASCIIHexDecode") {
    output = decode_ascii_hex(input);
  } else if (step.name == "ASCII85Decode") {
    output = decode_ascii85(input);
  } else if (step.name == "RunLengthDecode") {
    output = decode_run_length(input);
  } else if (step.name == "LZWDecode") {
    output = decode_lzw(input, step.parms.early_change);
  } else {
    return StepResult::unknown_filter;
  }
  // The predictor runs on Flate or LZW output whenever /Predictor is above 1, a passed-on Flate
  // output included.
  if ((step.name == "FlateDecode" || step.name == "LZWDecode") && step.parms.predictor > 1) {
    output = apply_predictor(output, step.parms);
  }
  return passed_on ? StepResult::passed_on : StepResult::decoded;
}

// A zlib stream that ends properly without producing a byte (an empty page's content).
bool is_flate_of_nothing(std::span<const uint8_t> raw) {
  // inflateInit expects a zlib header, so only zlib-wrapped data can count as empty here.
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  // One byte of room is enough: a stream that would produce any byte fills it and cannot end with
  // total_out 0.
  uint8_t sink[1];
  stream.next_in = const_cast<Bytef*>(raw.data());
  // avail_in is a 32-bit count, so longer input is cut to UINT32_MAX bytes.
  stream.avail_in = static_cast<uInt>(std::min<size_t>(raw.size(), UINT32_MAX));
  stream.next_out = sink;
  stream.avail_out = sizeof sink;
  const int status = inflate(&stream, Z_FINISH);
  const bool empty = status == Z_STREAM_END && stream.total_out == 0;
  inflateEnd(&stream);
  return empty;
}

}  // namespace

std::vector<uint8_t> decode_stream(std::span<const uint8_t> raw, std::string_view dict_text,
                                   PelPdfDocument* document) {
  // The same decoding without the verdict, with the default Flate limit.
  return decode_stream(raw, dict_text, document, nullptr);
}

std::vector<uint8_t> decode_stream(std::span<const uint8_t> raw, std::string_view dict_text,
                                   PelPdfDocument* document, bool* every_step_decoded,
                                   const PelInflateLimit& limit) {
  // The verdict is settled by the first step that decides it, as stream_filters_decode stops there.
  bool settled = raw.empty();
  bool sound = true;
  // Only the first call counts; later failing steps do not change the verdict.
  auto settle = [&](bool value) {
    if (!settled) sound = value;
    settled = true;
  };
  auto verdict = [&](std::vector<uint8_t> out) {
    // The verdict is written at every return, even when the bytes come back empty.
    if (every_step_decoded) *every_step_decoded = sound;
    return out;
  };
  const std::vector<PelFilterStep> steps = build_filter_chain(dict_text, document);
  if (steps.size() > kMaxFilterChainLength) {
    settle(false);
    return verdict({});
  }
  std::vector<uint8_t> buffer(raw.begin(), raw.end());
  for (const PelFilterStep& step : steps) {
    std::vector<uint8_t> next;
    const StepResult result = run_filter_step(step, buffer, next, limit);
    // A Flate step that validly holds nothing decodes; other steps that give nothing do not.
    if (result != StepResult::decoded || next.empty()) {
      // is_flate_of_nothing runs only when a verdict is asked for. A failing Flate step over an
      // empty zlib stream settles as sound, as stream_filters_decode returns true on meeting one.
      // Either way the step's output still goes on to the next step.
      settle(every_step_decoded && step.name == "FlateDecode" && is_flate_of_nothing(buffer));
    }
    if (result == StepResult::unknown_filter) return verdict({});
    buffer = std::move(next);
    // A step that empties non-empty input ends decoding with no bytes, whatever steps remain.
    if (buffer.empty() && !raw.empty()) return verdict({});
  }
  return verdict(std::move(buffer));
}

bool stream_filters_decode(std::span<const uint8_t> raw, std::string_view dict_text,
                           PelPdfDocument* document) {
  if (raw.empty()) return true;
  const std::vector<PelFilterStep> steps = build_filter_chain(dict_text, document);
  if (steps.size() > kMaxFilterChainLength) return false;
  std::vector<uint8_t> buffer(raw.begin(), raw.end());
  for (const PelFilterStep& step : steps) {
    // A Flate step over an empty zlib stream ends the check as sound, whatever steps follow.
    if (step.name == "FlateDecode" && is_flate_of_nothing(buffer)) return true;
    std::vector<uint8_t> next;
    // A Flate step that handed its input back unchanged reports passed_on, which fails here like
    // an empty result.
    if (run_filter_step(step, buffer, next) != StepResult::decoded || next.empty()) return false;
    buffer = std::move(next);
  }
  return true;
}

namespace {

bool is_image_codec(std::string_view name) {
  return name == "DCTDecode" || name == "JPXDecode" || name == "JBIG2Decode" ||
         name == "CCITTFaxDecode";
}

}  // namespace

std::vector<uint8_t> decode_stream_for_image_codec(std::span<const uint8_t> raw,
                                                   std::string_view dict_text,
                                                   PelPdfDocument* document, std::string& codec) {
  codec.clear();
  const std::vector<PelFilterStep> steps = build_filter_chain(dict_text, document);
  // Only a chain whose last filter is one of the four codecs qualifies; the codec itself is never
  // run here.
  if (steps.empty() || steps.size() > kMaxFilterChainLength || !is_image_codec(steps.back().name)) {
    return {};
  }
  std::vector<uint8_t> buffer(raw.begin(), raw.end());
  // Every step before the codec must decode and leave bytes. With the codec alone the loop does
  // not run, and the stored bytes come back.
  for (size_t k = 0; k + 1 < steps.size(); ++k) {
    std::vector<uint8_t> next;
    if (run_filter_step(steps[k], buffer, next) != StepResult::decoded || next.empty()) return {};
    buffer = std::move(next);
  }
  // Empty raw bytes give nothing, even for a chain of the codec alone.
  if (buffer.empty()) return {};
  codec = steps.back().name;
  return buffer;
}

}  // namespace PelExtract
