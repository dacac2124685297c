// A translated catalogue, built with gencat into a temporary directory and
// found through NLSPATH and LANG.
#include <gtest/gtest.h>

#include <cstdlib>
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

TEST_F(TranslationTest, OtherLanguagesGetTheBuiltInCatalogue) {
  for (const char* lang : {"zz_ZZ", "zz_ZZ.UTF-8", "C", ""}) {
    const RunOutcome run = this->run({"report", "41"}, lang);
    EXPECT_EQ(run.err, "forrtl: severe (41): insufficient virtual memory\n") << lang;
  }
}

}  // namespace
