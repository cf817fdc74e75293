/*
 * Gives each document one shared set of font caches, made on first use. It also turns inline font
 * dictionaries into negative numbers so they can key the same caches as indirect fonts.
 * load_font_object turns such a number back into an object. An inline number depends on the order
 * texts are first seen, so it holds within a document only.
 */
#include "pdf_fonts/font_caches.h"

#include <mutex>

#include "pdf/document.h"

namespace PelExtract {

PelFontCaches& font_caches_of(PelPdfDocument& document) {
  // std::call_once makes concurrent first callers wait for a single construction, so every caller
  // gets the same caches without taking a document lock.
  std::call_once(document.font_caches_made,
                 [&] { document.font_caches = std::make_shared<PelFontCaches>(); });
  return *document.font_caches;
}

std::int32_t inline_font_number(PelPdfDocument& document, std::string_view font_dict_text) {
  PelFontCaches& caches = font_caches_of(document);
  std::lock_guard lock(caches.mutex);
  std::string text(font_dict_text);
  if (const auto known = caches.inline_font_numbers.find(text); known != caches.inline_font_numbers.end()) {
    return known->second;
  }
  // Numbers run downward from kFirstInlineFontNumber by vector index: the first text gets -2 and
  // the third gets -4. load_font_object recovers the index as -2 - number.
  const auto number = kFirstInlineFontNumber - static_cast<std::int32_t>(caches.inline_fonts.size());
  caches.inline_fonts.push_back(text);
  caches.inline_font_numbers.emplace(std::move(text), number);
  return number;
}

PelPdfObject load_font_object(PelPdfDocument& document, std::int32_t number) {
  // Any number above -2, including -1 and 0, goes to the object store. An inline number with no
  // stored text gives an empty object.
  if (number > kFirstInlineFontNumber) return document.load_object(number);
  const PelFontCaches& caches = font_caches_of(document);
  std::lock_guard lock(caches.mutex);
  const auto index = static_cast<std::size_t>(kFirstInlineFontNumber - number);
  PelPdfObject object;
  if (index < caches.inline_fonts.size()) object.dict_text = object.body_text = caches.inline_fonts[index];
  return object;
}

}  // namespace PelExtract
