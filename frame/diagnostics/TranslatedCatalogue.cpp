// The lookup of a translated message catalogue through catopen and catgets.
#include "diagnostics/TranslatedCatalogue.hpp"

#include <nl_types.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "diagnostics/MessageFormat.hpp"

namespace {

const nl_catd kNoCatalogue = reinterpret_cast<nl_catd>(-1);
nl_catd translation = kNoCatalogue;

// Locale names longer than this are not retried without their codeset.
constexpr std::size_t kLongestLocaleName = 255;

// catopen with flag 0 selects the catalogue by LANG; NL_CAT_LOCALE would use
// the LC_MESSAGES locale, which stays "C" in a program that never calls
// setlocale.
nl_catd openByLang() noexcept { return catopen(kTranslatedCatalogueName, 0); }

nl_catd openWithoutCodeset(const char* lang) noexcept {
  const char* dot = std::strchr(lang, '.');
  const std::size_t length = std::strlen(lang);
  if (dot == nullptr || length > kLongestLocaleName) return kNoCatalogue;
  char full[kLongestLocaleName + 1];
  char cut[kLongestLocaleName + 1];
  std::memcpy(full, lang, length + 1);
  std::memcpy(cut, lang, static_cast<std::size_t>(dot - lang));
  cut[dot - lang] = '\0';
  if (setenv("LANG", cut, 1) != 0) return kNoCatalogue;
  const nl_catd found = openByLang();
  setenv("LANG", full, 1);
  return found;
}

// The translation of `builtIn` if the catalogue has one that takes the same
// arguments: a translation expecting other arguments would read the caller's
// arguments as the wrong types.
const char* lookUp(int set, int message, const char* builtIn) noexcept {
  if (translation == kNoCatalogue || message < 1) return builtIn;
  const char* text = catgets(translation, set, message, builtIn);
  if (text == nullptr || !takeSameArguments(text, builtIn)) return builtIn;
  return text;
}

}  // namespace

void openTranslatedCatalogue() noexcept {
  if (translation != kNoCatalogue) return;
  nl_catd found = openByLang();
  if (found == kNoCatalogue) {
    const char* lang = std::getenv("LANG");
    if (lang != nullptr) found = openWithoutCodeset(lang);
  }
  translation = found;
}

void closeTranslatedCatalogue() noexcept {
  if (translation == kNoCatalogue) return;
  const nl_catd closing = translation;
  translation = kNoCatalogue;
  catclose(closing);
}

// Async-signal-safe once the catalogue is open.
const char* translatedText(unsigned number, const char* builtIn) noexcept {
  if (number > static_cast<unsigned>(INT_MAX)) return builtIn;
  return lookUp(kTextSet, static_cast<int>(number), builtIn);
}

// Async-signal-safe once the catalogue is open.
const char* translatedHeader(Severity severity, const char* builtIn) noexcept {
  return lookUp(kHeaderSet, static_cast<int>(severity) + 1, builtIn);
}
