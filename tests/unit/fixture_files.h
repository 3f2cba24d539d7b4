// Files a test writes for the code under test to read, removed again.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/text16.h"

namespace unit_test {

class FixtureFiles {
 public:
  FixtureFiles() = default;
  ~FixtureFiles() { RemoveAll(); }
  FixtureFiles(const FixtureFiles&) = delete;
  FixtureFiles& operator=(const FixtureFiles&) = delete;

  // Writes `bytes` as the file `path` and returns the path as 16-bit text
  // (empty, with a failed expectation, when it could not be written).
  std::u16string Write(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) return {};
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    paths_.push_back(path);
    return platform::Utf8ToUtf16(path);
  }

  // Removes every file written so far (relative names from the working
  // folder as it is now).
  void RemoveAll() {
    for (const std::string& path : paths_) std::remove(path.c_str());
    paths_.clear();
  }

 private:
  std::vector<std::string> paths_;
};

}  // namespace unit_test
