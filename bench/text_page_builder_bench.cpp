// Characters per second of the text-page builder (placement and finishing) on synthetic pages of
// growing size: left-to-right text with words drawn twice (fake bold), and right-to-left Hebrew
// lines with numbers, and a hostile page drawing everything at one spot. The rate must not fall
// as pages grow.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "extract/text_page_builder.h"
#include "extract/text_page_duplicates.h"
#include "extract/text_page_finish.h"

namespace {

using PelExtract::PelGlyphMatrix;
using PelExtract::PelGlyphStyle;
using PelExtract::PelTextPage;
using PelExtract::PelTextPageBuilder;

struct GlyphCall {
  std::int32_t code;
  float x;
  float y;
  std::int32_t rtl;
};

constexpr float kSize = 10.0f;
constexpr float kAdvance = 0.5f;  // em
constexpr int kCharsPerLine = 80;
constexpr int kLinesPerBlock = 20;

// Words of 3 to 9 letters separated by spaces; every seventh word is drawn a second time 0.3
// units to the right, as fake-bold producers do.
std::vector<GlyphCall> left_to_right_page(std::size_t count) {
  std::vector<GlyphCall> calls;
  calls.reserve(count + count / 6);
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  std::size_t placed = 0;
  for (int line = 0; placed < count; ++line) {
    const float y = 100000.0f - line * 12.0f - (line / kLinesPerBlock) * 30.0f;
    float x = 0.0f;
    int word = 0;
    for (int column = 0; column < kCharsPerLine && placed < count;) {
      const int length = 3 + static_cast<int>(next() % 7);
      const std::size_t first = calls.size();
      for (int i = 0; i < length && placed < count; ++i, ++column, ++placed) {
        calls.push_back({static_cast<std::int32_t>('a' + next() % 26), x, y, 0});
        x += kAdvance * kSize;
      }
      if (++word % 7 == 0) {
        const std::size_t last = calls.size();
        for (std::size_t i = first; i < last; ++i) calls.push_back({calls[i].code, calls[i].x + 0.3f, y, 0});
      }
      if (placed < count) {
        calls.push_back({' ', x, y, 0});
        x += kAdvance * kSize;
        ++column;
        ++placed;
      }
    }
  }
  return calls;
}

// Hebrew words drawn from right to left with a two-digit number now and then.
std::vector<GlyphCall> right_to_left_page(std::size_t count) {
  std::vector<GlyphCall> calls;
  calls.reserve(count);
  std::uint32_t seed = 54321;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int line = 0; calls.size() < count; ++line) {
    const float y = 100000.0f - line * 12.0f - (line / kLinesPerBlock) * 30.0f;
    float right = 600.0f;
    for (int column = 0; column < kCharsPerLine && calls.size() < count;) {
      if (next() % 8 == 0) {
        // Digits read left to right inside the right-to-left line.
        right -= 2 * kAdvance * kSize;
        calls.push_back({'1', right, y, 0});
        calls.push_back({'9', right + kAdvance * kSize, y, 0});
        column += 2;
      } else {
        const int length = 2 + static_cast<int>(next() % 6);
        for (int i = 0; i < length && calls.size() < count; ++i, ++column) {
          right -= kAdvance * kSize;
          calls.push_back({static_cast<std::int32_t>(0x05D0 + next() % 27), right, y, 1});
        }
      }
      right -= kAdvance * kSize;
      calls.push_back({' ', right, y, 1});
      ++column;
    }
  }
  calls.resize(count);
  return calls;
}

// Every glyph at one spot, code points cycling through 40,000 values: a hostile overprint that
// must not make the duplicate searches compare every pair.
std::vector<GlyphCall> single_spot_page(std::size_t count) {
  std::vector<GlyphCall> calls;
  calls.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    calls.push_back({static_cast<std::int32_t>(0x4E00 + i % 40000), 100.0f, 100.0f, 0});
  }
  return calls;
}

struct Timing {
  double build_seconds;
  double finish_seconds;
  double duplicates_seconds;
  std::size_t kept;
};

Timing run(const std::vector<GlyphCall>& calls) {
  using Clock = std::chrono::steady_clock;
  PelTextPageBuilder builder;
  builder.reset(595, 842);
  const auto start = Clock::now();
  for (const GlyphCall& call : calls) {
    const PelGlyphMatrix matrix{kSize, 0, 0, kSize, call.x, call.y};
    const PelGlyphStyle style{.font = "ABCDEF+SourceSerifPro-Regular", .font_size = kSize,
                              .serif = true, .ascent = 0.8f, .descent = -0.2f, .rtl = call.rtl};
    builder.add_char(call.code, kAdvance, matrix, style, true);
  }
  const auto built = Clock::now();
  PelTextPage page = builder.finish();
  const auto finished = Clock::now();
  PelExtract::remove_repeated_glyphs(page);
  const auto deduplicated = Clock::now();
  std::size_t kept = 0;
  for (const auto& block : page.blocks) {
    for (const auto& line : block.lines) kept += line.chars.size();
  }
  const std::chrono::duration<double> build = built - start;
  const std::chrono::duration<double> finish = finished - built;
  const std::chrono::duration<double> duplicates = deduplicated - finished;
  return {build.count(), finish.count(), duplicates.count(), kept};
}

// Each page's time per glyph call is also given against the smallest page of its kind, measured
// in the same run: 1.00x while the cost grows with the page, no faster.
void report(const char* name, std::vector<GlyphCall> (*make_page)(std::size_t)) {
  double smallest_per_call = 0.0;
  for (std::size_t count : {10000u, 100000u, 400000u}) {
    const std::vector<GlyphCall> calls = make_page(count);
    Timing best{1e9, 1e9, 1e9, 0};
    for (int round = 0; round < 3; ++round) {
      const Timing t = run(calls);
      best = {std::min(best.build_seconds, t.build_seconds),
              std::min(best.finish_seconds, t.finish_seconds),
              std::min(best.duplicates_seconds, t.duplicates_seconds), t.kept};
    }
    const double total = best.build_seconds + best.finish_seconds + best.duplicates_seconds;
    const double per_call = total / static_cast<double>(calls.size());
    if (smallest_per_call == 0.0) smallest_per_call = per_call;
    std::printf(
        "%s page, %7zu glyph calls: build %7.1f ms, finish %6.1f ms, duplicate pass %6.1f ms; "
        "%5.2f M chars/s overall, %.2fx the smallest page per call (%zu chars kept)\n",
        name, calls.size(), best.build_seconds * 1e3, best.finish_seconds * 1e3,
        best.duplicates_seconds * 1e3, 1.0 / per_call / 1e6, per_call / smallest_per_call,
        best.kept);
  }
}

}  // namespace

int main() {
  report("left-to-right", left_to_right_page);
  report("right-to-left", right_to_left_page);
  report("single-spot", single_spot_page);
  return 0;
}
