/*
 * Tests build_pdf_function, which turns entries of an exponential (type 2) or sampled (type 0)
 * function into a PelPdfFunction for a given input and output count; eval_pdf_function, which maps
 * inputs to outputs; read_function_sample; and parse_pdf_function, which reads the entries from
 * dictionary text. Each case either builds a function and checks its outputs against worked
 * values, or checks that building fails and leaves the target as it was. Two helpers wrap
 * one-input evaluation and an element-wise near comparison.
 */
#include "extract/pdf_function.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace PelExtract {
namespace {

// Records a non-fatal failure if evaluation is refused, yet still returns whatever was written to
// the output.
std::vector<float> eval(const PelPdfFunction& f, float x) {
  std::vector<float> out;
  EXPECT_TRUE(eval_pdf_function(f, {x}, out));
  return out;
}

// Sizes are asserted first so the loop never indexes past the shorter vector; each output may
// differ by 1e-5.
void expect_near_all(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "output " << i;
}

// Output is C0 + x * (C1 - C0) with exponent 1, so x = 0.5 puts only the fourth output at 0.5.
TEST(PdfFunctionExponential, SpotColourOverCmyk) {
  PelPdfFunctionEntries e;
  e.function_type = 2;
  e.c0 = {0, 0, 0, 0};
  e.c1 = {0, 0, 0, 1};
  e.exponent = 1.0f;
  PelPdfFunction f;
  ASSERT_TRUE(build_pdf_function(e, {}, 1, 4, f));
  EXPECT_EQ(f.num_inputs, 1);
  EXPECT_EQ(f.num_outputs, 4);
  expect_near_all(eval(f, 0.5f), {0, 0, 0, 0.5f});
}

TEST(PdfFunctionExponential, DefaultsDomainAndExponent) {
  struct Case {
    const char* what;
    std::vector<float> domain;
    float exponent;
    float x;
    float want;
  };
  // With no C0 and C1 the outputs run from 0 to 1, so N = 2 at x = 0.5 gives 0.25; an input of 7
  // is clamped to the default domain's upper end 1.
  const Case cases[] = {
      {"t to the N without C0 and C1", {}, 2.0f, 0.5f, 0.25f},
      {"reversed domain maps 1 to C0", {1, 0}, 1.0f, 1.0f, 0.0f},
      {"reversed domain maps 0 to C1", {1, 0}, 1.0f, 0.0f, 1.0f},
      {"exponent 0 counts as 1", {}, 0.0f, 0.25f, 0.25f},
      {"input clamped to the domain", {}, 1.0f, 7.0f, 1.0f},
      {"non-finite input counts as 0", {}, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Case& c : cases) {
    PelPdfFunctionEntries e;
    e.function_type = 2;
    e.domain = c.domain;
    e.exponent = c.exponent;
    PelPdfFunction f;
    ASSERT_TRUE(build_pdf_function(e, {}, 1, 1, f)) << c.what;
    expect_near_all(eval(f, c.x), {c.want});
  }
}

// Lists shorter than the output count repeat their last element: {0.4, 0.6} becomes {0.4, 0.6,
// 0.6} for three outputs.
TEST(PdfFunctionExponential, ShortListsPaddedWithLastElement) {
  PelPdfFunctionEntries e;
  e.function_type = 2;
  e.c0 = {0.2f};
  e.c1 = {0.4f, 0.6f};
  PelPdfFunction f;
  ASSERT_TRUE(build_pdf_function(e, {}, 1, 3, f));
  EXPECT_EQ(f.c0, (std::vector<float>{0.2f, 0.2f, 0.2f}));
  EXPECT_EQ(f.c1, (std::vector<float>{0.4f, 0.6f, 0.6f}));
  expect_near_all(eval(f, 1.0f), {0.4f, 0.6f, 0.6f});
}

// C1 of 2 at x = 1 gives 2, which the range [0 1] cuts to 1.
TEST(PdfFunctionExponential, RangeClampsOutputs) {
  PelPdfFunctionEntries e;
  e.function_type = 2;
  e.c1 = {2.0f};
  e.range = {0, 1};
  PelPdfFunction f;
  ASSERT_TRUE(build_pdf_function(e, {}, 1, 1, f));
  expect_near_all(eval(f, 1.0f), {1.0f});
}

// Samples are interleaved by output: the first four bytes are sample 0 of outputs 0 to 3, the next
// four sample 1, each read as value / 255 into its range, so x = 0.5 lies halfway between 0 and 1.
TEST(PdfFunctionSampled, EightBitFourOutputs) {
  PelPdfFunctionEntries e;
  e.function_type = 0;
  e.size = {2};
  e.bits_per_sample = 8;
  e.range = {0, 1, 0, 1, 0, 1, 0, 1};
  std::string samples("\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 8);
  PelPdfFunction f;
  // Bytes past size times outputs times bits are accepted and dropped.
  ASSERT_TRUE(build_pdf_function(e, samples + "extra", 1, 4, f));
  EXPECT_EQ(f.samples.size(), 8u);  // cut to what the function needs
  expect_near_all(eval(f, 0.0f), {0, 0, 0, 0});
  expect_near_all(eval(f, 1.0f), {1, 1, 1, 1});
  expect_near_all(eval(f, 0.5f), {0.5f, 0.5f, 0.5f, 0.5f});
}

// Three 12-bit samples need 36 bits, held in five bytes with the last four bits unused; values are
// normalised by 4095.
TEST(PdfFunctionSampled, TwelveBitSamplesCrossByteBoundaries) {
  PelPdfFunctionEntries e;
  e.function_type = 0;
  e.size = {3};
  e.bits_per_sample = 12;
  // 0x000, 0x7FF, 0xFFF packed most significant bit first.
  std::string samples("\x00\x07\xFF\xFF\xF0", 5);
  PelPdfFunction f;
  ASSERT_TRUE(build_pdf_function(e, samples, 1, 1, f));
  float v = 0;
  // Reads sample 1 of output 0; sample 3 lies past the last one, so its read fails.
  ASSERT_TRUE(read_function_sample(f, 1, 0, v));
  EXPECT_NEAR(v, 2047.0f / 4095.0f, 1e-6f);
  ASSERT_TRUE(read_function_sample(f, 2, 0, v));
  EXPECT_FLOAT_EQ(v, 1.0f);
  EXPECT_FALSE(read_function_sample(f, 3, 0, v));
  // With Size 3 the default domain maps x = 0.5 exactly onto sample 1, so no interpolation shows.
  expect_near_all(eval(f, 0.5f), {2047.0f / 4095.0f});
}

// Each case must fail: the samples must fit in the bytes given, Size must be non-empty with every
// entry at least 1, bits per sample must lie in 1 to 32, and neither the product of sizes nor that
// product times bits may overflow 64 bits. Size {4} at 8 bits needs 4 bytes but gets 3.
TEST(PdfFunctionSampled, RejectsWhatItCannotHold) {
  struct Case {
    const char* what;
    std::vector<int32_t> size;
    int32_t bits;
    size_t sample_bytes;
  };
  const Case cases[] = {
      {"too few sample bytes", {4}, 8, 3},
      {"no size", {}, 8, 16},
      {"size below 1", {0}, 8, 16},
      {"bits per sample 0", {2}, 0, 16},
      {"bits per sample 33", {2}, 33, 16},
      {"sample count beyond 64 bits", {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, 8, 16},
      {"bit count beyond 64 bits", {0x7FFFFFFF, 0x7FFFFFFF}, 32, 16},
  };
  for (const Case& c : cases) {
    PelPdfFunctionEntries e;
    e.function_type = 0;
    e.size = c.size;
    e.bits_per_sample = c.bits;
    PelPdfFunction f;
    // A marker value: a failed build must write nothing into f, so it must still read 3
    // afterwards.
    f.exponent = 3.0f;
    EXPECT_FALSE(build_pdf_function(e, std::string(c.sample_bytes, '\0'), 1, 1, f)) << c.what;
    EXPECT_FALSE(f.valid) << c.what;
    EXPECT_EQ(f.exponent, 3.0f) << c.what << ": a failed parse leaves the function as it was";
  }
}

// An Encode of +inf and -inf makes the sample position non-finite, which the evaluator takes as
// sample 0, giving 0x40 / 255.
TEST(PdfFunctionSampled, NonFiniteEncodeGivesSampleZero) {
  PelPdfFunctionEntries e;
  e.function_type = 0;
  e.size = {2};
  e.bits_per_sample = 8;
  std::string samples("\x40\xFF", 2);
  PelPdfFunction f;
  ASSERT_TRUE(build_pdf_function(e, samples, 1, 1, f));
  f.encode = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  expect_near_all(eval(f, 0.5f), {64.0f / 255.0f});
}

// Types other than 0 and 2 are refused, as is an output count of two billion; the function left
// unbuilt then refuses evaluation.
TEST(PdfFunction, UnsupportedTypesAndHugeOutputCounts) {
  for (int type : {1, 3, 4, -1}) {
    PelPdfFunctionEntries e;
    e.function_type = type;
    PelPdfFunction f;
    EXPECT_FALSE(build_pdf_function(e, {}, 1, 1, f)) << type;
  }
  PelPdfFunctionEntries e;
  e.function_type = 2;
  PelPdfFunction f;
  EXPECT_FALSE(build_pdf_function(e, {}, 1, 2000000000, f));
  std::vector<float> out;
  EXPECT_FALSE(eval_pdf_function(f, {0.5f}, out));
}

}  // namespace
}  // namespace PelExtract

namespace PelExtract {
namespace {

// The output count handed to the parser is the length of the expected list, so failing cases pass
// 0; a real /FunctionType, unsupported types, an empty dictionary and an array all fail.
TEST(PdfFunctionDictionary, ReadsEntriesFromText) {
  struct Case {
    const char* what;
    const char* dict;
    std::string samples;
    bool ok;
    float x;
    std::vector<float> want;
  };
  // In the first case x = 1 reaches C1, giving {0, 0.5}; in the second the /x element is skipped,
  // leaving C1 [0.25].
  const Case cases[] = {
      {"type 2", "<< /FunctionType 2 /Domain [0 1] /C0 [1 1] /C1 [0 0.5] /N 1 >>", "", true, 1.0f,
       {0.0f, 0.5f}},
      {"type 2 with a non-number element skipped", "<< /FunctionType 2 /C1 [0.25 /x] /N 2 >>", "",
       true, 1.0f, {0.25f}},
      {"type 0, 8-bit", "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
       std::string("\x00\xFF", 2), true, 0.5f, {0.5f}},
      {"type 0, 12-bit", "<< /FunctionType 0 /Size [2] /BitsPerSample 12 /Range [0 1] >>",
       std::string("\x00\x0F\xFF", 3), true, 1.0f, {1.0f}},
      {"type given as a real", "<< /FunctionType 2.0 /N 1 >>", "", false, 0, {}},
      {"type 4", "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "", false, 0, {}},
      {"type 3", "<< /FunctionType 3 /Functions [1 0 R] /Bounds [] /Encode [0 1] >>", "", false, 0, {}},
      {"no entries", "<< >>", "", false, 0, {}},
      {"not a dictionary", "[1 0 R 2 0 R]", "", false, 0, {}},
  };
  for (const Case& c : cases) {
    PelPdfFunction f;
    ASSERT_EQ(parse_pdf_function(c.dict, c.samples, 1, int32_t(c.want.size()), f), c.ok) << c.what;
    // Cases expected to fail have nothing to evaluate.
    if (!c.ok) continue;
    std::vector<float> out;
    ASSERT_TRUE(eval_pdf_function(f, {c.x}, out)) << c.what;
    ASSERT_EQ(out.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.want[i], 1e-5f) << c.what;
  }
}

}  // namespace
}  // namespace PelExtract
