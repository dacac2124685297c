// The bytes that units leave in their files, written line by line and with
// FORT_BUFFERED on: the timing differs, the bytes must not.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestFiles.hpp"
#include "UnitProbeRun.hpp"
#include "units/ElementField.hpp"

namespace {

// The expected line: each field and its blank, then a line feed.
std::string line(const std::vector<double>& values) {
  // Each value adds 23 characters and a blank, so n values make 24n + 1 bytes with the line feed.
  std::string text;
  for (double value : values) {
    char field[kElementFieldWidth];
    formatElementField(value, field);
    text.append(field, kElementFieldWidth).push_back(' ');
  }
  return text + "\n";
}

// Hexadecimal, so that the probe reads back the very same binary64 value.
std::string number(double value) {
  // The longest results, such as -0x1.fffffffffffffp+1023, have 24 characters and fit with their
  // terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// Every test runs twice, without and with FORT_BUFFERED=yes, each time in a new directory, and
// expects the same bytes.
class UnitFilesTest : public ::testing::TestWithParam<bool> {
 protected:
  // Also demands a clean end: status 0 and nothing on standard error. These are EXPECTs, so the
  // test goes on to compare its files even after a bad run.
  void run(const std::vector<std::string>& operations) {
    std::vector<std::string> environment;
    if (GetParam()) environment.push_back("FORT_BUFFERED=yes");
    const RunOutcome result = runProbe(directory_.path(), operations, environment);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
  }
  std::string file(const std::string& name) const { return readFile(directory_ / name); }

  ScratchDirectory directory_;
};

INSTANTIATE_TEST_SUITE_P(Timing, UnitFilesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FortBuffered" : "LineByLine"; });

TEST_P(UnitFilesTest, RowOfTheBuiltInMatrixIs97Bytes) {
  run({"open", "2000", "Slater_old.dat", "field", "2000", "1", "field", "2000", "0", "field", "2000", "1",
       "field", "2000", "-1", "end", "2000", "close", "2000"});
  // Spelled out rather than built with line(), so that the layout is checked independently of
  // formatElementField: 4 x 24 + 1 = 97.
  const std::string expected =
      "  0.100000000000000E+01   0.000000000000000E+00   0.100000000000000E+01  -0.100000000000000E+01 \n";
  ASSERT_EQ(expected.size(), 97u);
  EXPECT_EQ(file("Slater_old.dat"), expected);
}

// As the driver writes a pair: element by element in turn, each unit's line
// ended after the row.
TEST_P(UnitFilesTest, AlternatingUnitsKeepTheirOwnLines) {
  std::vector<std::string> operations{"open", "2000", "a.dat", "open", "3000", "b.dat"};
  std::string expectedA, expectedB;
  for (int row = 1; row <= 4; ++row) {
    std::vector<double> rowA, rowB;
    for (int column = 1; column <= 4; ++column) {
      rowA.push_back(row + column / 8.0);
      // Products with 1e-5 are mostly not short decimals, so they rely on number() to reach the
      // probe unrounded.
      rowB.push_back(-row * 1e-5 * column);
      operations.insert(operations.end(), {"field", "2000", number(rowA.back()), "field", "3000", number(rowB.back())});
    }
    operations.insert(operations.end(), {"end", "2000", "end", "3000"});
    expectedA += line(rowA);
    expectedB += line(rowB);
  }
  operations.insert(operations.end(), {"close", "2000", "close", "3000"});
  run(operations);
  EXPECT_EQ(file("a.dat"), expectedA);
  EXPECT_EQ(file("b.dat"), expectedB);
  // Four rows of 97 bytes.
  EXPECT_EQ(file("a.dat").size(), 388u);
}

TEST_P(UnitFilesTest, ReusedLongerFileHoldsOnlyTheNewLines) {
  // The old 1001 bytes far exceed the 25 of the new line, so any remainder left behind would show
  // up in the comparison.
  writeFile(directory_ / "Slater.dat", std::string(1000, 'x') + "\n");
  run({"open", "2000", "Slater.dat", "field", "2000", "1.5", "end", "2000", "close", "2000"});
  EXPECT_EQ(file("Slater.dat"), line({1.5}));
}

TEST_P(UnitFilesTest, EndRecordWithoutAFieldWritesOneBlank) {
  // Three records: an empty one, one with a field, and another empty one, which shows that the
  // field's text does not carry over into the next record.
  run({"open", "2000", "a.dat", "end", "2000", "field", "2000", "2", "end", "2000", "end", "2000", "close",
       "2000"});
  EXPECT_EQ(file("a.dat"), " \n" + line({2}) + " \n");
}

// A line wider than the block FORT_BUFFERED collects, and lines enough to
// fill several blocks.
TEST_P(UnitFilesTest, LongLinesAndManyLinesArriveWhole) {
  std::vector<std::string> operations{"open", "2000", "a.dat"};
  std::vector<double> wide;
  // 400 fields make a line of 400 x 24 + 1 = 9601 bytes; the 300 short lines after it have 49
  // bytes each.
  for (int column = 0; column < 400; ++column) {
    wide.push_back(column * 0.25);
    operations.insert(operations.end(), {"field", "2000", number(wide.back())});
  }
  operations.insert(operations.end(), {"end", "2000"});
  std::string expected = line(wide);
  for (int row = 0; row < 300; ++row) {
    operations.insert(operations.end(), {"field", "2000", number(row), "field", "2000", "-1", "end", "2000"});
    expected += line({static_cast<double>(row), -1});
  }
  operations.insert(operations.end(), {"close", "2000"});
  run(operations);
  EXPECT_EQ(file("a.dat"), expected);
}

// A line in progress exists only in memory; Close drops it.
TEST_P(UnitFilesTest, LineInProgressAtCloseIsDropped) {
  run({"open", "2000", "a.dat", "field", "2000", "1", "end", "2000", "field", "2000", "2", "close", "2000"});
  EXPECT_EQ(file("a.dat"), line({1}));
}

// Unit 2000 is never closed between the two opens, so the second open itself has to bring the
// first file's line to disk, including when FORT_BUFFERED holds it back.
TEST_P(UnitFilesTest, OpeningAnOpenUnitAgainClosesItsEarlierFile) {
  run({"open", "2000", "a.dat", "field", "2000", "1", "end", "2000", "open", "2000", "b.dat", "field", "2000",
       "2", "end", "2000", "close", "2000"});
  EXPECT_EQ(file("a.dat"), line({1}));
  EXPECT_EQ(file("b.dat"), line({2}));
}

// There is no content to read back from /dev/null; the checks are those within run().
TEST_P(UnitFilesTest, DeviceIsOpenedAndWritten) {
  run({"open", "2000", "/dev/null", "field", "2000", "1", "end", "2000", "close", "2000"});
}

TEST_P(UnitFilesTest, NewFileIsCreatedWithTheUmask) {
  // The child inherits the mask, and a file requested with 0666 comes out as 0640 under 027. The
  // earlier mask is put back before any assertion can leave the test.
  const mode_t earlier = umask(027);
  // close-all follows when the unit is already closed, and must still end without a message.
  run({"open", "2000", "a.dat", "close", "2000", "close-all"});
  umask(earlier);
  struct stat status;
  ASSERT_EQ(stat((directory_ / "a.dat").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(file("a.dat"), "");
}

}  // namespace
