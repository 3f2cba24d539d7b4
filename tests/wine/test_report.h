// Check reporting for the Windows test programs: each failed check is printed
// with its name, and the program ends with "N passed, M failed" and a non-zero
// exit code when anything failed.
#pragma once

#include <cstdio>
#include <string>

class TestReport {
 public:
  // Records one check; prints it when it failed. Returns `ok`.
  bool Check(bool ok, const std::string& what) {
    if (ok) {
      ++passed_;
    } else {
      ++failed_;
      std::printf("FAILED: %s\n", what.c_str());
      std::fflush(stdout);
    }
    return ok;
  }

  // Prints the summary line; the result is the program's exit code.
  int Finish() const {
    std::printf("%d passed, %d failed\n", passed_, failed_);
    return failed_ == 0 ? 0 : 1;
  }

 private:
  int passed_ = 0;
  int failed_ = 0;
};
