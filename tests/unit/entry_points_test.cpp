#include <gtest/gtest.h>

#include <string>

#include "plugin/core_dll_name.h"
#include "plugin/pdplug.h"

namespace {

TEST(CoreDllName, DefaultIsSetWhenTheLibraryIsAttached) {
  ResetCoreDllName();
  EXPECT_EQ(std::u16string(coreDllName), u"Pandrel.dll");
}

}  // namespace
