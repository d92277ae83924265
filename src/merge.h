// The sort: a top-down merge sort that works on copies of the halves of its
// input and merges them into new heap arrays.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocates an uninitialised heap array for n values, to be released with
// std::free. A request for none still asks for one byte, so that nullptr
// always means the heap said no.
int* newrun(std::size_t n);

// Merges the ascending runs l[0, nl) and r[0, nr) into a new heap array of
// nl + nr values, taking equal values from l first. The inputs are only read.
// Returns the new array, which the caller releases with std::free, or nullptr
// when it cannot be allocated.
int* locmerge(const int* l, std::uint32_t nl, const int* r, std::uint32_t nr);

// Sorts the n values at a into ascending order. Returns either a itself, now
// holding the sorted values, or a new heap array holding them while a is left
// as it was; the caller tells the two apart by comparing with a and releases a
// new array with std::free. For n < 2 it returns a and allocates nothing.
// Returns nullptr when an allocation fails, after releasing everything it
// allocated and with a left as it was.
int* mergesort(int* a, std::uint32_t n);
