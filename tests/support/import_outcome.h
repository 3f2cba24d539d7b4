// What an import leaves behind, to hold one import against another: its
// result, the core's calls as text, and the walker's label and elevation
// afterwards (the next import resets them, but they show whether the walk
// ended where the other one did).
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "gpx/gpx_walker.h"
#include "tests/support/call_recorder.h"

namespace test_support {

struct ImportOutcome {
  std::int32_t result = -1;
  Calls calls;
  std::u16string label;
  double elevation = 0.0;

  bool operator==(const ImportOutcome&) const = default;
};

// Runs `import`, which answers the import's result, with `core` recording.
template <typename Import>
ImportOutcome RecordImport(const CallRecorder& core, Import import) {
  ImportOutcome outcome;
  outcome.result = import();
  outcome.calls = core.calls();
  outcome.label = gpxState.label;
  outcome.elevation = gpxState.elevation;
  return outcome;
}

// Where two outcomes part, for a readable failure: the counts, and the
// first call that differs.
inline std::string FirstDifference(const ImportOutcome& one, const ImportOutcome& other) {
  std::ostringstream out;
  out << "results " << one.result << " / " << other.result << ", calls " << one.calls.size()
      << " / " << other.calls.size() << ", elevation afterwards " << one.elevation << " / "
      << other.elevation << (one.label == other.label ? "" : ", labels afterwards differ");
  for (std::size_t i = 0; i < one.calls.size() && i < other.calls.size(); ++i) {
    if (one.calls[i] != other.calls[i]) {
      out << "; call " << i << ": " << one.calls[i] << " / " << other.calls[i];
      break;
    }
  }
  return out.str();
}

}  // namespace test_support
