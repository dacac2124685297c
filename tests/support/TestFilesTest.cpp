// Scratch directories and whole-file helpers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestFiles.hpp"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;

TEST(ScratchDirectoryTest, IsSearchableByAllAndGoesWithItsContent) {
  // Outlives the inner block, so the path can still be checked once the directory object is gone.
  fs::path kept;
  {
    ScratchDirectory directory;
    kept = directory.path();
    EXPECT_EQ(kept, fs::canonical(kept));
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms(0755));
    fs::create_directories(directory / "a" / "b");
    writeFile(directory / "a" / "b" / "file", "content");
    // Neither writable nor searchable: the removal must still get through.
    fs::permissions(directory / "a" / "b", fs::perms(0500));
    // The outer folder is closed last: with mode 0 on "a", a user other than root could no longer
    // reach "b" to change it.
    fs::permissions(directory / "a", fs::perms(0));
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(TestFilesTest, ReadTellsAbsentFromEmptyOnlyWhenAsked) {
  ScratchDirectory directory;
  writeFile(directory / "empty", "");
  // The explicit length keeps the bytes after the embedded NUL; built from the literal alone, the
  // string would end after "a".
  writeFile(directory / "bytes", std::string("a\0b\n", 4));
  EXPECT_EQ(readFile(directory / "missing"), "");
  EXPECT_EQ(readFileIfPresent(directory / "missing"), std::nullopt);
  EXPECT_EQ(readFileIfPresent(directory / "empty"), "");
  EXPECT_EQ(readFile(directory / "bytes"), std::string("a\0b\n", 4));
  writeFile(directory / "bytes", "shorter");
  EXPECT_EQ(readFile(directory / "bytes"), "shorter");
}

TEST(TestFilesTest, WriteThatCannotHappenThrows) {
  ScratchDirectory directory;
  // The parent folder does not exist, so opening the file already fails.
  EXPECT_THROW(writeFile(directory / "missing" / "file", "x"), std::runtime_error);
  // On Linux this device opens normally but refuses every write with a "no space" error. The
  // single byte waits in the stream's buffer until the close, so this covers the check made after
  // closing.
  EXPECT_THROW(writeFile("/dev/full", "x"), std::runtime_error);
}

TEST(TestFilesTest, ListsEntriesSorted) {
  ScratchDirectory directory;
  for (const char* name : {"b", "a", "C"}) writeFile(directory / name, "");
  fs::create_directory(directory / "d");
  // The sort compares bytes, so upper-case "C" (0x43) comes before "a" (0x61). The subdirectory
  // "d" is listed like a file.
  EXPECT_THAT(listDirectory(directory.path()), ElementsAre("C", "a", "b", "d"));
}

// An empty line in the middle is kept, while a final line feed starts no further line:
// "one\n\nthree\n" gives three entries, not four.
TEST(TestFilesTest, SplitsLines) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"one\n\nthree\n", {"one", "", "three"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
}

}  // namespace
