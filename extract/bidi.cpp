/*
 * Computes a bidirectional embedding level for each character of a text, then hands the text back
 * as runs of one level and one script. bidi_create_levels classifies every character, settles the
 * base direction, and turns tabs and quotation marks into strong or embedding classes. It then
 * runs each paragraph through the explicit, weak, neutral and implicit stages, in that order. Each
 * stage rewrites the shared classes and levels arrays in place and relies on what the stage before
 * it left there. bidi_fragment_text cuts the result at level changes, and bidi_split_at_script
 * cuts each piece again where the script changes.
 */
#include "extract/bidi.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>

#include "extract/unicode_properties.h"
#include "pdf/limits.h"

namespace PelExtract {
namespace {

constexpr char32_t kQuotationMark = 0x22;
constexpr char32_t kTab = 0x09;

// Isolate initiators are treated as the matching embeddings, and FSI and PDI as plain ON, so the
// later stages never see an isolate class.
std::uint8_t algorithm_class(int unicode_class) {
  switch (unicode_class) {
    case kBidiClassL: return kBidiL;
    case kBidiClassLRE: case kBidiClassLRI: return kBidiLRE;
    case kBidiClassLRO: return kBidiLRO;
    case kBidiClassR: return kBidiR;
    case kBidiClassAL: return kBidiAL;
    case kBidiClassRLE: case kBidiClassRLI: return kBidiRLE;
    case kBidiClassRLO: return kBidiRLO;
    case kBidiClassPDF: return kBidiPDF;
    case kBidiClassEN: return kBidiEN;
    case kBidiClassES: return kBidiES;
    case kBidiClassET: return kBidiET;
    case kBidiClassAN: return kBidiAN;
    case kBidiClassCS: return kBidiCS;
    case kBidiClassNSM: return kBidiNSM;
    case kBidiClassBN: return kBidiBN;
    case kBidiClassB: return kBidiB;
    case kBidiClassS: return kBidiS;
    case kBidiClassWS: return kBidiWS;
    default: return kBidiON;  // ON, FSI, PDI
  }
}

// Odd levels run right to left: level 1 gives R, and levels 0 and 2 give L.
std::uint8_t direction_of_level(int level) { return (level & 1) ? kBidiR : kBidiL; }

// Rule 4 of level creation: a quotation mark opens an embedding in the direction of the first
// strong text it encloses, so a quoted phrase of the other direction stays in one piece.
void embed_quotations(std::span<const char32_t> text, std::span<std::uint8_t> classes) {
  bool has_left = false;
  bool has_right = false;
  for (std::uint8_t cls : classes) {
    has_left = has_left || cls == kBidiL || cls == kBidiEN;
    has_right = has_right || cls == kBidiR || cls == kBidiAL;
  }
  // Quotation marks keep their ON class unless the text holds both a left class (L or EN) and a
  // right class (R or AL).
  if (!has_left || !has_right) return;
  // Marks alternate between opening and closing: the first, third and so on open, and the second,
  // fourth and so on close.
  bool opening = true;
  bool opened_embedding = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kQuotationMark) continue;
    if (opening) {
      opened_embedding = false;
      // The scan stops at the next quotation mark. It also stops at an LRE or RLE already present,
      // and then the opening mark gets no embedding.
      for (std::size_t j = i + 1; j < text.size() && text[j] != kQuotationMark; ++j) {
        const std::uint8_t cls = classes[j];
        if (cls == kBidiL || cls == kBidiEN || cls == kBidiR || cls == kBidiAL) {
          classes[i] = (cls == kBidiL || cls == kBidiEN) ? kBidiLRE : kBidiRLE;
          opened_embedding = true;
          break;
        }
        if (cls == kBidiLRE || cls == kBidiRLE) break;
      }
    } else if (opened_embedding) {
      classes[i] = kBidiPDF;
    }
    opening = !opening;
  }
}

// ---- Weak types (W1-W7) as a state machine ----
//
// The state is the last strong type (L, R or AL; the run's start counts as strong) together with
// what the preceding characters leave open. Separators and terminators whose class depends on
// what follows are held as one deferred run and resolved when the next character decides it.

enum WeakState : std::uint8_t {
  kAfterStrong,           // strong type or start of run
  kAfterNeutral,          // ON, or a separator or terminator already resolved to ON
  kAfterEuropean,         // EN (W5 terminators after it are resolved at once)
  kAfterArabic,           // AN
  kEuropeanSeparator,     // EN followed by one CS or ES: deferred (W4)
  kArabicSeparator,       // AN followed by one CS: deferred (W4)
  kTerminators,           // ETs not after an EN: deferred (W5)
  kEuropeanTerminators,   // ETs after an EN, already resolved to EN (W5)
  kWeakStateCount,
};

// DeferredAction says what becomes of the held run when a character arrives; CurrentAction says
// what that character itself becomes.
enum DeferredAction : std::uint8_t { kDeferredStays, kDeferredToON, kDeferredToAN, kDeferredToNumber };
enum CurrentAction : std::uint8_t { kCurrentDeferred, kCurrentToON, kCurrentToAN, kCurrentToNumber, kCurrentToStrong };

struct WeakStep {
  WeakState next;
  DeferredAction deferred;
  CurrentAction current;
};

// The class value is used directly as the column, so kBidiON through kBidiET must have the values
// 0 to 9, in the order listed here.
constexpr int kWeakInputCount = 10;  // ON L R AN EN AL NSM CS ES ET

// "Number" resolves to L after an L context (W7) and to EN otherwise; "strong" is the direction
// of the strong context, AL counting as R (W3). EN in an AL context arrives here as AN (W2).
constexpr WeakStep kWeakSteps[kWeakStateCount][kWeakInputCount] = {
    // kAfterStrong
    {{kAfterNeutral, kDeferredStays, kCurrentToON},
     {kAfterStrong, kDeferredStays, kCurrentToStrong},
     {kAfterStrong, kDeferredStays, kCurrentToStrong},
     {kAfterArabic, kDeferredStays, kCurrentToAN},
     {kAfterEuropean, kDeferredStays, kCurrentToNumber},
     {kAfterStrong, kDeferredStays, kCurrentToStrong},
     {kAfterStrong, kDeferredStays, kCurrentToStrong},  // W1: NSM takes the strong type
     {kAfterNeutral, kDeferredStays, kCurrentToON},
     {kAfterNeutral, kDeferredStays, kCurrentToON},
     {kTerminators, kDeferredStays, kCurrentDeferred}},
    // kAfterNeutral
    {{kAfterNeutral, kDeferredStays, kCurrentToON},
     {kAfterStrong, kDeferredStays, kCurrentToStrong},
     {kAfterStrong, kDeferredStays, kCurrentToStrong},
     {kAfterArabic, kDeferredStays, kCurrentToAN},
     {kAfterEuropean, kDeferredStays, kCurrentToNumber},
     {kAfterStrong, kDeferredStays, kCurrentToStrong},
     {kAfterNeutral, kDeferredStays, kCurrentToON},
     {kAfterNeutral, kDeferredStays, kCurrentToON},
     {kAfterNeutral, kDeferredStays, kCurrentToON},
     {kTerminators, kDeferredStays, kCurrentDeferred}},
    // kAfterEuropean
    {{kAfterNeutral, kDeferredStays, kCurrentToON},
     {kAfterStrong, kDeferredStays, kCurrentToStrong},
     {kAfterStrong, kDeferredStays, kCurrentToStrong},
     {kAfterArabic, kDeferredStays, kCurrentToAN},
     {kAfterEuropean, kDeferredStays, kCurrentToNumber},
     {kAfterStrong, kDeferredStays, kCurrentToStrong},
     {kAfterEuropean, kDeferredStays, kCurrentToNumber},
     {kEuropeanSeparator, kDeferredStays, kCurrentDeferred},
     {kEuropeanSeparator, kDeferredStays, kCurrentDeferred},
     {kEuropeanTerminators, kDeferredStays, kCurrentToNumber}},
    // kAfterArabic
    {{kAfterNeutral, kDeferredStays, kCurrentToON},
     {kAfterStrong, kDeferredStays, kCurrentToStrong},
     {kAfterStrong, kDeferredStays, kCurrentToStrong},
     {kAfterArabic, kDeferredStays, kCurrentToAN},
     {kAfterEuropean, kDeferredStays, kCurrentToNumber},
     {kAfterStrong, kDeferredStays, kCurrentToStrong},
     {kAfterArabic, kDeferredStays, kCurrentToAN},
     {kArabicSeparator, kDeferredStays, kCurrentDeferred},
     {kAfterNeutral, kDeferredStays, kCurrentToON},
     {kTerminators, kDeferredStays, kCurrentDeferred}},
    // kEuropeanSeparator
    {{kAfterNeutral, kDeferredToON, kCurrentToON},
     {kAfterStrong, kDeferredToON, kCurrentToStrong},
     {kAfterStrong, kDeferredToON, kCurrentToStrong},
     {kAfterArabic, kDeferredToON, kCurrentToAN},
     {kAfterEuropean, kDeferredToNumber, kCurrentToNumber},
     {kAfterStrong, kDeferredToON, kCurrentToStrong},
     {kAfterNeutral, kDeferredToON, kCurrentToON},  // two separators: neither is W4's
     {kAfterNeutral, kDeferredToON, kCurrentToON},
     {kAfterNeutral, kDeferredToON, kCurrentToON},
     {kTerminators, kDeferredToON, kCurrentDeferred}},
    // kArabicSeparator
    {{kAfterNeutral, kDeferredToON, kCurrentToON},
     {kAfterStrong, kDeferredToON, kCurrentToStrong},
     {kAfterStrong, kDeferredToON, kCurrentToStrong},
     {kAfterArabic, kDeferredToAN, kCurrentToAN},
     {kAfterEuropean, kDeferredToON, kCurrentToNumber},
     {kAfterStrong, kDeferredToON, kCurrentToStrong},
     {kAfterNeutral, kDeferredToON, kCurrentToON},
     {kAfterNeutral, kDeferredToON, kCurrentToON},
     {kAfterNeutral, kDeferredToON, kCurrentToON},
     {kTerminators, kDeferredToON, kCurrentDeferred}},
    // kTerminators
    {{kAfterNeutral, kDeferredToON, kCurrentToON},
     {kAfterStrong, kDeferredToON, kCurrentToStrong},
     {kAfterStrong, kDeferredToON, kCurrentToStrong},
     {kAfterArabic, kDeferredToON, kCurrentToAN},
     {kAfterEuropean, kDeferredToNumber, kCurrentToNumber},
     {kAfterStrong, kDeferredToON, kCurrentToStrong},
     {kTerminators, kDeferredStays, kCurrentDeferred},  // W1: NSM is one more terminator
     {kAfterNeutral, kDeferredToON, kCurrentToON},
     {kAfterNeutral, kDeferredToON, kCurrentToON},
     {kTerminators, kDeferredStays, kCurrentDeferred}},
    // kEuropeanTerminators
    {{kAfterNeutral, kDeferredStays, kCurrentToON},
     {kAfterStrong, kDeferredStays, kCurrentToStrong},
     {kAfterStrong, kDeferredStays, kCurrentToStrong},
     {kAfterArabic, kDeferredStays, kCurrentToAN},
     {kAfterEuropean, kDeferredStays, kCurrentToNumber},
     {kAfterStrong, kDeferredStays, kCurrentToStrong},
     {kEuropeanTerminators, kDeferredStays, kCurrentToNumber},
     {kAfterNeutral, kDeferredStays, kCurrentToON},
     {kAfterNeutral, kDeferredStays, kCurrentToON},
     {kEuropeanTerminators, kDeferredStays, kCurrentToNumber}},
};

// Carries state from one call of step to the next, so step must be called in increasing index
// order; classes is rewritten in place.
struct WeakResolver {
  std::span<std::uint8_t> classes;
  WeakState state = kAfterStrong;
  // bidi_resolve_weak overwrites this with the direction of the base level before the first step.
  std::uint8_t context = kBidiL;       // last strong type: L, R or AL
  std::size_t deferred_start = 0;
  bool has_deferred = false;

  // For example, in an R or AL context a Number becomes EN and a Strong becomes R. In an L context
  // both become L.
  std::uint8_t resolve(CurrentAction action) const {
    switch (action) {
      case kCurrentToAN: return kBidiAN;
      case kCurrentToNumber: return context == kBidiL ? kBidiL : kBidiEN;
      case kCurrentToStrong: return context == kBidiL ? kBidiL : kBidiR;
      default: return kBidiON;
    }
  }

  // Fills every index from deferred_start up to, but not including, end with one resolved class.
  // This includes any BNs passed over in between. For example, ETs at 3 and 4 followed by an EN at
  // 5 in an R context all become EN.
  void settle_deferred(DeferredAction action, std::size_t end) {
    if (!has_deferred || action == kDeferredStays) return;
    const CurrentAction as_current = action == kDeferredToAN       ? kCurrentToAN
                                     : action == kDeferredToNumber ? kCurrentToNumber
                                                                   : kCurrentToON;
    std::fill(classes.begin() + deferred_start, classes.begin() + end, resolve(as_current));
    has_deferred = false;
  }

  void step(std::size_t i) {
    std::uint8_t input = classes[i];
    // W2 is applied before the context is updated. The context takes the new strong class before
    // resolve runs, so an R arriving in an L context resolves to R and not to L.
    if (input == kBidiEN && context == kBidiAL) input = kBidiAN;  // W2
    if (input == kBidiL || input == kBidiR || input == kBidiAL) context = input;
    const WeakStep& rule = kWeakSteps[state][input];
    settle_deferred(rule.deferred, i);
    // A deferred character keeps its class until a later step settles it; only the first index of
    // the held run is recorded.
    if (rule.current == kCurrentDeferred) {
      if (!has_deferred) deferred_start = i;
      has_deferred = true;
    } else {
      classes[i] = resolve(rule.current);
    }
    state = rule.next;
  }

  // Resolves what is still open as if a strong type of the given class followed.
  void finish(std::uint8_t following) {
    // The column of the following class decides the open run. For example, terminators still held
    // in kTerminators become ON whether L or R follows.
    settle_deferred(kWeakSteps[state][following].deferred, classes.size());
  }
};

// ---- Neutral types (N1, N2) as a state machine ----

enum NeutralState : std::uint8_t {
  kNeutralAfterL,   // last strong direction L
  kNeutralAfterR,   // last strong direction R (numbers count as R)
  kNeutralRunAfterL,
  kNeutralRunAfterR,
  kNeutralStateCount,
};

// kRunToEmbedding gives the run the direction of the level of the last character that took part
// before it.
enum NeutralRunAction : std::uint8_t { kRunStays, kRunToL, kRunToR, kRunToEmbedding };

struct NeutralStep {
  NeutralState next;
  NeutralRunAction run;
  bool deferred;  // the character joins the neutral run
};

// As in the weak table, the class value is the column, so ON, L, R, AN and EN must have the values
// 0 to 4.
constexpr int kNeutralInputCount = 5;  // ON L R AN EN

constexpr NeutralStep kNeutralSteps[kNeutralStateCount][kNeutralInputCount] = {
    // kNeutralAfterL
    {{kNeutralRunAfterL, kRunStays, true},
     {kNeutralAfterL, kRunStays, false},
     {kNeutralAfterR, kRunStays, false},
     {kNeutralAfterR, kRunStays, false},
     {kNeutralAfterR, kRunStays, false}},
    // kNeutralAfterR
    {{kNeutralRunAfterR, kRunStays, true},
     {kNeutralAfterL, kRunStays, false},
     {kNeutralAfterR, kRunStays, false},
     {kNeutralAfterR, kRunStays, false},
     {kNeutralAfterR, kRunStays, false}},
    // kNeutralRunAfterL
    {{kNeutralRunAfterL, kRunStays, true},
     {kNeutralAfterL, kRunToL, false},
     {kNeutralAfterR, kRunToEmbedding, false},
     {kNeutralAfterR, kRunToEmbedding, false},
     {kNeutralAfterR, kRunToEmbedding, false}},
    // kNeutralRunAfterR
    {{kNeutralRunAfterR, kRunStays, true},
     {kNeutralAfterL, kRunToEmbedding, false},
     {kNeutralAfterR, kRunToR, false},
     {kNeutralAfterR, kRunToR, false},
     {kNeutralAfterR, kRunToR, false}},
};

// Raises the level to the next odd or even value. For example, from 0 odd gives 1, from 1 odd
// gives 3, from 1 even gives 2, and from 2 even gives 4.
int next_level(int level, bool odd) { return odd ? (level + 1) | 1 : (level + 2) & ~1; }

}  // namespace

void bidi_classify(std::span<const char32_t> text, std::span<std::uint8_t> classes) {
  for (std::size_t i = 0; i < text.size() && i < classes.size(); ++i) {
    const std::uint8_t cls = algorithm_class(unicode_bidi_class(static_cast<std::int32_t>(text[i])));
    // S and WS are folded into ON here, so no later stage handles segment separators or
    // whitespace. The loop stops at the shorter of the two spans.
    classes[i] = (cls == kBidiS || cls == kBidiWS) ? std::uint8_t{kBidiON} : cls;
  }
}

// Returns the length of the first paragraph, counting its B, which becomes BN. For example, five
// classes with B at index 2 give 3. With no B, the whole span is one paragraph.
std::size_t bidi_resolve_paragraphs(std::span<std::uint8_t> classes) {
  for (std::size_t i = 0; i < classes.size(); ++i) {
    if (classes[i] == kBidiB) {
      classes[i] = kBidiBN;
      return i + 1;
    }
  }
  return classes.size();
}

void bidi_resolve_explicit(int base_level, std::span<std::uint8_t> classes,
                           std::span<std::uint8_t> levels) {
  struct Embedding {
    int level = 0;
    std::uint8_t override_class = kBidiON;  // ON: no override
    int nesting = 0;                         // embeddings opened and not closed, ignored ones too
    int valid_nesting = 0;                   // nesting when this embedding opened
  };
  // Every accepted embedding raises the level by at least one, so this holds the deepest nesting.
  std::array<Embedding, kBidiMaxExplicitLevel + 2> stack{};
  std::size_t depth = 0;
  stack[0].level = base_level;
  for (std::size_t i = 0; i < classes.size(); ++i) {
    Embedding& top = stack[depth];
    const std::uint8_t cls = classes[i];
    switch (cls) {
      case kBidiRLE: case kBidiRLO: case kBidiLRE: case kBidiLRO: {
        ++top.nesting;
        classes[i] = kBidiBN;
        const int level = next_level(top.level, cls == kBidiRLE || cls == kBidiRLO);
        // An embedding that would pass the maximum level, or overflow the stack, is ignored. It
        // stays counted in nesting, so its PDF undoes the count without popping.
        if (level > kBidiMaxExplicitLevel || depth + 1 >= stack.size()) {
          levels[i] = static_cast<std::uint8_t>(top.level);
          break;
        }
        levels[i] = static_cast<std::uint8_t>(level);
        const std::uint8_t override_class = cls == kBidiRLO   ? kBidiR
                                            : cls == kBidiLRO ? kBidiL
                                                              : kBidiON;
        // The new entry starts with nesting equal to valid_nesting. Its own PDF therefore pops it,
        // and the pop undoes the parent's increment from the start of this case.
        stack[++depth] = {level, override_class, top.nesting, top.nesting};
        break;
      }
      case kBidiPDF:
        classes[i] = kBidiBN;
        levels[i] = static_cast<std::uint8_t>(top.level);
        // A PDF with nothing open at depth 0 changes nothing apart from becoming BN.
        if (top.nesting > top.valid_nesting) {
          --top.nesting;  // closes an embedding that was ignored
        } else if (depth > 0) {
          --depth;
          --stack[depth].nesting;
        }
        break;
      default:
        levels[i] = static_cast<std::uint8_t>(top.level);
        // While an LRO or RLO is open, every character that is not BN takes its L or R class.
        if (top.override_class != kBidiON && cls != kBidiBN) classes[i] = top.override_class;
        break;
    }
  }
}

void bidi_resolve_weak(int base_level, std::span<std::uint8_t> classes,
                       std::span<std::uint8_t> levels) {
  WeakResolver resolver{classes};
  resolver.state = kAfterStrong;
  resolver.context = direction_of_level(base_level);
  // level follows the level of the run being resolved. It moves forward only at the BN boundaries
  // handled below.
  int level = base_level;
  const std::size_t count = classes.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (classes[i] == kBidiBN) {
      levels[i] = static_cast<std::uint8_t>(level);
      if (i + 1 == count && level != base_level) {
        // The paragraph ends inside an embedding: the BN stands for the end of its run.
        classes[i] = direction_of_level(level);
      } else if (i + 1 < count && levels[i + 1] != level && classes[i + 1] != kBidiBN) {
        // The last BN before a level change stands for the boundary between the two runs.
        const int boundary = std::max<int>(level, levels[i + 1]);
        levels[i] = static_cast<std::uint8_t>(boundary);
        classes[i] = direction_of_level(boundary);
        level = levels[i + 1];
      } else {
        continue;  // ignored; a deferred run in progress takes it along
      }
    }
    // Any class still above BN at this point is reported on stderr and left unresolved.
    if (classes[i] > kBidiBN) {
      std::fprintf(stderr, "error: pcls[%zu] > BN (%d)\n", i, static_cast<int>(classes[i]));
      continue;
    }
    resolver.step(i);
  }
  // The end of the paragraph acts as a strong character of the last run's direction, so held
  // separators and terminators are settled against it.
  resolver.finish(direction_of_level(level));
}

void bidi_resolve_neutrals(int base_level, std::span<std::uint8_t> classes,
                           std::span<const std::uint8_t> levels) {
  NeutralState state = (base_level & 1) ? kNeutralAfterR : kNeutralAfterL;
  int level = base_level;  // level of the last character that took part
  std::size_t run_start = 0;
  bool has_run = false;
  auto settle_run = [&](NeutralRunAction action, std::size_t end) {
    if (!has_run || action == kRunStays) return;
    std::uint8_t direction = direction_of_level(level);
    if (action == kRunToL) direction = kBidiL;
    if (action == kRunToR) direction = kBidiR;
    std::fill(classes.begin() + run_start, classes.begin() + end, direction);
    has_run = false;
  };
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const std::uint8_t cls = classes[i];
    // Classes other than ON, L, R, AN and EN are passed over without changing the state.
    if (cls == kBidiBN) continue;  // inside a run it is resolved with the run
    if (cls >= kNeutralInputCount) continue;
    const NeutralStep& rule = kNeutralSteps[state][cls];
    // The run is settled before level moves on to this character. kRunToEmbedding therefore uses
    // the level of the character before the run. For example, in L ON R at level 0, the ON becomes
    // L.
    settle_run(rule.run, i);
    if (rule.deferred && !has_run) {
      run_start = i;
      has_run = true;
    }
    state = rule.next;
    level = levels[i];
  }
  // The paragraph end acts like a strong character of the last level's direction. For example, a
  // trailing ON run after R at level 0 meets column L, gets kRunToEmbedding, and becomes L.
  settle_run(kNeutralSteps[state][direction_of_level(level)].run, classes.size());
}

// On an even level, R goes up by one and AN or EN by two; on an odd level, L, AN and EN go up by
// one. For example, an EN at level 0 ends at 2. BN keeps the level it was given.
void bidi_resolve_implicit(std::span<const std::uint8_t> classes, std::span<std::uint8_t> levels) {
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const std::uint8_t cls = classes[i];
    if (cls == kBidiBN) continue;
    if ((levels[i] & 1) == 0) {
      if (cls == kBidiR) levels[i] += 1;
      else if (cls == kBidiAN || cls == kBidiEN) levels[i] += 2;
    } else if (cls == kBidiL || cls == kBidiAN || cls == kBidiEN) {
      levels[i] += 1;
    }
  }
}

// Returns null when either array cannot be allocated. Only the levels are returned; the classes
// are freed on return.
std::unique_ptr<std::uint8_t[]> bidi_create_levels(std::span<const char32_t> text,
                                                   int* base_direction) {
  std::unique_ptr<std::uint8_t[]> classes(new (std::nothrow) std::uint8_t[text.size()]);
  std::unique_ptr<std::uint8_t[]> levels(new (std::nothrow) std::uint8_t[text.size()]);
  if (!classes || !levels) return nullptr;
  const std::span<std::uint8_t> cls(classes.get(), text.size());
  const std::span<std::uint8_t> lvl(levels.get(), text.size());
  bidi_classify(text, cls);

  int direction = base_direction ? *base_direction : kBidiBaseDetect;
  // A value that is neither left-to-right nor right-to-left means detect. The first L gives left
  // to right, and the first R or AL gives right to left. Text with neither is left to right.
  if (direction != kBidiBaseLeftToRight && direction != kBidiBaseRightToLeft) {
    direction = kBidiBaseLeftToRight;
    for (std::uint8_t c : cls) {
      if (c == kBidiL) break;
      if (c == kBidiR || c == kBidiAL) {
        direction = kBidiBaseRightToLeft;
        break;
      }
    }
  }
  // The direction chosen is written back to the caller.
  if (base_direction) *base_direction = direction;

  for (std::size_t i = 0; i < text.size(); ++i) {
    // Tabs take the strong class of the base direction before any level is resolved.
    if (text[i] == kTab) cls[i] = direction == kBidiBaseRightToLeft ? kBidiR : kBidiL;
  }
  embed_quotations(text, cls);

  // The chosen direction is passed as the base level of every paragraph. Each call of
  // bidi_resolve_paragraphs returns at least 1 on a non-empty span, so the loop always moves on.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t length = bidi_resolve_paragraphs(cls.subspan(start));
    const auto paragraph_classes = cls.subspan(start, length);
    const auto paragraph_levels = lvl.subspan(start, length);
    bidi_resolve_explicit(direction, paragraph_classes, paragraph_levels);
    bidi_resolve_weak(direction, paragraph_classes, paragraph_levels);
    bidi_resolve_neutrals(direction, paragraph_classes, paragraph_levels);
    bidi_resolve_implicit(paragraph_classes, paragraph_levels);
    start += length;
  }
  return levels;
}

// Characters of the Common, Inherited or Unknown scripts stay with the current part. A new part
// starts at the first character of a different script, so neutral characters before that character
// stay in the earlier part.
void bidi_split_at_script(const char32_t* run, std::size_t length, int level,
                          PelBidiFragmentCallback callback, void* context) {
  constexpr int kNoScript = -1;
  int current = kNoScript;
  std::size_t part_start = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const int script = unicode_script(static_cast<std::int32_t>(run[i]));
    if (script == kScriptCommon || script == kScriptInherited || script == kScriptUnknown) continue;
    if (current == kNoScript) {
      current = script;
    } else if (script != current) {
      callback(run + part_start, i - part_start, level, current, context);
      part_start = i;
      current = script;
    }
  }
  // part_start can reach length only when length is 0.
  if (part_start >= length) return;
  // When no character had a specific script, the first BMP character whose 256-code-point block
  // maps to a script other than Common chooses the script; otherwise the part is Common.
  if (current == kNoScript) {
    current = kScriptCommon;
    for (std::size_t i = part_start; i < length; ++i) {
      if (run[i] <= 0xFFFF && kUnicodeBlockScripts[run[i] >> 8] != kScriptCommon) {
        current = kUnicodeBlockScripts[run[i] >> 8];
        break;
      }
    }
  }
  callback(run + part_start, length - part_start, level, current, context);
}

void bidi_fragment_text(const char32_t* text, std::size_t length, int* base_direction,
                        PelBidiFragmentCallback callback, void* context, [[maybe_unused]] int flags) {
  if (text == nullptr || callback == nullptr || length == 0) return;
  const std::unique_ptr<std::uint8_t[]> levels =
      bidi_create_levels(std::span<const char32_t>(text, length), base_direction);
  if (!levels) return;
  std::size_t run_start = 0;
  // Cuts the text wherever the level changes. For example, levels 0 0 1 1 0 give the runs [0,2),
  // [2,4) and [4,5), passed on in stored order. flags is not read.
  for (std::size_t i = 1; i <= length; ++i) {
    if (i == length || levels[i] != levels[run_start]) {
      bidi_split_at_script(text + run_start, i - run_start, levels[run_start], callback, context);
      run_start = i;
    }
  }
}

}  // namespace PelExtract
