/*
 * Estimates how many function evaluation steps drawing a shading costs. function_steps prices a
 * function by its type and recurses through arrays of functions and stitching subfunctions.
 * shading_work picks the cost model by /ShadingType: a rate per pixel over the domain and matrix
 * for type 1, a fixed sample count for types 2 and 3, and the stream's decoded size for the rest.
 */
#include "extract/shading_work.h"

#include <algorithm>
#include <map>
#include <string>

#include "extract/page_resources.h"
#include "extract/renderer_values.h"
#include "pdf/document.h"
#include "pdf/indirect_lookups.h"
#include "pdf/limits.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

// Colours an axial or radial shading is drawn with: its function is evaluated once for each.
constexpr int64_t kShadingSamples = 256;

// Tokens of a PostScript calculator program; braces only group them.
int64_t program_tokens(const std::vector<uint8_t>& program) {
  // Each run of bytes that are neither whitespace nor braces counts as one token. For example, "{
  // 2 mul }" has 2 tokens and "{dup}" has 1.
  int64_t tokens = 0;
  bool in_token = false;
  for (const uint8_t byte : program) {
    const bool part = !is_pdf_whitespace(byte) && byte != '{' && byte != '}';
    if (part && !in_token) ++tokens;
    in_token = part;
  }
  return tokens;
}

// Sums clamp at INT64_MAX instead of overflowing.
int64_t saturated_add(int64_t a, int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }

int64_t saturated_multiply(int64_t a, int64_t b) {
  // Checking that `a` is nonzero first avoids dividing by zero in the overflow test.
  return a != 0 && b > INT64_MAX / a ? INT64_MAX : a * b;
}

// Steps of one evaluation of the function (or array of functions) `value`: the tokens of a
// PostScript program, one subfunction of a stitching function at a time, one step for the rest.
int64_t function_steps(PelPdfDocument& document, std::string_view value, int32_t depth) {
  // Past the nesting bound each function counts as 1 step, which ends recursion through references
  // that lead back to themselves.
  if (depth > kXObjectMaxNesting) return 1;
  // An array of functions is evaluated in full, so its members' steps add up, with at least 1 in
  // total.
  if (value.starts_with("[")) {
    int64_t steps = 0;
    for (const std::string& item : split_array_elements(value))
      steps = saturated_add(steps, function_steps(document, item, depth + 1));
    return std::max<int64_t>(steps, 1);
  }
  int32_t number = 0;
  std::string dict(value);
  PelPdfObject object;
  if (parse_reference_text(value, &number) && number > 0) {
    object = document.load_object(number);
    dict = object.dict_text;
  }
  const double type = resolved_number(document, dict, "/FunctionType", -1);
  // A PostScript function counts only when it has a stream; its cost is the token count of the
  // decoded, or else stored, program, with at least 1.
  if (type == 4 && object.has_stream)
    return std::max<int64_t>(program_tokens(decoded_or_stored(document, object, dict)), 1);
  // A stitching function evaluates one subfunction per call, so it costs its widest subfunction
  // plus 1 for the selection.
  if (type == 3) {
    std::string parts;
    int64_t widest = 0;
    if (array_value_of_key(document, dict, "/Functions", parts)) {
      for (const std::string& item : split_array_elements(parts))
        widest = std::max(widest, function_steps(document, item, depth + 1));
    }
    return saturated_add(widest, 1);
  }
  return 1;
}

}  // namespace

PelShadingWork shading_work(PelPdfDocument& document, std::string_view value) {
  PelShadingWork work;
  int32_t number = 0;
  std::string dict = trim_whitespace(value);
  PelPdfObject object;
  if (parse_reference_text(value, &number) && number > 0) {
    object = document.load_object(number);
    dict = object.dict_text;
  }
  const std::map<std::string, std::string> entries = parse_dict_entries(dict);
  const auto function = entries.find("Function");
  // A shading without /Function counts 1 step per evaluation.
  const int64_t steps =
      function == entries.end() ? 1 : function_steps(document, function->second, 0);
  const double type = resolved_number(document, dict, "/ShadingType", 0);
  if (type == 1) {
    work.steps_per_pixel = static_cast<double>(steps);
    std::string array;
    if (number_array_value_of_key(document, dict, "/Domain", array)) {
      const std::vector<float> domain = parse_number_array(array);
      // /Domain is [x0 x1 y0 y1], reordered here into the box {x0, y0, x1, y1}. A shorter array
      // leaves the default unit box.
      if (domain.size() >= 4) work.domain = {domain[0], domain[2], domain[1], domain[3]};
    }
    if (number_array_value_of_key(document, dict, "/Matrix", array)) parse_matrix_array(array, work.matrix);
  } else if (type == 2 || type == 3) {
    // For example, a PostScript function of 10 tokens gives 256 × 10 = 2560 steps.
    work.steps = saturated_multiply(kShadingSamples, steps);
  } else if (object.has_stream) {
    // Mesh data is priced by the byte length of its decoded, or else stored, stream. A shading
    // that is none of types 1 to 3 and has no stream keeps 0 steps.
    const auto vertices = static_cast<int64_t>(decoded_or_stored(document, object, dict).size());
    work.steps = saturated_multiply(std::max<int64_t>(vertices, 1), steps);
  }
  return work;
}

}  // namespace PelExtract
