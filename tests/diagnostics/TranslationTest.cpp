// A translated catalogue, built with gencat into a temporary directory and
// found through NLSPATH and LANG.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DiagnosticProbeRun.hpp"
#include "TestFiles.hpp"
#include "diagnostics/TranslatedCatalogue.hpp"

namespace {

// Set 1: message texts by number; set 2: the headers of severities 0 to 4.
const std::string kCatalogueSource =
    "$set 1\n"
    "41 memoire virtuelle insuffisante\n"
    "9 acces refuse, unite %d, fichier %s\n"
    "29 fichier %s introuvable, unite %d\n"
    "500 Message introuvable\n"
    "$set 2\n"
    "4 forrtl: erreur (%i): \n"
    "5 forrtl: grave (%i): \n";

class TranslationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = directory_ / "xx_YY";
    const std::string source = directory_ / "messages.msg";
    writeFile(source, kCatalogueSource);
    const std::string build = "mkdir -p " + folder + " && gencat " + folder + "/" + kTranslatedCatalogueName + " " + source;
    ASSERT_EQ(std::system(build.c_str()), 0) << build;
  }

  std::filesystem::path cataloguePath() const { return directory_ / "xx_YY" / kTranslatedCatalogueName; }

  RunOutcome run(const std::vector<std::string>& arguments, const std::string& lang) {
    return runProbe(arguments, {"NLSPATH=" + directory_.path().string() + "/%L/%N", "LANG=" + lang, "FOR_DISABLE_STACK_TRACE=1"});
  }

  ScratchDirectory directory_;
};

TEST_F(TranslationTest, TranslatedTextsAndHeadersReplaceTheBuiltInOnes) {
  EXPECT_EQ(run({"report", "41"}, "xx_YY").err, "forrtl: grave (41): memoire virtuelle insuffisante\n");
  EXPECT_EQ(run({"io", "9", "2000", "/run/a.dat", "0"}, "xx_YY").err,
            "forrtl: grave (9): acces refuse, unite 2000, fichier /run/a.dat\n");
  EXPECT_EQ(run({"report", "9999"}, "xx_YY").err, "forrtl: grave (9999): Message introuvable\n");
  const RunOutcome error = run({"report", "76"}, "xx_YY");
  EXPECT_EQ(error.err, "forrtl: erreur (76): Abort trap signal\nlater\n");  // no text 76: built-in
}

TEST_F(TranslationTest, TranslationTakingOtherArgumentsIsNotUsed) {
  EXPECT_EQ(run({"io", "29", "2000", "/run/a.dat", "0"}, "xx_YY").err,
            "forrtl: grave (29): file not found, unit 2000, file /run/a.dat\n");
}

TEST_F(TranslationTest, LangIsRetriedWithoutItsCodesetAndRestored) {
  const RunOutcome run = this->run({"report", "76"}, "xx_YY.UTF-8@euro");
  EXPECT_EQ(run.err, "forrtl: erreur (76): Abort trap signal\nlater\n");
  EXPECT_EQ(run.out, "returned\nLANG=xx_YY.UTF-8@euro\n");
}

std::uint32_t wordAt(const std::string& bytes, std::size_t index) {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes.data() + 4 * index, 4);
  return word;
}

void putWord(std::string& bytes, std::size_t index, std::uint32_t word) { std::memcpy(bytes.data() + 4 * index, &word, 4); }

// The same catalogue as a machine of the other byte order writes it: the
// header swapped; gencat writes the table little-endian first, then
// big-endian, on either.
std::string inOtherByteOrder(const std::string& catalogue) {
  std::string swapped = catalogue;
  for (std::size_t i = 0; i < 3; ++i) putWord(swapped, i, __builtin_bswap32(wordAt(catalogue, i)));
  return swapped;
}

TEST_F(TranslationTest, CatalogueOfTheOtherByteOrderIsRead) {
  writeFile(cataloguePath(), inOtherByteOrder(readFile(cataloguePath())));
  EXPECT_EQ(run({"report", "41"}, "xx_YY").err, "forrtl: grave (41): memoire virtuelle insuffisante\n");
}

std::string header(std::uint32_t planeSize, std::uint32_t planeDepth, std::size_t totalBytes) {
  std::string bytes(totalBytes, '\0');
  putWord(bytes, 0, 0x960408deu);
  putWord(bytes, 1, planeSize);
  putWord(bytes, 2, planeDepth);
  return bytes;
}

struct BrokenCatalogue {
  const char* name;
  std::string (*make)(const std::string& valid);
};

// Catalogues the C library's catgets crashed on (a plane size whose table
// wraps around 32 bits: SIGBUS; no plane: SIGFPE) and others it cannot use.
const BrokenCatalogue kBrokenCatalogues[] = {
    {"TableWrappingPastTheEnd", [](const std::string&) { return header(0x55555556u, 1, 64); }},
    {"EmptyHashTable", [](const std::string&) { return header(0, 1, 64); }},
    {"TablesLongerThanTheFile", [](const std::string&) { return header(1000, 3, 64); }},
    {"CutAfterItsHeader", [](const std::string& valid) { return valid.substr(0, 40); }},
    {"NoCatalogueAtAll", [](const std::string&) { return std::string(200, 'x'); }},
    {"Empty", [](const std::string&) { return std::string(); }},
};

void PrintTo(const BrokenCatalogue& c, std::ostream* out) { *out << c.name; }

class BrokenCatalogueTest : public TranslationTest, public testing::WithParamInterface<BrokenCatalogue> {};

// What cannot be used costs the translation, never the message or its status.
TEST_P(BrokenCatalogueTest, GivesTheBuiltInMessageAndStatus) {
  writeFile(cataloguePath(), GetParam().make(readFile(cataloguePath())));
  const RunOutcome result = run({"report", "603"}, "xx_YY");
  EXPECT_EQ(result.err, "forrtl: severe (603): too many open files\n");
  EXPECT_EQ(result.exitStatus, 91);
}

INSTANTIATE_TEST_SUITE_P(Catalogues, BrokenCatalogueTest, testing::ValuesIn(kBrokenCatalogues),
                         [](const auto& info) { return std::string(info.param.name); });

// A fifo of the catalogue's name is not waited on: the search passes over it.
TEST_F(TranslationTest, FifoNamedAsTheCatalogueIsPassedOver) {
  std::filesystem::remove(cataloguePath());
  ASSERT_EQ(mkfifo(cataloguePath().c_str(), 0600), 0);
  const RunOutcome result = run({"report", "41"}, "xx_YY");
  EXPECT_EQ(result.err, "forrtl: severe (41): insufficient virtual memory\n");
  EXPECT_FALSE(result.timedOut);
}

TEST_F(TranslationTest, OtherLanguagesGetTheBuiltInCatalogue) {
  for (const char* lang : {"zz_ZZ", "zz_ZZ.UTF-8", "C", ""}) {
    const RunOutcome run = this->run({"report", "41"}, lang);
    EXPECT_EQ(run.err, "forrtl: severe (41): insufficient virtual memory\n") << lang;
  }
}

}  // namespace
