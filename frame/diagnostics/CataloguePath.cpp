// Filling in NLSPATH's templates by hand, into a fixed buffer.
#include "diagnostics/CataloguePath.hpp"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The C library's own list, searched after NLSPATH.
constexpr const char* kDefaultTemplates =
    "/usr/share/locale/%L/%N:/usr/share/locale/%L/LC_MESSAGES/%N:"
    "/usr/share/locale/%l/%N:/usr/share/locale/%l/LC_MESSAGES/%N";

// A file name being filled in; too long a one is marked and never offered.
// Async-signal-safe.
class PathText {
 public:
  void append(const char* text, std::size_t count) noexcept {
    if (count > sizeof text_ - 1 - size_) {
      tooLong_ = true;
      return;
    }
    std::memcpy(text_ + size_, text, count);
    size_ += count;
  }
  void append(char c) noexcept { append(&c, 1); }
  bool usable() const noexcept { return !tooLong_ && size_ > 0; }
  const char* finished() noexcept {
    text_[size_] = '\0';
    return text_;
  }

 private:
  char text_[PATH_MAX];
  std::size_t size_ = 0;
  bool tooLong_ = false;
};

// What %l, %t or %c stands for in `locale`, "language_territory.codeset":
// the language up to the first "_" or ".", the territory after a "_" that
// comes before any ".", the codeset after the first ".". Async-signal-safe.
void appendLocalePart(PathText& path, char which, const char* locale) noexcept {
  const std::size_t languageEnd = std::strcspn(locale, "_.");
  if (which == 'l') {
    path.append(locale, languageEnd);
  } else if (which == 't' && locale[languageEnd] == '_') {
    const char* territory = locale + languageEnd + 1;
    path.append(territory, std::strcspn(territory, "."));
  } else if (which == 'c') {
    if (const char* dot = std::strchr(locale, '.')) path.append(dot + 1, std::strlen(dot + 1));
  }
}

// Fills in one template, `length` bytes at `pattern`; false when it holds a
// sequence this reader does not know. Async-signal-safe.
bool fillIn(PathText& path, const char* pattern, std::size_t length, const char* name, const char* locale) noexcept {
  for (std::size_t i = 0; i < length; ++i) {
    if (pattern[i] != '%') {
      path.append(pattern[i]);
      continue;
    }
    if (++i == length) return false;
    switch (pattern[i]) {
      case 'N': path.append(name, std::strlen(name)); break;
      case 'L': path.append(locale, std::strlen(locale)); break;
      case 'l': case 't': case 'c': appendLocalePart(path, pattern[i], locale); break;
      case '%': path.append('%'); break;
      default: return false;
    }
  }
  return true;
}

// Async-signal-safe.
bool searchTemplates(const char* templates, const char* name, const char* locale, CatalogueCandidate candidate,
                     void* context) noexcept {
  for (const char* start = templates; *start != '\0';) {
    const std::size_t length = std::strcspn(start, ":");
    PathText path;
    if (length > 0 && fillIn(path, start, length, name, locale) && path.usable() &&
        candidate(path.finished(), context)) {
      return true;
    }
    start += length;
    if (*start == ':') ++start;
  }
  return false;
}

}  // namespace

// Async-signal-safe as far as getenv is.
bool searchCatalogue(const char* name, const char* locale, CatalogueCandidate candidate, void* context) noexcept {
  const char* templates = std::getenv("NLSPATH");
  if (templates != nullptr && searchTemplates(templates, name, locale, candidate, context)) return true;
  return searchTemplates(kDefaultTemplates, name, locale, candidate, context);
}
