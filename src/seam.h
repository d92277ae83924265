// The sort's allocation seam: every array the sort takes and gives back
// passes here, whether it lives in the sort's own block or on the heap, and
// every merge says how much its two ends left to the middle. A
// build for the tests defines MERGE_SEAM and these functions, to watch
// the traffic; every other build compiles them to nothing.
#pragma once

#include <cstddef>

#ifdef MERGE_SEAM
// p, holding n values, has been taken: from the sort's block when own is
// set, else from the heap.
void seamtake(const int* p, std::size_t n, bool own);
// p is about to be given back.
void seamgive(const int* p);
// A merge's two ends have met, with left values still to place between them.
void seammiddle(std::size_t left);
#else
inline void seamtake(const int* /*p*/, std::size_t /*n*/, bool /*own*/) {}
inline void seamgive(const int* /*p*/) {}
inline void seammiddle(std::size_t /*left*/) {}
#endif
