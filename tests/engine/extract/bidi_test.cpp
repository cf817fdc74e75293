#include "extract/bidi.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "extract/unicode_properties.h"

namespace PelExtract {
namespace {

constexpr char32_t kAlef = 0x05D0;
constexpr char32_t kBet = 0x05D1;
constexpr char32_t kGimel = 0x05D2;
constexpr char32_t kArabicAlef = 0x0627;
constexpr char32_t kArabicOne = 0x0661;
constexpr char32_t kLRE = 0x202A;
constexpr char32_t kRLE = 0x202B;
constexpr char32_t kPDF = 0x202C;
constexpr char32_t kLRO = 0x202D;
constexpr char32_t kRLO = 0x202E;
constexpr char32_t kLRI = 0x2066;
constexpr char32_t kRLI = 0x2067;
constexpr char32_t kFSI = 0x2068;
constexpr char32_t kPDI = 0x2069;

std::vector<int> levels_of(const std::u32string& text, int base_direction) {
  const auto levels = bidi_create_levels(text, &base_direction);
  if (!levels) return {};
  return std::vector<int>(levels.get(), levels.get() + text.size());
}

struct Fragment {
  std::u32string text;
  int level;
  int script;
};

std::vector<Fragment> fragments_of(const std::u32string& text, int* base_direction) {
  std::vector<Fragment> out;
  bidi_fragment_text(
      text.data(), text.size(), base_direction,
      [](const char32_t* run, std::size_t length, int level, int script, void* context) {
        static_cast<std::vector<Fragment>*>(context)->push_back(
            {std::u32string(run, length), level, script});
      },
      &out, 0);
  return out;
}

// ---- A plain rendering of rules W1-W7, N1, N2, I1, I2 for one level run, as the oracle ----

std::vector<int> oracle_levels(std::vector<std::uint8_t> t, int level) {
  const std::size_t n = t.size();
  const std::uint8_t e = (level & 1) ? std::uint8_t{kBidiR} : std::uint8_t{kBidiL};  // sor, eor and embedding direction
  for (std::size_t i = 0; i < n; ++i) {  // W1
    if (t[i] == kBidiNSM) t[i] = i == 0 ? e : t[i - 1];
  }
  std::uint8_t strong = e;
  for (std::size_t i = 0; i < n; ++i) {  // W2
    if (t[i] == kBidiL || t[i] == kBidiR || t[i] == kBidiAL) strong = t[i];
    if (t[i] == kBidiEN && strong == kBidiAL) t[i] = kBidiAN;
  }
  for (auto& c : t) {  // W3
    if (c == kBidiAL) c = kBidiR;
  }
  for (std::size_t i = 1; i + 1 < n; ++i) {  // W4
    if (t[i] == kBidiES && t[i - 1] == kBidiEN && t[i + 1] == kBidiEN) t[i] = kBidiEN;
    if (t[i] == kBidiCS && t[i - 1] == t[i + 1] && (t[i - 1] == kBidiEN || t[i - 1] == kBidiAN)) {
      t[i] = t[i - 1];
    }
  }
  for (std::size_t i = 0; i < n;) {  // W5
    if (t[i] != kBidiET) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && t[end] == kBidiET) ++end;
    if ((i > 0 && t[i - 1] == kBidiEN) || (end < n && t[end] == kBidiEN)) {
      for (std::size_t k = i; k < end; ++k) t[k] = kBidiEN;
    }
    i = end;
  }
  for (auto& c : t) {  // W6
    if (c == kBidiES || c == kBidiET || c == kBidiCS) c = kBidiON;
  }
  strong = e;
  for (auto& c : t) {  // W7
    if (c == kBidiL || c == kBidiR) strong = c;
    if (c == kBidiEN && strong == kBidiL) c = kBidiL;
  }
  auto direction = [](std::uint8_t c) -> std::uint8_t { return c == kBidiL ? kBidiL : kBidiR; };
  for (std::size_t i = 0; i < n;) {  // N1, N2
    if (t[i] != kBidiON) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && t[end] == kBidiON) ++end;
    const std::uint8_t before = i == 0 ? e : direction(t[i - 1]);
    const std::uint8_t after = end == n ? e : direction(t[end]);
    for (std::size_t k = i; k < end; ++k) t[k] = before == after ? before : e;
    i = end;
  }
  std::vector<int> levels(n, level);
  for (std::size_t i = 0; i < n; ++i) {  // I1, I2
    if ((level & 1) == 0) {
      if (t[i] == kBidiR) levels[i] += 1;
      if (t[i] == kBidiAN || t[i] == kBidiEN) levels[i] += 2;
    } else if (t[i] == kBidiL || t[i] == kBidiAN || t[i] == kBidiEN) {
      levels[i] += 1;
    }
  }
  return levels;
}

TEST(Bidi, WeakAndNeutralRulesMatchAPlainRenderingOfTheRules) {
  struct Sample {
    char32_t code_point;
    std::uint8_t cls;
  };
  const Sample samples[] = {
      {'a', kBidiL},   {kAlef, kBidiR},   {kArabicAlef, kBidiAL}, {'1', kBidiEN},
      {'+', kBidiES},  {'$', kBidiET},    {kArabicOne, kBidiAN},  {',', kBidiCS},
      {0x0300, kBidiNSM}, {'!', kBidiON}, {' ', kBidiON},
  };
  std::mt19937 random(20261214);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(samples) - 1);
  std::uniform_int_distribution<int> length_of(1, 10);
  for (int round = 0; round < 40000; ++round) {
    const int length = length_of(random);
    std::u32string text;
    std::vector<std::uint8_t> classes;
    for (int i = 0; i < length; ++i) {
      const Sample& s = samples[pick(random)];
      text.push_back(s.code_point);
      classes.push_back(s.cls);
    }
    const int base = round & 1;
    ASSERT_EQ(levels_of(text, base), oracle_levels(classes, base))
        << "round " << round << " base " << base;

    // Boundary neutrals are invisible to the rules: the other characters keep their levels.
    std::u32string with_joiners;
    std::vector<bool> is_joiner;
    for (char32_t cp : text) {
      if (random() % 3 == 0) {
        with_joiners.push_back(0x200D);
        is_joiner.push_back(true);
      }
      with_joiners.push_back(cp);
      is_joiner.push_back(false);
    }
    const std::vector<int> joined = levels_of(with_joiners, base);
    std::vector<int> visible;
    for (std::size_t i = 0; i < joined.size(); ++i) {
      if (!is_joiner[i]) visible.push_back(joined[i]);
    }
    ASSERT_EQ(visible, oracle_levels(classes, base)) << "round " << round << " with joiners";
  }
}

TEST(Bidi, HandMadeLevels) {
  const std::u32string abc = U"abc";
  struct Case {
    const char* name;
    std::u32string text;
    int base;
    std::vector<int> levels;
  };
  const Case cases[] = {
      {"hebrew in ltr", U"a " + std::u32string{kAlef, kBet} + U" c", 0, {0, 0, 1, 1, 0, 0}},
      {"european digits in hebrew", {kAlef, ' ', '1', '2', ' ', kBet}, 1, {1, 1, 2, 2, 1, 1}},
      {"arabic with european digits", {kArabicAlef, ' ', '1', '2'}, 1, {1, 1, 2, 2}},
      {"embedding", U"a" + std::u32string{kRLE} + U"b" + std::u32string{kPDF} + U"c", 0,
       {0, 1, 2, 1, 0}},
      {"nested embeddings", std::u32string{kLRE, kRLE, kAlef, kPDF, 'b', kPDF, 'c'}, 0,
       {0, 3, 3, 3, 2, 2, 0}},  // a BN not at a level change keeps the level before it
      {"override forces left to right", std::u32string{kLRO, kAlef, kBet, kPDF}, 0, {2, 2, 2, 2}},
      {"override forces right to left", std::u32string{kRLO, 'a', 'b', kPDF}, 0, {1, 1, 1, 1}},
      {"isolate initiators embed", std::u32string{kAlef, kLRI, 'a', 'b', kPDF}, 1,
       {1, 2, 2, 2, 2}},
      {"right isolate embeds", std::u32string{'a', kRLI, 'b', kPDF}, 0, {0, 1, 2, 1}},
      {"pdi and fsi are neutral", std::u32string{kAlef, kPDI, kBet, kFSI, kGimel}, 1,
       {1, 1, 1, 1, 1}},
      {"pdf at the outermost level does nothing", std::u32string{'a', kPDF, 'b'}, 0, {0, 0, 0}},
      {"tab takes the base direction", std::u32string{kAlef, '\t', 'a'}, 1, {1, 1, 2}},
      {"each paragraph on its own", std::u32string{kAlef, 0x2029, 'a'}, 1, {1, 1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(levels_of(c.text, c.base), c.levels) << c.name;
  }
}

TEST(Bidi, EmbeddingsDeeperThanTheLimitAreIgnoredButStillNest) {
  std::u32string text(70, kRLE);  // levels 1, 3, ..., 125 open; seven more are ignored
  text += U"x";
  text += std::u32string(7, kPDF);  // close the ignored ones
  text += U"y";
  text += std::u32string{kPDF};
  text += U"z";
  const std::vector<int> levels = levels_of(text, 0);
  ASSERT_EQ(levels.size(), text.size());
  EXPECT_EQ(levels[70], 126);  // L at odd level 125
  EXPECT_EQ(levels[78], 126);
  EXPECT_EQ(levels[80], 124);
}

TEST(Bidi, QuotationMarksEmbedTheQuotedText) {
  // say "AB 12" ok: the quoted Hebrew opens a right-to-left embedding, the marks are its ends.
  const std::u32string quoted = U"say \"" + std::u32string{kAlef, kBet} + U" 12\" ok";
  std::vector<int> levels = levels_of(quoted, kBidiBaseDetect);
  ASSERT_EQ(levels.size(), quoted.size());
  EXPECT_EQ(levels[4], 1);   // opening mark
  EXPECT_EQ(levels[5], 1);
  EXPECT_EQ(levels[8], 2);   // digits
  EXPECT_EQ(levels[10], 1);  // closing mark
  EXPECT_EQ(levels[12], 0);

  // The same marks without strong text of both directions stay neutral.
  const std::u32string plain = U"say \"ab\" ok";
  EXPECT_EQ(levels_of(plain, kBidiBaseDetect), std::vector<int>(plain.size(), 0));

  // Quoted Latin inside Hebrew opens a left-to-right embedding.
  const std::u32string hebrew = std::u32string{kAlef, ' ', '"'} + U"ab" + std::u32string{'"', ' ', kBet};
  EXPECT_EQ(levels_of(hebrew, kBidiBaseDetect), (std::vector<int>{1, 1, 2, 2, 2, 2, 1, 1}));
}

TEST(Bidi, FragmentsByLevelAndScript) {
  int direction = kBidiBaseDetect;
  auto hebrew = fragments_of({kAlef, kBet, kGimel}, &direction);
  EXPECT_EQ(direction, 1);
  ASSERT_EQ(hebrew.size(), 1u);
  EXPECT_EQ(hebrew[0].level, 1);
  EXPECT_EQ(hebrew[0].script, kScriptHebrew);

  direction = kBidiBaseDetect;
  auto mixed = fragments_of(U"abc" + std::u32string{kAlef, kBet}, &direction);
  EXPECT_EQ(direction, 0);
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_EQ(mixed[0].text, U"abc");
  EXPECT_EQ(mixed[0].level, 0);
  EXPECT_EQ(mixed[1].level, 1);

  direction = kBidiBaseDetect;
  auto digits = fragments_of({kAlef, ' ', '1', '2', ' ', kBet}, &direction);
  ASSERT_EQ(digits.size(), 3u);
  EXPECT_EQ(digits[1].text, U"12");
  EXPECT_EQ(digits[1].level, 2);

  // One level run, two scripts: the space stays with the Latin part.
  direction = 0;
  auto scripts = fragments_of(U"abc \u03B1\u03B2\u03B3", &direction);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].text, U"abc ");
  EXPECT_EQ(scripts[0].script, kScriptLatin);
  EXPECT_EQ(scripts[1].text, U"\u03B1\u03B2\u03B3");
  EXPECT_EQ(scripts[1].script, kScriptGreek);

  // Only Common code points: the script of their block, or Common.
  auto common = fragments_of(U"12 !", nullptr);
  ASSERT_EQ(common.size(), 1u);
  EXPECT_EQ(common[0].script, kScriptLatin);
  auto punctuation = fragments_of(U"\u2500\u2502", nullptr);  // box drawing: no script
  ASSERT_EQ(punctuation.size(), 1u);
  EXPECT_EQ(punctuation[0].script, kScriptCommon);

  EXPECT_TRUE(fragments_of(U"", nullptr).empty());
  direction = kBidiBaseDetect;
  bidi_fragment_text(nullptr, 3, &direction, nullptr, nullptr, 0);  // no text, no callback
  EXPECT_EQ(direction, kBidiBaseDetect);
}

}  // namespace
}  // namespace PelExtract
