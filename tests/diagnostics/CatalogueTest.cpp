/*
 * Pins the message catalogue to exact expected contents, since other code and users see these
 * strings as they stand. A table of numbers, severities and texts is looked up entry by entry,
 * then numbers outside it are shown to yield the fallback entry, and last the header printed
 * before each severity is compared. Lookup by findCatalogueEntry gives an entry even for a missing
 * number, so the tests pair it with isInCatalogue to tell a real hit from the fallback.
 */
#include "diagnostics/Catalogue.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Short names keep each row of the table below on one line.
constexpr auto S = Severity::Severe;
constexpr auto E = Severity::Error;

// Checks in one direction: each row must be in the catalogue, but an extra catalogue entry would
// not fail here. Placeholders such as %d and %s are compared as plain characters, not filled in.
TEST(CatalogueTest, HoldsEveryMessageThisProgramCanIssue) {
  const CatalogueEntry expected[] = {
      {9, S, "permission to access file denied, unit %d, file %s"},
      {28, S, "CLOSE error, unit %d, file %s"},
      {29, S, "file not found, unit %d, file %s"},
      {30, S, "open failure, unit %d, file %s"},
      {38, S, "error during write, unit %d, file %s"},
      {41, S, "insufficient virtual memory"},
      {42, S, "no such device, unit %d, file %s"},
      {43, S, "file name specification error, unit %d, file %s"},
      {47, S, "write to READONLY file, unit %d, file %s"},
      {65, E, "floating invalid"},
      {69, E, "process interrupted (SIGINT)"},
      {70, S, "integer overflow"},
      {71, S, "integer divide by zero"},
      {72, E, "floating overflow"},
      {73, E, "floating divide by zero"},
      {74, E, "floating underflow"},
      {75, E, "floating point exception"},
      {76, E, "Abort trap signal"},
      {78, E, "process killed (SIGTERM)"},
      {79, E, "process quit (SIGQUIT)"},
      {108, S, "cannot stat file, unit %d, file %s"},
      {140, E, "floating inexact"},
      {154, S, "array index out of bounds"},
      {168, S, "Program Exception - illegal instruction"},
      {174, S, "SIGSEGV, %s"},
      {179, S, "Cannot allocate array - overflow on array size calculation."},
      {500, S, "Message not found"},
      {603, S, "too many open files"},
  };
  for (const CatalogueEntry& entry : expected) {
    // ASSERT ends the test here, because a missing number would otherwise go on to compare the
    // fallback entry and report misleading differences.
    ASSERT_TRUE(isInCatalogue(entry.number)) << entry.number;
    const CatalogueEntry& found = findCatalogueEntry(entry.number);
    EXPECT_EQ(found.number, entry.number);
    EXPECT_EQ(found.severity, entry.severity) << entry.number;
    // Compares the characters; EXPECT_EQ would compare the two pointers.
    EXPECT_STREQ(found.text, entry.text) << entry.number;
  }
}

// The numbers sit next to real entries (8 and 10 around 9, 77 between 76 and 78, 499 and 501
// around 500, 602 and 604 around 603) or at extremes, 4294967295 being the largest 32-bit value,
// to catch a search that is off by one or narrows its argument.
TEST(CatalogueTest, MissingNumbersFallBackToMessage500) {
  for (unsigned missing : {0u, 1u, 8u, 10u, 77u, 499u, 501u, 602u, 604u, 65535u, 4294967295u}) {
    EXPECT_FALSE(isInCatalogue(missing)) << missing;
    EXPECT_EQ(findCatalogueEntry(missing).number, kMessageNotFound) << missing;
  }
}

// Only the None header has no %i, so code that formats a header has a number to supply for the
// other four.
TEST(CatalogueTest, SeverityHeaders) {
  EXPECT_STREQ(severityHeader(Severity::None), "forrtl: ");
  EXPECT_STREQ(severityHeader(Severity::Info), "forrtl: info (%i): ");
  EXPECT_STREQ(severityHeader(Severity::Warning), "forrtl: warning (%i): ");
  EXPECT_STREQ(severityHeader(Severity::Error), "forrtl: error (%i): ");
  EXPECT_STREQ(severityHeader(Severity::Severe), "forrtl: severe (%i): ");
}

}  // namespace
