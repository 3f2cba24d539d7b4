// The check harness of the test programs that run without GoogleTest (the
// Windows programs under Wine, the valgrind driver): each check records its
// outcome, a failed one is printed with the file and line of the check and
// what it expected, and the program ends with "N passed, M failed" and a
// non-zero exit code when anything failed.
//
// The location is the caller's through __builtin_FILE and __builtin_LINE as
// default arguments: the clang of the sanitizer tree has no
// std::source_location, and both compilers give the caller's position this
// way.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class TestReport {
 public:
  // Records one check; prints it, with where it was made, when it failed.
  // Returns `ok`, so that a caller can stop where nothing else can hold.
  bool Check(bool ok, std::string_view what, const char* file = __builtin_FILE(),
             int line = __builtin_LINE()) {
    if (ok) {
      ++passed_;
      return true;
    }
    ++failed_;
    if (printLimit_ < 0 || failed_ <= printLimit_) {
      std::printf("FAILED %s:%d: %.*s\n", file, line, static_cast<int>(what.size()), what.data());
      std::fflush(stdout);
    }
    return false;
  }

  // One check over what a comparison found wrong: it passes when `problems`
  // is empty and fails once for each problem, named after `what`.
  bool CheckNoProblem(const std::vector<std::string>& problems, std::string_view what,
                      const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (problems.empty()) return Check(true, what, file, line);
    for (const std::string& problem : problems) {
      Check(false, std::string(what) + ": " + problem, file, line);
    }
    return false;
  }

  // Prints only the first `limit` failures (the counts stay whole), for a
  // program whose checks repeat a thousand times.
  void LimitPrintedFailures(int limit) { printLimit_ = limit; }

  int passed() const { return passed_; }
  int failed() const { return failed_; }
  bool AllPassed() const { return failed_ == 0; }

  // Prints the summary line; the result is the program's exit code.
  int Finish() const {
    std::printf("%d passed, %d failed\n", passed_, failed_);
    return failed_ == 0 ? 0 : 1;
  }

 private:
  int passed_ = 0;
  int failed_ = 0;
  int printLimit_ = -1;
};

}  // namespace test_support
