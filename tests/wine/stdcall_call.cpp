#include "tests/wine/stdcall_call.h"

#if !defined(__i386__)
#error "CallStdcall is for the 32-bit x86 build"
#endif

// cdecl: (fn, words, count, bytesPopped, misalign). The symbol name is fixed
// by the asm label, so no platform decoration applies.
extern "C" std::uint32_t PdCallStdcallWords(const void* fn, const std::uint32_t* words, int count,
                                            int* bytesPopped,
                                            int misalignBytes) asm("pd_call_stdcall_words");

// Frame: 8(%ebp) fn, 12 words, 16 count, 20 bytesPopped, 24 misalign.
// The argument area is placed below a fresh 16-byte boundary plus the
// requested misalignment; ESP is moved there before any word is written, so
// nothing is ever stored below the stack pointer. EDI keeps ESP as it was at
// the call, and EBP the frame, so both the measurement and the return work
// whatever the callee pops (it must preserve EBP and EDI, as every stdcall
// and cdecl function does).
asm(R"(
    .text
    .p2align 4
    .globl pd_call_stdcall_words
pd_call_stdcall_words:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi

    movl  16(%ebp), %ecx
    testl %ecx, %ecx
    jns   1f
    xorl  %ecx, %ecx
1:
    leal  (,%ecx,4), %eax
    movl  %esp, %edx
    subl  %eax, %edx
    subl  $16, %edx
    andl  $-16, %edx
    movl  24(%ebp), %eax
    andl  $12, %eax
    addl  %eax, %edx
    movl  %edx, %esp

    movl  12(%ebp), %esi
    xorl  %ebx, %ebx
2:
    cmpl  %ecx, %ebx
    jge   3f
    movl  (%esi,%ebx,4), %eax
    movl  %eax, (%esp,%ebx,4)
    incl  %ebx
    jmp   2b
3:
    movl  %esp, %edi
    movl  8(%ebp), %eax
    call  *%eax

    movl  %esp, %ecx
    subl  %edi, %ecx
    movl  20(%ebp), %edx
    testl %edx, %edx
    jz    4f
    movl  %ecx, (%edx)
4:
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

std::uint32_t CallStdcall(const void* fn, const std::uint32_t* words, int count, int* bytesPopped,
                          int misalignBytes) {
  return PdCallStdcallWords(fn, words, count, bytesPopped, misalignBytes);
}
