// The sort: a top-down merge sort that works on copies of the halves of its
// input and merges them into new arrays.
#pragma once

#include <cstddef>
#include <cstdint>

// The tunables. Each is a definition that a build for the benchmarks may
// set otherwise (bench/tunables.sh measures each such variant beside the
// build as it is); docs/performance.md, "What each path pays", has the run
// that chose the values.

// The largest sort, in values, whose arrays all live in the windows of its
// region, and in a larger sort the largest array that a call whose halves
// fit keeps in the sort's block: of the sizes measured within the spread of
// the fastest, slowing no input beyond the spread, those whose program
// faults the fewest pages, and the least of them. 0 is a sort with no
// block, every depth wide.
#ifndef MERGE_BLOCKMAX
#define MERGE_BLOCKMAX 8
#endif
inline constexpr std::uint32_t blockmax = MERGE_BLOCKMAX;

// The values a window of the region leaves free between its result and its
// halves' results, so that the arrays a merge reads and the one it writes
// do not lie a multiple of 4 KiB apart whenever the count is a power of two:
// one cache line.
#ifndef MERGE_STAGGER
#define MERGE_STAGGER 16
#endif
inline constexpr std::size_t stagger = MERGE_STAGGER;

// The size of the kernel's transparent huge pages, in bytes: one entry of the
// page table above the base pages' maps page / 8 base pages (2 MiB under
// 4 KiB pages, 512 MiB under 64 KiB ones), but for s390x, whose huge pages
// are its 1 MiB segments, and 64-bit POWER, whose radix tables map 2 MiB.
std::size_t hugepage();

// Allocates an uninitialised heap array for n values, to be released with
// std::free. A request for none still asks for one byte, so that nullptr
// always means the heap said no; one whose size in bytes does not fit in
// size_t gets nullptr at once, without asking. n is 64 bits wide whatever
// size_t is, so that a count formed from 32-bit counts cannot wrap first.
int* newrun(std::uint64_t n);

// Merges the ascending runs l[0, nl) and r[0, nr) into a new heap array of
// nl + nr values, taking equal values from l first. The inputs are only read.
// Returns the new array, which the caller releases with std::free, or nullptr
// when it cannot be allocated.
int* locmerge(const int* l, std::uint32_t nl, const int* r, std::uint32_t nr);

// Sorts the n values at a into ascending order. Returns either a itself, now
// holding the sorted values, or a new heap array of n values holding them
// while a is left as it was; the caller tells the two apart by comparing
// with a and releases a new array with std::free. For n >= 2 it takes one
// heap array for all its work before it sorts anything, and returns nullptr,
// holding nothing and with a left as it was, when that cannot be had. For
// n < 2 it returns a, allocates nothing and cannot fail: mergesort(nullptr,
// 0) is nullptr, which then means success.
int* mergesort(int* a, std::uint32_t n);
