// One sort of one input, for counting what the sort alone costs, under
// valgrind's cachegrind or in page faults: the counts of a run with SORT 0,
// which only draws the input, come off those of a run with SORT 1
// (mergesort) or 2 (std::stable_sort). The input is the sort benchmark's
// first of that shape and size; a sort that comes back out of order fails
// the run. With TIMES, mergesort sorts TIMES inputs in a row, as a program
// that sorts again and again through the library does, each a copy of one
// of a few drawn beforehand so that no allocation but the sort's comes
// between them, and says how many page faults the sorts after the first
// took.
//
//   sortonce SHAPE N SORT [TIMES]
#include "merge.h"
#include "values.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace {

// The page faults this process has taken so far.
long faults()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

// Sorts copies of inputs into a, times times in a row, each input in turn,
// and prints the faults of all the sorts but the first. False when a sort
// fails or comes back out of order.
bool repeat(int* a, std::uint32_t n, const std::vector<values>& inputs, long times)
{
    long after = 0;
    for (long i = 0; i < times; ++i) {
        const values& in = inputs[static_cast<std::size_t>(i) % inputs.size()];
        std::copy(in.begin(), in.end(), a);
        const long before = faults();
        int* r = mergesort(a, n);
        if (r == nullptr || !std::is_sorted(r, r + n))
            return false;
        if (r != a)
            std::free(r);
        after += i > 0 ? faults() - before : 0;
    }
    std::printf("%ld sorts of %u values: %ld page faults after the first\n", times, n, after);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: sortonce SHAPE N SORT [TIMES]\n");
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
    if (argc == 5) {
        // Enough inputs that no sort sees the input of the one before, and
        // few enough that they stay small beside the sorts' storage.
        constexpr unsigned drawn = 8;
        std::vector<values> inputs;
        for (unsigned seed = 1; seed <= drawn; ++seed)
            inputs.push_back(makeinput(*s, n, seed));
        const bool sorted = sort == 1 && repeat(a, n, inputs, std::atol(argv[4]));
        std::free(a);
        return sorted ? 0 : 1;
    }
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
