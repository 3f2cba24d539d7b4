// Fuzz target for the import that walks as it reads: each input is imported
// that way and by reading the whole tree first, and the core calls of the
// two, as the call recorder writes them down (every argument, every handle),
// must be the same; it traps on the first difference. Some handle-making
// calls answer null, in both imports alike, so that the replay's null paths
// are compared too.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "plugin/import_driver.h"
#include "tests/support/call_recorder.h"
#include "tests/support/reference_import.h"

namespace {

using test_support::CallRecorder;
using test_support::Calls;
using test_support::kDrawing;

template <typename Import>
std::int32_t RecordImport(Import import, Calls& calls) {
  CallRecorder recorder;
  recorder.FailCall("BlockAddPoint", 2);
  recorder.FailCall("BlockAddPolyline", 2);
  recorder.FailCall("PlineAddVer", 3);
  recorder.FailCall("PlineAddVer", 7);
  const std::int32_t result = import();
  calls = recorder.calls();
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Calls streamed;
  Calls whole;
  const std::int32_t streamedResult = RecordImport(
      [&] { return plugin::ImportGpxBytes(data, size, u"fuzz.gpx", kDrawing); }, streamed);
  const std::int32_t wholeResult = RecordImport(
      [&] { return ImportGpxBytesWholeTree(data, size, u"fuzz.gpx", kDrawing); }, whole);
  if (streamedResult == wholeResult && streamed == whole) return 0;
  std::fprintf(stderr, "results %d / %d, calls %zu / %zu\n", static_cast<int>(streamedResult),
               static_cast<int>(wholeResult), streamed.size(), whole.size());
  for (std::size_t i = 0; i < streamed.size() && i < whole.size(); ++i) {
    if (streamed[i] != whole[i]) {
      std::fprintf(stderr, "call %zu: %s / %s\n", i, streamed[i].c_str(), whole[i].c_str());
      break;
    }
  }
  __builtin_trap();
}
