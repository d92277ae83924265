// One sort of one input, for counting what the sort alone costs, under
// valgrind's cachegrind or in page faults: the counts of a run with SORT 0,
// which only draws the input, come off those of a run with SORT 1
// (mergesort) or 2 (std::stable_sort). The input is the sort benchmark's
// first of that shape and size; a sort that comes back out of order fails
// the run.
//
//   sortonce SHAPE N SORT
#include "merge.h"
#include "values.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: sortonce SHAPE N SORT\n");
        return 2;
    }
    const shape* s = nullptr;
    for (const shape& t : shapes)
        if (std::strcmp(shapename(t), argv[1]) == 0)
            s = &t;
    if (s == nullptr) {
        std::fprintf(stderr, "sortonce: no shape %s\n", argv[1]);
        return 2;
    }
    const auto n = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    int* a = heapcopy(makeinput(*s, n, 1));
    if (a == nullptr)
        return 1;
    const int sort = std::atoi(argv[3]);
    if (sort == 1) {
        int* r = mergesort(a, n);
        if (r == nullptr || !std::is_sorted(r, r + n))
            return 1;
        if (r != a)
            std::free(r);
    } else if (sort == 2) {
        std::stable_sort(a, a + n);
        if (!std::is_sorted(a, a + n))
            return 1;
    }
    std::free(a);
    return 0;
}
