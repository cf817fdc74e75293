#pragma once

// PDF functions of types 2 (exponential) and 0 (sampled, one input): the tint transforms of
// Separation and DeviceN colour spaces.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace PelExtract {

struct PelPdfFunction {
  bool valid = false;
  int32_t function_type = -1;
  int32_t num_inputs = 0;
  int32_t num_outputs = 0;
  float exponent = 1.0f;
  std::vector<float> domain;
  std::vector<float> range;
  std::vector<float> c0;
  std::vector<float> c1;
  std::vector<int32_t> size;
  int32_t bits_per_sample = 0;
  std::vector<float> encode;
  std::vector<float> decode;
  std::vector<uint8_t> samples;
};

// The entries of a function dictionary as read from its text. Arrays keep only the elements that
// are numbers (integers for `size`); a scalar that is not exactly one number is absent.
struct PelPdfFunctionEntries {
  int32_t function_type = -1;
  std::optional<float> exponent;      // /N
  std::optional<int32_t> bits_per_sample;
  std::vector<float> c0;
  std::vector<float> c1;
  std::vector<float> domain;
  std::vector<float> range;
  std::vector<float> encode;
  std::vector<float> decode;
  std::vector<int32_t> size;
};

// Fills `function` from the entries and the sample bytes (empty without a stream); false, with
// `function` unchanged, when they describe no supported function.
bool build_pdf_function(const PelPdfFunctionEntries& entries, std::string_view samples,
                        int32_t inputs, int32_t outputs, PelPdfFunction& function);

struct PelPdfDocument;

// Loads the function that a colour space's value text names: a reference to a function dictionary
// or stream, or an inline dictionary. Arrays of functions are not loaded.
bool load_pdf_function(std::string_view value, PelPdfDocument* document, int32_t inputs,
                       int32_t outputs, PelPdfFunction& function, int depth);

// Reads a function dictionary's text and builds the function from it and the sample bytes.
bool parse_pdf_function(std::string_view dict_text, std::string_view samples, int32_t inputs,
                        int32_t outputs, PelPdfFunction& function);

// Evaluates the function at the first input value (0 when there is none).
bool eval_pdf_function(const PelPdfFunction& function, const std::vector<float>& inputs,
                       std::vector<float>& outputs);

// Sample `index` of output `output`, scaled to [0, 1].
bool read_function_sample(const PelPdfFunction& function, int64_t index, int32_t output,
                          float& value);

}  // namespace PelExtract
