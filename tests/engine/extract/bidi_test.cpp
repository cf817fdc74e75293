/*
 * Checks the bidi level and fragment functions against a plain rendering of the weak, neutral,
 * implicit and explicit rules, and against hand-made cases. `levels_of` and `fragments_of` turn
 * the library's pointer-and-callback interface into vectors. `oracle_run_levels` resolves one
 * level run, and `oracle_embedded_levels` first applies embeddings and overrides, then hands each
 * run of equal level to it. Seeded random strings of one sample character per class feed both
 * sides, so any mismatch repeats from run to run. The fragment tests check that the pieces cover
 * the text in order, keep levels below 128, and split by level and script.
 */
#include "extract/bidi.h"

#include <gtest/gtest.h>

#include <algorithm>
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
// In the hand-made cases, LRI and RLI open an embedding that PDF closes, while PDI and FSI resolve
// as neutrals.
constexpr char32_t kLRI = 0x2066;
constexpr char32_t kRLI = 0x2067;
constexpr char32_t kFSI = 0x2068;
constexpr char32_t kPDI = 0x2069;

// The base direction goes by pointer because the callee may resolve it, and the copy is discarded.
// The result holds one level per input character; a null result becomes an empty vector, so
// callers can compare sizes.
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

// The lambda captures nothing, so it converts to a plain function pointer, and the output vector
// reaches it only through the context argument. `base_direction` may be null, and after a call
// with `kBidiBaseDetect` it holds the resolved direction.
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

// ---- A plain rendering of the rules, as the oracle ----

std::uint8_t direction_of(int level) { return (level & 1) ? std::uint8_t{kBidiR} : std::uint8_t{kBidiL}; }

// W1-W7, N1, N2, I1, I2 for one level run with its sor and eor.
std::vector<int> oracle_run_levels(std::vector<std::uint8_t> t, int level, std::uint8_t sor,
                                   std::uint8_t eor) {
  // `t` is taken by value and rewritten in place, each rule reading the classes that the rule
  // before it left.
  const std::size_t n = t.size();
  const std::uint8_t e = direction_of(level);
  // The loop runs forward, so a chain of NSMs copies its first non-NSM: R NSM NSM becomes R R R,
  // and a leading NSM takes `sor`.
  for (std::size_t i = 0; i < n; ++i) {  // W1
    if (t[i] == kBidiNSM) t[i] = i == 0 ? sor : t[i - 1];
  }
  // `strong` remembers the last L, R or AL, starting from `sor`, so AL EN becomes AL AN.
  std::uint8_t strong = sor;
  for (std::size_t i = 0; i < n; ++i) {  // W2
    if (t[i] == kBidiL || t[i] == kBidiR || t[i] == kBidiAL) strong = t[i];
    if (t[i] == kBidiEN && strong == kBidiAL) t[i] = kBidiAN;
  }
  for (auto& c : t) {  // W3
    if (c == kBidiAL) c = kBidiR;
  }
  // Only positions with both neighbours are checked. Updates are in place, so EN CS EN CS EN ends
  // as five ENs.
  for (std::size_t i = 1; i + 1 < n; ++i) {  // W4
    if (t[i] == kBidiES && t[i - 1] == kBidiEN && t[i + 1] == kBidiEN) t[i] = kBidiEN;
    if (t[i] == kBidiCS && t[i - 1] == t[i + 1] && (t[i - 1] == kBidiEN || t[i - 1] == kBidiAN)) {
      t[i] = t[i - 1];
    }
  }
  // A whole run of ETs becomes EN when either side is EN: ET ET EN becomes EN EN EN.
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
  // This runs after W3 has turned AL into R, so only L and R set `strong`. EN after L (or after an
  // L `sor`) becomes L.
  strong = sor;
  for (auto& c : t) {  // W7
    if (c == kBidiL || c == kBidiR) strong = c;
    if (c == kBidiEN && strong == kBidiL) c = kBidiL;
  }
  // For neutral resolution EN and AN count as R, and only L counts as left.
  auto direction = [](std::uint8_t c) -> std::uint8_t { return c == kBidiL ? kBidiL : kBidiR; };
  for (std::size_t i = 0; i < n;) {  // N1, N2
    if (t[i] != kBidiON) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && t[end] == kBidiON) ++end;
    // Neutrals take their neighbours' shared direction, otherwise the embedding direction `e`. At
    // level 0, R ON R gives R, and L ON R gives L.
    const std::uint8_t before = i == 0 ? sor : direction(t[i - 1]);
    const std::uint8_t after = end == n ? eor : direction(t[end]);
    for (std::size_t k = i; k < end; ++k) t[k] = before == after ? before : e;
    i = end;
  }
  // Even levels raise R by 1 and numbers by 2; odd levels raise L and numbers by 1. EN at level 0
  // ends at 2, and EN at level 1 also ends at 2.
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

// With no embeddings, `sor` and `eor` are both the paragraph's own direction.
std::vector<int> oracle_levels(const std::vector<std::uint8_t>& t, int level) {
  return oracle_run_levels(t, level, direction_of(level), direction_of(level));
}

// X1-X10 for embeddings and overrides within the level limit, then the run rules. Explicit codes
// and BN are removed (X9): their entries in `removed` are set and their levels are -1.
std::vector<int> oracle_embedded_levels(const std::vector<std::uint8_t>& classes, int paragraph,
                                        std::vector<bool>& removed) {
  const std::size_t n = classes.size();
  struct Embedding {
    int level;
    std::uint8_t override_class;
  };
  // The bottom entry holds the paragraph level and never pops; ON there means no override.
  std::vector<Embedding> stack{{paragraph, kBidiON}};
  std::vector<int> levels(n, -1);
  std::vector<std::uint8_t> t(n, kBidiON);
  removed.assign(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = classes[i];
    const int level = stack.back().level;
    if (c == kBidiRLE || c == kBidiRLO || c == kBidiLRE || c == kBidiLRO) {
      const bool odd = c == kBidiRLE || c == kBidiRLO;
      // Next odd level: 0 goes to 1, and 1 goes to 3. Next even level: 0 goes to 2, and 1 goes to
      // 2. There is no depth check; with at most 14 characters per sample the levels stay far
      // below the limit.
      const int next = odd ? (level + 1) | 1 : (level + 2) & ~1;
      stack.push_back({next, c == kBidiRLO ? std::uint8_t{kBidiR}
                             : c == kBidiLRO ? std::uint8_t{kBidiL}
                                             : std::uint8_t{kBidiON}});
      removed[i] = true;
    } else if (c == kBidiPDF) {
      // A PDF with nothing open is dropped but still counts as removed.
      if (stack.size() > 1) stack.pop_back();
      removed[i] = true;
    } else if (c == kBidiBN) {
      removed[i] = true;
    } else {
      levels[i] = level;
      t[i] = stack.back().override_class != kBidiON ? stack.back().override_class : c;
    }
  }
  // Removed characters are skipped, so a level run joins across them, as if they were absent.
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < n; ++i) {
    if (!removed[i]) kept.push_back(i);
  }
  // `levels` is overwritten run by run, while `sor` and `eor` need the unresolved embedding levels
  // of neighbouring runs.
  const std::vector<int> embedding = levels;
  for (std::size_t start = 0; start < kept.size();) {
    const int level = embedding[kept[start]];
    std::size_t end = start;
    while (end < kept.size() && embedding[kept[end]] == level) ++end;
    // `sor` and `eor` use the higher of the two levels, with the paragraph level at the ends. For
    // a level-1 run before a level-2 run in paragraph 0, `eor` is the direction of 2, that is L.
    const int before = start > 0 ? embedding[kept[start - 1]] : paragraph;
    const int after = end < kept.size() ? embedding[kept[end]] : paragraph;
    std::vector<std::uint8_t> run;
    for (std::size_t k = start; k < end; ++k) run.push_back(t[kept[k]]);
    const std::vector<int> run_levels = oracle_run_levels(
        run, level, direction_of(std::max(before, level)), direction_of(std::max(after, level)));
    for (std::size_t k = start; k < end; ++k) levels[kept[k]] = run_levels[k - start];
    start = end;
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
  // Each sample is one class, so the oracle sees the same classes that the code points carry. Even
  // rounds use base 0 and odd rounds base 1.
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
    // About one character in three gets a joiner placed before it. Only the other positions are
    // compared, against the oracle's result for the classes without joiners.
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

TEST(Bidi, EmbeddingsMatchAPlainRenderingOfTheRules) {
  struct Sample {
    char32_t code_point;
    std::uint8_t cls;
  };
  // PDF appears twice, so it is drawn as often as two openers together and embeddings often close
  // again.
  const Sample samples[] = {
      {'a', kBidiL},      {kAlef, kBidiR},  {kArabicAlef, kBidiAL}, {'1', kBidiEN},
      {'+', kBidiES},     {'$', kBidiET},   {kArabicOne, kBidiAN},  {',', kBidiCS},
      {0x0300, kBidiNSM}, {'!', kBidiON},   {' ', kBidiON},         {0x200D, kBidiBN},
      {kLRE, kBidiLRE},   {kRLE, kBidiRLE}, {kLRO, kBidiLRO},       {kRLO, kBidiRLO},
      {kPDF, kBidiPDF},   {kPDF, kBidiPDF},
  };
  std::mt19937 random(99);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(samples) - 1);
  std::uniform_int_distribution<int> length_of(1, 14);
  for (int round = 0; round < 40000; ++round) {
    std::u32string text;
    std::vector<std::uint8_t> classes;
    for (int i = length_of(random); i > 0; --i) {
      const Sample& s = samples[pick(random)];
      text.push_back(s.code_point);
      classes.push_back(s.cls);
    }
    const int base = round & 1;
    std::vector<bool> removed;
    const std::vector<int> expected = oracle_embedded_levels(classes, base, removed);
    const std::vector<int> actual = levels_of(text, base);
    ASSERT_EQ(actual.size(), text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      // The oracle gives removed characters -1, so their levels are not checked.
      if (removed[i]) continue;
      ASSERT_EQ(actual[i], expected[i]) << "round " << round << " position " << i << " classes "
                                        << ::testing::PrintToString(classes) << " levels "
                                        << ::testing::PrintToString(actual) << " expected "
                                        << ::testing::PrintToString(expected);
    }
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
  // 63 RLEs reach levels 1 through 125. The text is 70 RLEs (0-69), x (70), seven PDFs (71-77), y
  // (78), one PDF (79) and z (80).
  std::u32string text(70, kRLE);  // levels 1, 3, ..., 125 open; seven more are ignored
  text += U"x";
  text += std::u32string(7, kPDF);  // close the ignored ones
  text += U"y";
  text += std::u32string{kPDF};
  text += U"z";
  const std::vector<int> levels = levels_of(text, 0);
  ASSERT_EQ(levels.size(), text.size());
  // L at odd level 125 is raised to 126. The seven PDFs close only the ignored embeddings, so y
  // stays at 125 and also gets 126. The next PDF drops to 123, and z gets 124.
  EXPECT_EQ(levels[70], 126);  // L at odd level 125
  EXPECT_EQ(levels[78], 126);
  EXPECT_EQ(levels[80], 124);
}

TEST(Bidi, QuotationMarksEmbedTheQuotedText) {
  // say "AB 12" ok: the quoted Hebrew opens a right-to-left embedding, the marks are its ends.
  const std::u32string quoted = U"say \"" + std::u32string{kAlef, kBet} + U" 12\" ok";
  // Positions: "say " is 0-3, the opening mark is 4, Alef and Bet are 5-6, the space is 7, the
  // digits are 8-9, the closing mark is 10 and "ok" starts at 12.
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
  // Alef and the space stay at 1; both marks and "ab" rise to the left-to-right level 2.
  EXPECT_EQ(levels_of(hebrew, kBidiBaseDetect), (std::vector<int>{1, 1, 2, 2, 2, 2, 1, 1}));
}

// Any text, however deep or unbalanced its controls: fragments cover it in order, levels stay
// below 128.
TEST(Bidi, FragmentsCoverArbitraryText) {
  // The pool holds every explicit control and also values above the code point range, which must
  // still come back in the joined text.
  const char32_t pool[] = {'a', kAlef, kArabicAlef, '1', kArabicOne, '"', '"', '\t', ' ', 0x2029,
                           '\n', kLRE, kRLE, kLRO, kRLO, kPDF, kLRI, kRLI, kFSI, kPDI, 0x200D,
                           0x0300, 0x03B1, 0x0E01, 0x4E2D, 0x0378, 0x10FFFF, 0x110000, 0xFFFFFFFF};
  std::mt19937 random(5);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pool) - 1);
  std::uniform_int_distribution<int> length_of(1, 300);
  for (int round = 0; round < 2000; ++round) {
    std::u32string text;
    for (int i = length_of(random); i > 0; --i) text.push_back(pool[pick(random)]);
    // Every tenth round prepends 200 openers, far past the depth limit: RLE when `round % 20` is
    // 10, LRO when it is 0.
    if (round % 10 == 0) text = std::u32string(200, round % 20 ? kRLE : kLRO) + text;
    int direction = round % 3 == 2 ? kBidiBaseDetect : round % 3;
    const std::vector<Fragment> fragments = fragments_of(text, &direction);
    std::u32string joined;
    for (const Fragment& f : fragments) {
      ASSERT_FALSE(f.text.empty());
      ASSERT_LT(f.level, 128);
      joined += f.text;
    }
    ASSERT_EQ(joined, text) << round;
    ASSERT_TRUE(direction == 0 || direction == 1);
  }
}

TEST(Bidi, FragmentsByLevelAndScript) {
  int direction = kBidiBaseDetect;
  // Hebrew alone resolves to right to left; `mixed` below, with Latin ahead of Hebrew, resolves to
  // left to right.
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
  // The space between Latin and Greek joins the Latin fragment, not the Greek one.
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

  // A null direction pointer is accepted, and empty text yields no fragments.
  EXPECT_TRUE(fragments_of(U"", nullptr).empty());
  direction = kBidiBaseDetect;
  // With null text and a null callback the direction is left untouched, even though the length is
  // 3.
  bidi_fragment_text(nullptr, 3, &direction, nullptr, nullptr, 0);  // no text, no callback
  EXPECT_EQ(direction, kBidiBaseDetect);
}

}  // namespace
}  // namespace PelExtract
