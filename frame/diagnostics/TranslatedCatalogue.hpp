// An installed translation of the message catalogue, a file in the layout of
// the C library's gencat named "frame_messages", found along NLSPATH as
// catopen would find it. Set 1 holds message texts under their numbers; set 2
// holds the five severity headers as messages 1 to 5 (severity 0 to 4).
#pragma once

#include "diagnostics/Catalogue.hpp"

inline constexpr const char* kTranslatedCatalogueName = "frame_messages";
inline constexpr int kTextSet = 1;
inline constexpr int kHeaderSet = 2;

// Reads the translation that LANG selects; when there is none and LANG names
// a codeset ("de_DE.UTF-8"), tries once more with the name cut before its
// first "." (LANG itself is left as it is). A file that is not a usable
// catalogue gives no translation. Async-signal-safe as far as getenv is: the
// first diagnostic may be issued by the fatal-signal handler over an
// interrupted allocation.
void openTranslatedCatalogue() noexcept;

// Closes the translation; later lookups give the built-in texts.
void closeTranslatedCatalogue() noexcept;

// The translation of `builtIn`, the text of message `number`, or `builtIn`
// itself when there is none or when it would take other arguments.
// Async-signal-safe.
const char* translatedText(unsigned number, const char* builtIn) noexcept;
const char* translatedHeader(Severity severity, const char* builtIn) noexcept;
