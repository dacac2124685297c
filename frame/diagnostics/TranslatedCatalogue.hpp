// An installed translation of the message catalogue, looked up through the
// platform's catopen/catgets under the name "frame_messages". Set 1 holds
// message texts under their numbers; set 2 holds the five severity headers as
// messages 1 to 5 (severity 0 to 4).
#pragma once

#include "diagnostics/Catalogue.hpp"

inline constexpr const char* kTranslatedCatalogueName = "frame_messages";
inline constexpr int kTextSet = 1;
inline constexpr int kHeaderSet = 2;

// Opens the translation that LANG selects; when there is none and LANG names
// a codeset ("de_DE.UTF-8"), tries once more with the name cut before its
// first "." and then sets LANG back. Not async-signal-safe: catopen and
// setenv allocate.
void openTranslatedCatalogue() noexcept;

// Closes the translation; later lookups give the built-in texts.
void closeTranslatedCatalogue() noexcept;

// The translation of `builtIn`, the text of message `number`, or `builtIn`
// itself when there is none or when it would take other arguments.
// Async-signal-safe once the catalogue is open (catgets reads mapped data).
const char* translatedText(unsigned number, const char* builtIn) noexcept;
const char* translatedHeader(Severity severity, const char* builtIn) noexcept;
