// Shared by the core binding and stand-in core tests: the stand-in libraries'
// place, the working directory set to it, and a recorder of messages.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/message.h"

namespace core_test {

// Messages shown through platform::ShowModalMessage, as (text, caption).
inline std::vector<std::pair<std::string, std::string>>& Messages() {
  static std::vector<std::pair<std::string, std::string>> messages;
  return messages;
}

inline void RecordMessage(const char* text, const char* caption) {
  Messages().emplace_back(text, caption);
}

// Runs each test inside the folder of the stand-in libraries, so that the
// names handed to the binding ("./libPandrel.so") stay well within the
// 63-character limit of the core library's name wherever the tree lies.
class InStandinFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    previousFolder_ = buffer;
    ASSERT_EQ(chdir(PDSI_CORE_DIR), 0) << PDSI_CORE_DIR;
    Messages().clear();
    platform::SetMessageObserver(RecordMessage);
  }
  void TearDown() override {
    platform::SetMessageObserver(nullptr);
    ASSERT_EQ(chdir(previousFolder_.c_str()), 0);
  }

 private:
  std::string previousFolder_;
};

}  // namespace core_test
