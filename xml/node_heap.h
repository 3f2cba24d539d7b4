// Storage for the element tree: the nodes, their strings and text buffers.
//
// Blocks of up to 256 bytes come from per-size free lists carved out of large
// chunks, which makes building and freeing a tree of millions of small nodes
// cheap in time and in memory; larger blocks go to malloc. All chunks are
// given back as soon as no pooled block is alive any more (when the last tree
// is destroyed), so nothing is kept between imports. Names are interned: the
// same element or attribute name is stored once per tree.
//
// In sanitizer builds every block is its own malloc block, so that the
// sanitizer sees each one.
//
// Not thread-safe: the reader runs on one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xml::heap {

// Null when out of memory (never throws).
void* Allocate(std::size_t bytes) noexcept;
// `bytes` is the size given to Allocate.
void Release(void* block, std::size_t bytes) noexcept;

// A NUL-terminated copy of `length` characters; null when out of memory.
// Release with ReleaseText(copy, length).
char16_t* CopyText(const char16_t* text, std::size_t length) noexcept;
void ReleaseText(char16_t* copy, std::size_t length) noexcept;

// A NUL-terminated copy of a name, shared by all equal names of the tree;
// null when out of memory. Release with ReleaseName. Call it only while a
// block of the pool is alive (the node that will hold the name): the copies
// go when the last block goes.
char16_t* InternName(const char16_t* name, std::size_t length) noexcept;
void ReleaseName(char16_t* name) noexcept;

// Bytes of the pool's chunks now held (outside malloc on Linux and Windows, where they
// are mapped directly); for measuring the tree's memory.
std::size_t PoolBytes() noexcept;

// For tests: after `successes` more allocations succeed, every later one
// fails (a negative count: none fails, the default).
void FailAllocationsAfter(std::int64_t successes) noexcept;

}  // namespace xml::heap
