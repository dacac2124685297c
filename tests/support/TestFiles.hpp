// Files for tests: a scratch directory that cleans up after itself, and whole
// files read and written in one call.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A fresh directory under /tmp, searchable by every user (some runs drop to
// an unprivileged user and must still reach it), removed with everything in
// it when the object goes. Its path is canonical, so that names built from it
// read as a program inside it sees them.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// The whole content of a file, or nothing when it cannot be opened, for
// tests that tell an absent file from an empty one.
std::optional<std::string> readFileIfPresent(const std::filesystem::path& path);

// Replaces the file's content; throws when it cannot be written, so that a
// test does not go on from a preparation that did not happen.
void writeFile(const std::filesystem::path& path, const std::string& content);

// The names of the entries of a directory, sorted.
std::vector<std::string> listDirectory(const std::filesystem::path& path);

// The lines of `text`, each without its line feed; a last line without one
// counts too.
std::vector<std::string> splitLines(const std::string& text);
