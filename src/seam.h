// The sort's allocation seam: the one heap array the sort takes for its
// arrays, what of it is asked for as huge pages, every array it takes from
// there and gives back, and how much each merge's two ends left to the
// middle, and which merges are done in vectors. A build for the tests
// defines MERGE_SEAM and these functions, to watch the traffic; every other
// build compiles them to nothing.
#pragma once

#include <cstddef>

#ifdef MERGE_SEAM
// The sort's storage has been taken: n values at p, of which those from
// block on are its block.
void seamstore(const int* p, std::size_t n, const int* block);
// p, holding n values, has been taken.
void seamtake(const int* p, std::size_t n);
// p is about to be given back.
void seamgive(const int* p);
// A merge of nl and nr values from both ends has met in the middle, with
// left values still to place between its ends.
void seammiddle(std::size_t left, std::size_t nl, std::size_t nr);
// The bytes from address at on are about to be asked for as huge pages.
void seamadvise(const void* at, std::size_t bytes);
// A merge of n values has been done in vectors, but for rest values, left
// to two merges from both ends; shorter is the most that either of those
// has in its shorter run.
void seamvector(std::size_t n, std::size_t rest, std::size_t shorter);
#else
inline void seamstore(const int* /*p*/, std::size_t /*n*/, const int* /*block*/) {}
inline void seamtake(const int* /*p*/, std::size_t /*n*/) {}
inline void seamgive(const int* /*p*/) {}
inline void seammiddle(std::size_t /*left*/, std::size_t /*nl*/, std::size_t /*nr*/) {}
inline void seamadvise(const void* /*at*/, std::size_t /*bytes*/) {}
inline void seamvector(std::size_t /*n*/, std::size_t /*rest*/, std::size_t /*shorter*/) {}
#endif
