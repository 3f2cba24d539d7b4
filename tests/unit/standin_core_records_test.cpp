// The reading of record lines that the Wine and differential tests compare.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/wine/core_records.h"

namespace {

using core_records::SameRecord;
using core_records::SplitRecord;
using core_records::WithoutFileName;

TEST(CoreRecords, SplitsOperationArgumentsAndResultKeepingTextsWhole) {
  // The operation comes first and the result last, with the arguments between them as unparsed
  // text, so -0.5 stays a string.
  EXPECT_EQ(SplitRecord("pdBlockAddPoint(h2, 500000, -0.5) -> h3"),
            (std::vector<std::string>{"pdBlockAddPoint", "h2", "500000", "-0.5", "h3"}));
  // The quoted text holds a comma, escaped quotes and its own ") -> ", none of which may end the
  // argument; its outer quotes and backslashes are kept.
  EXPECT_EQ(SplitRecord(R"(pdPropPutStr(h3, 5110, "a, \"b\") -> c") -> 1)"),
            (std::vector<std::string>{"pdPropPutStr", "h3", "5110", R"("a, \"b\") -> c")", "1"}));
  EXPECT_EQ(SplitRecord("pdPlineEnd(null) -> 0"),
            (std::vector<std::string>{"pdPlineEnd", "null", "0"}));
  // A line that is not a record yields no fields at all, not one field holding the line.
  EXPECT_TRUE(SplitRecord("no record").empty());
}

TEST(CoreRecords, OnlyCoordinatesMayDifferWithinTheTolerance) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The tolerance is absolute: at 500000, a difference of 4e-7 passes and 2e-6 fails, though a
  // relative 1e-6 would allow 0.5. A coordinate that is no number, such as x, matches no number.
  const Case cases[] = {
      {"pdBlockAddPoint(h2, 500000, 0) -> h3", "pdBlockAddPoint(h2, 500000.0000004, -4e-7) -> h3",
       true},
      {"pdBlockAddPoint(h2, 500000, 0) -> h3", "pdBlockAddPoint(h2, 500000.000002, 0) -> h3",
       false},
      {"pdPlineAddVer(h4, 0, 1, 2) -> h5", "pdPlineAddVer(h4, 0, 1.0000001, 2) -> h5", true},
      // The zero argument, elevations, ids and handles must match exactly.
      {"pdPlineAddVer(h4, 0, 1, 2) -> h5", "pdPlineAddVer(h4, 0.0000001, 1, 2) -> h5", false},
      {"pdPropPutFloat(h5, 10003, 1) -> 1", "pdPropPutFloat(h5, 10003, 1.0000001) -> 1", false},
      {"pdBlockAddPoint(h2, 1, 2) -> h3", "pdBlockAddPoint(h2, 1, 2) -> h4", false},
      {"pdBlockAddPoint(h2, 1, 2) -> h3", "pdBlockAddPolyline(h2, 1, 2) -> h3", false},
      {"pdBlockAddPoint(h2, 1, 2) -> h3", "pdBlockAddPoint(h2, 1, x) -> h3", false},
      {"pdPropPutStr(h3, 5110, \"a\") -> 1", "pdPropPutStr(h3, 5110, \"A\") -> 1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameRecord(c.a, c.b, 1e-6), c.same) << c.a << " / " << c.b;
}

TEST(CoreRecords, FileNameOfDrwNewIsSetAside) {
  // Only the quoted name is replaced, quotes included; handle, zero argument and result remain
  // comparable.
  EXPECT_EQ(WithoutFileName(R"(pdDrwNew(h1, "Z:\\a\\b.gpx", 0) -> 1)"),
            "pdDrwNew(h1, <file>, 0) -> 1");
  EXPECT_EQ(WithoutFileName("pdPlineEnd(h4) -> 1"), "pdPlineEnd(h4) -> 1");
}

}  // namespace
