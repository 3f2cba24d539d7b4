// Calls a function with the Windows API calling convention from a test
// program and measures what the callee removed from the stack, so that tests
// catch an entry point whose argument count differs from what a host pushes.
// 32-bit Windows (i686) only.
#pragma once

#include <cstdint>

// Calls the stdcall function `fn` with `count` 32-bit words (words[0] is the
// first argument, pushed last), with ESP % 16 == misalignBytes (0, 4, 8 or 12)
// at the call instruction. Returns EAX and, when bytesPopped is not null, sets
// *bytesPopped to the number of bytes the callee removed from the stack (0 for
// a cdecl function, 4 * arguments for a stdcall one). Callee-saved registers
// are preserved across the call even if the callee pops the wrong amount.
// `count` is meant for small argument lists (up to a few hundred words).
std::uint32_t CallStdcall(const void* fn, const std::uint32_t* words, int count, int* bytesPopped,
                          int misalignBytes = 0);
