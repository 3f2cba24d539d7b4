// The global operator new and delete (every form but the over-aligned ones)
// on malloc and free, for a test program that fails allocations: at malloc
// itself, or where ShouldFailNew, which the program defines, says so. A
// replaced operator new may not be inline, so this is included in exactly
// one source file of the program.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace test_support {
bool ShouldFailNew();
}  // namespace test_support

void* operator new(std::size_t size) {
  if (test_support::ShouldFailNew()) throw std::bad_alloc();
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (test_support::ShouldFailNew()) return nullptr;
  return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
// What the replaced operator new took from malloc goes back to free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
#pragma GCC diagnostic pop
