// The check harness of the test programs that run without GoogleTest
// (tests/support/check_report.h): a program that let a failed check pass, or
// lost where it failed, would report a fault as success.

#include "tests/support/check_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::TestReport;

// One sequence of check results and the counts it must leave. `passed` and `failed` add up to the
// number of outcomes whatever the print limit is; only `printedFailures` depends on it.
struct ChecksCase {
  const char* what;
  std::vector<bool> outcomes;
  int printLimit;  // -1: every failure printed
  int passed;
  int failed;
  int printedFailures;
};

// Counts the lines that begin with `start`. A match inside a line is passed over, so the same
// words in a check's message do not add to the count.
int CountLines(const std::string& text, const std::string& start) {
  int count = 0;
  for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
    if (at == 0 || text[at - 1] == '\n') ++count;
  }
  return count;
}

TEST(TestReport, CountsEveryCheckAndEndsWithTheirSummary) {
  // In the case with a limit of 2, three failures and one pass give 1 passed, 3 failed and only 2
  // printed lines: the limit cuts the output, not the count.
  const ChecksCase cases[] = {
      {"no check at all", {}, -1, 0, 0, 0},
      {"one passed", {true}, -1, 1, 0, 0},
      {"one failed", {false}, -1, 0, 1, 1},
      {"a failure among passes", {true, false, true}, -1, 2, 1, 1},
      {"failures beyond the print limit still count", {false, false, false, true}, 2, 1, 3, 2},
      {"a limit of none prints none", {false, false}, 0, 0, 2, 0},
  };
  for (const ChecksCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestReport report;
    report.LimitPrintedFailures(c.printLimit);
    // The capture has to span both the checks and Finish, because the summary is compared too.
    // Until it is read back, only EXPECT is used, since an ASSERT would return with the capture
    // still open.
    testing::internal::CaptureStdout();
    for (bool ok : c.outcomes) EXPECT_EQ(report.Check(ok, "the case's check"), ok);
    const int exitCode = report.Finish();
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(report.passed(), c.passed);
    EXPECT_EQ(report.failed(), c.failed);
    EXPECT_EQ(report.AllPassed(), c.failed == 0);
    EXPECT_EQ(exitCode, c.failed == 0 ? 0 : 1);
    EXPECT_EQ(CountLines(printed, "FAILED "), c.printedFailures);
    const std::string summary =
        std::to_string(c.passed) + " passed, " + std::to_string(c.failed) + " failed\n";
    // Without this check a shorter output would make the subtraction below wrap around, and substr
    // would throw instead of reporting a failure.
    ASSERT_GE(printed.size(), summary.size());
    EXPECT_EQ(printed.substr(printed.size() - summary.size()), summary);
  }
}

// A failure must say where the check stands, so that a reader finds it
// among checks of the same words.
TEST(TestReport, AFailureNamesTheFileAndLineOfItsCheck) {
  TestReport report;
  testing::internal::CaptureStdout();
  // The Check call must stay on the very next line, or the expected number no longer fits.
  const int line = __LINE__ + 1;
  report.Check(false, "the value read back");
  const std::string printed = testing::internal::GetCapturedStdout();

  const std::string where = std::string(__FILE__) + ":" + std::to_string(line) + ": ";
  // The whole output is compared, so this also proves that a single failure prints one line and
  // nothing else before Finish.
  EXPECT_EQ(printed, "FAILED " + where + "the value read back\n");
}

// An empty list counts as one passed check, so a clean import still shows in the totals. Otherwise
// each problem is a failure of its own and no pass is added: two problems give 0 passed and 2
// failed.
TEST(TestReport, ANoProblemCheckFailsOnceForEachProblem) {
  struct ProblemCase {
    const char* what;
    std::vector<std::string> problems;
    int passed;
    int failed;
  };
  const ProblemCase cases[] = {
      {"none found", {}, 1, 0},
      {"one found", {"2 points, not 3"}, 0, 1},
      {"two found", {"result 0, not 1", "a label lost"}, 0, 2},
  };
  for (const ProblemCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestReport report;
    testing::internal::CaptureStdout();
    const bool ok = report.CheckNoProblem(c.problems, "import");
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(ok, c.problems.empty());
    EXPECT_EQ(report.passed(), c.passed);
    EXPECT_EQ(report.failed(), c.failed);
    for (const std::string& problem : c.problems) {
      EXPECT_NE(printed.find(": import: " + problem + "\n"), std::string::npos) << printed;
    }
  }
}

}  // namespace
