#pragma once
// Bidirectional text: embedding levels by the Unicode Bidirectional Algorithm as it stood before
// isolates and bracket pairs (no rule L1), reported as fragments of equal level and script.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace PelExtract {

// The classes the resolution works on (S and WS are folded into ON by classification).
enum PelBidiAlgorithmClass : std::uint8_t {
  kBidiON, kBidiL, kBidiR, kBidiAN, kBidiEN, kBidiAL, kBidiNSM, kBidiCS, kBidiES, kBidiET,
  kBidiBN, kBidiS, kBidiWS, kBidiB, kBidiRLO, kBidiRLE, kBidiLRO, kBidiLRE, kBidiPDF,
};

// Base directions; any value other than left-to-right or right-to-left asks for detection.
inline constexpr int kBidiBaseLeftToRight = 0;
inline constexpr int kBidiBaseRightToLeft = 1;
inline constexpr int kBidiBaseDetect = 3;

// Receives one fragment: a pointer into the caller's text, its length, its embedding level and
// its script.
using PelBidiFragmentCallback = void (*)(const char32_t* run, std::size_t length, int level,
                                         int script, void* context);

// Resolves the levels of `text` and calls `callback` for every fragment of equal level and
// script, in text order. `base_direction` (may be null: detect) receives the detected direction.
// Makes no call when the text is empty or its working memory cannot be had.
void bidi_fragment_text(const char32_t* text, std::size_t length, int* base_direction,
                        PelBidiFragmentCallback callback, void* context, int flags);

// The stages of bidi_fragment_text.
void bidi_classify(std::span<const char32_t> text, std::span<std::uint8_t> classes);
// One level per code point, or null when the memory cannot be had.
std::unique_ptr<std::uint8_t[]> bidi_create_levels(std::span<const char32_t> text,
                                                   int* base_direction);
// Length of the paragraph that starts the span; its closing separator becomes BN.
std::size_t bidi_resolve_paragraphs(std::span<std::uint8_t> classes);
void bidi_resolve_explicit(int base_level, std::span<std::uint8_t> classes,
                           std::span<std::uint8_t> levels);
void bidi_resolve_weak(int base_level, std::span<std::uint8_t> classes,
                       std::span<std::uint8_t> levels);
void bidi_resolve_neutrals(int base_level, std::span<std::uint8_t> classes,
                           std::span<const std::uint8_t> levels);
void bidi_resolve_implicit(std::span<const std::uint8_t> classes, std::span<std::uint8_t> levels);
void bidi_split_at_script(const char32_t* run, std::size_t length, int level,
                          PelBidiFragmentCallback callback, void* context);

}  // namespace PelExtract
