// The merge in vectors, where the machine has vectors of 32-bit integers
// with a lane-wise minimum and maximum: several values a step, with a
// fixed network of comparisons in place of the scalar merge's one compare a
// value. docs/mergesort.md, "The vector merge", argues why it is right.
#pragma once

#include <cstddef>

// A merge of the runs l[0, nl) and r[0, nr) into out, as the scalar merge
// takes it: what the vector merge leaves to it.
struct mergerest {
    int* out;
    const int* l;
    std::size_t nl;
    const int* r;
    std::size_t nr;
};

// A merge of the ascending runs l[0, nl) and r[0, nr) into out, which holds
// nl + nr values and overlaps neither, split at the middle of its output:
// k, at most nl, of its first (nl + nr) / 2 values come from l (splitat in
// merge.cpp). The two parts are merged side by side, in vectors while both
// of a part's runs have a vector's worth left; the two merges that then
// remain, each with fewer than two vectors' worth in one of its runs, go to
// rest, for the scalar merge.
using vectorfn = void (*)(int* out, const int* l, std::size_t nl, const int* r, std::size_t nr, std::size_t k,
                          mergerest* rest);

// The widest vector merge that this machine runs and this build may use
// (tunables::vectorlanes), or nullptr where there is none: the scalar
// merge then does all. Chosen once, from what the processor says it has.
vectorfn vectormerge();

// The name of what vectormerge() chose, such as "avx2" or "none", for a
// test to report and hold to what the kernel says the processor has.
const char* vectorpath();
