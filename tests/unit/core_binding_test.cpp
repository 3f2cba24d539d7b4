// The binding of the core library: load, bind in list order, the one message
// for the first missing name, free; and the typed calls of the eight
// operations, checked against the stand-in core's records.

#include "core/core_binding.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "standin/core/pandrel_core.h"
#include "tests/unit/core_test_support.h"

namespace {

using core_test::InStandinFolder;
using core_test::Messages;

// A value that no lookup can give, to see which slots a binding left alone.
void* const kUntouched = reinterpret_cast<void*>(std::uintptr_t{0x5a5a5a50});

// The slots are global and keep what an earlier test bound. Filling them before a load tells apart
// a slot that was bound, one set to null by a failed lookup and one never reached.
void FillSlots(void* value) {
  for (void*& slot : coreEntryPoints) slot = value;
}

class CoreBinding : public InStandinFolder {
 protected:
  // Frees the library even when an ASSERT has ended the test early, so that the global module does
  // not carry over into the next test. Tests that have already freed it are not harmed, as a
  // second free does nothing.
  void TearDown() override {
    FreeCoreLibrary();
    InStandinFolder::TearDown();
  }
};

TEST_F(CoreBinding, ListHasTheEightOperationsAtTheirPositions) {
  // Positions counted from 1 in the binding list.
  const std::vector<std::pair<std::size_t, const char*>> known = {
      {1, "pdEventSetProc"},       {6, "pdStrAdd"},
      {21, "pdPropPutFloat"},      {22, "pdPropPutStr"},
      {134, "pdDrwNew"},           {170, "pdDrwGetFirstObject"},
      {209, "pdBlockAddPoint"},    {219, "pdBlockAddPolyline"},
      {342, "pdPlineAddVer"},      {345, "pdPlineEnd"},
      {595, "pdPaint_FontSelect"},
  };
  // Beside the eight operations the list holds three names that the missing-name cases below rely
  // on: positions 1, 6 and 595. Position 1 is index 0 of the array.
  for (const auto& [position, name] : known) {
    EXPECT_STREQ(coreEntryPointNames[position - 1], name) << position;
  }
}

TEST_F(CoreBinding, CompleteLibraryBindsEverySlotWithoutAMessage) {
  FillSlots(kUntouched);
  ASSERT_EQ(LoadCoreLibrary(u"./libPandrel.so"), 1);
  ASSERT_NE(coreModule, nullptr);
  EXPECT_TRUE(Messages().empty());
  for (std::size_t i = 0; i < kCoreEntryPointCount; ++i) {
    // Each name is looked up again on its own, so a binding that was shifted by one slot would
    // fail here though every slot was filled.
    void* expected = platform::LookupSymbol(coreModule, coreEntryPointNames[i]);
    ASSERT_NE(expected, nullptr) << coreEntryPointNames[i];
    EXPECT_EQ(coreEntryPoints[i], expected) << coreEntryPointNames[i];
  }
}

struct MissingCase {
  const char* label;
  const char16_t* library;
  std::size_t missingPosition;  // from 1, in list order
  const char* shownName;
};

class CoreBindingMissing : public CoreBinding, public ::testing::WithParamInterface<MissingCase> {};

// Splits the slots in three around the missing name. With position 134 missing, indexes 0 to 132
// hold addresses, index 133 is null, and from 134 on the filler is still there, which proves that
// the binding stopped.
TEST_P(CoreBindingMissing, FirstMissingNameIsShownOnceAndStopsTheBinding) {
  const MissingCase& c = GetParam();
  FillSlots(kUntouched);
  EXPECT_EQ(LoadCoreLibrary(c.library), 0);

  // This has to be an ASSERT, because the next lines read the first message.
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].first, c.shownName);
  EXPECT_EQ(Messages()[0].second, "Not found");

  // The library stays loaded until it is freed.
  ASSERT_NE(coreModule, nullptr);
  EXPECT_TRUE(platform::IsLibraryLoaded(c.library));
  const std::size_t missing = c.missingPosition - 1;
  // When the first name is missing, `missing` is 0 and this loop checks nothing.
  for (std::size_t i = 0; i < missing; ++i) {
    ASSERT_NE(coreEntryPoints[i], nullptr) << coreEntryPointNames[i];
    ASSERT_EQ(coreEntryPoints[i], platform::LookupSymbol(coreModule, coreEntryPointNames[i]));
  }
  EXPECT_EQ(coreEntryPoints[missing], nullptr);
  for (std::size_t i = missing + 1; i < kCoreEntryPointCount; ++i) {
    ASSERT_EQ(coreEntryPoints[i], kUntouched) << coreEntryPointNames[i];
  }

  // A failed binding does not unload the library by itself, so freeing it is left to the caller,
  // as here.
  FreeCoreLibrary();
  EXPECT_EQ(coreModule, nullptr);
  EXPECT_FALSE(platform::IsLibraryLoaded(c.library));
}

INSTANTIATE_TEST_SUITE_P(
    Variants, CoreBindingMissing,
    ::testing::Values(MissingCase{"NoFirst", u"./libPdCoreNoFirst.so", 1, "pdEventSetProc"},
                      MissingCase{"No134", u"./libPdCoreNo134.so", 134, "pdDrwNew"},
                      MissingCase{"NoLast", u"./libPdCoreNoLast.so", 595, "pdPaint_FontSelect"},
                      // Lacks the 6th and the 134th: only the first is named.
                      MissingCase{"NoStrAddDrwNew", u"./libPdCoreNoStrAddDrwNew.so", 6,
                                  "pdStrAdd"}),
    [](const ::testing::TestParamInfo<MissingCase>& info) {
      // GoogleTest puts this text into the test's name, so each label must be unique and made of
      // letters, digits or underscores.
      return std::string(info.param.label);
    });

TEST_F(CoreBinding, LibraryThatCannotBeLoadedGivesZeroWithoutAMessage) {
  // A name that names no file, and a file that is no library.
  char refused[] = "/tmp/pdsi-refused-XXXXXX.so";
  // mkstemps writes the chosen name into the array, which is why `refused` is an array and not a
  // pointer to a literal. The 3 is the length of the ".so" suffix that it must keep.
  const int fd = mkstemps(refused, 3);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "not a library\n", 14), 14);
  // Only the descriptor is closed; the file has to exist until both loads have been tried.
  close(fd);
  // Widens the path one char at a time, which is right because it is plain ASCII.
  std::u16string refusedName(refused, refused + std::strlen(refused));

  for (const std::u16string& name : {std::u16string(u"./libNoSuchCore.so"), refusedName}) {
    FillSlots(kUntouched);
    EXPECT_EQ(LoadCoreLibrary(name.c_str()), 0);
    // The return value is 0 for a missing name too. A null module is what tells this failure
    // apart, and the untouched first slot shows that no lookup was begun.
    EXPECT_EQ(coreModule, nullptr);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(coreEntryPoints[0], kUntouched);
    FreeCoreLibrary();  // nothing to free
    EXPECT_EQ(coreModule, nullptr);
  }
  std::remove(refused);
}

// The second round shows that freeing leaves nothing behind that would hinder a new load. The
// slots are refilled each time, so addresses from the first round cannot pass for new ones.
TEST_F(CoreBinding, FreeUnloadsAndASecondLoadBindsEverySlotAgain) {
  for (int round = 0; round < 2; ++round) {
    FillSlots(kUntouched);
    ASSERT_EQ(LoadCoreLibrary(u"./libPandrel.so"), 1) << round;
    for (void* slot : coreEntryPoints) ASSERT_TRUE(slot != nullptr && slot != kUntouched);
    EXPECT_TRUE(platform::IsLibraryLoaded(u"./libPandrel.so"));
    FreeCoreLibrary();
    EXPECT_EQ(coreModule, nullptr);
    EXPECT_FALSE(platform::IsLibraryLoaded(u"./libPandrel.so")) << round;
  }
  EXPECT_TRUE(Messages().empty());
  FreeCoreLibrary();  // a second free does nothing
  EXPECT_EQ(coreModule, nullptr);
}

// The stand-in's extras, looked up in the bound library.
template <typename Fn>
Fn Extra(const char* name) {
  // The cast is unchecked: the caller must name the function's exact signature, and a library must
  // be loaded.
  return reinterpret_cast<Fn>(platform::LookupSymbol(coreModule, name));
}

// Returns the recorded calls in the order they were made. The line buffer is reused, so each
// record is copied into its own string.
std::vector<std::string> Records() {
  const auto count = Extra<std::int32_t (*)()>("pdsiRecordCount");
  const auto get = Extra<std::int32_t (*)(std::int32_t, char*, std::int32_t)>("pdsiGetRecord");
  std::vector<std::string> records;
  for (std::int32_t i = 0; i < count(); ++i) {
    char line[512];
    get(i, line, sizeof line);
    records.emplace_back(line);
  }
  return records;
}

TEST_F(CoreBinding, TypedCallsReachTheCoreWithExactArguments) {
  ASSERT_EQ(LoadCoreLibrary(u"./libPandrel.so"), 1);
  Extra<void (*)()>("pdsiReset")();
  Extra<void (*)(std::int32_t)>("pdsiSetRecording")(1);
  // Recording starts after the reset and before the drawing is made. The drawing is h1 in the
  // records although its creation is not among the expected lines; the block, point, polyline and
  // vertex follow as h2 to h5.
  core::Handle drawing = Extra<core::Handle (*)()>("pdCreateDrawing")();
  ASSERT_NE(drawing, nullptr);

  // Doubles whose shortest exact spelling is known: 0.1 + 0.2 is not 0.3, the
  // smallest subnormal, the largest double, and a negative zero.
  const double sum = 0.1 + 0.2;
  EXPECT_EQ(core::DrwNew(drawing, u"C:\\gps\\Caf\u00e9 \"1\".gpx", 0), 1);
  core::Handle block = core::DrwGetFirstObject(drawing, 10);
  ASSERT_NE(block, nullptr);
  core::Handle point = core::BlockAddPoint(block, sum, DBL_MAX);
  ASSERT_NE(point, nullptr);
  // 5e-324 would become 0 if the value passed through a float on its way.
  EXPECT_EQ(core::PropPutFloat(point, 5051, 5e-324), 1);
  EXPECT_EQ(core::PropPutStr(point, 5110, u"Summit"), 1);
  core::Handle pline = core::BlockAddPolyline(block, 0, 0, 0);
  ASSERT_NE(pline, nullptr);
  core::Handle vertex = core::PlineAddVer(pline, 0, 500000.0, -0.0);
  ASSERT_NE(vertex, nullptr);
  EXPECT_EQ(core::PropPutFloat(vertex, 10003, -12.75), 1);
  EXPECT_EQ(core::PlineEnd(pline), 1);

  const std::vector<std::string> expected = {
      R"(pdDrwNew(h1, "C:\\gps\\Caf\u00E9 \"1\".gpx", 0) -> 1)",
      "pdDrwGetFirstObject(h1, 10) -> h2",
      "pdBlockAddPoint(h2, 0.30000000000000004, 1.7976931348623157e+308) -> h3",
      "pdPropPutFloat(h3, 5051, 5e-324) -> 1",
      R"(pdPropPutStr(h3, 5110, "Summit") -> 1)",
      "pdBlockAddPolyline(h2, 0, 0, 0) -> h4",
      "pdPlineAddVer(h4, 0, 500000, -0) -> h5",
      "pdPropPutFloat(h5, 10003, -12.75) -> 1",
      "pdPlineEnd(h4) -> 1",
  };
  EXPECT_EQ(Records(), expected);
  EXPECT_EQ(Extra<std::int32_t (*)()>("pdsiMisuseCount")(), 0);

  // The same values, bit for bit, in the drawing itself.
  PdsiPoint p{};
  ASSERT_EQ(Extra<decltype(&pdsiGetPoint)>("pdsiGetPoint")(drawing, 0, &p), 1);
  EXPECT_EQ(std::memcmp(&p.x, &sum, sizeof sum), 0);
  EXPECT_EQ(p.y, DBL_MAX);
  EXPECT_EQ(p.elevation, 5e-324);
  EXPECT_EQ(p.hasElevation, 1);
  EXPECT_EQ(p.hasLabel, 1);
  PdsiVertex v{};
  ASSERT_EQ(Extra<decltype(&pdsiGetVertex)>("pdsiGetVertex")(drawing, 0, 0, &v), 1);
  EXPECT_EQ(v.x, 500000.0);
  // Negative zero compares equal to zero, so an equality check would not notice a lost sign.
  EXPECT_TRUE(std::signbit(v.y));
  EXPECT_EQ(v.elevation, -12.75);
}

}  // namespace
