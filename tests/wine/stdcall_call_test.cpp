// Shows that CallStdcall measures what a callee pops: a cdecl function pops
// nothing, a stdcall function pops four bytes per declared argument whatever
// the caller pushed, and the stack is misaligned exactly as requested.

#include "tests/wine/stdcall_call.h"

#include <windows.h>

#include <cstdint>
#include <string>

#include "tests/support/check_report.h"

using test_support::TestReport;

namespace {

// Each function weighs its arguments by position, so the result also shows
// that words[0] arrives as the first argument. noinline keeps the calls real.
extern "C" __attribute__((noinline))
std::uint32_t __cdecl Cdecl3(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  return a + 10 * b + 100 * c;
}
extern "C" __attribute__((noinline)) std::uint32_t __stdcall Stdcall0() { return 7; }
extern "C" __attribute__((noinline))
std::uint32_t __stdcall Stdcall2(std::uint32_t a, std::uint32_t b) {
  return a + 10 * b;
}
extern "C" __attribute__((noinline))
std::uint32_t __stdcall Stdcall3(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  return a + 10 * b + 100 * c;
}
extern "C" __attribute__((noinline))
std::uint32_t __stdcall Stdcall7(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                 std::uint32_t e, std::uint32_t f, std::uint32_t g) {
  return a + 10 * b + 100 * c + 1000 * d + 10000 * e + 100000 * f + 1000000 * g;
}

// ESP as it was at the caller's call instruction (just above the return
// address), once as cdecl and once as stdcall with two arguments.
extern "C" std::uint32_t EspAtCallCdecl() asm("pd_test_esp_at_call_cdecl");
extern "C" std::uint32_t EspAtCallStdcall2() asm("pd_test_esp_at_call_stdcall2");
asm(R"(
    .text
    .globl pd_test_esp_at_call_cdecl
pd_test_esp_at_call_cdecl:
    leal 4(%esp), %eax
    ret
    .globl pd_test_esp_at_call_stdcall2
pd_test_esp_at_call_stdcall2:
    leal 4(%esp), %eax
    ret $8
)");

struct PopCase {
  const char* name;
  const void* fn;
  int count;             // words the caller pushes
  bool resultKnown;      // false when the callee reads a word never pushed
  std::uint32_t result;  // expected EAX
  int popped;            // expected bytes removed by the callee
};

void CheckPops(TestReport& report) {
  const PopCase cases[] = {
      {"cdecl, 3 words", reinterpret_cast<const void*>(&Cdecl3), 3, true, 321, 0},
      {"stdcall 0 args, 0 words", reinterpret_cast<const void*>(&Stdcall0), 0, true, 7, 0},
      {"stdcall 3 args, 3 words", reinterpret_cast<const void*>(&Stdcall3), 3, true, 321, 12},
      // Wrong counts: the callee pops what it declares, not what was pushed.
      {"stdcall 2 args, 3 words", reinterpret_cast<const void*>(&Stdcall2), 3, true, 21, 8},
      {"stdcall 3 args, 2 words", reinterpret_cast<const void*>(&Stdcall3), 2, false, 0, 12},
      {"stdcall 7 args, 7 words", reinterpret_cast<const void*>(&Stdcall7), 7, true, 7654321, 28},
  };
  const std::uint32_t words[] = {1, 2, 3, 4, 5, 6, 7};
  for (const PopCase& c : cases) {
    for (int misalign : {0, 4, 8, 12}) {
      int popped = -1;
      const std::uint32_t result = CallStdcall(c.fn, words, c.count, &popped, misalign);
      const std::string where = std::string(c.name) + ", misalign " + std::to_string(misalign);
      report.Check(popped == c.popped, where + ": popped " + std::to_string(popped) +
                                           ", expected " + std::to_string(c.popped));
      if (c.resultKnown) {
        report.Check(result == c.result, where + ": result " + std::to_string(result) +
                                             ", expected " + std::to_string(c.result));
      }
    }
  }
}

void CheckAlignment(TestReport& report) {
  const std::uint32_t words[] = {0, 0};
  for (int misalign : {0, 4, 8, 12}) {
    int popped = -1;
    const std::uint32_t esp =
        CallStdcall(reinterpret_cast<const void*>(&EspAtCallCdecl), words, 0, &popped, misalign);
    report.Check(esp % 16 == static_cast<std::uint32_t>(misalign) && popped == 0,
                 "cdecl ESP % 16 = " + std::to_string(esp % 16) + ", popped " +
                     std::to_string(popped) + ", expected " + std::to_string(misalign) + ", 0");
    const std::uint32_t esp2 =
        CallStdcall(reinterpret_cast<const void*>(&EspAtCallStdcall2), words, 2, &popped, misalign);
    report.Check(esp2 % 16 == static_cast<std::uint32_t>(misalign) && popped == 8,
                 "stdcall ESP % 16 = " + std::to_string(esp2 % 16) + ", popped " +
                     std::to_string(popped) + ", expected " + std::to_string(misalign) + ", 8");
  }
}

// Values live across many calls with wrong counts stay intact, so the helper
// restores the stack and the callee-saved registers itself.
void CheckCallerStateSurvives(TestReport& report) {
  const std::uint32_t words[] = {1, 2, 3};
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < 100; ++i) {
    sum += CallStdcall(reinterpret_cast<const void*>(&Stdcall2), words, 3, nullptr,
                       static_cast<int>(4 * (i % 4)));
    sum += CallStdcall(reinterpret_cast<const void*>(&Cdecl3), words, 3, nullptr, 0);
  }
  report.Check(sum == 100 * (21 + 321), "sum over 200 calls " + std::to_string(sum));
}

}  // namespace

int main() {
  TestReport report;
  CheckPops(report);
  CheckAlignment(report);
  CheckCallerStateSurvives(report);
  return report.Finish();
}
