/*
 * Judges one finished run by collecting complaints in a list, so that one pass can name several
 * misses. findDiscrepancies first compares exit status and signal, then standard output, and hands
 * the same list to the checks of standard error and of the directory. Both checks turn on whether
 * the expected end completes: if so, standard error must be empty and the four files full; if not,
 * the message and the file states come from the expected end.
 */
#include "RunCheck.hpp"

#include <algorithm>
#include <csignal>
#include <cstring>

#include "ExpectedFiles.hpp"
#include "TestFiles.hpp"

namespace {

const std::string kTracebackHeader =
    "Image              PC                Routine            Line        Source             \n";

std::string describeEnd(int exitStatus, int signal) {
  if (signal != 0) return std::string("death by ") + strsignal(signal);
  return "exit status " + std::to_string(exitStatus);
}

// Lines of the form "forrtl: <severity> (<number>): ...", which each
// diagnostic writes once.
int countDiagnosticLines(const std::string& err) {
  int count = 0;
  // Each step of 8 passes the tag just found, which is 8 characters long; a tag in mid-line is
  // found but not counted.
  for (std::size_t at = 0; (at = err.find("forrtl: ", at)) != std::string::npos; at += 8) {
    const bool lineStart = at == 0 || err[at - 1] == '\n';
    const std::string rest = err.substr(at + 8, 8);
    if (lineStart && (rest.rfind("severe (", 0) == 0 || rest.rfind("error (", 0) == 0)) ++count;
  }
  return count;
}

void checkStandardError(const ExpectedEnd& end, const std::string& err, std::vector<std::string>& found) {
  if (end.completes) {
    if (!err.empty()) found.push_back("standard error is not empty:\n" + err);
    return;
  }
  std::string expectedStart;
  for (const std::string& line : end.diagnosticLines) expectedStart += line;
  std::size_t from = 0;
  // The message is looked for at the first tag, past the notice. Without a tag, from becomes the
  // end of the text, where compare still accepts the position and finds an empty rest.
  if (!end.platformNotice.empty()) {
    if (err.rfind(end.platformNotice, 0) != 0) found.push_back("the runtime's notice does not come first");
    from = err.find("forrtl: ");
    if (from == std::string::npos) from = err.size();
  }
  if (err.compare(from, expectedStart.size(), expectedStart) != 0) {
    found.push_back("standard error does not begin with\n" + expectedStart + "but reads\n" + err);
    return;
  }
  // The position is within the text only because the message matched in full above; otherwise
  // compare could throw std::out_of_range.
  if (err.compare(from + expectedStart.size(), kTracebackHeader.size(), kTracebackHeader) != 0)
    found.push_back("no traceback follows the message:\n" + err);
  const int diagnostics = countDiagnosticLines(err);
  if (diagnostics != 1) found.push_back(std::to_string(diagnostics) + " diagnostics instead of one:\n" + err);
}

void checkFiles(const ExpectedEnd& end, const std::filesystem::path& directory, std::vector<std::string>& found) {
  std::vector<std::string> expectedNames;
  for (int f = 0; f < 4; ++f) {
    const UnitFile& file = kUnitFiles[f];
    const FileState state = end.completes ? FileState{true, true, 4, 4} : end.files[f];
    const std::optional<std::string> content = readFileIfPresent(directory / file.name);
    if (state.exists) expectedNames.push_back(file.name);
    if (content.has_value() != state.exists) {
      found.push_back(std::string(file.name) + (state.exists ? " is missing" : " exists, though not reached"));
      continue;
    }
    if (!content) continue;
    // With state.lines at 2 the file must equal the first two records of the full content; at 0 it
    // must exist and be empty.
    const std::string lines = file.content->substr(0, static_cast<std::size_t>(state.lines) * expected::kLineBytes);
    if (*content == lines) continue;
    if (content->size() % expected::kLineBytes != 0)
      found.push_back(std::string(file.name) + " holds a partial line");
    found.push_back(std::string(file.name) + " holds " + std::to_string(content->size()) + " bytes instead of its first " +
                    std::to_string(state.lines) + " lines");
  }
  // The lists are compared in order, while the names were gathered in the order of kUnitFiles.
  std::sort(expectedNames.begin(), expectedNames.end());
  if (listDirectory(directory) != expectedNames) found.push_back("the directory holds files the run should not leave");
}

}  // namespace

std::vector<std::string> findDiscrepancies(const ExpectedEnd& end, const RunOutcome& run,
                                           const std::filesystem::path& directory) {
  std::vector<std::string> found;
  // A completed end overrides its own status and signal fields, so a caller need set only
  // completes.
  const int exitStatus = end.completes ? 0 : end.exitStatus;
  const int signal = end.completes ? 0 : end.signal;
  if (run.exitStatus != exitStatus || run.signal != signal)
    found.push_back(describeEnd(run.exitStatus, run.signal) + " instead of " + describeEnd(exitStatus, signal));
  if (!run.out.empty()) found.push_back("standard output is not empty:\n" + run.out);
  checkStandardError(end, run.err, found);
  checkFiles(end, directory, found);
  return found;
}
