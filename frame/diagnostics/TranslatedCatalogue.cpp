// The lookup of a translated message catalogue: found along NLSPATH by LANG,
// read whole into pages of its own and checked before any text is taken
// from it, all with calls that are safe inside a signal handler.
#include "diagnostics/TranslatedCatalogue.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/SystemCalls.hpp"
#include "diagnostics/CatalogueFile.hpp"
#include "diagnostics/CataloguePath.hpp"
#include "diagnostics/MessageFormat.hpp"
#include "diagnostics/Storage.hpp"

namespace {

// Far more than the texts of every message take; a larger file is no
// catalogue of these messages.
constexpr std::size_t kMostCatalogueBytes = std::size_t{1} << 20;
// Locale names longer than this are not retried without their codeset.
constexpr std::size_t kLongestLocaleName = 255;

CatalogueFile translation;
void* translationPages = nullptr;
std::size_t translationPageBytes = 0;

// Async-signal-safe.
bool readWhole(int descriptor, unsigned char* into, std::size_t size) noexcept {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(descriptor, into + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

enum class Found { Nothing, Unusable, Catalogue };

// The catalogue in the regular file at `path`, read into pages of its own,
// so that a file cut or changed later cannot touch it. A fifo or a device
// of that name is opened without waiting and not read. Async-signal-safe.
Found loadCatalogue(const char* path) noexcept {
  int descriptor = -1;
  if (openFile(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0, descriptor) != 0) return Found::Nothing;
  struct stat status {};
  const bool regular = statFile(descriptor, status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
                       static_cast<std::size_t>(status.st_size) <= kMostCatalogueBytes;
  const std::size_t size = regular ? static_cast<std::size_t>(status.st_size) : 0;
  void* pages = regular ? requestPages(size) : nullptr;
  unsigned char* bytes = static_cast<unsigned char*>(pages);
  const bool adopted = pages != nullptr && readWhole(descriptor, bytes, size) && translation.adopt(bytes, size);
  closeFile(descriptor);
  if (!adopted) {
    releasePages(pages, size);
    return Found::Unusable;
  }
  translationPages = pages;
  translationPageBytes = size;
  return Found::Catalogue;
}

// The first file of the search decides, as for catopen: a catalogue that
// cannot be used is no translation, and no later place is tried for it.
// Async-signal-safe.
bool takeFirstFound(const char* path, void* found) noexcept {
  const Found outcome = loadCatalogue(path);
  if (outcome == Found::Nothing) return false;
  *static_cast<bool*>(found) = outcome == Found::Catalogue;
  return true;
}

// Async-signal-safe as far as getenv is.
bool openForLocale(const char* locale) noexcept {
  bool found = false;
  searchCatalogue(kTranslatedCatalogueName, locale, takeFirstFound, &found);
  return found;
}

// LANG as the search uses it: "C" when it is unset or empty; a value with a
// "/" would lead the search out of the catalogue folders and counts as unset.
// Async-signal-safe as far as getenv is.
const char* localeName() noexcept {
  const char* lang = std::getenv("LANG");
  if (lang == nullptr || lang[0] == '\0' || std::strchr(lang, '/') != nullptr) return "C";
  return lang;
}

// Async-signal-safe.
bool openWithoutCodeset(const char* lang) noexcept {
  const char* dot = std::strchr(lang, '.');
  if (dot == nullptr || std::strlen(lang) > kLongestLocaleName) return false;
  char cut[kLongestLocaleName + 1];
  std::memcpy(cut, lang, static_cast<std::size_t>(dot - lang));
  cut[dot - lang] = '\0';
  return openForLocale(cut);
}

// The translation of `builtIn` if the catalogue has one that takes the same
// arguments: a translation expecting other arguments would read the caller's
// arguments as the wrong types. Async-signal-safe.
const char* lookUp(int set, int message, const char* builtIn) noexcept {
  if (!translation.isOpen() || message < 1) return builtIn;
  const char* text = translation.find(static_cast<std::uint32_t>(set), static_cast<std::uint32_t>(message));
  if (text == nullptr || !takeSameArguments(text, builtIn)) return builtIn;
  return text;
}

}  // namespace

// Async-signal-safe as far as getenv is.
void openTranslatedCatalogue() noexcept {
  if (translation.isOpen()) return;
  const char* lang = localeName();
  if (!openForLocale(lang)) openWithoutCodeset(lang);
}

void closeTranslatedCatalogue() noexcept {
  if (!translation.isOpen()) return;
  translation.clear();
  releasePages(translationPages, translationPageBytes);
  translationPages = nullptr;
  translationPageBytes = 0;
}

// Async-signal-safe.
const char* translatedText(unsigned number, const char* builtIn) noexcept {
  if (number > static_cast<unsigned>(INT_MAX)) return builtIn;
  return lookUp(kTextSet, static_cast<int>(number), builtIn);
}

// Async-signal-safe.
const char* translatedHeader(Severity severity, const char* builtIn) noexcept {
  return lookUp(kHeaderSet, static_cast<int>(severity) + 1, builtIn);
}
