// The sort: a top-down merge sort that works on copies of the halves of its
// input and merges them into new arrays.
#pragma once

#include <cstddef>
#include <cstdint>

// The tunables, each with what it does; docs/performance.md has the runs
// that chose the values and what would change them. A build of a variant for
// the tests and the benchmarks (MERGE_TUNE in CMake) sets some otherwise with
// statements on t, such as "t.blockmax = 0". merge.cpp tests them as the
// constants they are in plain ifs, so that every path is compiled and
// type-checked in every build, and the optimiser drops those not taken.
struct tunables {
    // The largest sort, in values, whose arrays all live in the windows of
    // its region, and in a larger sort the largest array that a call whose
    // halves fit keeps in the sort's block; 0 is a sort with no block.
    std::uint32_t blockmax = 8;
    // The values a window of the region leaves free between its result and
    // its halves' results, so that the arrays a merge reads and the one it
    // writes do not lie a multiple of 4 KiB apart whenever the count is a
    // power of two: one cache line.
    std::size_t stagger = 16;
    // Whether the storage's whole huge pages are asked for as huge pages.
    bool hugepages = true;
    // Whether calls on two and on three values have bodies written for them.
    bool smallbodies = true;
    // The largest count, from four up, whose calls have a body compiled for
    // it, with its copies and merge unrolled; 3 compiles none, and 32 is
    // the most.
    std::uint32_t fixedmax = 16;
    // The least merge, in values, that is split at the middle of its output
    // into two merges run side by side; UINT32_MAX splits none.
    std::uint32_t splitmin = 64;
    // The widest vectors, in 32-bit lanes, that a merge may use where the
    // processor has them: 8 (AVX2), 4 (SSE4.1, arm64's) or 0 for none.
    std::uint32_t vectorlanes = 8;
    // The least merge, in values, done in vectors where they are used;
    // above fixedmax, since the bodies for fixed counts merge in scalar.
    // Below it the four chains keep up (docs/performance.md).
    std::uint32_t vectormin = 256;
};

// The tunables as the program ships them, and as this build has them.
inline constexpr tunables shipped{};
constexpr tunables tuned()
{
    tunables t;
#ifdef MERGE_TUNE
    MERGE_TUNE;
#endif
    return t;
}
inline constexpr tunables tuning = tuned();
inline constexpr std::uint32_t blockmax = tuning.blockmax;
inline constexpr std::size_t stagger = tuning.stagger;

// The most values the sort's block holds, for any count: those of a call on
// 2 blockmax values, the largest whose halves fit, and of the largest call at
// each depth below it, each with its two copies and, where its halves are
// on two values or more, their two merged arrays. The storage of a sort of n
// values is at most 3n + stagger values and the block.
constexpr std::size_t blockbound()
{
    std::size_t size = 0;
    for (std::uint64_t most = 2 * std::uint64_t{blockmax}; most >= 2; most -= most / 2) {
        const std::uint64_t larger = most - most / 2;
        size += static_cast<std::size_t>(most + (larger >= 2 ? 2 * larger : 0));
    }
    return size;
}

// The size of the kernel's transparent huge pages, in bytes: one entry of the
// page table above the base pages' maps page / 8 base pages (2 MiB under
// 4 KiB pages, 512 MiB under 64 KiB ones), but for s390x, whose huge pages
// are its 1 MiB segments, and 64-bit POWER, whose radix tables map 2 MiB.
std::size_t hugepage();

// The heap arrays that the C library keeps in its heap once one of their
// size has been freed whole, where it first maps each afresh: glibc maps a
// block over 128 KiB, and on freeing a mapped one raises that threshold to
// its size, up to 4 MiB for each byte of a long (32 MiB with 64-bit longs).
// A sort's storage of such a size gives its result an array of its own and
// goes back whole, so that the next sort's comes from the heap, its pages
// already there; any other is shrunk to its result, a copy saved
// (docs/mergesort.md, "Sort after sort").
inline constexpr std::size_t keptmin = std::size_t{128} << 10;
inline constexpr std::size_t keptmax = (std::size_t{4} << 20) * sizeof(long);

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
// holding nothing and with a left as it was, when that cannot be had. Its
// result, when not a, is then that array shrunk to n values, or, for an
// array of a size the heap keeps (keptmin, keptmax], a new one of n values
// it is copied to; where the heap can do neither, the work's array holds
// the result in its first n values, so that nothing fails once the sort has
// begun. For n < 2 it returns a,
// allocates nothing and cannot fail: mergesort(nullptr, 0) is nullptr,
// which then means success.
int* mergesort(int* a, std::uint32_t n);
