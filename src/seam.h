// The sort's allocation seam: every array the sort takes and gives back
// passes here, whether it lives in the sort's own block or on the heap. A
// build for the tests defines MERGE_SEAM and the two functions, to watch
// the traffic; every other build compiles them to nothing.
#pragma once

#include <cstddef>

#ifdef MERGE_SEAM
// p, holding n values, has been taken: from the sort's block when own is
// set, else from the heap.
void seamtake(const int* p, std::size_t n, bool own);
// p is about to be given back.
void seamgive(const int* p);
#else
inline void seamtake(const int* /*p*/, std::size_t /*n*/, bool /*own*/) {}
inline void seamgive(const int* /*p*/) {}
#endif
