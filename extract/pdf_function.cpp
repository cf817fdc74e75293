/*
 * Turns a function dictionary into a PelPdfFunction of type 2 (exponential) or type 0 (sampled),
 * and evaluates it. load_pdf_function resolves a reference or inline dictionary and decodes any
 * sample stream. parse_pdf_function reads the dictionary's keys into PelPdfFunctionEntries.
 * build_pdf_function checks those entries, fills in the defaults that are missing, and confirms
 * that the sample bytes cover the declared table. eval_pdf_function maps one input through the
 * domain, then through the exponent or a linear interpolation of samples read by
 * read_function_sample, and clamps the result to /Range.
 */
#include "extract/pdf_function.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <string>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/filters/filter_chain.h"
#include "pdf/limits.h"
#include "pdf/text_primitives.h"

namespace PelExtract {
namespace {

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// A value that is exactly one integer that fits in 32 bits.
std::optional<int32_t> exact_integer(const std::string& value) {
  int64_t v = 0;
  size_t used = 0;
  // Requiring `used` to equal the whole text rejects values such as "12x" or "1.5", so they count
  // as absent rather than as 12 or 1.
  if (!parse_int64(value, &v, &used) || used != value.size() || v < INT32_MIN || v > INT32_MAX)
    return std::nullopt;
  return int32_t(v);
}

// The output count comes from `outputs`, or else from the longer of C0 and C1, and is at least 1.
// A missing C0 becomes zeros and a missing C1 becomes ones. A short array is padded with its own
// last element. For example, with outputs 0, C0 [0] and C1 [1 0.5 0.2], the count is 3 and C0
// becomes [0 0 0].
bool build_exponential(const PelPdfFunctionEntries& e, int32_t outputs, PelPdfFunction& f) {
  int64_t count = outputs;
  if (count < 1) count = std::max<int64_t>({int64_t(e.c0.size()), int64_t(e.c1.size()), 1});
  if (count > kPdfFunctionMaxComponents) return false;
  std::vector<float> c0 = e.c0, c1 = e.c1;
  if (c0.empty()) c0.assign(size_t(count), 0.0f);
  if (c1.empty()) c1.assign(size_t(count), 1.0f);
  if (int64_t(c0.size()) < count) c0.resize(size_t(count), c0.back());
  if (int64_t(c1.size()) < count) c1.resize(size_t(count), c1.back());
  f = PelPdfFunction{};
  f.valid = true;
  f.function_type = 2;
  f.num_inputs = 1;
  f.num_outputs = int32_t(count);
  f.exponent = e.exponent.value_or(1.0f);
  f.domain = e.domain.size() >= 2 ? e.domain : std::vector<float>{0.0f, 1.0f};
  f.range = e.range;
  f.c0 = std::move(c0);
  f.c1 = std::move(c1);
  return true;
}

// Only the first input's Size entry is used during evaluation, but every entry must be at least 1,
// and BitsPerSample must lie in 1 to 32.
bool build_sampled(const PelPdfFunctionEntries& e, std::string_view samples, int32_t inputs,
                   int32_t outputs, PelPdfFunction& f) {
  if (e.size.empty()) return false;
  for (int32_t s : e.size)
    if (s < 1) return false;
  int32_t bps = e.bits_per_sample.value_or(0);
  if (bps < 1 || bps > 32) return false;
  int64_t in = inputs >= 1 ? inputs : int64_t(e.size.size());
  if (in > kPdfFunctionMaxComponents) return false;
  // The output count is the number of /Range pairs, falling back to `outputs` and then to 1.
  int64_t out = int64_t(e.range.size() / 2);
  if (out == 0) out = std::max<int32_t>(outputs, 1);
  if (out > kPdfFunctionMaxComponents) return false;

  std::vector<float> domain = e.domain;
  // A /Domain, /Encode or /Decode whose length does not match the input or output count is
  // replaced by its default. Domain defaults to [0 1] for each input, Encode to [0 Size-1], and
  // Decode to /Range when that has the right length, otherwise [0 1] for each output.
  if (int64_t(domain.size()) != 2 * in) {
    domain.clear();
    for (int64_t i = 0; i < in; ++i) domain.insert(domain.end(), {0.0f, 1.0f});
  }
  std::vector<float> encode = e.encode;
  if (int64_t(encode.size()) != 2 * in) {
    encode.clear();
    for (int64_t i = 0; i < in; ++i) {
      // When `inputs` exceeds the number of Size entries, the missing sizes count as 1, so their
      // encode pair is [0 0].
      int32_t s = size_t(i) < e.size.size() ? e.size[size_t(i)] : 1;
      encode.insert(encode.end(), {0.0f, float(std::max(s - 1, 0))});
    }
  }
  std::vector<float> decode = e.decode;
  if (int64_t(decode.size()) != 2 * out) {
    if (int64_t(e.range.size()) == 2 * out) {
      decode = e.range;
    } else {
      decode.clear();
      for (int64_t i = 0; i < out; ++i) decode.insert(decode.end(), {0.0f, 1.0f});
    }
  }

  // The table holds the product of the sizes times the outputs times the bits per sample, rounded
  // up to bytes. Each multiplication fails on overflow instead of wrapping. For example, Size
  // [256] with 3 outputs at 8 bits needs 6144 bits, which is 768 bytes.
  uint64_t count = 1;
  for (int32_t s : e.size)
    if (__builtin_mul_overflow(count, uint64_t(s), &count)) return false;
  uint64_t bits = 0;
  if (__builtin_mul_overflow(count, uint64_t(out), &bits) ||
      __builtin_mul_overflow(bits, uint64_t(bps), &bits) || bits == 0)
    return false;
  uint64_t bytes = bits / 8 + (bits % 8 != 0);
  if (samples.size() < bytes) return false;

  f = PelPdfFunction{};
  f.valid = true;
  f.function_type = 0;
  f.num_inputs = int32_t(in);
  f.num_outputs = int32_t(out);
  f.domain = std::move(domain);
  f.range = e.range;
  f.size = e.size;
  f.bits_per_sample = bps;
  f.encode = std::move(encode);
  f.decode = std::move(decode);
  // Only the bytes the table needs are kept; any extra stream bytes are dropped.
  f.samples.assign(samples.begin(), samples.begin() + std::ptrdiff_t(bytes));
  return true;
}

}  // namespace

bool build_pdf_function(const PelPdfFunctionEntries& entries, std::string_view samples,
                        int32_t inputs, int32_t outputs, PelPdfFunction& function) {
  // FunctionType values other than 2 and 0 fail, and so does the -1 that parse_pdf_function stores
  // when the entry is missing or not an integer.
  if (entries.function_type == 2) return build_exponential(entries, outputs, function);
  if (entries.function_type == 0) return build_sampled(entries, samples, inputs, outputs, function);
  return false;
}

bool load_pdf_function(std::string_view value, PelPdfDocument* document, int32_t inputs,
                       int32_t outputs, PelPdfFunction& function, int depth) {
  // The depth bound stops the load from recursing without limit.
  if (depth > kPdfFunctionMaxDepth) return false;
  const std::string text = trim_whitespace(value);
  if (text.empty()) return false;
  if (int32_t number = 0; document && parse_reference_text(text, &number)) {
    PelPdfObject object = document->load_object(number);
    // An object with no separate dictionary text is searched for the first dictionary in its body.
    std::string dict = object.dict_text.empty() ? first_dict_text(object.body_text) : object.dict_text;
    std::vector<uint8_t> samples;
    if (!object.stream.empty()) {
      // When decoding yields nothing, the stored stream bytes are used as the samples instead.
      samples = decode_stream(object.stream, object.dict_text, document);
      if (samples.empty()) samples = object.stream;
    }
    return parse_pdf_function(dict, as_text(samples), inputs, outputs, function);
  }
  // An inline dictionary has no stream, so it is built with no sample bytes. Any other text, such
  // as an array of functions, fails.
  if (text.starts_with("<<")) return parse_pdf_function(text, {}, inputs, outputs, function);
  return false;
}

bool parse_pdf_function(std::string_view dict_text, std::string_view samples, int32_t inputs,
                        int32_t outputs, PelPdfFunction& function) {
  const std::map<std::string, std::string> entries = parse_dict_entries(dict_text);
  if (entries.empty()) return false;
  // A missing key reads as empty text, which every number parser here treats as absent.
  auto value = [&](const char* key) -> std::string {
    auto it = entries.find(key);
    return it == entries.end() ? std::string() : it->second;
  };
  PelPdfFunctionEntries e;
  e.function_type = exact_integer(value("FunctionType")).value_or(-1);
  if (float n = 0; parse_number_text(value("N"), &n)) e.exponent = n;
  e.bits_per_sample = exact_integer(value("BitsPerSample"));
  e.c0 = parse_number_array(value("C0"));
  e.c1 = parse_number_array(value("C1"));
  e.domain = parse_number_array(value("Domain"));
  e.range = parse_number_array(value("Range"));
  e.encode = parse_number_array(value("Encode"));
  e.decode = parse_number_array(value("Decode"));
  e.size = parse_int_array(value("Size"));
  return build_pdf_function(e, samples, inputs, outputs, function);
}

// Samples are indexed along the first dimension only. The bit offset is (index × outputs + output)
// × bits, read most significant bit first across byte boundaries. For example, at 4 bits with 3
// outputs, index 2 output 1 gives position 7 and bits 28 to 31, which is the low half of byte 3.
bool read_function_sample(const PelPdfFunction& f, int64_t index, int32_t output, float& value) {
  if (f.size.empty() || index < 0 || index >= f.size[0]) return false;
  if (output < 0 || output >= f.num_outputs) return false;
  if (f.bits_per_sample < 1 || f.bits_per_sample > 32) return false;
  uint64_t position = 0, bit = 0;
  if (__builtin_mul_overflow(uint64_t(f.num_outputs), uint64_t(index), &position) ||
      __builtin_add_overflow(position, uint64_t(output), &position) ||
      __builtin_mul_overflow(position, uint64_t(f.bits_per_sample), &bit))
    return false;
  uint64_t end = 0;
  if (__builtin_add_overflow(bit, uint64_t(f.bits_per_sample), &end) ||
      end > uint64_t(f.samples.size()) * 8)
    return false;
  uint64_t raw = 0;
  for (uint64_t b = bit; b < end; ++b)
    raw = (raw << 1) | ((f.samples[size_t(b / 8)] >> (7 - b % 8)) & 1u);
  // The raw value is divided by the largest value the width can hold, so 255 at 8 bits gives 1.0.
  double max = double((uint64_t{1} << f.bits_per_sample) - 1);
  value = float(double(raw) / max);
  return true;
}

bool eval_pdf_function(const PelPdfFunction& f, const std::vector<float>& inputs,
                       std::vector<float>& outputs) {
  if (!f.valid || f.function_type < 0) return false;
  // The input is clamped to the domain (either order of ends) and normalised to t in [0, 1]. For
  // example, domain [0 2] and x 0.5 give t 0.25. A domain narrower than 1e-6 gives t 0, which
  // avoids dividing by nearly zero.
  float x = inputs.empty() ? 0.0f : finite_or_zero(inputs[0]);
  float d0 = 0.0f, d1 = 1.0f;
  if (f.domain.size() >= 2) {
    d0 = finite_or_zero(f.domain[0]);
    d1 = finite_or_zero(f.domain[1]);
  }
  x = std::clamp(x, std::min(d0, d1), std::max(d0, d1));
  float t = std::fabs(d1 - d0) > 1e-6f ? (x - d0) / (d1 - d0) : 0.0f;
  t = finite_or_zero(t);

  std::vector<float> result;
  if (f.function_type == 2) {
    if (f.num_outputs < 1) return false;
    float p = f.exponent;
    // An exponent of 0 or a non-finite exponent is treated as 1, giving plain linear
    // interpolation. With N 2 and t 0.5, v is 0.25, so C0 0 and C1 1 give 0.25.
    if (p == 0.0f || !std::isfinite(p)) p = 1.0f;
    float v = float(std::pow(double(std::clamp(t, 0.0f, 1.0f)), double(p)));
    result.resize(size_t(f.num_outputs));
    for (size_t j = 0; j < result.size(); ++j) {
      float a = j < f.c0.size() ? f.c0[j] : 0.0f;
      float b = j < f.c1.size() ? f.c1[j] : 1.0f;
      result[j] = a + v * (b - a);
    }
  } else if (f.function_type == 0) {
    // Only sampled functions with one input are evaluated; any other shape fails here.
    if (f.num_inputs != 1 || f.size.size() != 1 || f.size[0] < 1 || f.num_outputs < 1 ||
        f.bits_per_sample <= 0 || f.samples.empty())
      return false;
    // t is mapped onto the encode range, clamped to the valid indices 0 to m, and used to blend
    // sample i with sample i+1. For example, Size 5 gives m 4, and t 0.6 gives e 2.4, so the
    // result lies 40% of the way from sample 2 to sample 3. At e 4 both reads use sample 4.
    int64_t m = int64_t(f.size[0]) - 1;
    float e0 = 0.0f, e1 = float(m);
    if (f.encode.size() >= 2) {
      e0 = f.encode[0];
      e1 = f.encode[1];
    }
    // Non-finite numbers become 0 before they turn into a sample index.
    float e = finite_or_zero(e0 + std::clamp(t, 0.0f, 1.0f) * (e1 - e0));
    e = std::clamp(e, 0.0f, float(m));
    int64_t i = std::min<int64_t>(int64_t(std::floor(e)), m);
    result.resize(size_t(f.num_outputs));
    for (int32_t j = 0; j < f.num_outputs; ++j) {
      float a = 0.0f, b = 0.0f;
      if (!read_function_sample(f, i, j, a) || !read_function_sample(f, std::min(m, i + 1), j, b))
        return false;
      float D0 = 0.0f, D1 = 1.0f;
      // An output without its own decode pair is scaled to [0, 1].
      if (f.decode.size() >= size_t(2 * j + 2)) {
        D0 = f.decode[size_t(2 * j)];
        D1 = f.decode[size_t(2 * j + 1)];
      }
      result[size_t(j)] = D0 + (D1 - D0) * (a + (b - a) * (e - float(i)));
    }
  } else {
    return false;
  }
  // Only outputs that have a /Range pair are clamped; the rest are left as computed.
  for (size_t j = 0; j < result.size() && 2 * j + 1 < f.range.size(); ++j) {
    float lo = finite_or_zero(f.range[2 * j]), hi = finite_or_zero(f.range[2 * j + 1]);
    result[j] = std::clamp(result[j], std::min(lo, hi), std::max(lo, hi));
  }
  // `outputs` is replaced only on success; every failing path above leaves it untouched.
  outputs = std::move(result);
  return true;
}

}  // namespace PelExtract
