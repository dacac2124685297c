// The file names a catalogue is looked for under: NLSPATH's templates filled
// in for the catalogue and the locale, then the C library's default places.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "diagnostics/CataloguePath.hpp"

namespace {

std::vector<std::string> offeredNames(const char* nlspath, const char* locale) {
  if (nlspath != nullptr) setenv("NLSPATH", nlspath, 1);
  else unsetenv("NLSPATH");
  std::vector<std::string> names;
  searchCatalogue("cat", locale,
                  [](const char* path, void* context) {
                    static_cast<std::vector<std::string>*>(context)->push_back(path);
                    return false;
                  },
                  &names);
  unsetenv("NLSPATH");
  return names;
}

const std::vector<std::string> kDefaultPlaces = {
    "/usr/share/locale/de_AT.UTF-8/cat", "/usr/share/locale/de_AT.UTF-8/LC_MESSAGES/cat",
    "/usr/share/locale/de/cat", "/usr/share/locale/de/LC_MESSAGES/cat"};

std::vector<std::string> thenDefaults(std::vector<std::string> names) {
  names.insert(names.end(), kDefaultPlaces.begin(), kDefaultPlaces.end());
  return names;
}

TEST(CataloguePathTest, TemplatesAreFilledInForTheLocaleThenTheDefaultPlaces) {
  struct Case {
    const char* nlspath;
    std::vector<std::string> first;  // before the default places
  };
  const std::string tooLong = std::string(5000, 'x') + ":/c/%N";
  const Case cases[] = {
      {nullptr, {}},
      {"/a/%L/%N", {"/a/de_AT.UTF-8/cat"}},
      {"/a/%l/%t/%c/%N.cat", {"/a/de/AT/UTF-8/cat.cat"}},
      {"/100%%/%N", {"/100%/cat"}},
      // An unknown sequence drops its template; empty ones are passed over.
      {"/bad/%q/%N::/b/%N:", {"/b/cat"}},
      // A template that would not fit in a file name is passed over.
      {tooLong.c_str(), {"/c/cat"}},
  };
  for (const Case& c : cases) {
    const std::string nlspath = c.nlspath != nullptr ? c.nlspath : "(unset)";
    EXPECT_EQ(offeredNames(c.nlspath, "de_AT.UTF-8"), thenDefaults(c.first)) << nlspath.substr(0, 40);
  }
}

TEST(CataloguePathTest, MissingPartsOfTheLocaleAreLeftEmpty) {
  EXPECT_EQ(offeredNames("/a/%l-%t-%c", "C").front(), "/a/C--");
  EXPECT_EQ(offeredNames("/a/%l-%t-%c", "de.ISO-8859-1").front(), "/a/de--ISO-8859-1");
  EXPECT_EQ(offeredNames("/a/%l-%t-%c", "de_DE").front(), "/a/de-DE-");
}

TEST(CataloguePathTest, TheSearchEndsAtTheFirstNameTaken) {
  setenv("NLSPATH", "/a/%N:/b/%N", 1);
  std::vector<std::string> names;
  const bool found = searchCatalogue("cat", "C",
                                     [](const char* path, void* context) {
                                       static_cast<std::vector<std::string>*>(context)->push_back(path);
                                       return true;
                                     },
                                     &names);
  unsetenv("NLSPATH");
  EXPECT_TRUE(found);
  EXPECT_EQ(names, std::vector<std::string>{"/a/cat"});
}

}  // namespace
