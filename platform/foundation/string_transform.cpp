/*
 * Runs UTF-8 text through ICU and back. Two of the functions differ only in the rule string they
 * give to apply, while upper_case works on the ICU string directly.
 */
#include "platform/foundation/string_transform.h"

#include <map>
#include <memory>

#include <unicode/translit.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace platform {
namespace {

// Transliterators are not safe to share between threads: one of each per thread.
std::string apply(const char* rules, const std::string& utf8) {
  thread_local std::map<std::string, std::unique_ptr<icu::Transliterator>> cache;
  // The reference points into the map, so a transliterator created below stays there for this
  // thread's later calls.
  auto& slot = cache[rules];
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot.reset(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(rules), UTRANS_FORWARD, status));
    // A failed creation leaves the slot empty: the text comes back unchanged, and the next call
    // tries again.
    if (U_FAILURE(status)) slot.reset();
    if (!slot) return utf8;
  }
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
  slot->transliterate(text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string transform_mandarin_latin(const std::string& utf8) { return apply("Han-Latin", utf8); }

std::string strip_diacritics(const std::string& utf8) {
  return apply("NFD; [:Nonspacing Mark:] Remove; NFC", utf8);
}

std::string upper_case(const std::string& utf8) {
  std::string out;
  icu::UnicodeString::fromUTF8(utf8).toUpper(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

}  // namespace platform
