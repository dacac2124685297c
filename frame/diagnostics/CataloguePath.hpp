// Where a translated catalogue is looked for: the templates of NLSPATH, then
// the places where the C library's catopen looks by default, each filled in
// for one catalogue name and one locale name.
#pragma once

#include <cstddef>

// Called with each file name in turn; returns true to end the search.
using CatalogueCandidate = bool (*)(const char* path, void* context);

// Offers `candidate` every file name for catalogue `name` in `locale` (a
// value of LANG such as "de_DE.UTF-8"). In a template, %N stands for the
// name, %L for the locale, %l, %t and %c for its language, territory and
// codeset, %% for a percent sign; a template with any other % sequence, an
// empty one, and one that would not fit in PATH_MAX bytes are passed over.
// True when `candidate` ended the search. Async-signal-safe as far as getenv
// is.
bool searchCatalogue(const char* name, const char* locale, CatalogueCandidate candidate, void* context) noexcept;
