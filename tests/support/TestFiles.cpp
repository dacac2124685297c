/*
 * Creates and removes scratch directories, and reads, writes and lists files for the tests. The
 * constructor makes a unique directory and widens its mode; the destructor deletes the tree, and
 * only if that fails does it restore the owner's permissions and try once more. Failures to create
 * a directory or write a file throw, while clean-up swallows its errors. Reading goes through one
 * function that reports a file it cannot open as no value, which the simpler reader turns into an
 * empty string.
 */
#include "TestFiles.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace {

// Tests take write or search permission away from folders inside; the owner
// gets it back so that everything can go, for root needs none of it.
void makeRemovable(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // The root comes first, because the iterator below must be able to open it.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto entry = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ignored);
       entry != fs::recursive_directory_iterator(); entry.increment(ignored)) {
    // symlink_status does not follow links, so a link to a directory outside the tree leaves that
    // directory's mode alone. The mode is changed before the increment that descends into the
    // entry, so a closed folder can be entered.
    if (entry->symlink_status(ignored).type() == fs::file_type::directory)
      fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/scratch-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = std::filesystem::canonical(pattern);
  // mkdtemp creates the directory with mode 0700, which would shut out other users.
  std::filesystem::permissions(path_, std::filesystem::perms(0755));
}

ScratchDirectory::~ScratchDirectory() {
  // The error_code overloads keep filesystem errors from being thrown out of the destructor.
  std::error_code failed;
  std::filesystem::remove_all(path_, failed);
  if (!failed) return;
  makeRemovable(path_);
  std::filesystem::remove_all(path_, failed);
}

std::string readFile(const std::filesystem::path& path) { return readFileIfPresent(path).value_or(""); }

std::optional<std::string> readFileIfPresent(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  // Closing flushes the buffer, so an error such as a full device may show only now; the stream is
  // therefore checked after this and not before.
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> listDirectory(const std::filesystem::path& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}
